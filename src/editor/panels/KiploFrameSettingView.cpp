/*
 * Draws the ratio, padding and corner cells of the frame panel and carries choices between them
 * and the frame processor. A cell click sets one of the panel's indices; a subscription compares
 * it with the value last seen and hands a real change to applyIndex, which writes the processor.
 * loadFromProcessor sets the same indices from the other side, and applyIndex then finds nothing
 * to write. The background colour runs on a similar path, with lastColor_ to spot repeats and
 * applyingColor_ to mute the write during a reset.
 */
#include "editor/panels/KiploFrameSettingView.h"

#include "engine/KiploFrameViewModel.h"
#include "engine/VRXFrameProcessor.h"
#include "platform/Bundle.h"
#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kiplo {

namespace {

QColor gray(double opacity) { return style::withAlpha(KiploTheme::systemGrey(), opacity); }

// A painted option cell; the selected ratio cell grows to 1.1 with a spring.
class OptionCell : public PaintedButton {
public:
    using Paint = std::function<void(QPainter&, const QRectF&, int, bool)>;
    // An 80-point-wide cell that grows gets a widget 88 wide. The paint lambda holds `this` before
    // the members exist, which works because it is run for painting and not during construction. A
    // cell built as the selected one starts at 1.1 without any animation.
    OptionCell(int index, QSize size, Paint paint, Published<int>& selection, bool grows, QWidget* parent)
        // A growing cell keeps room for its larger self: a widget paints nothing beyond its rectangle.
        : PaintedButton(grows ? QSize(int(std::ceil(size.width() * 1.1)), int(std::ceil(size.height() * 1.1))) : size,
                        [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
          index_(index), paint_(std::move(paint)), selection_(selection), grows_(grows),
          scale_(isSelected() && grows ? 1.1 : 1.0)
    {
        connect(&scale_, &AnimatedValue::changed, this, [this] { update(); });
        // All cells of a column watch the same selection, so one change shrinks the old cell and
        // grows the new one. The plain update() is needed for cells that don't grow, whose fill
        // changes colour without any animation to repaint them.
        watch_ = selection_.subscribeDropFirst([this](const int&) {
            if (grows_)
                scale_.animateTo(isSelected() ? 1.1 : 1.0, AnimationCurve::spring(0.3, 0.6));
            update();
        });
    }
    bool isSelected() const { return selection_.value() == index_; }

private:
    // Scales about the frame's centre: the centre is moved to the origin, scaled and moved back,
    // so a cell grows evenly on all sides. At 1.1 an 80-point square becomes 88 wide, 4 points
    // more on the left and on the right.
    void paintFace(QPainter& p, const QRectF& frame) const
    {
        p.translate(frame.center());
        p.scale(scale_.value(), scale_.value());
        p.translate(-frame.center());
        paint_(p, frame, index_, isSelected());
    }

    // The order of these members matters: scale_ gets its first value through isSelected(), which
    // reads index_ and selection_, so both must be declared before it.
    int index_;
    Paint paint_;
    Published<int>& selection_;
    bool grows_;
    AnimatedValue scale_;
    Cancellable watch_;
};

// A column of cells scrolled by the wheel, without scroll bars.
class CellColumn : public QScrollArea {
public:
    CellColumn()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the inner widget fill the viewport, so its stretch and centred cells have the full
        // area to work with.
        setWidgetResizable(true);
        setStyleSheet("background: transparent");
    }

protected:
    // Trackpads that report pixels are followed exactly; otherwise the wheel angle is converted,
    // 120 units to a notch. Multiplying before dividing keeps small turns alive in whole numbers:
    // 15 units give 15 × 48 / 120 = 6 points, where 15 / 120 first would give 0. The delta is
    // subtracted because turning the wheel up is positive and must lower the scroll position. The
    // hidden scroll bar still holds that position and keeps it within its range.
    void wheelEvent(QWheelEvent* event) override
    {
        const int delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                        : event->angleDelta().y() * 48 / 120; // 48 points a notch
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta);
        // Accepted even at either end of the column, so the wheel doesn't go on to scroll a parent
        // widget.
        event->accept();
    }
};

RoundSymbolButton* sideButton(const QString& symbol, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = 24;
    style.cornerRadius = 6;
    style.size = QSize(40, 40); // the 24-point symbol and 8 points around it
    return new RoundSymbolButton(style, parent);
}

} // namespace

QSizeF FrameSettingCell::outlineSize(const FrameSizeRatio& ratio, double cellSize)
{
    const double h = 0.8 * cellSize;
    const double o = ratio.widthRatio / ratio.heightRatio;
    return o >= 1 ? QSizeF(h, h / o) : QSizeF(h * o, h);
}

// The sides are cut to whole numbers, so 16.0 and 9.0 read "16:9".
QString FrameSettingCell::ratioLabel(const FrameSizeRatio& ratio)
{
    if (ratio.isOrigin)
        return Bundle::localizedString("Original");
    return QStringLiteral("%1:%2").arg(int(ratio.widthRatio)).arg(int(ratio.heightRatio));
}

namespace {

// One option cell: a square of `side` in the frame's centre filled with `fill` (corner
// `fillRadius`), a white outline of `outline` centred on it (corner `outlineRadius`), and the
// label across the frame's width.
void paintOptionSquare(QPainter& p, const QRectF& frame, double side, const QColor& fill, double fillRadius,
                       QSizeF outline, double outlineRadius, const QString& label)
{
    // Placed from the frame's centre and the fixed side alone, so the larger frame of a growing
    // cell doesn't change the size of the square.
    const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(square, fillRadius, fillRadius);
    // The 2-point line is centred on the outline's edge, 1 point inside and 1 outside. An outline
    // as large as the square therefore reaches 1 point beyond the fill.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(square.center() - QPointF(outline.width() / 2, outline.height() / 2), outline),
                      outlineRadius, outlineRadius);
    p.setPen(Qt::white);
    p.setFont(KiploUITheme::font(12));
    // Uses the frame's width rather than the square's, which leaves room for a label wider than
    // the square.
    p.drawText(QRectF(frame.left(), square.top(), frame.width(), side), Qt::AlignCenter | Qt::TextSingleLine, label);
}

} // namespace

void FrameSettingCell::paint(QPainter& p, const QRectF& frame, const FrameSizeRatio& ratio, bool isSelected)
{
    paintOptionSquare(p, frame, cellSize, isSelected ? KiploUITheme::red() : gray(0.2), 8, outlineSize(ratio), 4,
                      ratioLabel(ratio));
}

// Level 0 fills the whole cell and level 3 gives 50 × 0.7 = 35. The side reaches 0 at level 10, so
// levels must stay below that.
double PaddingSettingPanelView::innerSide(int level, double cellSize)
{
    return cellSize * (1 - 0.1 * level);
}

void PaddingSettingPanelView::paint(QPainter& p, const QRectF& frame, int level, bool isSelected)
{
    const double side = innerSide(level);
    paintOptionSquare(p, frame, cellSize, isSelected ? KiploUITheme::red() : gray(0.3), 8, QSizeF(side, side), 4,
                      QString::number(level));
}

// Both radii grow with the ratio, the outline's faster: 0.1 gives 7.2 for the fill and 9 for the
// outline, and 0 gives square corners for both. Unlike in the padding cell, the outline keeps the
// full 50 points.
void CornerSettingPanelView::paint(QPainter& p, const QRectF& frame, double cornerRatio, bool isSelected)
{
    paintOptionSquare(p, frame, cellSize, isSelected ? KiploUITheme::red() : gray(0.2), 72 * cornerRatio,
                      QSizeF(cellSize, cellSize), 90 * cornerRatio, QString::fromStdString(FrameCorner::label(cornerRatio)));
}

KiploFrameSettingView::KiploFrameSettingView(VRXFrameProcessor& viewModel, QWidget* parent)
    : EditorPanel(parent),
      viewModel(viewModel),
      frameViewModel(KiploFrameViewModel::shared()),
      ratioOptions(VRXFrameProcessor::ratios()),
      cornerOptions(VRXFrameProcessor::corners())
{
    QVBoxLayout* column = makeCardColumn(0);
    QWidget* content = column->parentWidget();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 24, 0);
    row->setSpacing(0);
    column->addLayout(row);

    subPanels_ = new QStackedWidget(content);
    // The three pages must be added in the order of KiploFrameSettingType, because updateModes
    // uses the enum's number as the page index. The symbols and mode buttons below follow the same
    // order. Each cell count comes from the list its paint lambda indexes, so the lookup stays in
    // range.
    subPanels_->addWidget(makeSubPanel(ratioCells_, int(ratioOptions.size()), QSize(80, 110), 8,
                                       [this](QPainter& p, const QRectF& r, int i, bool on) {
                                           FrameSettingCell::paint(p, r, ratioOptions[size_t(i)], on);
                                       },
                                       selectedRatioIndex, true));
    // A padding cell's index is itself the level, so the paint lambda needs no option list.
    subPanels_->addWidget(makeSubPanel(paddingCells_, int(VRXFrameProcessor::paddings().size()), QSize(50, 80), 8,
                                       [](QPainter& p, const QRectF& r, int level, bool on) {
                                           PaddingSettingPanelView::paint(p, r, level, on);
                                       },
                                       selectedPaddingLevel, false));
    // The widget is 16 points wider than the square on each side; the label and the click area use
    // that extra width.
    subPanels_->addWidget(makeSubPanel(cornerCells_, int(cornerOptions.size()), QSize(50 + 32, 50), 24,
                                       [this](QPainter& p, const QRectF& r, int i, bool on) {
                                           CornerSettingPanelView::paint(p, r, cornerOptions[size_t(i)].cornerRadiusRatio, on);
                                       },
                                       selectedCornerIndex, false));
    row->addWidget(subPanels_, 1);

    auto* sideHolder = new QWidget(content);
    sideHolder->setFixedWidth(80);
    auto* side = new QVBoxLayout(sideHolder);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(24);
    side->addStretch(1);
    const char* symbols[] = {"aspectratio", "arrow.left.and.right", "square.on.circle"};
    for (int i = 0; i < 3; ++i) {
        modeButtons_[size_t(i)] = sideButton(symbols[i], sideHolder);
        connect(modeButtons_[size_t(i)], &QAbstractButton::clicked, this,
                [this, i] { selectedSetting = KiploFrameSettingType(i); });
        side->addWidget(modeButtons_[size_t(i)], 0, Qt::AlignHCenter);
    }
    // The well reports every colour as the dialog moves to it, with its opacity.
    colorWell_ = new ColorWell(QSize(40, 40), {.showsAlpha = true, .reportsOnAcceptOnly = false}, sideHolder);
    connect(colorWell_, &ColorWell::colorChosen, this, [this](const QColor& c) { selectedBackgroundColor = c; });
    side->addWidget(colorWell_, 0, Qt::AlignHCenter);
    reset_ = sideButton("slash.circle", sideHolder);
    connect(reset_, &QAbstractButton::clicked, this, [this] { resetFrame(); });
    side->addSpacing(24);
    side->addWidget(reset_, 0, Qt::AlignHCenter);
    side->addStretch(1);
    row->addWidget(sideHolder);

    selectedSetting.subscribeDropFirst([this](const KiploFrameSettingType&) { updateModes(); }).store(subscriptions_);
    for (auto which : {KiploFrameSettingType::ratio, KiploFrameSettingType::padding, KiploFrameSettingType::corner}) {
        Published<int>& index = which == KiploFrameSettingType::ratio     ? selectedRatioIndex
                                : which == KiploFrameSettingType::padding ? selectedPaddingLevel
                                                                          : selectedCornerIndex;
        // The new value is stored in lastSeen before applyIndex runs, since applyIndex reads it
        // from there. Clicking the cell already chosen, say 2 again, ends at this test. The lambda
        // captures `which` and not the local reference, which is gone after the loop turn.
        index.subscribeDropFirst([this, which](const int& v) {
                 if (std::exchange(lastSeen(which), v) != v)
                     applyIndex(which);
             })
            .store(subscriptions_);
    }
    // The well is updated first, so it follows the colour even while writes are muted. The
    // exchange must stand before the applyingColor_ test: the other way round, a reset from red to
    // white would leave red in lastColor_, and choosing red again would pass for a repeat and
    // never reach the processor.
    selectedBackgroundColor
        .subscribeDropFirst([this](const QColor& c) {
            colorWell_->setColor(c);
            if (std::exchange(lastColor_, c) != c && applyingColor_)
                applyBackgroundColor();
        })
        .store(subscriptions_);
    // Sets the first page and the button fills directly, as the subscription serves later changes.
    updateModes();
    observe(viewModel.currentRatio);
    observe(viewModel.currentPadding);
    observe(viewModel.currentCorner);
    observe(viewModel.currentBackgroundColor);
}

KiploFrameSettingView::~KiploFrameSettingView() = default;

// Fills `cells` in index order, which ratioCell and paddingCell rely on; the vector holds plain
// pointers and the widget tree owns the cells. The click handler keeps a reference to `selection`,
// so it must be a member of the panel and not a local. The scroll area starts without a parent and
// gets one when the caller adds it to the stack.
QWidget* KiploFrameSettingView::makeSubPanel(std::vector<QAbstractButton*>& cells, int count, QSize cellSize,
                                             int spacing,
                                             const std::function<void(QPainter&, const QRectF&, int, bool)>& paint,
                                             Published<int>& selection, bool grows)
{
    auto* scroll = new CellColumn;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    for (int i = 0; i < count; ++i) {
        auto* cell = new OptionCell(i, cellSize, paint, selection, grows, inner);
        connect(cell, &QAbstractButton::clicked, this, [&selection, i] { selection = i; });
        cells.push_back(cell);
        column->addWidget(cell, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the inner widget here. Qt needs the layout to be in place
    // before this call, or the content may not show.
    scroll->setWidget(inner);
    return scroll;
}

// Returns a reference so that the subscription can swap in the new value, while applyIndex just
// reads it.
int& KiploFrameSettingView::lastSeen(KiploFrameSettingType which)
{
    switch (which) {
    case KiploFrameSettingType::ratio: return lastRatio_;
    case KiploFrameSettingType::padding: return lastPadding_;
    case KiploFrameSettingType::corner: break;
    }
    return lastCorner_;
}

void KiploFrameSettingView::updateModes()
{
    const int shown = int(selectedSetting.value());
    subPanels_->setCurrentIndex(shown);
    for (int i = 0; i < 3; ++i)
        modeButtons_[size_t(i)]->setFill(i == shown ? KiploUITheme::red() : gray(0.3));
}

// Each assignment also runs the panel's own subscriptions. With 3 stored and 0 shown, the index
// becomes 3, applyIndex compares 3 with 3 and writes nothing. A colour new to the panel is written
// back with the same value; lastColor_ already holds it by then, so a repeat of the load stops
// there.
void KiploFrameSettingView::loadFromProcessor()
{
    selectedRatioIndex = panelIndex(viewModel.currentRatio.value());
    selectedPaddingLevel = panelIndex(viewModel.currentPadding.value());
    selectedCornerIndex = panelIndex(viewModel.currentCorner.value());
    selectedBackgroundColor = viewModel.currentBackgroundColor.value();
}

// Takes the value from lastSeen, so the caller must have stored the new index there first.
void KiploFrameSettingView::applyIndex(KiploFrameSettingType which)
{
    Published<int64_t>& stored = which == KiploFrameSettingType::ratio     ? viewModel.currentRatio
                                 : which == KiploFrameSettingType::padding ? viewModel.currentPadding
                                                                           : viewModel.currentCorner;
    const int value = lastSeen(which);
    // Compared as the panel holds the stored value, so one it cannot hold is never overwritten.
    if (value != panelIndex(stored.value()))
        stored = value;
}

void KiploFrameSettingView::applyBackgroundColor()
{
    viewModel.currentBackgroundColor = selectedBackgroundColor.value();
}

// The indices go through the usual path, so with ratio 2 and the others at 0 just the ratio is
// written. The mute must be lifted again before leaving: while applyingColor_ is false, no chosen
// colour reaches the processor.
void KiploFrameSettingView::resetFrame()
{
    viewModel.currentBackgroundColor = QColor(Qt::white);
    // The well shows the white the canvas now has, without writing it a second time.
    applyingColor_ = false;
    selectedBackgroundColor = QColor(Qt::white);
    applyingColor_ = true;
    selectedRatioIndex = 0;
    selectedPaddingLevel = 0;
    selectedCornerIndex = 0;
}

// An index outside the cells gives null, so callers must check the result.
QAbstractButton* KiploFrameSettingView::ratioCell(int index) const
{
    return index >= 0 && index < int(ratioCells_.size()) ? ratioCells_[size_t(index)] : nullptr;
}

QAbstractButton* KiploFrameSettingView::paddingCell(int level) const
{
    return level >= 0 && level < int(paddingCells_.size()) ? paddingCells_[size_t(level)] : nullptr;
}

QWidget* KiploFrameSettingView::shownSubPanel() const { return subPanels_->currentWidget(); }

} // namespace kiplo
