/*
 * Shows the view model's presets, photo and gender as widgets and sends clicks back to it:
 * subscriptions carry changes in, button handlers carry choices out. The constructor builds the
 * parts in their first state and then subscribes; a new prompt list rebuilds the tiles, while a
 * new index, gender or processing flag updates the widgets already there. Geometry comes from
 * split(), which layoutParts() and paintEvent() both ask, so the painted panes lie under the
 * widgets. Tile sizes come from Grid::place(), which runs again when the tiles or the viewport's
 * width change.
 */
#include "ai/screens/profile/CombinedSelectionView.h"

#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/frame/AiFeatureScreen.h"
#include "ai/screens/frame/PaneSplit.h"
#include "ai/screens/profile/SimpleBananaViewModel.h"
#include "ai/screens/widgets/AiEditImagePreview.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/KiploUI_PhotoPicker.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The two caption fonts serve both the measuring in captionHeight() and the drawing in
// paintFace(). A font changed in one place alone would make captions overflow the height reserved
// for them.
QFont titleFont() { return style::tracked(KiploViewTheme::font(StyleGridItem::kTitleSize), 0.5); }
QFont descriptionFont() { return KiploViewTheme::font(StyleGridItem::kDescriptionSize); }

// One line of text centred in `box`, cut with an ellipsis when too long.
void drawCentredLine(QPainter& p, const QFont& font, const QColor& colour, const QString& text, const QRectF& box)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

// A gender button's face: its word black on white when chosen, else white at 50 % on white at 2 %.
void paintGender(QPainter& p, const QRectF& frame, const QString& word, bool chosen)
{
    p.fillRect(frame, chosen ? white(1) : white(0.02));
    drawCentredLine(p, style::tracked(KiploViewTheme::font(9), 1), chosen ? QColor(Qt::black) : white(0.5), word, frame);
}

} // namespace

// ---- the tile

StyleGridItem::StyleGridItem(SimpleProfilePrompt prompt, QImage thumbnail, bool isSelected, std::function<void()> action,
                             QWidget* parent)
    : PaintedButton(QSize(64, 64), {}, parent), prompt_(std::move(prompt)), thumbnail_(std::move(thumbnail)),
      isSelected_(isSelected)
{
    setObjectName(QString::fromStdString("preset:" + prompt_.title));
    setAccessibleName(QString::fromStdString(prompt_.title));
    // The painter is set here and not passed to the base constructor, because it captures this
    // tile and reads its state at each repaint.
    setPainter([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

double StyleGridItem::captionHeight()
{
    return 2 * kCaptionPadding + QFontMetricsF(titleFont()).height() + kCaptionSpacing
         + QFontMetricsF(descriptionFont()).height();
}

double StyleGridItem::captionHeight(const QString& description, double width)
{
    // The box is as wide as the text area paintFace() uses, the tile less 4 on both sides, and so
    // high that wrapping is limited by width alone. The alignment and wrap flags match the drawing
    // call, so the lines break at the same places. The width is kept at 1 or more for very narrow
    // tiles.
    const QRectF wrapped = QFontMetricsF(descriptionFont())
                               .boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * kCaptionInset), 1e6),
                                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description);
    // One description line is already in the base height, so just the further lines are added:
    // three lines of 11 add 22. An empty description adds nothing, as the difference is held at
    // zero.
    return captionHeight() + std::max(0.0, wrapped.height() - QFontMetricsF(descriptionFont()).height());
}

void StyleGridItem::setSelected(bool selected)
{
    // The selection observer calls this on all tiles for a new index; leaving early limits the
    // repaints to the tiles whose state really changes.
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

void StyleGridItem::paintFace(QPainter& p, const QRectF& frame)
{
    // The picture takes a square of the tile's full width; whatever height is left below it
    // belongs to the caption.
    const QRectF square(frame.topLeft(), QSizeF(frame.width(), frame.width()));
    p.save();
    p.setClipRect(square);
    if (!thumbnail_.isNull()) {
        // The thumbnail is scaled in device pixels, so it stays sharp on a high-density screen: a
        // square 156 wide at a ratio of 2 gives 312 by 312 pixels.
        const double dpr = devicePixelRatioF();
        const QSize pixels(int(std::lround(square.width() * dpr)), int(std::lround(square.height() * dpr)));
        // The scaled copy is kept in filled_ and made again when the pixel size differs, after a
        // resize or a move to a screen of another density. Repaints for selection reuse it.
        if (filled_.size() != pixels && !pixels.isEmpty()) {
            // Expanding covers the square and the overhang is cut evenly from both sides: a 600 by
            // 400 picture for 200 by 200 pixels becomes 300 by 200, and the copy starts at x = 50.
            const QImage scaled = thumbnail_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            filled_ = scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                                  pixels.width(), pixels.height());
        }
        p.drawImage(square, filled_);
    } else {
        p.fillRect(square, white(0.05));
        drawSymbol(p, QStringLiteral("person.crop.rectangle"), 24, white(0.2), square.center());
    }
    if (isSelected_) {
        p.fillRect(square, white(0.3));
        drawSymbol(p, QStringLiteral("checkmark.circle.fill"), 32, Qt::white, square.center());
    }
    // Ends the clip to the square; without this the caption and the lower part of the outline
    // would not be drawn.
    p.restore();

    // The caption under the square.
    const QRectF caption(frame.left(), square.bottom(), frame.width(), frame.bottom() - square.bottom());
    if (isSelected_)
        p.fillRect(caption, white(0.15));
    const QRectF text = caption.adjusted(kCaptionInset, kCaptionPadding, -kCaptionInset, -kCaptionPadding);
    const double titleHeight = QFontMetricsF(titleFont()).height();
    drawCentredLine(p, titleFont(), isSelected_ ? white(1) : white(0.8), QString::fromStdString(prompt_.title).toUpper(),
                    QRectF(text.left(), text.top(), text.width(), titleHeight));
    // The description whole, wrapped onto as many lines as the grid made room for.
    p.setFont(descriptionFont());
    p.setPen(isSelected_ ? white(0.9) : white(0.5));
    // The text starts at the top of its box, so in a row made higher by a longer description a
    // short one leaves its spare room below and the titles stay level.
    p.drawText(QRectF(text.left(), text.top() + titleHeight + kCaptionSpacing, text.width(),
                      text.bottom() - text.top() - titleHeight - kCaptionSpacing),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(prompt_.description));

    // The square outline of the whole tile.
    const double line = isSelected_ ? 2 : 1;
    // Without antialiasing the straight edges stay crisp. The rectangle is drawn in by half the
    // pen's width, 0.5 or 1, so that the line falls wholly inside the tile and is not cut at its
    // border.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(isSelected_ ? white(0.6) : white(0.2), line));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

// ---- the grid

class CombinedSelectionView::Grid : public QWidget {
public:
    explicit Grid(CombinedSelectionView& panel) : panel_(panel) {}

    // Tiles as wide as their column, rows as high as a square and its caption.
    void place(int width)
    {
        const auto& tiles = panel_.tiles_;
        // What is left after the outer padding and the three gaps is shared by four columns: a
        // width of 720 gives (720 - 60 - 36) / 4 = 156. The floor of 10 keeps the sizes positive
        // before the view has its real width.
        const int side =
            std::max(10, (width - 2 * kGridPadding - (kColumns - 1) * kGridSpacing) / kColumns);
        // Every row as high as the tile whose description wraps onto the most lines.
        double caption = StyleGridItem::captionHeight();
        for (const StyleGridItem* tile : tiles)
            caption = std::max(caption, StyleGridItem::captionHeight(QString::fromStdString(tile->prompt().description), side));
        const int height = side + int(std::ceil(caption));
        // Rounds up, so a part-filled last row counts: 8 tiles make 2 rows, 9 would make 3, none
        // makes 0.
        const int rows = (int(tiles.size()) + kColumns - 1) / kColumns;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // Tiles fill row by row: with a side of 156, the tile at index 5 is in row 1, column
            // 1, at x = 30 + 168 = 198.
            const int row = int(i) / kColumns, col = int(i) % kColumns;
            tiles[i]->setFixedSize(side, height);
            tiles[i]->move(kGridPadding + col * (side + kGridSpacing), kGridPadding + row * (height + kGridSpacing));
        }
        // The scroll area does not resize its content, so the grid sets its own size, and its
        // height is what gives the scrolling range. With no tiles there are no gaps to count and
        // the two paddings remain.
        setFixedSize(width, 2 * kGridPadding + rows * height + std::max(0, rows - 1) * kGridSpacing);
    }

private:
    CombinedSelectionView& panel_;
};

// ---- the panel

CombinedSelectionView::CombinedSelectionView(SimpleBananaViewModel& viewModel,
                                             Binding<std::optional<QString>> selectedItem, std::function<void()> onGenerate,
                                             int rightPanelWidth, std::function<void()> onPreviewResult, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), selectedItem_(std::move(selectedItem)), onGenerate_(std::move(onGenerate)),
      rightPanelWidth_(rightPanelWidth), onPreviewResult_(std::move(onPreviewResult))
{
    setObjectName(QStringLiteral("CombinedSelectionView"));

    grid_ = new QScrollArea(this);
    grid_->setObjectName(QStringLiteral("presetGrid"));
    grid_->setFrameShape(QFrame::NoFrame);
    // With both bars off and no frame, the viewport's width does not depend on the content's
    // height, so placing the tiles cannot change the width they were placed for.
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setAttribute(Qt::WA_TranslucentBackground);
    grid_->viewport()->setAutoFillBackground(false);
    // The pane's fill shows through.
    QPalette clear = grid_->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    grid_->setPalette(clear);
    grid_->viewport()->setPalette(clear);
    gridContent_ = new Grid(*this);
    gridContent_->setAutoFillBackground(false);
    // Grid is created without a parent; the scroll area takes ownership of it here.
    grid_->setWidget(gridContent_);
    grid_->setWidgetResizable(false);
    // eventFilter() uses gridContent_, so the filter goes in after the grid has been created.
    grid_->viewport()->installEventFilter(this);
    // Needs grid_ and gridContent_ and none of the parts built below, so it can run this early.
    rebuildTiles();

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("column"));
    const int side = AiEditImagePreview::kSide;
    well_ = new AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>>::of(viewModel_.selectedImage), std::nullopt,
                                   Binding<bool>([this] { return picker_ != nullptr; },
                                                 [this](bool show) {
                                                     // Just the request to open is acted on. A request to
                                                     // close is ignored, as picker_ is cleared when the
                                                     // dialog itself finishes.
                                                     if (show)
                                                         presentPicker();
                                                 }),
                                   column_);
    well_->move((rightPanelWidth_ - side) / 2, kWellTop);
    changePhotoBar_ = new PaintedButton(QSize(side, 28), ai::AiFeatureScreen::paintChangePhotoBar, column_);
    changePhotoBar_->setObjectName(QStringLiteral("changePhotoBar"));
    changePhotoBar_->move((rightPanelWidth_ - side) / 2, kWellTop + side + kBarGap);
    connect(changePhotoBar_, &QAbstractButton::clicked, this, [this] { presentPicker(); });

    // MALE over FEMALE, a half-point line between, the pair outlined.
    class GenderSelector : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The selector is 2 * 32 + 1 = 65 high and the buttons cover 0 to 32 and 33 to 65,
            // which leaves the one-point gap at 32 for this line.
            p.fillRect(QRectF(0, kGenderButton.height(), width(), 0.5), white(0.1));
            QPainterPath outline;
            outline.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
            p.setPen(QPen(white(0.15), 0.5));
            p.drawPath(outline);
        }
    };
    gender_ = new GenderSelector(column_);
    gender_->setFixedSize(kGenderButton.width(), 2 * kGenderButton.height() + 1);
    const auto genderButton = [this](SimpleGender gender, const QString& word, int top) {
        auto* button = new PaintedButton(
            kGenderButton,
            [this, gender, word](QPainter& p, const QRectF& frame) {
                // The choice is read from the model while painting and is not stored in the
                // button, so a change of gender needs no more than a repaint of both.
                paintGender(p, frame, word, viewModel_.selectedGender.value() == gender);
            },
            gender_);
        button->setObjectName(word);
        button->setAccessibleName(word);
        button->move(0, top);
        connect(button, &QAbstractButton::clicked, this, [this, gender] {
            // The gender is written before the prompts are loaded, so the load runs with the new
            // choice in place. A new list then reaches rebuildTiles() through the availablePrompts
            // subscription.
            viewModel_.selectedGender = gender;
            viewModel_.loadPrompts();
        });
        return button;
    };
    male_ = genderButton(SimpleGender::male, QStringLiteral("MALE"), 0);
    female_ = genderButton(SimpleGender::female, QStringLiteral("FEMALE"), kGenderButton.height() + 1);

    generate_ = new ai::AiFeatureActionButton(QStringLiteral("sparkles"), QStringLiteral("GENERATE"),
                                              QStringLiteral("GENERATING..."), ai::AiFeatureActionButton::Metrics::compact(),
                                              column_);
    generate_->setObjectName(QStringLiteral("generateButton"));
    connect(generate_, &QAbstractButton::clicked, this, [this] {
        // A click while a portrait is being made does nothing, whatever the button looks like at
        // that moment; an empty handler is allowed.
        if (!viewModel_.isProcessing.value() && onGenerate_)
            onGenerate_();
    });
    // The subscriptions below skip the current value, so the button's first state is set by hand.
    generate_->setPresent(viewModel_.selectedImage.value().has_value(), false);
    generate_->setRunning(viewModel_.isProcessing.value());

    watches_.push_back(viewModel_.availablePrompts.subscribeDropFirst([this](const auto&) { rebuildTiles(); }));
    watches_.push_back(viewModel_.selectedPromptIndex.subscribeDropFirst([this](int index) {
        // An index that matches no tile, such as -1, leaves all of them unselected.
        for (std::size_t i = 0; i < tiles_.size(); ++i)
            tiles_[i]->setSelected(int(i) == index);
    }));
    watches_.push_back(viewModel_.selectedGender.subscribeDropFirst([this](const auto&) {
        male_->update();
        female_->update();
    }));
    watches_.push_back(viewModel_.selectedImage.subscribeDropFirst([this](const auto& photo) {
        // The button's presence is set first, because layoutParts() asks isPresent() to decide
        // whether the selector moves up to make room.
        generate_->setPresent(photo.has_value());
        layoutParts();
    }));
    watches_.push_back(viewModel_.isProcessing.subscribeDropFirst([this](bool processing) { generate_->setRunning(processing); }));
}

CombinedSelectionView::~CombinedSelectionView()
{
    // The subscriptions go first, so that no change in the model calls into a view being torn
    // down. picker_ is a QPointer and reads null if the dialog has already been destroyed, which
    // prevents a second delete.
    watches_.clear();
    if (picker_)
        delete picker_.data();
}

QImage CombinedSelectionView::thumbnail(const std::string& name)
{
    // Exactly the name: "…Studio.jpg" and "…Studio.JPG" are two resources.
    const auto path = Bundle::path(QString::fromStdString(name));
    // A missing resource and an unreadable file both end as a null image, which the tile shows as
    // the grey square with its symbol.
    QImage image = path ? QImage(*path) : QImage();
    if (image.isNull())
        log("Failed to load image: " + name);
    return image;
}

void CombinedSelectionView::rebuildTiles()
{
    for (StyleGridItem* tile : tiles_) {
        // Hidden at once, so old tiles do not show among the new ones, but deleted later from the
        // event loop: a rebuild reached from a tile's own click must not free the object still
        // sending the signal.
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    const auto prompts = viewModel_.availablePrompts.value();
    const int selected = viewModel_.selectedPromptIndex.value();
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        // The action keeps the tile's index by value. It stays valid because a new prompt list
        // replaces all the tiles together with their actions.
        auto* tile = new StyleGridItem(prompts[i], thumbnail(prompts[i].thumbnailName), int(i) == selected,
                                       [this, i] { viewModel_.selectedPromptIndex = int(i); }, gridContent_);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        tile->show();
        tiles_.push_back(tile);
    }
    gridContent_->place(grid_->viewport()->width());
}

void CombinedSelectionView::presentPicker()
{
    // One dialog at a time: further clicks on the well or the bar are ignored until the open one
    // has finished.
    if (picker_)
        return;
    QFileDialog* dialog = KiploUI_PhotoPicker::presentForFile(
        this, OwnerGuard(this).guard([this](const QString& path) { selectedItem_.set(path); }));
    if (!dialog)
        return;
    picker_ = dialog;
    connect(dialog, &QDialog::finished, this, [this] { picker_ = nullptr; });
}

ai::PaneSplit CombinedSelectionView::split() const
{
    return ai::splitPanes(size(), rightPanelWidth_, kBandHeight, 1);
}

void CombinedSelectionView::layoutParts()
{
    const ai::PaneSplit panes = split();
    // The grid pane: 30 points above and below the scroll view.
    grid_->setGeometry(0, kGridPadding, panes.pane.width(), std::max(0, panes.pane.height() - 2 * kGridPadding));
    gridContent_->place(grid_->viewport()->width());
    column_->setGeometry(panes.column);
    // The photo section keeps the column's first points; the selector and GENERATE the column's
    // width, or in a band the rest of the band beside the photo section.
    const int left = panes.stacked ? rightPanelWidth_ : 0;
    // In a column 180 wide left is 0 and the selector's x is (180 - 140) / 2 = 20. In a band 800
    // wide with a 180-wide photo section, 620 remain and x is 180 + 240 = 420.
    const int width = panes.column.width() - left;
    // From the bottom up: GENERATE (when shown), 20, the selector, 12, the caption.
    const int x = left + (width - kGenderButton.width()) / 2;
    // Worked for a column 600 high: bottom starts at 576 and without GENERATE the 65-high selector
    // sits at 511. With a button face 40 high, bottom drops to 516 and the selector sits at 451.
    int bottom = panes.column.height() - kBottomPadding;
    if (generate_->isPresent()) {
        const QSize face = generate_->metrics().face;
        generate_->placeFace(QPoint(left + (width - face.width()) / 2, bottom - face.height()));
        bottom -= face.height() + kGroupSpacing;
    }
    gender_->move(x, bottom - gender_->height());
    // The GENDER caption and the panes are painted by this view from the positions just set, so
    // moving the children calls for a repaint here too.
    update();
}

void CombinedSelectionView::resizeEvent(QResizeEvent*) { layoutParts(); }

bool CombinedSelectionView::eventFilter(QObject* watched, QEvent* event)
{
    // The tiles follow the viewport's width.
    if (watched == grid_->viewport() && event->type() == QEvent::Resize)
        gridContent_->place(grid_->viewport()->width());
    return QWidget::eventFilter(watched, event);
}

void CombinedSelectionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ai::PaneSplit panes = split();
    p.fillRect(panes.pane, white(0.02));
    p.fillRect(panes.divider, white(0.1));
    // "GENDER" 12 above the selector.
    const QFont caption = style::tracked(KiploViewTheme::font(8), 1.5);
    const QFontMetricsF metrics(caption);
    // The selector's geometry is relative to column_, so the column's position is added to get
    // this view's coordinates. The caption's box is 20 wider on both sides, since the word is
    // centred and may need more than the selector's width.
    const QRect selector = gender_->geometry().translated(column_->pos());
    const QRectF line(selector.left() - 20, selector.top() - kGenderSpacing - metrics.height(), selector.width() + 40,
                      metrics.height());
    p.setFont(caption);
    p.setPen(white(0.4));
    p.drawText(line, Qt::AlignCenter, QStringLiteral("GENDER"));
}

} // namespace kiplo
