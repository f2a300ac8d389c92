/*
 * Builds the collage editor's panel: a scrolling grid of layout tiles, a row of aspect ratios and
 * a row with the background colour and the spacing slider. Input goes one way, from clicks and
 * slider moves into the view model. Changes come back through the subscriptions made in follow(),
 * which repaint the buttons or set the controls. The buttons keep no selected state of their own,
 * as their painters ask the model at each paint. The widgets must be built before follow() runs,
 * because its callbacks use them.
 */
#include "collage/grid/CollageControlPanel.h"

#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CollageText.h"
#include "collage/grid/CollageViewModel.h"
#include "platform/Log.h"
#include "ui/controls/ColorWell.h"
#include "ui/controls/PaintedButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

using P = CollageControlPanel;

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// A widget that paints one thing.
class Painted : public QWidget {
public:
    // The callback is kept and run at each paint with the widget's current rectangle. State it
    // reads is therefore fresh, but a change shows only after update(). Mouse input passes through
    // to what lies below.
    Painted(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent = nullptr)
        : QWidget(parent), paint_(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// A divider across the panel: one point of white at 8 %.
QWidget* divider(QWidget* parent)
{
    auto* line = new Painted([](QPainter& p, const QRectF& r) { p.fillRect(r, white(P::kDividerOpacity)); }, parent);
    line->setFixedHeight(1);
    return line;
}

// One line's height, measured on a sample letter, so that the tiles can get a common height
// whatever their names are.
double captionHeight() { return collage::textSize(QStringLiteral("H"), collage::collageFont(P::kCaptionSize)).height(); }

// A layout tile: the icon box with the layout's thumbnail, its name below.
// A layout's thumbnail in `box`: its cells in white at 30 %, 2 points apart, clipped to a rounded
// rectangle of corner 4.
void layoutThumbnail(QPainter& p, CollageLayout layout, const QRectF& box)
{
    // The clip set below must not outlive the thumbnail: paintTile() draws the caption under the
    // box next, and a leftover clip would cut it away.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.setClipPath(clip, Qt::IntersectClip);
    // The cells are laid out from a zero origin for the box's size, so each is moved to where the
    // box lies.
    for (const QRectF& cell : collage::layoutThumbnailCells(layout, box.size()))
        p.fillRect(cell.translated(box.topLeft()), white(0.3));
    p.restore();
}

void paintTile(QPainter& p, const QRectF& frame, CollageLayout layout, bool selected)
{
    const QRectF box(frame.center().x() - P::kTileBox / 2, frame.top(), P::kTileBox, P::kTileBox);
    // A pen is centred on its path. Moving the path in by half the line width keeps the whole
    // outline inside the box, whose top edge is also the top of the button.
    const QRectF shape = box.adjusted(P::kTileOutlineWidth / 2, P::kTileOutlineWidth / 2, -P::kTileOutlineWidth / 2,
                                      -P::kTileOutlineWidth / 2);
    p.setPen(QPen(white(selected ? P::kTileOutlineOn : P::kTileOutlineOff), P::kTileOutlineWidth));
    p.setBrush(white(selected ? P::kTileFillOn : P::kTileFillOff));
    p.drawRoundedRect(shape, P::kTileCorner, P::kTileCorner);
    layoutThumbnail(p, layout,
                    QRectF(box.left() + P::kThumbnailInset, box.top() + P::kThumbnailInset, P::kThumbnailSide,
                           P::kThumbnailSide));
    // The name is put in upper case before it is measured, as the centring below needs the width
    // of the text really drawn.
    const QString caption = QString::fromUtf8(layout.displayName()).toUpper();
    const QFont font = collage::collageFont(P::kCaptionSize, P::kCaptionTracking);
    const QSizeF size = collage::textSize(caption, font);
    collage::drawTextAt(p, caption, font, white(selected ? P::kCaptionOn : P::kCaptionOff),
                        QPointF(frame.center().x() - size.width() / 2, box.bottom() + P::kTileGap));
}

// The outline of a button's shape, its line inside the shape's edge.
void outline(QPainter& p, const QRectF& shape, double corner, bool on, double offOpacity)
{
    const double width = on ? P::kOutlineOnWidth : P::kOutlineOffWidth;
    p.setPen(QPen(white(on ? P::kOutlineOn : offOpacity), width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape.adjusted(width / 2, width / 2, -width / 2, -width / 2), corner, corner);
}

void paintRatio(QPainter& p, const QRectF& button, const AspectRatio& ratio, bool selected)
{
    // The frame takes the ratio's own proportions and is centred in the square button, so the
    // shape itself shows the ratio. The fill goes down first, then the outline and the caption
    // over it.
    const QSizeF size = collage::ratioFrameSize(ratio.ratio());
    const QRectF frame(button.center() - QPointF(size.width() / 2, size.height() / 2), size);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(P::kFillOn));
        p.drawRoundedRect(frame, P::kFillCorner, P::kFillCorner);
    }
    outline(p, frame, P::kFrameCorner, selected, P::kOutlineOff);
    collage::drawTextCentred(p, QString::fromStdString(ratio.displayName()), collage::collageFont(P::kRatioCaptionSize),
                             white(selected ? P::kOutlineOn : P::kCaptionOff), button.center());
}

void paintCustom(QPainter& p, const QRectF& button, const AspectRatio& selected)
{
    // One button has two faces: a symbol while a preset is selected, and the ratio's label on a
    // filled ground once the selected ratio is custom.
    const bool custom = selected.isCustom();
    if (custom) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(P::kFillOn));
        p.drawRoundedRect(button, P::kCustomCorner, P::kCustomCorner);
    }
    outline(p, button, P::kCustomCorner, custom, P::kCustomOutlineOff);
    if (custom)
        collage::drawTextCentred(p, P::customRatioLabel(selected), collage::collageFont(P::kCustomCaptionSize),
                                 white(P::kOutlineOn), button.center());
    else
        drawSymbol(p, QStringLiteral("aspectratio"), P::kCustomSymbolSize, white(P::kCustomSymbolOpacity), button.center());
}

} // namespace

CollageControlPanel::CollageControlPanel(CollageViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("CollageControlPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The chooser takes what the rows below leave, up to 320 points; the rest stays empty below.
    column->addWidget(buildChooser(), 1);
    // The widgets under the chooser, from top to bottom. fullHeight() adds up this list, so a row
    // put into the column but not in here would be missing from the panel's height.
    rows_ = {divider(this), buildRatioRow(), divider(this), buildLookRow()};
    for (QWidget* row : rows_)
        column->addWidget(row);
    column->addStretch(0);
    // Comes last, since the callbacks use the colour well, the slider, the value text and the
    // buttons made above.
    follow();
}

// Ends the model's callbacks first, before the button lists and the child widgets they use are
// destroyed.
CollageControlPanel::~CollageControlPanel() { subscriptions_.clear(); }

QWidget* CollageControlPanel::buildChooser()
{
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("CollageLayoutTiles"));
    auto* grid = new QGridLayout(tiles);
    grid->setContentsMargins(kChooserMarginX, kChooserMarginY, kChooserMarginX, kChooserMarginY);
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setVerticalSpacing(kRowSpacing);
    // Rounded up, so that a fractional text height does not cut the bottom of the caption.
    const int tileHeight = int(std::ceil(kTileBox + kTileGap + captionHeight()));
    const auto& layouts = CollageLayout::allCases();
    for (size_t i = 0; i < layouts.size(); ++i) {
        const CollageLayout layout = layouts[i];
        auto* tile = new PaintedButton(QSize(10, tileHeight),
                                       [this, layout](QPainter& p, const QRectF& frame) {
                                           paintTile(p, frame, layout, model_.selectedLayout.value() == layout);
                                       },
                                       tiles);
        tile->setObjectName(QString::fromUtf8(layout.displayName()));
        // The width is left to the grid: the low minimum lets a column shrink, and QWIDGETSIZE_MAX
        // lifts the upper limit. The height stays fixed.
        tile->setMinimumWidth(10);
        tile->setMaximumWidth(QWIDGETSIZE_MAX);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tile, &QAbstractButton::clicked, this, [this, layout] { model_.chooseLayout(layout); });
        // Tiles fill the grid row by row. With three columns, index 4 would land in row 1, column
        // 1.
        grid->addWidget(tile, int(i) / kColumns, int(i) % kColumns);
        // Kept in the order of allCases(), which layoutTile() relies on to find a tile by index.
        tiles_.push_back(tile);
    }
    // Equal stretch gives the columns equal shares of the width, whatever the tiles in them would
    // prefer.
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    chooser_ = new QScrollArea(this);
    chooser_->setObjectName(QStringLiteral("CollageLayoutChooser"));
    chooser_->setFrameShape(QFrame::NoFrame);
    chooser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chooser_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles widget follows the viewport's width, so the grid is never wider than the panel and
    // only vertical scrolling is left.
    chooser_->setWidgetResizable(true);
    // The child selector stops at the tiles widget inside the viewport; the buttons are one level
    // deeper and are not matched.
    chooser_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    chooser_->setWidget(tiles);
    // The content's height is a second limit, so a short grid leaves no blank area to scroll: 250
    // points of tiles give 250, while 500 are cut to the chooser's limit. The size hint is right
    // only once all tiles are in the grid. fullHeight() and leastHeight() read this maximum back
    // as the chooser's full height.
    chooser_->setMaximumHeight(std::min(kChooserMaxHeight, tiles->sizeHint().height()));
    // Lets the chooser give way first when the panel is short, while the rows below keep their
    // height.
    chooser_->setMinimumHeight(0);
    chooser_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return chooser_;
}

QWidget* CollageControlPanel::buildRatioRow()
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kRatioMarginX, kRatioMarginY, kRatioMarginX, kRatioMarginY);
    line->setSpacing(kRatioSpacing);
    for (const AspectRatio& ratio : AspectRatio::allCases()) {
        auto* button = new PaintedButton(QSize(kRatioButton, kRatioButton),
                                         [this, ratio](QPainter& p, const QRectF& frame) {
                                             paintRatio(p, frame, ratio, model_.selectedAspectRatio.value() == ratio);
                                         },
                                         row);
        button->setObjectName(QString::fromStdString(ratio.displayName()));
        connect(button, &QAbstractButton::clicked, this, [this, ratio] { model_.chooseAspectRatio(ratio); });
        line->addWidget(button);
        // Same order as AspectRatio::allCases(), as ratioButton() looks buttons up by index.
        ratios_.push_back(button);
    }
    // Takes the spare width between the presets and the custom button, which is thereby pushed to
    // the trailing edge.
    line->addStretch(1);
    custom_ = new PaintedButton(QSize(kRatioButton, kRatioButton),
                                [this](QPainter& p, const QRectF& frame) {
                                    paintCustom(p, frame, model_.selectedAspectRatio.value());
                                },
                                row);
    custom_->setObjectName(QStringLiteral("CustomRatio"));
    // The click passes no ratio. The button's face changes only when the model's selected ratio
    // does, through the repaint in follow().
    connect(custom_, &QAbstractButton::clicked, this, [this] { model_.chooseCustomRatio(); });
    line->addWidget(custom_);
    return row;
}

QWidget* CollageControlPanel::buildLookRow()
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kLookMarginX, kLookMarginY, kLookMarginX, kLookMarginY);
    line->setSpacing(kLookSpacing);
    // The colour with its opacity, applied when the dialog's OK takes it.
    well_ = new ColorWell(QSize(kWell, kWell), {.showsAlpha = true, .reportsOnAcceptOnly = true}, row);
    well_->setObjectName(QStringLiteral("CollageColorWell"));
    connect(well_, &ColorWell::colorChosen, this, [this](const QColor& c) { model_.updateBackgroundColor(c); });
    line->addWidget(well_);
    auto* shortDivider = new Painted([](QPainter& p, const QRectF& r) {
        // The widget is wider than its line, so the margins on both sides are part of it. With a
        // margin of 4 it is 9 wide, its centre is at 4.5 and the line covers 4 to 5, one whole
        // point.
        p.fillRect(QRectF(r.center().x() - 0.5, 0, 1, r.height()), white(kShortDividerOpacity));
    }, row);
    shortDivider->setFixedSize(1 + 2 * kShortDividerMargin, kShortDividerHeight);
    line->addWidget(shortDivider);
    auto* symbol = new Painted([](QPainter& p, const QRectF& r) {
        drawSymbol(p, QStringLiteral("rectangle.split.2x2"), kSpacingSymbolSize, white(kSpacingSymbolOpacity), r.center());
    }, row);
    symbol->setFixedSize(kSpacingSymbolBox, kSpacingSymbolBox);
    line->addWidget(symbol);
    slider_ = new QSlider(Qt::Horizontal, row);
    slider_->setObjectName(QStringLiteral("CollageSpacing"));
    // QSlider holds only integers, so a position counts steps of kSpacingStep: at a step of 0.5,
    // position 9 would mean a spacing of 4.5. Rounding keeps the last step when the division comes
    // out just under a whole number.
    slider_->setRange(0, int(std::lround(CollageViewModel::kMaxSpacing / kSpacingStep)));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setMaximumWidth(kSliderMaxWidth);
    slider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: rgba(255, 255, 255, 51); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: rgba(255, 255, 255, 204); border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 16px; margin: -6px 0; border-radius: 8px; }"));
    // This signal follows any change of the value, also one made by setValue(), which is why
    // follow() blocks it while it sets the slider.
    connect(slider_, &QSlider::valueChanged, this, [this](int steps) { model_.chooseSpacing(steps * kSpacingStep); });
    line->addWidget(slider_, 1);
    value_ = new Painted([this](QPainter& p, const QRectF& r) {
        collage::drawTextCentred(p, spacingText(), collage::collageFont(kValueSize), white(kValueOpacity), r.center());
    }, row);
    value_->setObjectName(QStringLiteral("CollageSpacingValue"));
    value_->setFixedSize(kValueBox, kSpacingSymbolBox);
    line->addWidget(value_);
    // Takes the width left over once the slider has reached its maximum, so the controls stay
    // together at the leading side.
    line->addStretch(0);
    return row;
}

int CollageControlPanel::fullHeight() const
{
    // The height at which the chooser need not shrink: its maximum plus the rows.
    int height = chooser_->maximumHeight();
    for (const QWidget* row : rows_)
        height += std::max(row->sizeHint().height(), row->minimumHeight());
    return height;
}

int CollageControlPanel::leastHeight() const
{
    // The least useful height still shows one row of tiles with its margins. For a full height of
    // 500 with a chooser of 320 and a row of 100, the result is 500 - 320 + 100 = 280. The minimum
    // below covers a chooser that is itself lower than one row.
    const int oneRow = 2 * kChooserMarginY + (tiles_.empty() ? 0 : tiles_.front()->sizeHint().height());
    return fullHeight() - chooser_->maximumHeight() + std::min(oneRow, chooser_->maximumHeight());
}

QString CollageControlPanel::customRatioLabel(const AspectRatio& selected)
{
    // A preset gives an empty string, so callers can ask without checking the kind of ratio first.
    return selected.isCustom() ? QString::fromStdString(selected.displayName()) : QString();
}

QString CollageControlPanel::spacingText() const
{
    // Reads the model and not the slider, so a spacing that lies between two steps is shown as it
    // is, to one decimal.
    return QString::fromStdString(toFixed(model_.configuration.value().spacing, 1));
}

PaintedButton* CollageControlPanel::layoutTile(CollageLayout layout) const
{
    const auto& all = CollageLayout::allCases();
    const auto it = std::find(all.begin(), all.end(), layout);
    // The position in allCases() is also the position in tiles_. A layout outside the list gives
    // nullptr, which callers must expect.
    return it == all.end() ? nullptr : tiles_[size_t(it - all.begin())];
}

PaintedButton* CollageControlPanel::ratioButton(const AspectRatio& ratio) const
{
    const auto& all = AspectRatio::allCases();
    const auto it = std::find(all.begin(), all.end(), ratio);
    // Works as layoutTile() does: a ratio that equals none of the listed cases has no button here
    // and gives nullptr.
    return it == all.end() ? nullptr : ratios_[size_t(it - all.begin())];
}

void CollageControlPanel::follow()
{
    CollageViewModel& vm = model_;
    // The first value is dropped because the tiles read the model when they first paint. Later,
    // all tiles are repainted, since the callback tells only the new layout and the old one must
    // lose its highlight too.
    subscriptions_.push_back(vm.selectedLayout.subscribeDropFirst([this](CollageLayout) {
        for (PaintedButton* tile : tiles_)
            tile->update();
    }));
    subscriptions_.push_back(vm.selectedAspectRatio.subscribeDropFirst([this](const AspectRatio&) {
        for (PaintedButton* button : ratios_)
            button->update();
        // The custom button depends on the same value: it gains or loses its label and fill as the
        // selection moves to or from a custom ratio.
        custom_->update();
    }));
    // The first value is not dropped here, as the colour well and the slider hold values of their
    // own and have to start from the model's.
    subscriptions_.push_back(vm.configuration.subscribe([this](const CollageConfiguration& c) {
        well_->setColor(c.backgroundColor);
        const int steps = int(std::lround(c.spacing / kSpacingStep));
        if (slider_->value() != steps) {
            // Without the blocker, setValue() would send the rounded value back to the model. At a
            // step of 0.5, a spacing of 4.3 sets position 9, and the echo would turn the model's
            // 4.3 into 4.5.
            const QSignalBlocker quiet(slider_);
            slider_->setValue(steps);
        }
        // Outside the check above, because the spacing can change by less than a step: the slider
        // then stays where it is but the text may differ.
        value_->update();
    }));
}

} // namespace kiplo
