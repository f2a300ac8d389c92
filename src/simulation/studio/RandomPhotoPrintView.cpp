/*
 * Builds the print studio screen from widgets and keeps them in step with a view model it shares
 * with the full-screen detail view. Buttons and cell taps write to the view model, start a batch
 * or close the screen, and the subscriptions made in the constructor turn published changes back
 * into cells, toolbar state, overlay and detail view. On the first show a supplied photo is put
 * into the view model, whose change handler starts the batch; the results then rebuild the grid,
 * and cells fade in once they are scrolled into view. The toolbar has to be updated before the
 * content is laid out, because the content area ends at the toolbar's top edge.
 */
#include "simulation/studio/RandomPhotoPrintView.h"

#include "gpu/Context.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Bundle.h"
#include "simulation/studio/RandomPhotoDetailView.h"
#include "ui/controls/Animation.h"
#include "ui/controls/ImagePicker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ScrollIndicator.h"
#include "ui/util/ViewUtils.h"

#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kiplo {

namespace {

using style::white;

// The tracking is a fixed amount added between letters, not a percentage: -0.5 tightens the text
// and 2 widens it, whatever the font size.
QFont studioFont(double size, double tracking)
{
    QFont font = Bundle::font("nn1050", size);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// These paddings make up the 104 that cellSize() takes off the width: 2 × 40 at the sides and 2 ×
// 12 between three columns.
constexpr double kGridPadding = 40;
constexpr double kGridSpacing = 12;
constexpr double kToolbarSpacing = 20;
constexpr QSize kButtonSize{36, 36};

RoundSymbolButtonStyle toolStyle(const QString& symbol, double symbolSize, QColor symbolColor, QColor fill,
                            bool outlined)
{
    RoundSymbolButtonStyle s;
    s.symbol = symbol;
    s.symbolSize = symbolSize;
    s.symbolColor = symbolColor;
    s.fill = fill;
    if (outlined) {
        s.outline = white(0.1);
        s.outlineWidth = 0.5;
    }
    // Half of the 36 button side, which makes the button a full circle.
    s.cornerRadius = 18;
    s.size = kButtonSize;
    return s;
}

// The separator between toolbar buttons: a 3 × 3 circle of white at 0.2.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(3, 3);
        // A press on a dot goes through to the toolbar beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.2));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// ---- a result of the grid

class RandomPhotoPrintView::ResultCell : public QWidget {
public:
    // The opacity starts at 0, so a new cell takes up its place in the grid but stays invisible
    // until appear() is called.
    ResultCell(StudioImage image, int index, QWidget* parent)
        : QWidget(parent), image_(std::move(image)), index_(index), opacity_(0, this)
    {
        connect(&opacity_, &AnimatedValue::changed, this, [this] { update(); });
        setCursor(Qt::PointingHandCursor);
    }

    // The position in the batch. It is also the key under which the screen remembers that a cell
    // has faded in, so it outlives the cell itself.
    int index() const { return index_; }
    bool appeared() const { return appeared_; }
    std::function<void()> tapped;

    // Shown at once when it faded in before, else faded in over 0.3 s (ease in).
    void appear(bool fadedInBefore)
    {
        // Set before the fade has finished, so that a scroll during the 0.3 s does not start it
        // again.
        appeared_ = true;
        if (fadedInBefore)
            opacity_.set(1);
        else
            opacity_.animateTo(1, AnimationCurve::easeIn(0.3));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Set before save(), so that restore() drops only the clip and the border drawn afterwards
        // fades together with the picture.
        p.setOpacity(opacity_.value());
        const QRectF frame(rect());
        QPainterPath clip;
        clip.addRoundedRect(frame, 2, 2);
        p.save();
        p.setClipPath(clip);
        p.fillRect(frame, Qt::black);
        if (image_ && !image_->isNull()) {
            // The picture is cached at device pixels and scaled again only when the cell's size or
            // the screen's pixel ratio changes. A 100 × 150 cell at a ratio of 2 needs 200 × 300.
            const QSize device = (QSizeF(size()) * devicePixelRatioF()).toSize();
            if (scaled_.size() != device) {
                // Aspect fill: the picture's middle, scaled to cover the cell.
                const QImage upright = image_->uprightBitmap();
                scaled_ = upright.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                // Cuts the overhang equally from both sides. A square picture expanded for 200 ×
                // 300 becomes 300 × 300, so the copy starts at x = 50. The result has exactly the
                // device size, which lets the next paint skip this step.
                scaled_ = scaled_.copy((scaled_.width() - device.width()) / 2, (scaled_.height() - device.height()) / 2,
                                       device.width(), device.height());
            }
            p.drawImage(frame, scaled_);
        }
        p.restore();
        p.setPen(QPen(white(0.1), 0.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 0.5 pen width, which keeps the whole stroke inside the widget
        // instead of losing its outer half at the edge.
        p.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
    }

    // QWidget ignores presses by default, which would pass this one to the parent and the release
    // with it. Accepting it brings the release back to this cell.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Dragging off the cell before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped)
            tapped();
    }

private:
    StudioImage image_;
    int index_;
    bool appeared_ = false;
    AnimatedValue opacity_;
    QImage scaled_;
};

// ---- the floating toolbar

class RandomPhotoPrintView::Toolbar : public QWidget {
public:
    explicit Toolbar(QWidget* parent) : QWidget(parent)
    {
        pick = new RoundSymbolButton(toolStyle("photo.on.rectangle", 16, Qt::white, white(0.08), true), this);
        generate = new RoundSymbolButton(toolStyle("film", 16, Qt::white, white(0.05), false), this);
        regenerate = new RoundSymbolButton(toolStyle("arrow.clockwise", 16, Qt::white, white(0.08), true), this);
        close = new RoundSymbolButton(toolStyle("xmark", 12, white(0.7), white(0.04), false), this);
        for (int i = 0; i < 3; ++i)
            dots.push_back(new Dot(this));
    }

    // Lays out the visible items and returns them, left to right.
    std::vector<QString> arrange(bool showPickAndGenerate, bool showRegenerate)
    {
        std::vector<std::pair<QString, QWidget*>> items;
        if (showPickAndGenerate)
            items.insert(items.end(), {{"pick", pick}, {"dot", dots[0]}, {"generate", generate}, {"dot", dots[1]}});
        if (showRegenerate)
            items.insert(items.end(), {{"regenerate", regenerate}, {"dot", dots[2]}});
        items.push_back({"close", close});
        // Hides whatever can be left out, and the loop below shows the chosen items again. The
        // close button is not in this list because it is part of each arrangement.
        for (QWidget* w : {static_cast<QWidget*>(pick), static_cast<QWidget*>(generate),
                           static_cast<QWidget*>(regenerate), static_cast<QWidget*>(dots[0]),
                           static_cast<QWidget*>(dots[1]), static_cast<QWidget*>(dots[2])})
            w->hide();
        // 36 + 2 × 10 = 56; each item is centred in it, so a button sits at y = 10 and a dot at
        // 26.
        const int height = kButtonSize.height() + 2 * 10;
        double x = 12;
        std::vector<QString> names;
        for (size_t i = 0; i < items.size(); ++i) {
            QWidget* w = items[i].second;
            w->move(int(std::round(x)), (height - w->height()) / 2);
            w->show();
            // The gap follows each item but the last. With all seven items and 36 wide buttons, x
            // ends at 12 + 4 × 36 + 3 × 3 + 6 × 20 = 285, and the right padding makes the toolbar
            // 297 wide.
            x += w->width() + (i + 1 < items.size() ? kToolbarSpacing : 0);
            names.push_back(items[i].first);
        }
        resize(int(std::round(x + 12)), height);
        return names;
    }

    RoundSymbolButton* pick;
    RoundSymbolButton* generate;
    RoundSymbolButton* regenerate;
    RoundSymbolButton* close;
    std::vector<QWidget*> dots;
    std::vector<QString> items;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        // At the height of 56 the limit of 26 applies, just short of the 28 that would give fully
        // round ends.
        const double radius = std::min(26.0, frame.height() / 2);
        QPainterPath shape;
        shape.addRoundedRect(frame, radius, radius);
        p.fillPath(shape, QColor(0, 0, 0, 204));
        p.setPen(QPen(white(0.1), 0.5));
        p.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    }
};

// ---- the screen

RandomPhotoPrintView::RandomPhotoPrintView(std::optional<gpu::PlatformImage> inputUIImage,
                                           std::optional<gpu::Image> inputRenderImage, QWidget* parent,
                                           std::shared_ptr<RandomPhotoPrintViewModel> viewModel)
    : QWidget(parent), viewModel_(viewModel ? std::move(viewModel) : makeRandomPhotoPrintViewModel()),
      inputUIImage_(std::move(inputUIImage)), inputRenderImage_(std::move(inputRenderImage))
{
    setObjectName("RandomPhotoPrintView");
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);

    title_ = new QLabel(Bundle::localizedString("Print Studio"), this);
    title_->setFont(studioFont(24, -0.5));
    title_->setStyleSheet("color: white; background: transparent;");
    title_->adjustSize();

    emptyState_ = new QWidget(this);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(20);
    empty->addStretch(1);
    auto* symbol = new QLabel(emptyState_);
    symbol->setPixmap(QPixmap::fromImage(Bundle::symbol("photo.on.rectangle.angled", 52, white(0.25), devicePixelRatioF())));
    symbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(symbol);
    auto* prompt = new QLabel(Bundle::localizedString("Select an image to generate random film effects"), emptyState_);
    prompt->setFont(studioFont(16, 2));
    prompt->setStyleSheet("color: rgba(255, 255, 255, 64); background: transparent;");
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    empty->addWidget(prompt);
    empty->addStretch(1);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollIndicator(scroll_);
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    grid_ = new QWidget;
    // The scroll area takes ownership of the grid, which is why it was created without a parent.
    scroll_->setWidget(grid_);
    // layoutCells() sets the grid's size itself, and the scroll range follows from it.
    scroll_->setWidgetResizable(false);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { revealVisibleCells(); });

    toolbar_ = new Toolbar(this);
    connect(toolbar_->pick, &QAbstractButton::clicked, this, [this] { viewModel_->showImagePicker = true; });
    connect(toolbar_->generate, &QAbstractButton::clicked, this, [this] { generate(); });
    connect(toolbar_->regenerate, &QAbstractButton::clicked, this, [this] { generate(); });
    connect(toolbar_->close, &QAbstractButton::clicked, this, [this] { dismiss(); });

    ProgressOverlayStyle overlay;
    overlay.font = Bundle::font("nn1050", 14);
    overlay.tracking = 2;
    overlay.textColor = white(0.7);
    processing_ = new ProgressOverlay(Bundle::localizedString("Generating film effects..."), overlay, this);
    processing_->hide();

    auto& m = *viewModel_;
    subscriptions_.push_back(m.selectedImage.subscribeDropFirst([this](const auto& image) { selectedImageChanged(image); }));
    // The regenerate button depends on there being results, so the toolbar is arranged again
    // before the content is fitted above it.
    subscriptions_.push_back(m.processedImages.subscribeDropFirst([this](const auto&) {
        rebuildCells();
        updateToolbar();
        layoutContent();
    }));
    subscriptions_.push_back(m.isProcessing.subscribe([this](bool processing) {
        processing_->setVisible(processing);
        if (processing)
            processing_->raise();
        // Raised after the overlay, so that an open result stays on top when a batch starts or
        // ends.
        if (detail_)
            detail_->raise();
        updateToolbar();
    }));
    // The ratio changes only the height of the cells, so placing them again is enough and none is
    // rebuilt.
    subscriptions_.push_back(m.imageAspectRatio.subscribeDropFirst([this](double) { layoutCells(); }));
    // A non-null image opens the detail view and a null one closes it.
    subscriptions_.push_back(
        m.selectedImageForDetail.subscribeDropFirst([this](const StudioImage& image) { setShowDetailView(bool(image)); }));
    subscriptions_.push_back(m.showImagePicker.subscribeDropFirst([this](bool show) {
        // While a picker still exists a further request is ignored, so two dialogs never stack up.
        if (!show || picker_)
            return;
        picker_ = ImagePicker::present(this, ImagePicker::Selection::of(viewModel_->selectedImage));
        // Runs whether a file was chosen or the dialog was cancelled. The resulting false stops at
        // the check above.
        connect(picker_, &QDialog::finished, this, [this] { viewModel_->showImagePicker = false; });
    }));

    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(4000);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // 2.0 s ease in and out to 1.05, then back: one loop of the animation is both ways.
        const double t = v.toDouble();
        // Folds the loop into a rise and a fall: t = 0.25 gives 0.5, t = 0.5 gives 1 (the full
        // scale of 1.05), and t = 0.75 gives 0.5 again.
        const double phase = t < 0.5 ? t * 2 : (1 - t) * 2;
        toolbar_->generate->setVisualScale(1 + 0.05 * AnimationCurve::easeInOut(2).curve().valueForProgress(phase));
    });

    // The toolbar comes first, since layoutContent() reads its position.
    updateToolbar();
    layoutContent();
}

RandomPhotoPrintView::~RandomPhotoPrintView() = default;

RoundSymbolButton* RandomPhotoPrintView::button(Tool tool) const
{
    switch (tool) {
    case Tool::pick:
        return toolbar_->pick;
    case Tool::generate:
        return toolbar_->generate;
    case Tool::regenerate:
        return toolbar_->regenerate;
    case Tool::close:
        return toolbar_->close;
    }
    return nullptr;
}

std::vector<QString> RandomPhotoPrintView::toolbarItems() const { return toolbar_->items; }

// Asks for the widget's own hidden flag rather than isVisible(), which would be false for as long
// as the screen itself is not shown.
bool RandomPhotoPrintView::isEmptyStateShown() const { return !emptyState_->isHidden(); }

bool RandomPhotoPrintView::isProcessingOverlayShown() const { return !processing_->isHidden(); }

std::vector<QWidget*> RandomPhotoPrintView::cells() const { return {cells_.begin(), cells_.end()}; }

QSizeF RandomPhotoPrintView::cellSize(double screenWidth, double aspectRatio)
{
    // A width of 1024 gives (1024 − 80 − 24) ÷ 3 ≈ 306.7, and at an aspect ratio of 1.5 a height
    // of 460. Below 104 the width is held at 0 instead of turning negative.
    const double w = std::max(0.0, (screenWidth - 2 * kGridPadding - 2 * kGridSpacing) / 3);
    return {w, w * aspectRatio};
}

void RandomPhotoPrintView::generate()
{
    // Without this the new cells, which reuse the same indices, would count as already faded in
    // and show at once.
    animatedIndices_.clear();
    viewModel_->generateRandomPhotos(kBatchSize);
}

void RandomPhotoPrintView::dismiss()
{
    if (onDismiss)
        onDismiss();
    else
        dismissScreen(this);
}

void RandomPhotoPrintView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the flag keeps a later show from setting the input photo
    // again and starting another batch.
    if (!appeared_) {
        appeared_ = true;
        appear();
    }
    // Cells laid out while the screen was hidden were skipped by revealVisibleCells(), so they get
    // their turn here.
    revealVisibleCells();
}

void RandomPhotoPrintView::appear()
{
    pulseAnimation_ = true;
    // Has an effect only if a photo is already selected; otherwise selectedImageChanged() starts
    // the pulse later.
    updatePulse();
    // Setting the photo starts the batch (the photo's change handler): one batch, not two.
    if (inputUIImage_) {
        viewModel_->selectedImage = *inputUIImage_;
        return;
    }
    // The render image is used only when no platform image was given, since converting it needs a
    // graphics context.
    if (!inputRenderImage_)
        return;
    // A failed conversion leaves the empty state, without a message.
    const auto context = gpu::Context::create();
    if (!context)
        return;
    gpu::PlatformImage image = gpu::renderPlatformImage(*context, *inputRenderImage_);
    if (!image.isNull())
        viewModel_->selectedImage = image;
}

void RandomPhotoPrintView::selectedImageChanged(const std::optional<gpu::PlatformImage>& image)
{
    updateToolbar();
    updatePulse();
    layoutContent();
    // Clearing the photo only refreshes the screen; it starts no batch.
    if (image)
        viewModel_->generateRandomPhotos(kBatchSize);
}

void RandomPhotoPrintView::setShowDetailView(bool show)
{
    // Closing calls clearSelection() below, and if that publishes a null image the subscription
    // leads back here. The flag has changed by then, so the second call ends at once. A further
    // image arriving while the view is open is ignored too.
    if (show == showDetailView_)
        return;
    showDetailView_ = show;
    if (show) {
        const StudioImage image = viewModel_->selectedImageForDetail.value();
        if (!image)
            return;
        detail_ = new RandomPhotoDetailView(viewModel_, image, this);
        detail_->onDismiss = [this] { setShowDetailView(false); };
        detail_->setGeometry(rect());
        detail_->show();
        detail_->raise();
        return;
    }
    if (detail_) {
        detail_->hide();
        // The request usually comes from the detail view's own onDismiss, so deleting it directly
        // would destroy an object whose code is still running. The QPointer becomes null once it
        // is gone.
        detail_->deleteLater();
    }
    viewModel_->clearSelection();
}

void RandomPhotoPrintView::rebuildCells()
{
    // Deletion waits for the event loop, because a cell's tap handler may still be on the stack.
    // The list is cleared straight away, so no later layout touches the old cells.
    for (auto* cell : cells_)
        cell->deleteLater();
    cells_.clear();
    const auto images = viewModel_->processedImages.value();
    for (size_t i = 0; i < images.size(); ++i) {
        auto* cell = new ResultCell(images[i], int(i), grid_);
        // The handler keeps its own StudioImage, so a tap opens the picture this cell was built
        // from without looking it up by index.
        cell->tapped = [this, image = images[i]] { viewModel_->selectedImageForDetail = image; };
        cell->show();
        cells_.push_back(cell);
    }
    layoutCells();
}

void RandomPhotoPrintView::layoutContent()
{
    // A chosen photo is enough to leave the empty state, even before its first results arrive.
    const bool empty = viewModel_->processedImages.value().empty() && !viewModel_->selectedImage.value();
    title_->move(40, 16);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    const int top = title_->geometry().bottom() + 1;
    const int toolbarTop = toolbar_->y();
    // The clamp keeps the height from going negative when the window is too low for title and
    // toolbar.
    const QRect content(0, top, width(), std::max(0, toolbarTop - top));
    emptyState_->setGeometry(content.adjusted(20, 0, -20, 0));
    emptyState_->setVisible(empty);
    scroll_->setGeometry(content);
    scroll_->setVisible(!empty);
    // Comes last because the cells depend on the new viewport width, and revealing them on the
    // scroll area being shown.
    layoutCells();
}

void RandomPhotoPrintView::layoutCells()
{
    const int viewport = scroll_->viewport()->width();
    const QSizeF cell = cellSize(width(), viewModel_->imageAspectRatio.value());
    // The column follows the viewport while the cell follows the screen width, and each cell is
    // centred in its column. When both are 1024 wide they agree, and the cells start at about x =
    // 40, 358.7 and 677.3.
    const double column = std::max(10.0, (viewport - 2 * kGridPadding - 2 * kGridSpacing) / 3);
    // Rounds up to whole rows: 7 cells give 9 ÷ 3 = 3 rows, and no cells give 0.
    const int rows = int((cells_.size() + 2) / 3);
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int row = int(i / 3), col = int(i % 3);
        const double x = kGridPadding + col * (column + kGridSpacing) + (column - cell.width()) / 2;
        const double y = kGridPadding + row * (cell.height() + kGridSpacing);
        cells_[i]->setGeometry(QRectF(x, y, cell.width(), cell.height()).toRect());
    }
    // Gaps lie only between rows: three rows of 460 need 80 + 1380 + 24 = 1484. An empty grid is
    // given no height, not even its padding.
    const double height = rows == 0 ? 0 : 2 * kGridPadding + rows * cell.height() + (rows - 1) * kGridSpacing;
    grid_->resize(viewport, int(std::ceil(height)));
    revealVisibleCells();
}

void RandomPhotoPrintView::revealVisibleCells()
{
    // Nothing is marked as revealed while it cannot be seen, which would use up the fade. The next
    // show, scroll or layout tries again.
    if (!isVisible() || scroll_->isHidden())
        return;
    // The viewport in the grid's coordinates. The grid scrolls only vertically, so x stays 0.
    const QRect visible(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
    for (auto* cell : cells_) {
        if (cell->appeared() || !visible.intersects(cell->geometry()))
            continue;
        // An index remembered from an earlier set of cells shows its new cell at once. Only
        // generate() empties the set, so rebuilding the grid by itself does not repeat the fades.
        const bool before = animatedIndices_.count(cell->index()) > 0;
        animatedIndices_.insert(cell->index());
        cell->appear(before);
    }
}

void RandomPhotoPrintView::updateToolbar()
{
    const bool selected = viewModel_->selectedImage.value().has_value();
    const bool processing = viewModel_->isProcessing.value();
    // With a photo passed in by the caller there is nothing to pick, so pick and generate are left
    // out. Regenerate appears once there are results.
    toolbar_->items = toolbar_->arrange(!hasInputImage(), !viewModel_->processedImages.value().empty());
    toolbar_->generate->setEnabled(selected);
    toolbar_->generate->setFill(selected ? KiploViewTheme::red() : white(0.05));
    toolbar_->regenerate->setEnabled(!processing);
    toolbar_->regenerate->setVisualOpacity(processing ? 0.5 : 1);
    // Centred only after arrange(), which changes the toolbar's width along with its items.
    toolbar_->move((width() - toolbar_->width()) / 2, height() - 12 - toolbar_->height());
}

void RandomPhotoPrintView::updatePulse()
{
    const bool pulsing = pulseAnimation_ && viewModel_->selectedImage.value().has_value();
    // A pulse already running is left alone, so that repeated calls do not disturb its rhythm.
    if (pulsing && pulse_->state() != QAbstractAnimation::Running)
        pulse_->start();
    if (!pulsing) {
        pulse_->stop();
        // Stopping leaves the button at whatever scale it had reached, so it is put back to its
        // normal size.
        toolbar_->generate->setVisualScale(1);
    }
}

void RandomPhotoPrintView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The toolbar is moved first, as the content is fitted to its new top edge.
    updateToolbar();
    layoutContent();
    if (detail_)
        detail_->setGeometry(rect());
}

void RandomPhotoPrintView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

RandomPhotoDetailView* RandomPhotoPrintView::detailView() const { return detail_; }

} // namespace kiplo
