/*
 * Runs two photo-picking screens: one shows the person mask of the chosen photo, the other the
 * picture a detector makes from it. Each starts with viewDidLoad, which the constructors do not
 * call; it sets up the image view before the dialog can open. The mask screen loads the file on a
 * worker and segments it back on the main queue, while the composite screen leaves both loading
 * and detection to its presenter on a global queue. Results return through the main queue, and
 * work that outlives its screen or presenter is dropped there.
 */
#include "depth/segmentation/SegmentationScreens.h"

#include "gpu/Context.h"
#include "gpu/PlatformImageConversions.h"
#include "media/vision/PersonSegmenter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/Permissions.h"

#include <QFileDialog>
#include <QPainter>
#include <QVBoxLayout>

namespace kiplo {

namespace {

const char* const kImageFilter = "Images (*.jpg *.jpeg *.png *.heic *.bmp *.gif *.webp *.tif *.tiff)";

// One image file from a file dialog over `parent`; `picked` gets the path, or nothing when the
// dialog is cancelled.
void pickOneImage(QWidget* parent, std::function<void(std::optional<QString>)> picked)
{
    // Allocated on the heap because open() returns at once and the answer comes later;
    // WA_DeleteOnClose frees the dialog. Choosing and cancelling exclude each other, so `picked`
    // gets one answer per dialog.
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose a photo"), QString(), kImageFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked](const QString& path) { picked(path); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [picked] { picked(std::nullopt); });
    dialog->open();
}

// Call it once per screen: a widget takes only one layout, which is why the callers test
// imageView_ first. The screen owns the view as its parent.
depth::AspectFitImageView* fillWithImageView(QWidget* screen)
{
    auto* view = new depth::AspectFitImageView(screen);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

} // namespace

namespace depth {

void AspectFitImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void AspectFitImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1000 × 500 picture in a 400 × 400 widget becomes 400 × 200 and starts at y = (400 − 200) /
    // 2 = 100. Floating-point sizes keep the ratio from being rounded to whole pixels.
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image_);
}

} // namespace depth

// --- the mask screen -----------------------------------------------------------------------------

AlbumImageLoader::AlbumImageLoader(QWidget* parent)
    : QWidget(parent), segmenter_(std::make_unique<media::vision::PersonSegmenter>())
{
}

AlbumImageLoader::~AlbumImageLoader() = default;

void AlbumImageLoader::viewDidLoad()
{
    prepareView();
    presentImagePicker();
}

void AlbumImageLoader::prepareView()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setupImageView();
}

void AlbumImageLoader::setupImageView()
{
    if (!imageView_)
        imageView_ = fillWithImageView(this);
}

void AlbumImageLoader::presentImagePicker()
{
    // The lambda holds a bare `this` and runs after this method has returned, so it is tied to the
    // screen's life by the guard.
    pickOneImage(this, OwnerGuard(this).guard([this](std::optional<QString> path) { pickerDidFinishPicking(path); }));
}

void AlbumImageLoader::pickerDidFinishPicking(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return;
    // The picked item loads in the background; the screen takes it on the main queue.
    const QString file = *path;
    runOnWorker(this, [file] { return gpu::PlatformImage::fromFile(file); },
        [this](const gpu::PlatformImage& image) {
            if (image.isNull()) {
                if (completionHandler)
                    completionHandler(unexpected(
                        ImageLoadError{"ImageLoadingError", -1, "Failed to cast loaded object to UIImage"}));
                return;
            }
            // Segmenting happens in this callback rather than in the worker lambda, so the worker
            // never touches segmenter_.
            const QImage mask = segmentPerson(image);
            // Without a mask the view keeps the picture it had.
            if (!mask.isNull() && imageView_)
                imageView_->setImage(mask);
        });
}

QImage AlbumImageLoader::segmentPerson(const gpu::PlatformImage& image)
{
    if (image.isNull())
        return {};
    return segmenter_->personMask(image.bitmap());
}

// --- the composite screen ------------------------------------------------------------------------

ImageProcessingPagePresenter::ImageProcessingPagePresenter(QString asset, std::shared_ptr<MLDetector> detector)
    : asset_(std::move(asset)), detector_(std::move(detector))
{
}

void ImageProcessingPagePresenter::setViewable(ImageProcessingPageViewable* viewable, QObject* guard)
{
    // viewable_ is a bare pointer that cannot tell when the screen dies; guard_ is a QPointer that
    // turns null with the widget. They must therefore name the same object, and viewable_ is used
    // only after guard_ has been tested.
    viewable_ = viewable;
    guard_ = guard;
    if (viewable_)
        log("이미지 처리 시작");
}

void ImageProcessingPagePresenter::startProcessing(const std::weak_ptr<ImageProcessingPagePresenter>& weak)
{
    gpu::PlatformImage composite;
    std::optional<DetectorError> error;
    {
        // The strong reference keeps asset_ and detector_ valid through the slow part, even if the
        // screen replaces its presenter meanwhile.
        const auto presenter = weak.lock();
        if (!presenter)
            return;
        // The photo as shown, full size.
        const gpu::PlatformImage photo = gpu::PlatformImage::fromFile(presenter->asset_);
        // An unreadable file or an absent detector ends the run with no call to the screen,
        // neither a picture nor an error.
        if (photo.isNull() || !presenter->detector_)
            return;
        auto result = presenter->detector_->process(gpu::imageFromPlatformImage(photo, true));
        if (result) {
            // Rendered here, still on the calling thread, so the main queue only has to hand over
            // a finished bitmap.
            auto context = gpu::Context::create();
            composite = gpu::PlatformImage(context ? context->renderQImage(*result) : QImage());
        } else {
            error = result.error();
        }
    } // let go before the answer is posted: a presenter the screen dropped meanwhile is gone then
    MainQueue::async([weak, composite, error] {
        auto self = weak.lock();
        // Tested on the main thread, where widgets are destroyed, so the screen cannot vanish
        // between this check and the call below.
        if (!self || !self->guard_ || !self->viewable_)
            return;
        if (error)
            self->viewable_->showError(*error);
        else
            self->viewable_->updateImage(composite);
    });
}

ImageProcessingViewController::ImageProcessingViewController(QWidget* parent) : QWidget(parent) {}
ImageProcessingViewController::~ImageProcessingViewController() = default;

void ImageProcessingViewController::viewDidLoad()
{
    log("ImageProcessingViewController viewdidload");
    setupImageView();
    // Taken before the request, while the screen certainly exists, and carried along with the
    // answer. runOnMain then brings the dialog to the main thread, the only one where widgets may
    // be used.
    const OwnerGuard owner(this);
    Permissions::shared().request(PermissionKind::photoLibrary, [this, owner](int status) {
        // Only full access opens the picker; limited, denied or restricted leave the screen empty.
        if (status == PermissionStatus::authorized)
            runOnMain(owner, [this] { presentImagePicker(); });
    });
}

void ImageProcessingViewController::setupImageView()
{
    if (!imageView_)
        imageView_ = fillWithImageView(this);
}

void ImageProcessingViewController::presentImagePicker()
{
    pickOneImage(this, OwnerGuard(this).guard([this](std::optional<QString> path) {
        if (path)
            imagePickerControllerDidFinishPicking(*path);
        else
            imagePickerControllerDidCancel();
    }));
}

void ImageProcessingViewController::imagePickerControllerDidCancel()
{
    // The dialog has closed itself; nothing else happens.
}

void ImageProcessingViewController::imagePickerControllerDidFinishPicking(const QString& path)
{
    log("didFinishPickingMediaWithInfo");
    if (path.isEmpty())
        return;
    log("Detector 객체 생성");
    auto detector = std::make_shared<HumanDetector>(gpu::Context::create(), ci::Filter::named("CIBlendWithMask"));
    // Replacing the member releases the presenter of an earlier photo. A run still working for
    // that photo can then no longer lock its weak pointer, so its late answer does not overwrite
    // the newer one.
    presenter = std::make_shared<ImageProcessingPagePresenter>(path, detector);
    presenter->setViewable(this, this);
    // The queue gets a weak pointer, so waiting work does not keep the presenter alive. The screen
    // is set beforehand because the answer is delivered only to a presenter that has one.
    DispatchQueue::global().async([weak = std::weak_ptr(presenter)] { ImageProcessingPagePresenter::startProcessing(weak); });
}

void ImageProcessingViewController::updateImage(const gpu::PlatformImage& image)
{
    MainQueue::async([owner = OwnerGuard(this), this, image] {
        // The order matters: imageView_ is read through `this`, which is valid only if the owner
        // is still alive.
        if (owner.alive() && imageView_)
            imageView_->setImage(image.uprightBitmap());
        log("이미지 업데이트 완료");
    });
}

// A failure goes to the log only; the view keeps what it showed.
void ImageProcessingViewController::showError(DetectorError error) { log("오류 발생: " + describe(error)); }

} // namespace kiplo
