/*
 * Runs a camera session behind a plain widget, paints its frames and ends after one photo, a
 * cancel or a failure to open the camera. Video frames arrive on the main queue and replace
 * preview_, which paintEvent() draws. A photo goes from takePicture() through CaptureDelegate to
 * captured(), which hands it over before closing. These ways out meet in finish(), where
 * dismissed_ lets only the first one through. Callbacks are guarded by lifetime_, and the blocking
 * start and stop of the session run on a global queue.
 */
#include "ai/screens/camera/SystemCameraView.h"

#include "gpu/PhotoReader.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/StyledButton.h"

#include <QPainter>
#include <QPointer>

namespace kiplo {

namespace {

constexpr int kShutterRing = 4;
constexpr int kShutterGap = 6;
constexpr int kCancelWidth = 90;
constexpr int kCancelHeight = 44;
constexpr int kSideMargin = 16;

// Decodes the photo's file upright; none when it holds no picture.
std::optional<gpu::PlatformImage> uprightPhoto(const media::CapturePhoto& photo)
{
    const auto data = photo.fileDataRepresentation();
    if (!data || data->empty())
        return std::nullopt;
    // QByteArray copies the bytes here, so the reader does not depend on `data`.
    auto reader = gpu::PhotoReader::fromData(QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size())));
    auto read = reader.read();
    if (!read || read->isNull())
        return std::nullopt;
    return gpu::PlatformImage(read->uprightBitmap());
}

// Hands the processed photo (or its absence) to the screen on the main queue.
class CaptureDelegate : public media::PhotoCaptureDelegate {
public:
    explicit CaptureDelegate(std::function<void(std::optional<gpu::PlatformImage>)> done) : done_(std::move(done)) {}

    void didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                  const std::optional<media::CaptureError>& error) override
    {
        // Keeps the first processed photo that decodes. Raw photos and failed ones leave photo_
        // empty, which captured() takes as a capture without an image.
        if (!error && !photo.isRawPhoto && !photo_)
            photo_ = uprightPhoto(photo);
    }
    void didFinishCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&,
                          const std::optional<media::CaptureError>&) override
    {
        // Reported at the end of the whole capture rather than per photo, so `done_` is called
        // with or without a picture and the screen is not left waiting.
        done_(std::move(photo_));
    }

private:
    std::function<void(std::optional<gpu::PlatformImage>)> done_;
    std::optional<gpu::PlatformImage> photo_;
};

} // namespace

SystemCameraView::SystemCameraView(std::function<void(const gpu::PlatformImage&)> onImageCaptured, QWidget* parent)
    : QWidget(parent), onImageCaptured(std::move(onImageCaptured))
{
    setObjectName(QStringLiteral("SystemCameraView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The default can be replaced by the screen's owner. deleteLater() matters in the second
    // branch: the call may come from a click on a child button, which must outlive its own
    // handler.
    dismiss = OwnerGuard(this).guard([this] {
        if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(this))
            navigator->dismiss(this);
        else {
            hide();
            deleteLater();
        }
    });

    shutter_ = new PaintedButton(QSize(kShutterSize, kShutterSize), [this](QPainter& p, const QRectF& frame) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, kShutterRing));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width is inset to keep the ring within the
        // frame. At 66 the path is 62 across and the stroke covers 58 to 66; the disc inside is 62
        // - 2 * 6 = 50 across.
        const QRectF ring = frame.adjusted(kShutterRing / 2.0, kShutterRing / 2.0, -kShutterRing / 2.0, -kShutterRing / 2.0);
        p.drawEllipse(ring);
        p.setPen(Qt::NoPen);
        p.setBrush(shutter_->isDown() || !shutter_->isEnabled() ? QColor(200, 200, 200) : QColor(Qt::white));
        p.drawEllipse(ring.adjusted(kShutterGap, kShutterGap, -kShutterGap, -kShutterGap));
    }, this);
    shutter_->setObjectName(QStringLiteral("shutter"));
    cancel_ = new StyledButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    cancel_->setTitleColor(Qt::white);
    QFont font;
    font.setPixelSize(17);
    cancel_->setTitleFont(font);
    connect(shutter_, &QAbstractButton::clicked, this, [this] { takePicture(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    // Last, because a missing camera disables shutter_, which must exist by then.
    startCamera();
}

SystemCameraView::~SystemCameraView()
{
    // Guarded frames and photos are shut out first, then the frame delegate is removed. The block
    // below holds the session by shared pointer, so it lives until it has stopped, even though the
    // widget is gone.
    lifetime_.end();
    if (video_)
        video_->setSampleBufferDelegate(nullptr, {});
    // Stopping blocks until the camera has stopped: not here.
    if (auto session = std::move(session_))
        DispatchQueue::global(QoS::userInitiated).async([session] { session->stopRunning(); });
}

void SystemCameraView::startCamera()
{
    auto device = media::CaptureDevice::defaultDevice(media::MediaType::video);
    media::CaptureError error;
    auto input = device ? media::CaptureDeviceInput::create(device, &error) : nullptr;
    auto session = std::make_shared<media::CaptureSession>();
    auto video = media::VideoDataOutput::create();
    auto photo = media::PhotoOutput::create();
    // The members are set only once every part has joined the session. After a failure they stay
    // null, so hasCamera() is false and takePicture() returns at once.
    if (!input || !session->addInput(input) || !session->addOutput(video) || !session->addOutput(photo)) {
        log("[SystemCameraView] No camera to take a photo with: dismissed");
        shutter_->setEnabled(false);
        // Once whoever shows the screen has finished showing it.
        runOnMain(OwnerGuard(lifetime_), [this] { finish(); });
        return;
    }
    session_ = session;
    video_ = video;
    photo_ = photo;
    // Set before the session starts so that the first frames have a receiver. Delivery on the main
    // queue lets the handler touch preview_ and call update() directly.
    video_->setSampleBufferDelegate(
        media::SampleBufferDelegate::make(OwnerGuard(lifetime_).guard(
            [this](media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) {
                if (!buffer.hasImage())
                    return;
                preview_ = gpu::PlatformImage::fromPixelBuffer(buffer.imageBuffer());
                ++frames_;
                update();
            })),
        media::deliverOnMainQueue());
    DispatchQueue::global(QoS::userInitiated).async([session] { session->startRunning(); });
}

void SystemCameraView::takePicture()
{
    if (!photo_ || capturing_ || dismissed_)
        return;
    // Blocks a second capture until captured() runs. The shutter is not enabled again, since
    // either outcome closes the screen.
    capturing_ = true;
    shutter_->setEnabled(false);
    // Made here and carried along, so the hop to the main thread can tell whether the screen still
    // exists before captured() uses it.
    const OwnerGuard owner(lifetime_);
    photo_->capturePhoto(media::PhotoSettings(), std::make_shared<CaptureDelegate>([this, owner](auto photo) {
                             runOnMain(owner, [this, photo = std::move(photo)] { captured(photo); });
                         }));
}

void SystemCameraView::captured(std::optional<gpu::PlatformImage> photo)
{
    capturing_ = false;
    // Cancel may have closed the screen while the photo was being processed; the photo is then
    // dropped without calling onImageCaptured.
    if (dismissed_)
        return;
    if (photo) {
        if (onImageCaptured)
            onImageCaptured(*photo);
    } else {
        log("[SystemCameraView] The capture brought no image: dismissed");
    }
    finish();
}

void SystemCameraView::cancel()
{
    if (dismissed_)
        return;
    log("[SystemCameraView] Cancelled: dismissed");
    finish();
}

void SystemCameraView::finish()
{
    if (dismissed_)
        return;
    // Set before dismiss() runs, so a dismissal that leads back here does nothing. Nothing follows
    // the call, as it may take the screen away.
    dismissed_ = true;
    if (dismiss)
        dismiss();
}

void SystemCameraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In an 800 x 600 widget the bar starts at 504: the shutter goes to (367, 519) and Cancel to
    // (16, 530), both centred on the bar's height.
    const int barTop = height() - kBarHeight;
    shutter_->move((width() - kShutterSize) / 2, barTop + (kBarHeight - kShutterSize) / 2);
    cancel_->setGeometry(kSideMargin, barTop + (kBarHeight - kCancelHeight) / 2, kCancelWidth, kCancelHeight);
}

void SystemCameraView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent means Qt does not clear the background, so the whole widget must be
    // filled on each paint.
    p.fillRect(rect(), Qt::black);
    if (!preview_ || preview_->isNull())
        return;
    // The live picture fitted whole above the bar.
    const QRectF area(0, 0, width(), std::max(0, height() - kBarHeight));
    // For an 800 x 600 widget the area is 800 x 504; a 4:3 picture becomes 672 x 504 with 64 of
    // black on either side.
    const QSizeF fitted = preview_->size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF frame(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    preview_->draw(p, frame);
}

} // namespace kiplo
