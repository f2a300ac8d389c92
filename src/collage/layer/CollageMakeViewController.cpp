/*
 * Runs a collage screen from picked photos to a shared JPEG. Picked paths are decoded on a worker,
 * stored in imgList and given to the type view, whose delegate call brings the selected collage to
 * updatePreview(). Changes of size, gap, colour, overlay or photo order end there too. Before a
 * collage is composed, for the preview or for saving, prepare() copies the screen's current
 * settings into it. The base class holds this flow and the derived maker supplies the controls,
 * which it must build before it restores the stored settings.
 */
#include "collage/layer/CollageMakeViewController.h"

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/AppStorage.h"
#include "platform/Dispatch.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/theme/HexColor.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace collage {

namespace {

constexpr double kPickerDelay = 0.5;
constexpr int kButtonTrailing = 5;
constexpr double kJpegQuality = 0.99;
// The largest overlay (pixels) kept stretched to its canvas: the previews'.
constexpr double kLargestKeptOverlay = 800.0 * 800.0;

// Whether neither the view nor a view above it has alpha 0.
bool shownThroughAlpha(const QWidget* view)
{
    // The walk is needed besides isVisible(), because a widget under a container with alpha 0
    // still counts as visible to Qt.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (alpha(w) <= 0)
            return false;
    return true;
}

bool validSizeIndex(const std::int64_t& index) { return index >= 0 && index < std::int64_t(kCollageSizePresets.size()); }

} // namespace

// The face callback goes to the base before the members are initialised, so it must not run during
// construction; it reads them only when it paints.
CollageColorButton::CollageColorButton(QWidget* parent, double cornerRadius, double ring, QString symbol)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
      cornerRadius_(cornerRadius),
      ring_(ring),
      symbol_(std::move(symbol))
{
}

void CollageColorButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void CollageColorButton::paintFace(QPainter& p, const QRectF& frame) const
{
    // The ring's pen is centred on the edge, so half its width is taken off each side to keep it
    // inside the frame.
    const QRectF box = frame.adjusted(ring_ / 2, ring_ / 2, -ring_ / 2, -ring_ / 2);
    // A negative corner radius means fully rounded ends: a box 38 high gets a radius of 19.
    const double radius = cornerRadius_ < 0 ? box.height() / 2 : cornerRadius_;
    p.setPen(ring_ > 0 ? QPen(Qt::white, ring_) : Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(box, radius, radius);
    // The symbol contrasts with the fill: black on white (lightness 1), white on a mid grey (0.5).
    if (!symbol_.isEmpty())
        drawSymbol(p, symbol_, 11, color_.lightnessF() > 0.6 ? Qt::black : Qt::white, box.center());
}

// Alpha is read but left out of the text. Components are truncated, not rounded: (1, 0.5, 0) gives
// 255, 127, 0 and so "#ff7f00".
std::string hexText(const QColor& color)
{
    float r = 0, g = 0, b = 0, a = 1;
    color.getRgbF(&r, &g, &b, &a);
    // Each component clamped first: one outside 0 … 1 would spill into its neighbours' digits.
    auto byte = [](float v) { return unsigned(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255); };
    // Room for "#", six digits and the terminator; the clamped bytes keep the number within six
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", (byte(r) << 16) | (byte(g) << 8) | byte(b));
    return text;
}

// Gives a null image when the header or the pixels can't be read, which the caller leaves out of
// the pick. The header comes first because the decode size has to be set before read().
gpu::PlatformImage loadCollagePhoto(const QString& path)
{
    gpu::PhotoReader reader = gpu::PhotoReader::fromFile(path);
    const auto header = reader.header();
    if (!header) {
        print("❌ [CollageMakeViewController] skipped", path, ":", describe(header.error()));
        return {};
    }
    const QSize stored = header->size;
    const int shorter = std::min(stored.width(), stored.height());
    // The shorter side is brought to the limit and the longer follows in proportion: at twice the
    // limit f is 0.5 and both sides are halved. Smaller photos keep their stored size. The shorter
    // side is the same before and after a quarter turn, so the stored size serves although the
    // photo is turned upright only at the end.
    if (shorter > kCollagePhotoShortSide) {
        const double f = double(kCollagePhotoShortSide) / shorter;
        reader.setDecodeSize(QSize(std::max(1, int(std::lround(stored.width() * f))),
                                   std::max(1, int(std::lround(stored.height() * f)))));
    }
    auto photo = reader.read();
    if (!photo) {
        print("❌ [CollageMakeViewController] skipped", path, ":", describe(photo.error()));
        return {};
    }
    return photo->upright();
}

gpu::Image composeOverWhite(const gpu::Image& collage, const gpu::Image& overlay)
{
    if (collage.isEmpty())
        return collage;
    const gpu::Size size = collage.size();
    const gpu::Point centre{size.width / 2, size.height / 2};
    std::vector<gpu::Layer> layers;
    // An opaque collage covers the white whole: it is the background itself (no copy of it
    // held as a layer).
    const bool opaque = collage.alphaType() == gpu::AlphaType::AlphaIsOne;
    // Layers are stacked in the order they are added, so the collage has to go in before the
    // overlay that frames it.
    if (!opaque) {
        gpu::Layer picture;
        picture.content = collage;
        picture.position = centre;
        layers.push_back(picture);
    }
    if (!overlay.isEmpty()) {
        gpu::Layer frame;
        frame.content = overlay;
        frame.position = centre;
        frame.size = size; // stretched, its proportions not kept
        layers.push_back(frame);
    }
    // Reached with an opaque collage and no overlay, where there is nothing to composite.
    if (layers.empty())
        return collage;
    const gpu::Image out =
        gpu::multilayerComposite(opaque ? collage : gpu::Image::solid({1, 1, 1, 1}, size), layers);
    // If compositing yields nothing, the caller still gets the bare collage, without white behind
    // it or an overlay.
    return out.isEmpty() ? collage : out;
}

gpu::Image overlayImageFor(const gpu::PlatformImage& picture, gpu::Size size)
{
    const gpu::Image source = gpu::imageFromPlatformImage(picture);
    // 800 × 800 is exactly the limit and is still kept stretched; 1600 × 1600 is above it and
    // returns the source unstretched, leaving the stretching to the layer size in
    // composeOverWhite().
    if (source.isEmpty() || size.width * size.height > kLargestKeptOverlay)
        return source;
    // The persistent cache policy suits a preview, which is composed again and again with the same
    // overlay, for instance while the gap slider moves.
    return source.resized(size).withCachePolicy(gpu::CachePolicy::Persistent);
}

// ---- the shared screen

LayerCollageScreen::LayerCollageScreen(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Whatever handler stands here has to call answer, with an empty list if nothing was chosen:
    // presentPhotoPicker() refuses to open again until the answer has come.
    photoPicker_ = [](QWidget* over, std::function<void(std::vector<QString>)> answer) {
        media::PickerConfiguration configuration;
        configuration.filter = media::PickerFilter::images;
        configuration.selectionLimit = 4;
        media::PhotoPickerDialog::present(over, configuration,
                                          [answer = std::move(answer)](std::vector<media::PickerResult> results) {
                                              std::vector<QString> paths;
                                              for (const media::PickerResult& r : results)
                                                  paths.push_back(r.filePath);
                                              answer(std::move(paths));
                                          });
    };
    shareHandler_ = [](QWidget* over, const ShareItem& item) {
        if (!ShareSheet::present(over ? over->window() : nullptr, item))
            log("❌ [CollageMakeViewController] no window for the share sheet");
    };
}

LayerCollageScreen::~LayerCollageScreen() = default;

void LayerCollageScreen::loadStoredState()
{
    sizeIndex = int(AppStorage<std::int64_t>(kSizeIndexKey, kDefaultSizeIndex, validSizeIndex).value());
    // Gives the output and preview sizes their first values before a preview can need them. It
    // also sets the size button's icon, so that button should exist by now.
    applySize();
    // Visibility is judged once the delay has passed, since the screen is still being constructed
    // when this is called.
    runOnMainAfter(this, kPickerDelay, [this] {
        // Hidden (embedded in the hub, its container at alpha 0 outside the collage mode), the
        // hub's collage action opens it.
        if (isVisible() && shownThroughAlpha(this))
            presentPhotoPicker();
    });
}

void LayerCollageScreen::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    if (colorBtn)
        colorBtn->setColor(color);
}

void LayerCollageScreen::presentPhotoPicker()
{
    if (picking_ || !photoPicker_)
        return;
    // Set before the handler runs: a handler that answers at once clears the flag, and setting it
    // afterwards would block later picks.
    picking_ = true;
    const int generation = ++pickGeneration_;
    photoPicker_(this, OwnerGuard(this).guard([this, generation](std::vector<QString> paths) {
        // Cleared before the photos are decoded, so the picker can open again while this pick is
        // still being read.
        picking_ = false;
        if (paths.empty())
            return;
        runOnWorker(
            this,
            [paths = std::move(paths)] {
                std::vector<gpu::PlatformImage> photos;
                // Unreadable photos are left out and the others keep the order in which they were
                // picked.
                for (const QString& path : paths)
                    if (gpu::PlatformImage photo = loadCollagePhoto(path); !photo.isNull())
                        photos.push_back(std::move(photo));
                return photos;
            },
            [this, generation](std::vector<gpu::PlatformImage> photos) {
                // A newer pick drops this one's photos.
                if (generation == pickGeneration_)
                    photosPicked(std::move(photos));
            });
    }));
}

void LayerCollageScreen::photosPicked(std::vector<gpu::PlatformImage> photos)
{
    // When no photo could be read, the current photos and collage stay.
    if (photos.empty())
        return;
    // A single photo is used twice, so the type view gets at least two images.
    if (photos.size() == 1)
        photos.push_back(photos.front());
    imgList = std::move(photos);
    // No preview is started here; a new collage reaches updatePreview() when the type view reports
    // a selection to its delegate.
    if (collageTypeView)
        collageTypeView->setImages(imgList, collageSize);
}

void LayerCollageScreen::applySize()
{
    // An index outside the presets falls back to the default, which keeps the array access below
    // in range; the corrected index is then stored.
    if (sizeIndex < 0 || sizeIndex >= int(kCollageSizePresets.size()))
        sizeIndex = kDefaultSizeIndex;
    const CollageSizePreset& preset = kCollageSizePresets[std::size_t(sizeIndex)];
    if (sizeBtn)
        sizeBtn->setImage(QString::fromLatin1(preset.iconName));
    collageSize = preset.size;
    // A quarter of each side is a sixteenth of the pixels: an output of 2000 × 1600 is previewed
    // at 500 × 400.
    collagePreviewSize = {preset.size.width * 0.25, preset.size.height * 0.25};
    AppStorage<std::int64_t>(kSizeIndexKey, kDefaultSizeIndex).set(sizeIndex);
}

void LayerCollageScreen::nextSize()
{
    // Wraps from the last preset to the first: with four presets, 3 is followed by 0.
    sizeIndex = sizeIndex + 1 >= int(kCollageSizePresets.size()) ? 0 : sizeIndex + 1;
    applySize();
    updatePreview();
}

// Called with a collage by the type view's selection, and without one by the other changes, which
// then redraw the current collage. Without a collage or its images it returns before
// previewUpdated is emitted.
void LayerCollageScreen::updatePreview(std::shared_ptr<BasicCollage> collage)
{
    if (!collage)
        collage = collageTypeView ? collageTypeView->currentCollage() : nullptr;
    if (!collage || !collage->imageList)
        return;
    prepare(*collage);
    if (resultImageView) {
        // The old picture is let go before the new one is composed, so the view doesn't hold it
        // during that work.
        resultImageView->setImage({});
        resultImageView->setImage(composeImage(*collage, true));
    }
    emit previewUpdated();
}

// The same collage object serves previews and saving and may hold results made with earlier
// settings. Its cache is therefore cleared, and this has to run before each composeImage() call or
// the old gap, colour or size could show up again.
void LayerCollageScreen::prepare(BasicCollage& collage) const
{
    collage.clearCache();
    collage.bgColor = backgroundColor_;
    collage.previewSize = collagePreviewSize;
    collage.outputSize = collageSize;
    collage.gapRatio = gapRatio();
}

gpu::Image LayerCollageScreen::composeImage(BasicCollage& collage, bool isPreview)
{
    const gpu::Image image = isPreview ? collage.previewResult() : collage.fullResult();
    // The overlay is asked for at the size of the rendered picture, so preview and full output
    // each get one that fits.
    return composeOverWhite(image, overlayFor(image.size()));
}

// The base screen has no overlay; an empty image makes composeOverWhite() skip that layer.
gpu::Image LayerCollageScreen::overlayFor(gpu::Size) { return {}; }

void LayerCollageScreen::saveAndShare()
{
    if (sharing_ || !collageTypeView)
        return;
    const std::shared_ptr<BasicCollage> collage = collageTypeView->currentCollage();
    if (!collage->imageList)
        return;
    prepare(*collage);
    // Composed on the interface thread because settings and overlay come from widgets and from a
    // cache without a lock. The worker gets its own gpu::Image handle and does the conversion and
    // JPEG encoding.
    const gpu::Image image = composeImage(*collage, false);
    sharing_ = true;
    ProgressOverlayStyle style;
    progress_ = new ProgressOverlay(QString(), style, this);
    progress_->present();
    runOnWorker(
        this,
        [image] {
            QByteArray bytes;
            if (const auto picture = Kiplo_GpuContextHelper::shared().uiImage(image))
                bytes = picture->jpegData(kJpegQuality);
            return bytes;
        },
        [this](const QByteArray& bytes) {
            sharing_ = false;
            if (progress_)
                progress_->deleteLater();
            // A failed render or encoding shares nothing.
            if (!bytes.isEmpty() && shareHandler_)
                shareHandler_(this, ShareItem::data(bytes, QStringLiteral("Collage.jpg")));
            // Emitted after a failure too, so it marks the end of the run rather than a successful
            // share.
            emit shared();
        });
}

void LayerCollageScreen::touch_shuffle()
{
    if (!collageTypeView)
        return;
    const std::shared_ptr<BasicCollage> collage = collageTypeView->currentCollage();
    if (!collage->imageList)
        return;
    // The current collage is changed in place; updatePreview() then fetches that same object and
    // clears its cache, without which the old order could be shown.
    collage->shuffle();
    updatePreview();
}

void LayerCollageScreen::closeCollage()
{
    cleanUp();
    dismissHost();
}

void LayerCollageScreen::dismissHost()
{
    // Embedded (in the album edit hub), the screen closes the presented screen it stands in.
    QWidget* host = this;
    // The nearest presented ancestor is taken, starting with the screen itself. With no navigator
    // or no such ancestor, host stays this widget.
    if (Navigator* navigator = Navigator::main())
        for (QWidget* w = this; w; w = w->parentWidget())
            if (navigator->isPresented(w)) {
                host = w;
                break;
            }
    dismissScreen(host);
}

// Delegates go first, so that clearing the pictures can't lead a control to ask for another
// preview. It can run on closing and again on destruction, so its steps must bear repeating.
void LayerCollageScreen::cleanUp()
{
    clearDelegates();
    clearCollage();
}

void LayerCollageScreen::clearCollage()
{
    imgList.clear();
    if (resultImageView)
        resultImageView->setImage({});
}

void LayerCollageScreen::clearDelegates()
{
    if (collageTypeView)
        collageTypeView->delegate = nullptr;
}

void LayerCollageScreen::collageTypeViewDidSelect(CollageTypeView&, const std::shared_ptr<BasicCollage>& didSelect)
{
    // The selection is handed on rather than read back, so the result doesn't depend on whether
    // the type view has updated currentCollage() yet.
    updatePreview(didSelect);
}

// Photos and the composed picture are released as soon as the screen is hidden, not just when it
// is closed.
void LayerCollageScreen::hideEvent(QHideEvent* event)
{
    clearCollage();
    QWidget::hideEvent(event);
}

// With live set, the colour is applied while the person is still choosing; otherwise only once the
// dialog is accepted. A second call while a dialog is open does nothing.
void LayerCollageScreen::openColorDialog(bool live)
{
    if (colorDialog_)
        return;
    colorDialog_ = new QColorDialog(Qt::white, window());
    colorDialog_->setOption(QColorDialog::ShowAlphaChannel, false);
    // The dialog deletes itself on closing; colorDialog_ has to read null after that for the check
    // above to let the next one open.
    colorDialog_->setAttribute(Qt::WA_DeleteOnClose);
    colorDialog_->setWindowModality(Qt::WindowModal);
    if (live)
        connect(colorDialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { colorChosen(c); });
    connect(colorDialog_, &QColorDialog::colorSelected, this, [this](const QColor& c) { colorChosen(c); });
    colorDialog_->open();
}

// panel_ must exist already, as it becomes the parent. The position in buttons_ decides where
// placePanel() puts the button, so the order of calls is the order in the column.
BundleImageButton* LayerCollageScreen::symbolButton(const char* symbol, double pointSize, std::function<void()> action)
{
    auto* button = new BundleImageButton(QSize(kCollageButtonSize, kCollageButtonSize),
                                         BundlePicture::symbol(QString::fromLatin1(symbol), pointSize), panel_);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    buttons_.push_back(button);
    return button;
}

void LayerCollageScreen::placePanel(const QRect& preview, const QRect& panel)
{
    if (resultImageView)
        resultImageView->setGeometry(preview);
    panel_->setGeometry(panel);
    const int h = panel.height();
    const int x = panel.width() - kButtonTrailing - kCollageButtonSize;
    // The first four buttons hang from the top in steps of 55; the last two stand on the bottom,
    // with their lower edges 75 and 20 points above it. Buttons past the sixth get no place.
    const int tops[] = {20, 75, 130, 185, h - 75 - kCollageButtonSize, h - 20 - kCollageButtonSize};
    for (std::size_t i = 0; i < buttons_.size() && i < std::size(tops); ++i)
        buttons_[i]->setGeometry(x, tops[i], kCollageButtonSize, kCollageButtonSize);
}

} // namespace collage

// ---- the collage maker

namespace {

// Panel columns from the panel's leading edge (points).
constexpr int kPanelWidth = 270;
constexpr int kPanelTrailing = 20;
constexpr int kSliderWidth = 40;
constexpr int kSliderHeight = 200;
// The columns leave 15 points between them: slider 0 to 40, layouts 55 to 115, overlays 130 to
// 190, with the buttons at the trailing end.
constexpr int kLayoutPagerX = 55;
constexpr int kOverlayPagerX = 130;
constexpr int kPagerWidth = 60;
constexpr int kPreviewGap = 20; // between the preview and the panel
// The panel under the preview: the slider whole, the top and bottom buttons 20 points apart.
constexpr int kStackedPanelHeight = 360;
constexpr double kSymbolSize = 18;
constexpr int kSliderSteps = 1000; // the slider's positions over its range

} // namespace

CollageMakeViewController::CollageMakeViewController(QWidget* parent) : LayerCollageScreen(parent)
{
    // The controls come first because the lines below use them: the delegates are set on them, and
    // the stored size, colour and gap are shown in them.
    buildInterface();
    LiveInstance<CollageMakeViewController>::set(this);
    collageTypeView->delegate = this;
    overlayListView->delegate = this;
    loadStoredState();
    // Values of another kind are ignored; a gap out of range is clamped by the slider.
    if (const auto stored = UserDefaults::standard().string(collage::kBackgroundColorKey))
        setBackgroundColor(colorHexValue(*stored, 1.0));
    // A gap that moves the slider runs spaceChanged() already here, which stores the clamped value
    // again.
    if (const auto space = UserDefaults::standard().optionalDouble(collage::kSpaceKey))
        setGap(*space);
}

CollageMakeViewController::~CollageMakeViewController()
{
    // The child views still exist here, as QWidget's destructor deletes them later. A call from
    // the base destructor would come too late to reach this class's overrides.
    cleanUp();
}

CollageMakeViewController* CollageMakeViewController::instance() { return LiveInstance<CollageMakeViewController>::get(); }

void CollageMakeViewController::buildInterface()
{
    resultImageView = new gpu::ImageView(this);
    resultImageView->setContext(Kiplo_GpuContextHelper::shared().context());
    resultImageView->setBackgroundColor(Qt::black);
    panel_ = new QWidget(this);
    verticalSlider = new QSlider(Qt::Vertical, panel_);
    verticalSlider->setRange(0, kSliderSteps);
    verticalSlider->setValue(0);
    // Connected after the range and start value are set, so that this setup can't reach
    // spaceChanged() and overwrite the stored gap.
    connect(verticalSlider, &QSlider::valueChanged, this, [this] { spaceChanged(); });
    collageTypeView = new CollageTypeView(panel_);
    overlayListView = new CollageOverlayList(panel_);
    symbolButton("photo", kSymbolSize, [this] { presentPhotoPicker(); });
    sizeBtn = new BundleImageButton(QSize(collage::kCollageButtonSize, collage::kCollageButtonSize), BundlePicture::image({}), panel_);
    sizeBtn->setPictureSize(QSizeF(28, 28));
    connect(sizeBtn, &QAbstractButton::clicked, this, [this] { nextSize(); });
    // Buttons not made by symbolButton() have to be added by hand, at the point that matches their
    // place in the column.
    buttons_.push_back(sizeBtn);
    colorBtn = new collage::CollageColorButton(panel_);
    connect(colorBtn, &QAbstractButton::clicked, this, [this] { showColorPicker(); });
    buttons_.push_back(colorBtn);
    symbolButton("shuffle", kSymbolSize, [this] { touch_shuffle(); });
    symbolButton("square.and.arrow.down", kSymbolSize, [this] { saveAndShare(); });
    symbolButton("chevron.compact.down", kSymbolSize, [this] { closeCollage(); });
    layoutInterface();
}

void CollageMakeViewController::layoutInterface()
{
    // Beside: the panel's column 20 points from the trailing edge, the preview left of it.
    // Stacked: the panel under the preview, which takes the whole width. Stacked where that
    // leaves the preview's shorter side the longer (a portrait window).
    const int w = width(), h = height();
    const int panelX = w - kPanelTrailing - kPanelWidth;
    // A window narrower than the panel and its margins would give a negative width, hence the
    // floor of 0.
    const QRect beside(0, 0, std::max(0, panelX - kPreviewGap), h);
    const QRect stacked(0, 0, w, std::max(0, h - kStackedPanelHeight - kPreviewGap));
    const auto shorter = [](const QRect& r) { return std::min(r.width(), r.height()); };
    // At 1200 × 800 the preview would be 890 × 800 beside the panel or 1200 × 420 above it; 420 is
    // less than 800, so the panel goes beside. At 600 × 1000 the choice is 290 × 1000 or 600 ×
    // 620; 600 beats 290, so it is stacked, with the panel starting at y = 640.
    stacked_ = shorter(stacked) > shorter(beside);
    const QRect panel = stacked_ ? QRect(panelX, h - kStackedPanelHeight, kPanelWidth, kStackedPanelHeight)
                                 : QRect(panelX, 0, kPanelWidth, h);
    placePanel(stacked_ ? stacked : beside, panel);
    const int column = panel.height();
    verticalSlider->setGeometry(0, (column - kSliderHeight) / 2, kSliderWidth, kSliderHeight);
    collageTypeView->setGeometry(kLayoutPagerX, 0, kPagerWidth, column);
    overlayListView->setGeometry(kOverlayPagerX, 0, kPagerWidth, column);
}

void CollageMakeViewController::resizeEvent(QResizeEvent* event)
{
    layoutInterface();
    QWidget::resizeEvent(event);
}

double CollageMakeViewController::gapRatio() const
{
    // Position 250 of 1000 stands for a quarter of kGapMaximum. setGap() is the inverse and rounds
    // to the nearest step, so a ratio set there can come back slightly different.
    return verticalSlider ? double(verticalSlider->value()) / kSliderSteps * kGapMaximum : 0.0;
}

void CollageMakeViewController::setGap(double ratio)
{
    // A value that isn't finite leaves the slider alone; it would pass through the clamp or the
    // rounding without a usable result.
    if (std::isfinite(ratio))
        verticalSlider->setValue(int(std::lround(std::clamp(ratio, 0.0, kGapMaximum) / kGapMaximum * kSliderSteps)));
}

void CollageMakeViewController::spaceChanged()
{
    // Stored on each change of the slider, so the gap is kept even if the screen is closed without
    // sharing.
    UserDefaults::standard().set(collage::kSpaceKey, Value(gapRatio()));
    updatePreview();
}

void CollageMakeViewController::showColorPicker() { openColorDialog(false); }

void CollageMakeViewController::colorPickerDidFinish(const QColor& color)
{
    setBackgroundColor(color);
    // The text carries no alpha; the constructor reads it back at full opacity.
    UserDefaults::standard().set(collage::kBackgroundColorKey, Value(collage::hexText(color)));
    updatePreview();
}

void CollageMakeViewController::cleanUp()
{
    // Withdrawn first, so instance() doesn't hand out a screen whose delegates and pictures are
    // being cleared.
    LiveInstance<CollageMakeViewController>::clear(this);
    LayerCollageScreen::cleanUp();
}

void CollageMakeViewController::clearDelegates()
{
    LayerCollageScreen::clearDelegates();
    if (overlayListView)
        overlayListView->delegate = nullptr;
}

void CollageMakeViewController::collageOverlayListDidChange() { updatePreview(); }

gpu::Image CollageMakeViewController::overlayFor(gpu::Size size)
{
    if (!overlayListView || size.width <= 0 || size.height <= 0)
        return {};
    const QString name = overlayListView->overlayName();
    // Sizes are rounded to whole numbers, so tiny floating-point differences share an entry, while
    // preview and full output keep separate ones under the same name.
    const auto key = std::make_tuple(name, std::llround(size.width), std::llround(size.height));
    if (const auto it = overlays_.find(key); it != overlays_.end())
        return it->second;
    const gpu::PlatformImage picture = overlayListView->overlayImage();
    // A missing picture isn't cached, so the next composition tries to load it again.
    if (picture.isNull()) {
        print("⚠️ [CollageMakeViewController] no overlay", name, ": composed without it");
        return {};
    }
    gpu::Image overlay = collage::overlayImageFor(picture, size);
    // The map holds at most nine entries: the tenth finds nine, empties the map and is stored
    // alone. Images already returned are separate copies and stay valid.
    if (overlays_.size() > 8)
        overlays_.clear();
    overlays_[key] = overlay;
    return overlay;
}

} // namespace kiplo
