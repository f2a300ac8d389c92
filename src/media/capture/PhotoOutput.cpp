#include "media/capture/PhotoOutput.h"

#include "media/capture/Dng.h"
#include "media/capture/SystemSound.h"
#include "media/metadata/PortraitMatteData.h"
#include "media/capture/detail/SessionCore.h"
#include "platform/Log.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace kiplo::media {

namespace {

std::atomic<int64_t> g_nextSettingsID{1};

std::optional<std::vector<uint8_t>> encodeImage(const gpu::PixelBuffer& bgra, const char* ext, std::vector<int> params)
{
    cv::Mat src(bgra.height(), bgra.width(), CV_8UC4, const_cast<uint8_t*>(bgra.data()), bgra.stride());
    cv::Mat bgr;
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
    std::vector<uint8_t> out;
    try {
        if (!cv::imencode(ext, bgr, out, params) || out.empty())
            return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    return out;
}

bool anyNonZero(const gpu::PixelBuffer& gray)
{
    if (gray.isNull())
        return false;
    cv::Mat m(gray.height(), gray.width(), CV_8U, const_cast<uint8_t*>(gray.data()), gray.stride());
    return cv::countNonZero(m) > 0;
}

} // namespace

// Settings ------------------------------------------------------------------------------------

PhotoSettings::PhotoSettings() : uniqueID_(g_nextSettingsID++) {}

PhotoSettings PhotoSettings::withCodec(VideoCodecType codec)
{
    PhotoSettings s;
    s.codec_ = codec;
    return s;
}

PhotoSettings PhotoSettings::withPixelFormat(uint32_t pixelFormat)
{
    PhotoSettings s;
    s.codec_.reset();
    s.pixelFormat_ = pixelFormat;
    return s;
}

PhotoSettings PhotoSettings::withRawPixelFormat(uint32_t rawPixelFormat, std::optional<VideoCodecType> processed)
{
    PhotoSettings s;
    s.codec_ = processed;
    s.rawFormat_ = rawPixelFormat;
    return s;
}

PhotoSettings PhotoSettings::from(const PhotoSettings& other)
{
    PhotoSettings s = other;
    s.uniqueID_ = g_nextSettingsID++;
    return s;
}

std::string PhotoSettings::processedFileType() const
{
    if (pixelFormat_)
        return "public.tiff";
    if (codec_)
        return "public.jpeg"; // HEVC stills are stored as JPEG here
    return "com.adobe.raw-image";
}

// Output --------------------------------------------------------------------------------------

PhotoOutput::PhotoOutput() : work_(std::make_shared<Work>()) {}

std::shared_ptr<PhotoOutput> PhotoOutput::create()
{
    std::shared_ptr<PhotoOutput> out(new PhotoOutput());
    out->thread_ = std::thread(&PhotoOutput::worker, out->work_, std::weak_ptr<PhotoOutput>(out));
    return out;
}

PhotoOutput::~PhotoOutput()
{
    {
        std::lock_guard lock(work_->mutex);
        work_->stop = true;
    }
    work_->cv.notify_all();
    if (thread_.joinable()) {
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
            if (work->queue.empty())
                return;
            r = std::move(work->queue.front());
            work->queue.pop_front();
        }
        auto self = output.lock();
        if (!self)
            return;
        self->process(r);
        --self->pending_;
        r.inFlight.reset();
    }
}

std::vector<VideoCodecType> PhotoOutput::availablePhotoCodecTypes() const
{
    const auto dev = videoDevice();
    if (dev && !dev->supportsHevcStills())
        return {VideoCodecType::jpeg};
    return {VideoCodecType::hevc, VideoCodecType::jpeg};
}

std::vector<uint32_t> PhotoOutput::availablePhotoPixelFormatTypes() const { return {pixelformat::BGRA32}; }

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

void PhotoOutput::setAppleProRAWEnabled(bool v)
{
    if (v && !isAppleProRAWSupported()) {
        kiplo::log("⚠️ [Capture] ProRAW is not supported by this camera; not enabled");
        return;
    }
    proRaw_ = v;
}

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

void PhotoOutput::capturePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate)
{
    if (!delegate) {
        kiplo::log("⚠️ [Capture] capturePhoto without a delegate; ignored");
        return;
    }
    Request r{settings, std::move(delegate), std::nullopt,
              std::make_shared<BackgroundWork::Token>(BackgroundWork::begin())};
    {
        std::lock_guard lock(work_->mutex);
        if (!usedIDs_.insert(settings.uniqueID()).second)
            r.error = CaptureError::make(CaptureError::Code::unsupportedSettings,
                                         "Photo settings may not be reused; make new settings for each capture.");
        ++pending_;
        work_->queue.push_back(std::move(r));
    }
    work_->cv.notify_one();
}

std::optional<CaptureError> PhotoOutput::validate(const PhotoSettings& s) const
{
    using Code = CaptureError::Code;
    auto core = session();
    if (!core)
        return CaptureError::make(Code::noActiveConnection, "The photo output is not in a capture session.");
    {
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
    if (s.portraitEffectsMatteDeliveryEnabled && (!matte_ || !s.depthDataDeliveryEnabled))
        return CaptureError::make(Code::unsupportedSettings,
                                  "Portrait effects matte delivery needs it enabled on the output and depth data delivery.");
    return std::nullopt;
}

ResolvedPhotoSettings PhotoOutput::resolve(const PhotoSettings& s) const
{
    ResolvedPhotoSettings r;
    r.uniqueID = s.uniqueID();
    if (auto dev = videoDevice()) {
        const auto f = dev->activeFormat();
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
    r.expectedPhotoCount = (s.rawPhotoPixelFormatType() && s.hasProcessedPhoto()) ? 2 : 1;
    r.photoProcessingTimeRangeStart = captureClockNow();
    r.photoProcessingTimeRangeDuration = MediaTime(1, 10);
    r.isFlashEnabled = false;
    return r;
}

void PhotoOutput::process(const Request& req)
{
    const PhotoSettings& s = req.settings;
    auto& del = *req.delegate;
    ResolvedPhotoSettings res = resolve(s);
    auto fail = [&](const CaptureError& e) {
        CapturePhoto p;
        p.resolvedSettings = res;
        del.didFinishProcessingPhoto(*this, p, e);
        del.didFinishCapture(*this, res, e);
    };
    if (req.error)
        return fail(*req.error);
    if (auto e = validate(s))
        return fail(*e);
    auto dev = videoDevice();
    if (!dev)
        return fail(CaptureError::make(CaptureError::Code::noActiveConnection, "No camera in the session."));

    del.willBeginCapture(*this, res);
    del.willCapturePhoto(*this, res);
    // Every photo is heard: the shutter clicks as it is taken.
    SystemSound::play(SystemSound::shutterClick());

    detail::StillRequest sr;
    sr.dimensions = !res.photoDimensions.isEmpty() ? res.photoDimensions : res.rawPhotoDimensions;
    sr.wantDepth = s.depthDataDeliveryEnabled;
    sr.wantMatte = s.portraitEffectsMatteDeliveryEnabled;
    CaptureError err;
    auto still = dev->backend().captureStill(*dev, sr, &err);
    if (!still || still->image.isNull()) {
        if (err.message.empty())
            err = CaptureError::make(CaptureError::Code::unknown, "The camera delivered no photo.");
        return fail(err);
    }
    del.didCapturePhoto(*this, res);

    const detail::DeviceState state = dev->snapshot();
    PhotoMetadata meta;
    auto conn = connection(MediaType::video);
    meta.orientation = conn ? conn->exifOrientation() : 1;
    meta.iso = state.iso;
    meta.exposureDuration = state.exposureDuration.seconds();
    meta.exposureBias = state.bias;
    meta.aperture = dev->lensAperture();
    meta.cameraName = dev->localizedName();
    int count = 0;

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
        if (s.processedPixelFormat()) {
            p.fileData_ = encodeImage(still->image, ".tiff", {});
            if (!p.fileData_) {
                p.fileData_ = encodeImage(still->image, ".png", {});
                p.fileType = "public.png";
            }
        } else {
            if (s.processedCodec() == VideoCodecType::hevc) {
                static std::once_flag note;
                std::call_once(note, [] { kiplo::log("[Capture] HEVC stills are delivered as JPEG data on this platform"); });
            }
            const QualityPrioritization q = std::min(s.photoQualityPrioritization, maxQuality_.load());
            const int quality = q == QualityPrioritization::speed ? 85 : q == QualityPrioritization::balanced ? 92 : 96;
            p.fileData_ = encodeImage(still->image, ".jpg", {cv::IMWRITE_JPEG_QUALITY, quality});
            // The file says how its pixels are shown, as the metadata does.
            if (p.fileData_)
                if (auto oriented = withExifOrientation(*p.fileData_, int(meta.orientation)))
                    p.fileData_ = std::move(oriented);
        }
        if (s.previewPhotoFormat && s.previewPhotoFormat->width > 0 && s.previewPhotoFormat->height > 0) {
            // Fit inside the asked box, keeping the aspect ratio.
            const double k = std::min(double(s.previewPhotoFormat->width) / still->image.width(),
                                      double(s.previewPhotoFormat->height) / still->image.height());
            const int pw = std::max(1, int(std::lround(still->image.width() * k)));
            const int ph = std::max(1, int(std::lround(still->image.height() * k)));
            p.previewPixelBuffer = gpu::PixelBuffer(pw, ph, gpu::PixelFormat::BGRA8);
            cv::Mat src(still->image.height(), still->image.width(), CV_8UC4, still->image.data(), still->image.stride());
            cv::Mat dst(ph, pw, CV_8UC4, p.previewPixelBuffer.data(), p.previewPixelBuffer.stride());
            cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        }
        if (s.depthDataDeliveryEnabled && !still->depth.isNull())
            p.depthData = DepthData{still->depth, pixelformat::depthFloat32, s.depthDataFiltered};
        if (s.portraitEffectsMatteDeliveryEnabled && anyNonZero(still->matte)) {
            p.portraitEffectsMatte = PortraitEffectsMatte{still->matte};
            // A JPEG keeps the matte as delivered; without it the photo is still whole.
            if (s.embedsPortraitEffectsMatteInPhoto && p.fileData_ && p.fileType == "public.jpeg") {
                if (auto withMatte = withPortraitMatte(*p.fileData_, still->matte))
                    p.fileData_ = std::move(withMatte);
                else
                    kiplo::log("⚠️ [Capture] The portrait matte could not be stored in the photo");
            }
        }
        std::optional<CaptureError> e;
        if (!p.fileData_)
            e = CaptureError::make(CaptureError::Code::encodingFailed, "The photo could not be encoded.");
        del.didFinishProcessingPhoto(*this, p, e);
    }
    del.didFinishCapture(*this, res, std::nullopt);
}

} // namespace kiplo::media
