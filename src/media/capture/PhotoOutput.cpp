/*
 * Takes photo requests on the caller's thread and carries them out one after another on a worker
 * thread, which also makes the delegate calls. A capture first freezes the camera's present state
 * into the request, so a long queue does not change what the photo shows. Queue, stop flag, mutex
 * and condition variable live in a block shared by output and worker; the worker holds the output
 * itself weakly between requests, so it can be released at that time. JPEG data is made later,
 * when the photo's file data is first asked for.
 */
#include "media/capture/PhotoOutput.h"

#include "media/capture/Dng.h"
#include "gpu/JpegWriter.h"
#include "media/capture/SystemSound.h"
#include "media/metadata/PortraitMatteData.h"
#include "media/capture/detail/SessionCore.h"
#include "media/capture/detail/StillMomentData.h"
#include "platform/Log.h"
#include "platform/ValueJson.h"

#include <QBuffer>
#include <QImage>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>

namespace kiplo::media {

namespace {

// A BGRA8 (or RGBA8) picture as a JPEG of `quality`, a PNG or an uncompressed TIFF.
enum class StillFile { jpeg, png, tiff };
// Gives nothing for a null picture, another pixel format or a failed encoder. `quality` matters
// for JPEG alone.
std::optional<std::vector<uint8_t>> encodeImage(const gpu::PixelBuffer& bgra, StillFile kind, int quality = 92)
{
    const bool rgba = bgra.format() == gpu::PixelFormat::RGBA8;
    if (bgra.isNull() || (bgra.format() != gpu::PixelFormat::BGRA8 && !rgba))
        return std::nullopt;
    if (kind == StillFile::tiff) {
        std::vector<uint8_t> out = encodeTiff(bgra);
        return out.empty() ? std::nullopt : std::optional(std::move(out));
    }
    // B G R A bytes in memory are a 32-bit RGB picture; alpha is not written.
    const QImage picture(bgra.data(), bgra.width(), bgra.height(), qsizetype(bgra.stride()),
                         rgba ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
    QByteArray data;
    if (kind == StillFile::jpeg) {
        data = gpu::writeJpeg(picture, gpu::ImageOrientation::up, quality);
    } else {
        // A failed save may leave some bytes behind; clearing them lets the emptiness test below
        // catch both encoders' failures.
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            data.clear();
    }
    if (data.isEmpty())
        return std::nullopt;
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Tells whether a matte marks anything; a null one does not. The pixels must be 8-bit, one
// channel. They are wrapped without copying, and the const_cast is there because cv::Mat takes a
// non-const pointer; counting does not write.
bool anyNonZero(const gpu::PixelBuffer& gray)
{
    if (gray.isNull())
        return false;
    cv::Mat m(gray.height(), gray.width(), CV_8U, const_cast<uint8_t*>(gray.data()), gray.stride());
    return cv::countNonZero(m) > 0;
}

} // namespace

// A file encoded on first request; the pixels it is made from are kept until then.
struct CapturePhoto::Encoding {
    // Guards both members below: `encode` is run and dropped, and `data` set, inside the one call.
    std::once_flag once;
    std::function<std::optional<std::vector<uint8_t>>()> encode;
    std::optional<std::vector<uint8_t>> data;
};

// Photos encoded during capture return their stored bytes. For the others the first caller encodes
// while concurrent callers wait, and later calls get the same result, a failure included: it is
// not tried again.
std::optional<std::vector<uint8_t>> CapturePhoto::fileDataRepresentation() const
{
    if (!encoding_)
        return fileData_;
    std::call_once(encoding_->once, [this] {
        encoding_->data = encoding_->encode();
        // Dropping the closure releases the picture and matte it captured.
        encoding_->encode = nullptr;
    });
    return encoding_->data;
}

// Output --------------------------------------------------------------------------------------

PhotoOutput::PhotoOutput() : work_(std::make_shared<Work>()) {}

// The thread is started here and not in the constructor because its weak pointer needs the
// finished shared_ptr.
std::shared_ptr<PhotoOutput> PhotoOutput::create()
{
    std::shared_ptr<PhotoOutput> out(new PhotoOutput());
    out->thread_ = std::thread(&PhotoOutput::worker, out->work_, std::weak_ptr<PhotoOutput>(out));
    return out;
}

PhotoOutput::~PhotoOutput()
{
    {
        // `stop` is set under the mutex so that the worker cannot test its condition, miss the
        // change and then sleep through the notification.
        std::lock_guard lock(work_->mutex);
        work_->stop = true;
    }
    work_->cv.notify_all();
    if (thread_.joinable()) {
        // The last reference may be dropped on the worker itself, and a thread that joins itself
        // would deadlock. After detaching, the loop can still read the queue because it owns a
        // share of `work_`.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach(); // released by the last callback; the worker ends on its own
        else
            thread_.join();
    }
}

void PhotoOutput::worker(std::shared_ptr<Work> work, std::weak_ptr<PhotoOutput> output)
{
    for (;;) {
        Request r;
        {
            std::unique_lock lock(work->mutex);
            work->cv.wait(lock, [&] { return work->stop || !work->queue.empty(); });
            // The wait ends on `stop` or on a request, so an empty queue here means stop. If
            // requests are left, the loop ends at the failed lock below instead.
            if (work->queue.empty())
                return;
            r = std::move(work->queue.front());
            work->queue.pop_front();
        }
        // Holds the output for the whole request, so it cannot be destroyed during the delegate
        // calls. Once it is gone, the remaining requests are dropped.
        auto self = output.lock();
        if (!self)
            return;
        // A photo of an earlier run taken again is kept on disk until it is done: at the process's
        // end the next start takes it up instead.
        if (!(r.remake && BackgroundWork::ending()))
            self->process(r);
        // Pairs with the increment in enqueue, and runs for a skipped remake too.
        --self->pending_;
        // The photo holds the process's end until what it held has gone too: its delegate, and
        // the output itself when this was its last holder.
        const auto inFlight = std::move(r.inFlight);
        // The token was moved out first, so the delegate and then the output are released while it
        // is still held. Resetting `self` may run the destructor on this very thread, the case it
        // handles by detaching.
        r = Request{};
        self.reset();
    }
}

// With no camera both codecs are listed; a camera without HEVC stills narrows the list. For HEVC,
// process delivers JPEG data.
std::vector<VideoCodecType> PhotoOutput::availablePhotoCodecTypes() const
{
    const auto dev = videoDevice();
    if (dev && !dev->supportsHevcStills())
        return {VideoCodecType::jpeg};
    return {VideoCodecType::hevc, VideoCodecType::jpeg};
}

std::vector<uint32_t> PhotoOutput::availablePhotoPixelFormatTypes() const { return {pixelformat::BGRA32}; }

// Empty without a camera that takes RAW. ProRAW is checked against the present camera as well as
// the switch, because the camera may have changed since it was enabled.
std::vector<uint32_t> PhotoOutput::availableRawPhotoPixelFormatTypes() const
{
    auto dev = videoDevice();
    if (!dev || !dev->supportsRawPhotos())
        return {};
    if (proRaw_ && dev->supportsProRaw())
        return {pixelformat::appleProRAW, pixelformat::bayerRGGB14};
    return {pixelformat::bayerRGGB14};
}

bool PhotoOutput::isBayerRAWPixelFormat(uint32_t f) { return f == pixelformat::bayerRGGB14 || f == pixelformat::bayerGRBG14; }
bool PhotoOutput::isAppleProRAWPixelFormat(uint32_t f) { return f == pixelformat::appleProRAW; }

bool PhotoOutput::isAppleProRAWSupported() const
{
    auto dev = videoDevice();
    return dev && dev->supportsProRaw();
}

// A refused request leaves the earlier setting as it was; switching off needs no support.
void PhotoOutput::setAppleProRAWEnabled(bool v)
{
    if (v && !isAppleProRAWSupported()) {
        kiplo::log("⚠️ [Capture] ProRAW is not supported by this camera; not enabled");
        return;
    }
    proRaw_ = v;
}

// The answer follows the camera's active format, so it can change after delivery was enabled. That
// is why validate asks again.
bool PhotoOutput::isDepthDataDeliverySupported() const
{
    auto dev = videoDevice();
    return dev && !dev->activeFormat().supportedDepthDataFormats.empty();
}

void PhotoOutput::setDepthDataDeliveryEnabled(bool v)
{
    if (v && !isDepthDataDeliverySupported()) {
        kiplo::log("⚠️ [Capture] Depth data delivery is not supported by this camera; not enabled");
        return;
    }
    depth_ = v;
}

// Needs depth support as well as a backend that delivers faces.
bool PhotoOutput::isPortraitEffectsMatteDeliverySupported() const
{
    auto dev = videoDevice();
    return isDepthDataDeliverySupported() && dev && dev->backend().deliversFaces();
}

void PhotoOutput::setPortraitEffectsMatteDeliveryEnabled(bool v)
{
    if (v && !isPortraitEffectsMatteDeliverySupported()) {
        kiplo::log("⚠️ [Capture] Portrait effects matte delivery is not supported; not enabled");
        return;
    }
    matte_ = v;
}

// Gathers what would otherwise be read when the worker gets to the request: time, camera, its
// state, sizes and orientation. Without a camera it returns a null moment, and process then falls
// back to live values.
StillMoment PhotoOutput::freezeMoment(const PhotoSettings& settings) const
{
    const auto dev = videoDevice();
    if (!dev)
        return {};
    auto d = std::make_shared<StillMoment::Data>();
    d->time = captureClockNow();
    d->deviceID = dev->uniqueID();
    d->state = dev->snapshot();
    const ResolvedPhotoSettings res = resolve(settings);
    d->photoDimensions = res.photoDimensions;
    d->rawDimensions = res.rawPhotoDimensions;
    // A RAW-only request has no processed size, so the still is asked for at the RAW size.
    d->still.dimensions = !res.photoDimensions.isEmpty() ? res.photoDimensions : res.rawPhotoDimensions;
    d->still.wantDepth = settings.depthDataDeliveryEnabled;
    d->still.wantMatte = settings.portraitEffectsMatteDeliveryEnabled;
    // Set before freezeStill so that the backend has the state at hand while it fills in the rest.
    d->still.state = d->state;
    dev->backend().freezeStill(d->still);
    // If the backend sets no frame time, the moment's own time stands in.
    if (!d->still.frameTime.isValid())
        d->still.frameTime = d->time;
    const auto conn = connection(MediaType::video);
    d->exifOrientation = conn ? conn->exifOrientation() : 1;
    d->remakable = dev->backend().remakesStills();
    StillMoment m;
    m.d_ = std::move(d);
    return m;
}

void PhotoOutput::capturePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate)
{
    PhotoSettings asked = settings;
    // The photo is of this moment, whenever the queue gets to it; the shutter clicks now.
    if (asked.moment.isNull())
        asked.moment = freezeMoment(asked);
    // Settings that already carry a moment keep it, so a caller can freeze first and ask for the
    // photo later.
    enqueue(std::move(asked), std::move(delegate), false);
}

// The settings must carry the moment of the first capture; without it, process reports that the
// camera is not available. Passing true leaves out session validation and the shutter sound.
void PhotoOutput::remakePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate)
{
    enqueue(settings, std::move(delegate), true);
}

// Without a delegate nothing is queued. Otherwise the request goes to the worker even when it is
// bound to fail, so errors reach the delegate on the same thread and in the same order as photos.
void PhotoOutput::enqueue(PhotoSettings settings, std::shared_ptr<PhotoCaptureDelegate> delegate, bool remake)
{
    if (!delegate) {
        kiplo::log("⚠️ [Capture] capturePhoto without a delegate; ignored");
        return;
    }
    // A photo the camera will take clicks as it is asked for (a remade one was heard already).
    const bool taken = !remake && !settings.moment.isNull() && !validate(settings);
    // The token is taken before queueing and travels with the request, so waiting photos are
    // covered as well as the one in progress.
    Request r{std::move(settings), std::move(delegate), std::nullopt, remake,
              std::make_shared<BackgroundWork::Token>(BackgroundWork::begin())};
    bool fresh = true;
    {
        std::lock_guard lock(work_->mutex);
        // A second capture with the same ID is still queued, but with an error that process
        // reports instead of taking a photo. The mutex covers the ID set as well as the queue.
        fresh = usedIDs_.insert(r.settings.uniqueID()).second;
        if (!fresh)
            r.error = CaptureError::make(CaptureError::Code::unsupportedSettings,
                                         "Photo settings may not be reused; make new settings for each capture.");
        ++pending_;
        work_->queue.push_back(std::move(r));
    }
    work_->cv.notify_one();
    // Reused settings pass validate but fail later, hence the extra test for silence. The sound is
    // started outside the lock so as not to hold up the worker.
    if (taken && fresh)
        SystemSound::play(SystemSound::shutterClick());
}

// Returns the first problem found, or nothing. It runs twice per capture: in enqueue to decide on
// the click, and in process, whose answer is the one reported, as the session may have stopped in
// between.
std::optional<CaptureError> PhotoOutput::validate(const PhotoSettings& s) const
{
    using Code = CaptureError::Code;
    auto core = session();
    if (!core)
        return CaptureError::make(Code::noActiveConnection, "The photo output is not in a capture session.");
    {
        // The session lock covers this one read and is released before the connection and camera
        // are asked.
        std::lock_guard lock(core->mutex);
        if (!core->running)
            return CaptureError::make(Code::sessionNotRunning, "The capture session is not running.");
    }
    auto conn = connection(MediaType::video);
    if (!conn || !conn->isEnabled())
        return CaptureError::make(Code::noActiveConnection, "The photo output has no active video connection.");
    if (auto raw = s.rawPhotoPixelFormatType()) {
        const auto avail = availableRawPhotoPixelFormatTypes();
        if (std::find(avail.begin(), avail.end(), *raw) == avail.end())
            return CaptureError::make(Code::unsupportedSettings, "This camera does not take RAW photos in that format.");
    }
    if (auto pf = s.processedPixelFormat()) {
        const auto avail = availablePhotoPixelFormatTypes();
        if (std::find(avail.begin(), avail.end(), *pf) == avail.end())
            return CaptureError::make(Code::unsupportedSettings, "Unsupported photo pixel format.");
    }
    if (s.depthDataDeliveryEnabled && (!depth_ || !isDepthDataDeliverySupported()))
        return CaptureError::make(Code::unsupportedSettings, "Depth data delivery is not enabled on the photo output.");
    // The depth test above has already checked the output's own switch and support, so asking here
    // for depth in the same settings is enough.
    if (s.portraitEffectsMatteDeliveryEnabled && (!matte_ || !s.depthDataDeliveryEnabled))
        return CaptureError::make(Code::unsupportedSettings,
                                  "Portrait effects matte delivery needs it enabled on the output and depth data delivery.");
    return std::nullopt;
}

// Works from the camera as it is now. When a request has a moment, process replaces the sizes and
// the start time with the frozen ones.
ResolvedPhotoSettings PhotoOutput::resolve(const PhotoSettings& s) const
{
    ResolvedPhotoSettings r;
    r.uniqueID = s.uniqueID();
    if (auto dev = videoDevice()) {
        const auto f = dev->activeFormat();
        // The large size needs three things: the request, the output's switch and a format that
        // has one. The RAW size below takes the large one whenever the format has it.
        r.photoDimensions = s.highResolutionPhotoEnabled && highRes_ && !f.highResolutionStillImageDimensions.isEmpty()
                                ? f.highResolutionStillImageDimensions
                                : f.dimensions;
    }
    if (!s.hasProcessedPhoto())
        r.photoDimensions = {};
    if (s.rawPhotoPixelFormatType()) {
        if (auto dev = videoDevice()) {
            const auto f = dev->activeFormat();
            r.rawPhotoDimensions = f.highResolutionStillImageDimensions.isEmpty() ? f.dimensions : f.highResolutionStillImageDimensions;
        }
    }
    if (s.previewPhotoFormat)
        r.previewDimensions = {s.previewPhotoFormat->width, s.previewPhotoFormat->height};
    // RAW and processed pictures count separately, so a request for both announces two and process
    // numbers them 1 and 2.
    r.expectedPhotoCount = (s.rawPhotoPixelFormatType() && s.hasProcessedPhoto()) ? 2 : 1;
    r.photoProcessingTimeRangeStart = captureClockNow();
    r.photoProcessingTimeRangeDuration = MediaTime(1, 10);
    r.isFlashEnabled = false;
    return r;
}

// A successful request calls the delegate in a fixed order: willBeginCapture, willCapturePhoto,
// didCapturePhoto, didFinishProcessingPhoto for each file, then didFinishCapture once. Errors
// found before the camera is asked skip the first three.
void PhotoOutput::process(const Request& req)
{
    const PhotoSettings& s = req.settings;
    auto& del = *req.delegate;
    const StillMoment::Data* moment = s.moment.d_.get();
    ResolvedPhotoSettings res = resolve(s);
    if (moment) {
        res.photoDimensions = moment->photoDimensions;
        res.rawPhotoDimensions = moment->rawDimensions;
        res.photoProcessingTimeRangeStart = moment->time;
    }
    // Reports an error through both closing calls, with a photo that holds nothing but the
    // resolved settings, so a delegate waiting for didFinishCapture is not left hanging.
    auto fail = [&](const CaptureError& e) {
        CapturePhoto p;
        p.resolvedSettings = res;
        del.didFinishProcessingPhoto(*this, p, e);
        del.didFinishCapture(*this, res, e);
    };
    if (req.error)
        return fail(*req.error);
    std::shared_ptr<CaptureDevice> dev;
    if (req.remake) {
        // Another run's moment: its camera draws the same picture again, with no session.
        dev = moment ? CaptureDevice::deviceWithUniqueID(moment->deviceID) : nullptr;
        // `dev` is null when there is no moment, so the first test also guards the dereference.
        // Both the frozen flag and the camera as it is now must allow the remake.
        if (!dev || !moment->remakable || !dev->backend().remakesStills())
            return fail(CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                           "The camera of this photo cannot take it again."));
    } else {
        if (auto e = validate(s))
            return fail(*e);
        // The camera of the moment: the session's, unless it was changed since.
        dev = videoDevice();
        // If the camera of the moment can no longer be found, the session's present one takes the
        // photo.
        if (moment && (!dev || dev->uniqueID() != moment->deviceID))
            if (auto then = CaptureDevice::deviceWithUniqueID(moment->deviceID))
                dev = std::move(then);
        if (!dev)
            return fail(CaptureError::make(CaptureError::Code::noActiveConnection, "No camera in the session."));
    }

    del.willBeginCapture(*this, res);
    del.willCapturePhoto(*this, res);

    // The frozen request is used as it stands. It is rebuilt from the settings just when no camera
    // was there to freeze.
    detail::StillRequest sr;
    if (moment) {
        sr = moment->still;
    } else {
        sr.dimensions = !res.photoDimensions.isEmpty() ? res.photoDimensions : res.rawPhotoDimensions;
        sr.wantDepth = s.depthDataDeliveryEnabled;
        sr.wantMatte = s.portraitEffectsMatteDeliveryEnabled;
    }
    CaptureError err;
    auto still = dev->backend().captureStill(*dev, sr, &err);
    if (!still || still->image.isNull()) {
        // The backend's own message wins; the general one fills in when it gave none.
        if (err.message.empty())
            err = CaptureError::make(CaptureError::Code::unknown, "The camera delivered no photo.");
        return fail(err);
    }
    del.didCapturePhoto(*this, res);

    // Exposure data describes the moment of the shutter, not the time of processing, which may
    // come after the camera has changed its settings.
    const detail::DeviceState state = moment ? moment->state : dev->snapshot();
    PhotoMetadata meta;
    if (moment) {
        meta.orientation = moment->exifOrientation;
    } else {
        auto conn = connection(MediaType::video);
        meta.orientation = conn ? conn->exifOrientation() : 1;
    }
    meta.iso = state.iso;
    meta.exposureDuration = state.exposureDuration.seconds();
    meta.exposureBias = state.bias;
    meta.aperture = dev->lensAperture();
    meta.cameraName = dev->localizedName();
    int count = 0;

    // RAW comes first, so it is number 1 when both files are asked for.
    if (auto raw = s.rawPhotoPixelFormatType()) {
        CapturePhoto p;
        p.timestamp = still->pts;
        p.isRawPhoto = true;
        p.pixelBuffer = still->image;
        p.metadata = meta;
        p.resolvedSettings = res;
        p.photoCount = ++count;
        p.fileType = "com.adobe.raw-image";
        DngInfo info;
        info.model = dev->localizedName();
        info.orientation = uint16_t(meta.orientation);
        info.asShotGains = state.gains;
        info.exposureTime = float(meta.exposureDuration);
        info.iso = meta.iso;
        info.aperture = meta.aperture;
        // The RAW data is derived from the processed picture by undoing its curve and gains. The
        // gains removed here and those in `info` must be the same, as a reader applies the
        // recorded ones to get the colours back.
        auto dng = encodeDng(linearFromProcessed(still->image, state.gains), info);
        if (!dng.empty())
            p.fileData_ = std::move(dng);
        std::optional<CaptureError> e;
        if (!p.fileData_)
            e = CaptureError::make(CaptureError::Code::encodingFailed, "The RAW photo could not be written.");
        del.didFinishProcessingPhoto(*this, p, e);
    }

    if (s.hasProcessedPhoto()) {
        CapturePhoto p;
        p.timestamp = still->pts;
        p.metadata = meta;
        p.resolvedSettings = res;
        p.photoCount = ++count;
        p.pixelBuffer = still->image;
        p.fileType = s.processedFileType();
        // A request for raw pixels gets an uncompressed TIFF made at once. If that fails, PNG is
        // tried, and the file type is changed to match the bytes.
        if (s.processedPixelFormat()) {
            p.fileData_ = encodeImage(still->image, StillFile::tiff);
            if (!p.fileData_) {
                p.fileData_ = encodeImage(still->image, StillFile::png);
                p.fileType = "public.png";
            }
        } else {
            // HEVC requests take the same JPEG path as the rest; the note is logged once per
            // process.
            if (s.processedCodec() == VideoCodecType::hevc) {
                static std::once_flag note;
                std::call_once(note, [] { kiplo::log("[Capture] HEVC stills are delivered as JPEG data on this platform"); });
            }
            // The output's maximum caps the request: balanced asked for with a maximum of speed
            // gives 85. This relies on the enum's values rising with quality.
            const QualityPrioritization q = std::min(s.photoQualityPrioritization, maxQuality_.load());
            const int quality = q == QualityPrioritization::speed ? 85 : q == QualityPrioritization::balanced ? 92 : 96;
            // A JPEG keeps the matte as delivered; without it the photo is still whole.
            gpu::PixelBuffer matte;
            if (s.portraitEffectsMatteDeliveryEnabled && s.embedsPortraitEffectsMatteInPhoto && anyNonZero(still->matte))
                matte = still->matte;
            // Encoding waits for fileDataRepresentation. The closure captures by value because it
            // may run long after this function and its locals are gone.
            p.encoding_ = std::make_shared<CapturePhoto::Encoding>();
            p.encoding_->encode = [image = still->image, quality, orientation = int(meta.orientation), matte] {
                // JPEG first, then orientation, then the matte, which is added to the already
                // oriented file. If one of the later steps fails, the data from before it is kept.
                auto data = encodeImage(image, StillFile::jpeg, quality);
                // The file says how its pixels are shown, as the metadata does.
                if (data)
                    if (auto oriented = withExifOrientation(*data, orientation))
                        data = std::move(oriented);
                if (data && !matte.isNull()) {
                    if (auto withMatte = withPortraitMatte(*data, matte))
                        data = std::move(withMatte);
                    else
                        kiplo::log("⚠️ [Capture] The portrait matte could not be stored in the photo");
                }
                return data;
            };
        }
        if (s.previewPhotoFormat && s.previewPhotoFormat->width > 0 && s.previewPhotoFormat->height > 0) {
            // Fit inside the asked box, keeping the aspect ratio.
            const double k = std::min(double(s.previewPhotoFormat->width) / still->image.width(),
                                      double(s.previewPhotoFormat->height) / still->image.height());
            // A 4000×3000 picture in a 320×320 box has k = min(0.08, 0.107) and becomes 320×240.
            // The minimum of 1 keeps very thin pictures from rounding to nothing. A box larger
            // than the picture enlarges it.
            const int pw = std::max(1, int(std::lround(still->image.width() * k)));
            const int ph = std::max(1, int(std::lround(still->image.height() * k)));
            p.previewPixelBuffer = gpu::PixelBuffer(pw, ph, gpu::PixelFormat::BGRA8);
            cv::Mat src(still->image.height(), still->image.width(), CV_8UC4, still->image.data(), still->image.stride());
            // Wraps the preview's own memory. Size and type already match what cv::resize
            // produces, so it writes in place; with a mismatch it would allocate elsewhere and
            // leave the preview unfilled.
            cv::Mat dst(ph, pw, CV_8UC4, p.previewPixelBuffer.data(), p.previewPixelBuffer.stride());
            cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        }
        // Depth that was asked for but not delivered is no error; the photo just comes without it.
        if (s.depthDataDeliveryEnabled && !still->depth.isNull())
            p.depthData = DepthData{still->depth, pixelformat::depthFloat32, s.depthDataFiltered};
        // Attached whether or not the matte is also embedded in the file. One with nothing marked
        // counts as not delivered.
        if (s.portraitEffectsMatteDeliveryEnabled && anyNonZero(still->matte))
            p.portraitEffectsMatte = PortraitEffectsMatte{still->matte};
        std::optional<CaptureError> e;
        // A JPEG still to be encoded counts as success here. If it fails later, that shows as an
        // empty result of fileDataRepresentation.
        if (!p.fileData_ && !p.encoding_)
            e = CaptureError::make(CaptureError::Code::encodingFailed, "The photo could not be encoded.");
        del.didFinishProcessingPhoto(*this, p, e);
    }
    // Reached even if a file could not be written: that error went with its own photo above, and
    // the capture as a whole ends without one.
    del.didFinishCapture(*this, res, std::nullopt);
}

} // namespace kiplo::media
