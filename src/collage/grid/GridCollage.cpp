#include "collage/grid/GridCollage.h"

#include "collage/grid/CollageControlPanel.h"
#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CollageImagePicker.h"
#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CustomRatioOverlay.h"
#include "collage/grid/PreviewView.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/ImageEffects.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The platform's ultra-thin material.
constexpr int kUltraThinMaterial = 6;

void impact(ImpactStyle style)
{
    auto& haptics = Kiplo_HapticManager::shared();
    (style == ImpactStyle::light ? haptics.lightImpactGenerator : haptics.mediumImpactGenerator).impactOccurred();
}

RoundSymbolButton* makeButton(const QString& symbol, double symbolOpacity, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = GridCollage::kSymbolSize;
    style.symbolColor = white(symbolOpacity);
    style.fill = white(GridCollage::kButtonFillOpacity);
    style.circle = true;
    style.size = QSize(GridCollage::kButtonSize, GridCollage::kButtonSize);
    auto* button = new RoundSymbolButton(style, parent);
    button->setObjectName(symbol);
    return button;
}

void setActive(RoundSymbolButton* button, bool active)
{
    button->setEnabled(active);
    button->setVisualOpacity(active ? 1.0 : GridCollage::kDisabledOpacity);
}

} // namespace

// The canvas area's own painting: the glow and the collage's shadow, made once per canvas frame.
class GridCollage::CanvasArea : public QWidget {
public:
    explicit CanvasArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("CollageCanvasArea")); }

    void setCanvas(const QRectF& canvas)
    {
        if (canvas == canvas_)
            return;
        canvas_ = canvas;
        backdrop_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (canvas_.isEmpty())
            return;
        const double dpr = devicePixelRatioF();
        if (backdrop_.isNull() || backdrop_.devicePixelRatio() != dpr || backdrop_.size() != size() * dpr)
            backdrop_ = backdrop(dpr);
        QPainter(this).drawImage(QPointF(0, 0), backdrop_);
    }

private:
    QImage backdrop(double dpr) const
    {
        const QSizeF area = size();
        QImage glow = transparentLayer(area, dpr);
        if (glow.isNull())
            return glow;
        {
            QPainter p(&glow);
            p.setRenderHint(QPainter::Antialiasing);
            const double grow = kGlowGrowth / 2;
            p.setPen(QPen(white(kGlowOutlineOpacity), kGlowOutlineWidth));
            p.setBrush(white(kGlowFillOpacity));
            p.drawRoundedRect(canvas_.adjusted(-grow, -grow, grow, grow), kGlowCorner, kGlowCorner);
        }
        // A blur's radius spreads about twice its standard deviation, as the shadow's does.
        QImage out = gaussianBlurred(glow, kGlowBlur / 2 * dpr);
        out.setDevicePixelRatio(dpr);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(canvas_, kCanvasCorner, kCanvasCorner);
        drawDropShadow(p, shape, QColor::fromRgbF(0, 0, 0, float(kShadowOpacity)), kShadowRadius,
                       QPointF(0, kShadowDrop), area, dpr);
        return out;
    }

    QRectF canvas_;
    QImage backdrop_;
};

// Behind the panel's controls: black at 70 % over the blur, a line along the edge facing the
// canvas (the leading edge, or the top of a panel under the canvas).
class GridCollage::PanelGround : public QWidget {
public:
    void setAlongTop(bool alongTop)
    {
        if (std::exchange(alongTop_, alongTop) != alongTop)
            update();
    }

    explicit PanelGround(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("CollagePanelGround"));
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(kPanelOpacity)));
        const QRectF line = alongTop_ ? QRectF(kPanelLineInset, 0, width() - 2 * kPanelLineInset, kPanelLineWidth)
                                      : QRectF(0, kPanelLineInset, kPanelLineWidth, height() - 2 * kPanelLineInset);
        p.fillRect(line, white(kPanelLineOpacity));
    }

private:
    bool alongTop_ = false;
};

GridCollage::GridCollage(ShareHandler onShare, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), viewModel_(std::make_unique<CollageViewModel>()), onShare_(std::move(onShare)),
      onClose_(std::move(onClose)), canvasGlide_(std::make_unique<ClockValue>(1, [this] { layoutScreen(); })),
      lastSpacing_(viewModel_->configuration.value().spacing)
{
    setObjectName(QStringLiteral("GridCollage"));
    build();
    bind();
    layoutScreen();
}

GridCollage::~GridCollage()
{
    // Nothing the view model's subscribers reach may outlive the screen's widgets.
    subscriptions_.clear();
}

void GridCollage::build()
{
    canvasArea_ = new CanvasArea(this);
    const CollageViewModel& vm = *viewModel_;
    layoutView_ = new CollageLayoutView(vm.collageItems.value(), vm.selectedLayout.value(), vm.configuration.value(),
                                        [this](int slot) { slotTapped(slot); }, canvasArea_);
    CollageCanvasStyle style;
    style.cornerRadius = kCanvasCorner;
    style.colourBehind = true;
    style.outline = white(kCanvasOutlineOpacity);
    style.outlineWidth = kCanvasOutlineWidth;
    layoutView_->setCanvasStyle(style);

    reset_ = makeButton(QStringLiteral("arrow.counterclockwise"), 0.6, canvasArea_);
    share_ = makeButton(QStringLiteral("square.and.arrow.up"), 0.8, canvasArea_);
    close_ = makeButton(QStringLiteral("xmark"), 0.5, canvasArea_);
    connect(reset_, &QAbstractButton::clicked, this, [this] { resetTapped(); });
    connect(share_, &QAbstractButton::clicked, this, [this] { exportAndShare(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { closeTapped(); });

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("CollagePanelColumn"));
    addBlurBackground(panel_, kUltraThinMaterial);
    panelGround_ = new PanelGround(panel_);
    controlPanel_ = new CollageControlPanel(*viewModel_, panel_);
    updateButtons();
}

void GridCollage::bind()
{
    CollageViewModel& vm = *viewModel_;
    subscriptions_.push_back(vm.collageItems.subscribeDropFirst([this](const std::vector<CollageItem>& items) {
        layoutView_->setItems(items);
        updateButtons();
    }));
    subscriptions_.push_back(vm.selectedLayout.subscribeDropFirst([this](CollageLayout layout) {
        newGeneration();
        // A layout the panel chose springs into place; one set otherwise is there at once.
        layoutView_->setCollageLayout(layout, viewModel_->isChoosing() ? std::optional(AnimationCurve::spring(0.3, 0.7))
                                                                       : std::nullopt);
    }));
    subscriptions_.push_back(vm.configuration.subscribeDropFirst([this](const CollageConfiguration& configuration) {
        layoutView_->setConfiguration(configuration);
        // Every change of the spacing is stored.
        if (std::exchange(lastSpacing_, configuration.spacing) != configuration.spacing)
            viewModel_->savedSpacing = configuration.spacing;
    }));
    subscriptions_.push_back(vm.selectedAspectRatio.subscribeDropFirst([this](const AspectRatio&) { ratioChanged(); }));
    subscriptions_.push_back(vm.chosen.connect([this](CollageChoice choice) {
        if (choice == CollageChoice::customRatio)
            openCustomRatio();
        else
            impact(ImpactStyle::light);
    }));
    subscriptions_.push_back(showingCustomRatio.subscribeDropFirst([this](bool shown) { showCustomRatio(shown); }));
    subscriptions_.push_back(showingPreview.subscribeDropFirst([this](bool shown) { showPreview(shown); }));
    subscriptions_.push_back(shouldGeneratePreview.subscribeDropFirst([this](bool on) {
        if (on)
            generatePreview();
    }));
    subscriptions_.push_back(vm.isSharing.subscribeDropFirst([this](bool) { updateButtons(); }));
    subscriptions_.push_back(vm.isImagePickerPresented.subscribeDropFirst([this](bool shown) {
        // A dialog that has closed is only waiting to be deleted.
        if (shown && !(picker_ && picker_->isVisible()))
            presentPicker();
        else if (!shown && picker_ && picker_->isVisible())
            picker_->reject();
    }));
}

QSizeF GridCollage::canvasSize(double width, double height) const
{
    return collage::screenCanvasSize(QSizeF(width, height), viewModel_->selectedAspectRatio.value());
}

GridCollage::Arrangement GridCollage::arrangement() const
{
    const double w = width(), h = height();
    // Beside: the panel column on the right, the buttons in a column at the area's trailing edge.
    Arrangement beside;
    const double column = std::min<double>(kPanelWidth, w);
    beside.area = QRectF(0, 0, w - column, h);
    beside.panel = QRectF(beside.area.right(), 0, column, h);
    // Stacked: the panel under a row of the buttons, as high as it needs to leave the canvas area
    // square, within what its chooser allows.
    Arrangement stacked;
    stacked.stacked = true;
    const double row = kButtonSize + kButtonTrailing;
    const double panel = std::clamp<double>(h - row - w, controlPanel_->leastHeight(),
                                            std::max(controlPanel_->leastHeight(), controlPanel_->fullHeight()));
    stacked.area = QRectF(0, 0, w, std::max(0.0, h - row - panel));
    stacked.panel = QRectF(0, stacked.area.bottom() + row, w, std::max(0.0, h - stacked.area.height() - row));
    // The canvas's square: beside, in what the button column leaves of the area.
    const auto side = [](const QRectF& area, double column) {
        return std::min(area.width() - column, area.height()) - 2 * collage::kCanvasMargin;
    };
    return side(stacked.area, 0) > side(beside.area, kButtonColumn) ? stacked : beside;
}

bool GridCollage::isStacked() const { return arrangement().stacked; }

QRectF GridCollage::canvasAreaRect() const { return arrangement().area; }

QRectF GridCollage::canvasRect() const
{
    // Sized for what the button column leaves of the area, so that it never lies under the
    // buttons; stacked, the buttons' row lies under the area.
    const Arrangement at = arrangement();
    const double column = at.stacked ? 0 : kButtonColumn;
    const QSizeF size = canvasSize(std::max(0.0, at.area.width() - column), at.area.height());
    return collage::placeScreenCanvas(at.area, column, size);
}

QRectF GridCollage::shownCanvasRect() const
{
    const QRectF to = canvasRect();
    if (!canvasGlide_->isAnimating())
        return to;
    const double t = canvasGlide_->value();
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(mix(glideFrom_.left(), to.left()), mix(glideFrom_.top(), to.top())),
                  QSizeF(std::max(0.0, mix(glideFrom_.width(), to.width())), std::max(0.0, mix(glideFrom_.height(), to.height()))));
}

void GridCollage::ratioChanged()
{
    // A ratio the panel chose glides there.
    if (viewModel_->isChoosing()) {
        glideFrom_ = QRectF(layoutView_->geometry());
        canvasGlide_->set(0);
        canvasGlide_->animateTo(1, AnimationCurve::easeInOut(0.2));
    } else {
        canvasGlide_->set(1);
    }
    layoutScreen();
}

void GridCollage::layoutScreen()
{
    const Arrangement at = arrangement();
    const QRectF area = at.area;
    // Stacked, the area's widget reaches over the buttons' row as well, so that the row lies on
    // its backdrop like the column.
    const double row = kButtonSize + kButtonTrailing;
    canvasArea_->setGeometry(area.adjusted(0, 0, 0, at.stacked ? row : 0).toRect());
    const QRectF canvas = shownCanvasRect();
    canvasArea_->setCanvas(canvas);
    const QRect shown(QPoint(int(std::lround(canvas.left())), int(std::lround(canvas.top()))),
                      QPoint(int(std::lround(canvas.right())) - 1, int(std::lround(canvas.bottom())) - 1));
    layoutView_->setGeometry(shown);
    layoutView_->setVisible(!shown.isEmpty());
    // The buttons: reset, share, close, centred; beside, in a column clear of the area's trailing
    // edge; stacked, in a row under the area.
    const int line = 3 * kButtonSize + 2 * kButtonSpacing;
    const QPoint step = at.stacked ? QPoint(kButtonSize + kButtonSpacing, 0) : QPoint(0, kButtonSize + kButtonSpacing);
    QPoint at0 = at.stacked ? QPoint(int(std::lround((area.width() - line) / 2)),
                                     int(std::lround(area.bottom() + (row - kButtonSize) / 2)))
                            : QPoint(int(area.width()) - kButtonColumn,
                                     int(std::lround((area.height() - line) / 2)));
    for (RoundSymbolButton* button : {reset_, share_, close_}) {
        button->move(at0);
        at0 += step;
    }
    panel_->setGeometry(at.panel.toRect());
    panelGround_->setAlongTop(at.stacked);
    controlPanel_->setGeometry(panel_->rect());
    for (QWidget* cover : {static_cast<QWidget*>(overlay_.data()), static_cast<QWidget*>(preview_.data())})
        if (cover)
            cover->setGeometry(rect());
}

void GridCollage::updateButtons()
{
    const bool hasPhoto = viewModel_->hasAnyImage();
    setActive(reset_, hasPhoto);
    setActive(share_, hasPhoto && !viewModel_->isSharing.value());
}

void GridCollage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutScreen();
}

void GridCollage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestLandscapeOrientation();
}

void GridCollage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

void GridCollage::requestLandscapeOrientation()
{
    // Nothing to ask: a desktop window is the person's to shape, and turning it by itself would
    // fight their own resize. The screen lays itself out in the window it has instead.
}

CustomRatioOverlay* GridCollage::customRatioOverlay() const { return overlay_; }

PreviewView* GridCollage::previewView() const { return preview_; }

QFileDialog* GridCollage::picker() const { return picker_ && picker_->isVisible() ? picker_.data() : nullptr; }

void GridCollage::slotTapped(int slot)
{
    log("👆 Collage slot tapped: " + std::to_string(slot));
    viewModel_->selectedItemIndex = slot;
    viewModel_->isImagePickerPresented = true;
    impact(ImpactStyle::light);
}

void GridCollage::exportAndShare() { collage::exportAndShare(*viewModel_, onShare_); }

std::optional<QString> GridCollage::saveImageToFile(const gpu::PlatformImage& image)
{
    return collage::saveImageToFile(image);
}

void GridCollage::resetTapped()
{
    viewModel_->clearAllImages();
    newGeneration();
    impact(ImpactStyle::medium);
}

void GridCollage::closeTapped()
{
    // The host may delete the screen while it closes it.
    const auto onClose = onClose_;
    if (onClose)
        onClose();
    impact(ImpactStyle::medium);
}

void GridCollage::presentPicker()
{
    const Pick pick{viewModel_->selectedItemIndex.value().value_or(-1), generation_, ++pickSerial_};
    const OwnerGuard owner(this);
    const ImagePicker::Selection selection(
        [] { return std::optional<gpu::PlatformImage>(); },
        owner.guard([this, pick](const std::optional<gpu::PlatformImage>& image) { pickArrived(pick, image); }));
    const CollageImagePicker picker(
        selection, owner.guard([this, pick] { pickStarted(pick); }), owner.guard([this, pick] { pickCompleted(pick); }));
    picker_ = picker.present(this);
    connect(picker_, &QDialog::finished, this, [this] { viewModel_->isImagePickerPresented = false; });
}

void GridCollage::newGeneration()
{
    ++generation_;
    latestPick_.clear();
    // The photos on their way belong to the collage as it was: their slots stop loading.
    const auto items = viewModel_->collageItems.value();
    if (std::any_of(items.begin(), items.end(), [](const CollageItem& item) { return item.isLoading; }))
        viewModel_->collageItems.modify([](std::vector<CollageItem>& all) {
            for (CollageItem& item : all)
                item.isLoading = false;
        });
}

bool GridCollage::isCurrent(const Pick& pick) const
{
    const auto it = latestPick_.find(pick.slot);
    return pick.generation == generation_ && it != latestPick_.end() && it->second == pick.serial;
}

void GridCollage::pickStarted(const Pick& pick)
{
    if (pick.generation != generation_ || pick.slot < 0)
        return;
    log("⏳ Collage photo loading for slot " + std::to_string(pick.slot));
    latestPick_[pick.slot] = pick.serial;
    viewModel_->setLoading(pick.slot, true);
}

void GridCollage::pickArrived(const Pick& pick, const std::optional<gpu::PlatformImage>& image)
{
    if (!image || pick.slot < 0) {
        log("⚠️ Image or index is nil - image: " + toText(image.has_value()) + ", index: " + std::to_string(pick.slot));
        return;
    }
    if (!isCurrent(pick)) {
        log("⚠️ [GridCollage] The photo picked for slot " + std::to_string(pick.slot)
            + " came after the collage changed; it is dropped");
        return;
    }
    log("✅ Collage photo placed in slot " + std::to_string(pick.slot));
    viewModel_->updateImage(*image, pick.slot);
}

void GridCollage::pickCompleted(const Pick& pick)
{
    // A dropped pick, or one a newer pick for its slot replaced, leaves the loading mark alone.
    if (!isCurrent(pick))
        return;
    latestPick_.erase(pick.slot);
    const auto items = viewModel_->collageItems.value();
    // A slot that is no longer there is ignored. A photo placed has ended the loading already; a
    // pick that brought none ends it here, also in a slot that keeps an earlier photo.
    if (size_t(pick.slot) >= items.size() || !items[size_t(pick.slot)].isLoading)
        return;
    viewModel_->setLoading(pick.slot, false);
}

void GridCollage::openCustomRatio()
{
    const AspectRatio selected = viewModel_->selectedAspectRatio.value();
    if (selected.isCustom()) {
        // The overlay's wheels offer whole numbers: the components come back truncated.
        customWidth = int(std::trunc(selected.width()));
        customHeight = int(std::trunc(selected.height()));
    }
    showingCustomRatio = true;
    impact(ImpactStyle::light);
}

void GridCollage::applyCustomRatio()
{
    viewModel_->chooseAspectRatio(AspectRatio::custom(customWidth.value(), customHeight.value()));
}

void GridCollage::showCustomRatio(bool shown)
{
    if (!shown) {
        if (overlay_ && !overlay_->isLeaving()) {
            QPointer<CustomRatioOverlay> leaving = overlay_;
            overlay_->disappear([leaving] {
                if (leaving)
                    leaving->deleteLater();
            });
        }
        return;
    }
    if (overlay_ && !overlay_->isLeaving())
        return;
    if (overlay_)
        overlay_->deleteLater();
    overlay_ = new CustomRatioOverlay(Binding<int>::of(customWidth), Binding<int>::of(customHeight),
                                      Binding<bool>::of(showingCustomRatio), [this] { applyCustomRatio(); }, this);
    overlay_->setGeometry(rect());
    overlay_->appear();
}

void GridCollage::showPreview(bool shown)
{
    if (!shown || !previewImage) {
        if (preview_) {
            // Gone at once: a click meanwhile reaches the screen below.
            preview_->hide();
            preview_->deleteLater();
        }
        preview_ = nullptr;
        return;
    }
    if (preview_)
        return;
    const ShareHandler onShare = onShare_;
    preview_ = new PreviewView(*previewImage, Binding<bool>::of(showingPreview),
                               [onShare](const QString& path) {
                                   if (onShare)
                                       onShare(path);
                               },
                               &GridCollage::saveImageToFile, this);
    preview_->setGeometry(rect());
    preview_->show();
    preview_->raise();
}

void GridCollage::generatePreview()
{
    if (generatingPreview_)
        return;
    log("🚀 Starting preview generation...");
    if (!viewModel_->hasAnyImage()) {
        viewModel_->exportCollage(); // says why there is nothing to render
        log("❌ Failed to generate collage image");
        shouldGeneratePreview = false;
        return;
    }
    generatingPreview_ = true;
    // Rendered on a worker, as the share action renders.
    runOnWorker(
        OwnerGuard(viewModel_->lifetime()), [snapshot = viewModel_->snapshot()] { return collage::renderCollage(snapshot); },
        [this](std::optional<gpu::PlatformImage> image) {
            generatingPreview_ = false;
            if (image) {
                previewImage = std::move(image);
                showingPreview = true;
            } else {
                log("❌ Failed to generate collage image");
            }
            shouldGeneratePreview = false;
        });
}

} // namespace kiplo
