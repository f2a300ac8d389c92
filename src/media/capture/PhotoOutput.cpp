#include "media/capture/PhotoOutput.h"

#include "media/capture/Dng.h"
#include "gpu/JpegWriter.h"
#include "media/capture/SystemSound.h"
#include "media/metadata/PortraitMatteData.h"
#include "media/capture/detail/SessionCore.h"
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

std::atomic<int64_t> g_nextSettingsID{1};

// A BGRA8 (or RGBA8) picture as a JPEG of `quality`, a PNG or an uncompressed TIFF.
enum class StillFile { jpeg, png, tiff };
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
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            data.clear();
    }
    if (data.isEmpty())
        return std::nullopt;
    return std::vector<uint8_t>(data.begin(), data.end());
}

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
    std::once_flag once;
    std::function<std::optional<std::vector<uint8_t>>()> encode;
    std::optional<std::vector<uint8_t>> data;
};

std::optional<std::vector<uint8_t>> CapturePhoto::fileDataRepresentation() const
{
    if (!encoding_)
        return fileData_;
    std::call_once(encoding_->once, [this] {
        encoding_->data = encoding_->encode();
        encoding_->encode = nullptr;
    });
    return encoding_->data;
}

// The moment ------------------------------------------------------------------------------------

struct StillMoment::Data {
    std::string deviceID;
    detail::DeviceState state;
    detail::StillRequest still; // the sizes, the turn and the frame of the moment
    MediaTime time;
    uint32_t exifOrientation = 1;
    Dimensions photoDimensions, rawDimensions;
    bool remakable = false;
};

const std::string& StillMoment::deviceID() const
{
    static const std::string none;
    return d_ ? d_->deviceID : none;
}

MediaTime StillMoment::time() const { return d_ ? d_->time : MediaTime(); }
bool StillMoment::isRemakable() const { return d_ && d_->remakable; }

namespace {

nlohmann::json dimensionsJson(Dimensions d) { return nlohmann::json::array({d.width, d.height}); }

std::optional<Dimensions> readDimensions(const nlohmann::json& j)
{
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer())
        return std::nullopt;
    const int64_t w = j[0].get<int64_t>(), h = j[1].get<int64_t>();
    // A still no camera here takes is not read.
    constexpr int64_t kSide = 1 << 15;
    if (w < 0 || h < 0 || w > kSide || h > kSide)
        return std::nullopt;
    return Dimensions{int(w), int(h)};
}

template <class T>
bool readNumber(const nlohmann::json& j, const char* key, T& out)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return false;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return false;
    if constexpr (std::is_integral_v<T>) {
        if (!it->is_number_integer() || v < double(std::numeric_limits<T>::min()) || v > double(std::numeric_limits<T>::max()))
            return false;
        out = it->get<T>();
    } else {
        out = T(v);
    }
    return true;
}

template <class E>
bool readEnum(const nlohmann::json& j, const char* key, E& out, int low, int high)
{
    int v = 0;
    if (!readNumber(j, key, v) || v < low || v > high)
        return false;
    out = E(v);
    return true;
}

} // namespace

std::string StillMoment::json() const
{
    if (!d_)
        return "{}";
    const detail::DeviceState& s = d_->state;
    nlohmann::json j = {
        {"device", d_->deviceID},
        {"format", dimensionsJson(s.format.dimensions)},
        {"photo", dimensionsJson(d_->photoDimensions)},
        {"raw", dimensionsJson(d_->rawDimensions)},
        {"still", dimensionsJson(d_->still.dimensions)},
        {"depth", d_->still.wantDepth},
        {"matte", d_->still.wantMatte},
        {"held", int(d_->still.held.value_or(VideoOrientation::landscapeRight))},
        {"exif", d_->exifOrientation},
        {"timeNs", d_->time.isValid() ? int64_t((__int128)d_->time.value * 1000000000 / d_->time.timescale) : 0},
        {"iso", s.iso},
        {"exposureNs", s.exposureDuration.isValid()
                           ? int64_t((__int128)s.exposureDuration.value * 1000000000 / s.exposureDuration.timescale)
                           : 0},
        {"bias", s.bias},
        {"gains", {s.gains.redGain, s.gains.greenGain, s.gains.blueGain}},
        {"lens", s.lensPosition},
        {"zoom", s.zoom},
        {"torch", int(s.torchMode)},
        {"torchLevel", s.torchLevel},
        {"exposureMode", int(s.exposureMode)},
        {"whiteBalanceMode", int(s.whiteBalanceMode)},
        {"focusMode", int(s.focusMode)},
    };
    return j.dump();
}

std::optional<StillMoment> StillMoment::fromJson(std::string_view text)
{
    const auto doc = readJsonDocument(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const nlohmann::json& j = *doc;
    auto d = std::make_shared<Data>();
    const auto device = j.find("device");
    if (device == j.end() || !device->is_string() || device->get_ref<const std::string&>().empty())
        return std::nullopt;
    d->deviceID = device->get<std::string>();
    detail::DeviceState& s = d->state;
    for (auto [key, out] : {std::pair{"format", &s.format.dimensions}, std::pair{"photo", &d->photoDimensions},
                            std::pair{"raw", &d->rawDimensions}, std::pair{"still", &d->still.dimensions}}) {
        const auto it = j.find(key);
        const auto dims = it == j.end() ? std::nullopt : readDimensions(*it);
        if (!dims)
            return std::nullopt;
        *out = *dims;
    }
    for (auto [key, out] : {std::pair{"depth", &d->still.wantDepth}, std::pair{"matte", &d->still.wantMatte}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean())
            return std::nullopt;
        *out = it->get<bool>();
    }
    VideoOrientation held{};
    int64_t timeNs = 0, exposureNs = 0;
    const auto gains = j.find("gains");
    if (!readEnum(j, "held", held, 1, 4) || !readNumber(j, "exif", d->exifOrientation) || d->exifOrientation < 1
        || d->exifOrientation > 8 || !readNumber(j, "timeNs", timeNs) || !readNumber(j, "iso", s.iso)
        || !readNumber(j, "exposureNs", exposureNs) || exposureNs < 0 || !readNumber(j, "bias", s.bias)
        || !readNumber(j, "lens", s.lensPosition) || !readNumber(j, "zoom", s.zoom)
        || !readEnum(j, "torch", s.torchMode, 0, 2) || !readNumber(j, "torchLevel", s.torchLevel)
        || !readEnum(j, "exposureMode", s.exposureMode, 0, 3) || !readEnum(j, "whiteBalanceMode", s.whiteBalanceMode, 0, 2)
        || !readEnum(j, "focusMode", s.focusMode, 0, 2) || gains == j.end() || !gains->is_array() || gains->size() != 3)
        return std::nullopt;
    float g[3];
    for (int i = 0; i < 3; ++i) {
        if (!(*gains)[i].is_number() || !std::isfinite((*gains)[i].get<double>()))
            return std::nullopt;
        g[i] = (*gains)[i].get<float>();
    }
    s.gains = {g[0], g[1], g[2]};
    // Controls no camera has are not read.
    if (s.iso < 0 || s.iso > 1e6f || s.zoom < 1 || s.zoom > 1000 || s.torchLevel < 0 || s.torchLevel > 1)
        return std::nullopt;
    s.exposureDuration = MediaTime(exposureNs, 1000000000);
    d->still.held = held;
    d->still.state = s;
    d->time = MediaTime(timeNs, 1000000000);
    d->still.frameTime = d->time;
    d->remakable = true;
    StillMoment m;
    m.d_ = std::move(d);
    return m;
}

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

std::string PhotoSettings::json() const
{
    nlohmann::json j = {
        {"highResolution", highResolutionPhotoEnabled},
        {"quality", int(photoQualityPrioritization)},
        {"depth", depthDataDeliveryEnabled},
        {"matte", portraitEffectsMatteDeliveryEnabled},
        {"embedsMatte", embedsPortraitEffectsMatteInPhoto},
    };
    if (codec_)
        j["codec"] = int(*codec_);
    if (pixelFormat_)
        j["pixelFormat"] = *pixelFormat_;
    if (rawFormat_)
        j["rawFormat"] = *rawFormat_;
    if (previewPhotoFormat)
        j["preview"] = {previewPhotoFormat->pixelFormat, previewPhotoFormat->width, previewPhotoFormat->height};
    return j.dump();
}

std::optional<PhotoSettings> PhotoSettings::fromJson(std::string_view text)
{
    const auto doc = readJsonDocument(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const nlohmann::json& j = *doc;
    PhotoSettings s;
    s.codec_.reset();
    for (auto [key, out] : {std::pair{"highResolution", &s.highResolutionPhotoEnabled}, std::pair{"depth", &s.depthDataDeliveryEnabled},
                            std::pair{"matte", &s.portraitEffectsMatteDeliveryEnabled},
                            std::pair{"embedsMatte", &s.embedsPortraitEffectsMatteInPhoto}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean())
            return std::nullopt;
        *out = it->get<bool>();
    }
    if (!readEnum(j, "quality", s.photoQualityPrioritization, 1, 3))
        return std::nullopt;
    if (j.contains("codec")) {
        VideoCodecType codec{};
        if (!readEnum(j, "codec", codec, 0, 1))
            return std::nullopt;
        s.codec_ = codec;
    }
    uint32_t format = 0;
    if (j.contains("pixelFormat")) {
        if (!readNumber(j, "pixelFormat", format))
            return std::nullopt;
        s.pixelFormat_ = format;
    }
    if (j.contains("rawFormat")) {
        if (!readNumber(j, "rawFormat", format))
            return std::nullopt;
        s.rawFormat_ = format;
    }
    if (const auto it = j.find("preview"); it != j.end()) {
        if (!it->is_array() || it->size() != 3)
            return std::nullopt;
        PreviewFormat p;
        // The pixel format is a four-character code; the sides are a still's.
        for (int i = 0; i < 3; ++i)
            if (!(*it)[i].is_number_integer() || (*it)[i].get<int64_t>() < 0
                || (*it)[i].get<int64_t>() > (i == 0 ? int64_t(std::numeric_limits<uint32_t>::max()) : int64_t(1) << 15))
                return std::nullopt;
        p.pixelFormat = (*it)[0].get<uint32_t>();
        p.width = (*it)[1].get<int>();
        p.height = (*it)[2].get<int>();
        s.previewPhotoFormat = p;
    }
    if (!s.hasProcessedPhoto() && !s.rawFormat_)
        return std::nullopt;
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
    d->still.dimensions = !res.photoDimensions.isEmpty() ? res.photoDimensions : res.rawPhotoDimensions;
    d->still.wantDepth = settings.depthDataDeliveryEnabled;
    d->still.wantMatte = settings.portraitEffectsMatteDeliveryEnabled;
    d->still.state = d->state;
    dev->backend().freezeStill(d->still);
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
    enqueue(std::move(asked), std::move(delegate), false);
}

void PhotoOutput::remakePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate)
{
    enqueue(settings, std::move(delegate), true);
}

void PhotoOutput::enqueue(PhotoSettings settings, std::shared_ptr<PhotoCaptureDelegate> delegate, bool remake)
{
    if (!delegate) {
        kiplo::log("⚠️ [Capture] capturePhoto without a delegate; ignored");
        return;
    }
    // A photo the camera will take clicks as it is asked for (a remade one was heard already).
    const bool taken = !remake && !settings.moment.isNull() && !validate(settings);
    Request r{std::move(settings), std::move(delegate), std::nullopt, remake,
              std::make_shared<BackgroundWork::Token>(BackgroundWork::begin())};
    bool fresh = true;
    {
        std::lock_guard lock(work_->mutex);
        fresh = usedIDs_.insert(r.settings.uniqueID()).second;
        if (!fresh)
            r.error = CaptureError::make(CaptureError::Code::unsupportedSettings,
                                         "Photo settings may not be reused; make new settings for each capture.");
        ++pending_;
        work_->queue.push_back(std::move(r));
    }
    work_->cv.notify_one();
    if (taken && fresh)
        SystemSound::play(SystemSound::shutterClick());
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
    const StillMoment::Data* moment = s.moment.d_.get();
    ResolvedPhotoSettings res = resolve(s);
    if (moment) {
        res.photoDimensions = moment->photoDimensions;
        res.rawPhotoDimensions = moment->rawDimensions;
        res.photoProcessingTimeRangeStart = moment->time;
    }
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
        if (!dev || !moment->remakable || !dev->backend().remakesStills())
            return fail(CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                           "The camera of this photo cannot take it again."));
    } else {
        if (auto e = validate(s))
            return fail(*e);
        // The camera of the moment: the session's, unless it was changed since.
        dev = videoDevice();
        if (moment && (!dev || dev->uniqueID() != moment->deviceID))
            if (auto then = CaptureDevice::deviceWithUniqueID(moment->deviceID))
                dev = std::move(then);
        if (!dev)
            return fail(CaptureError::make(CaptureError::Code::noActiveConnection, "No camera in the session."));
    }

    del.willBeginCapture(*this, res);
    del.willCapturePhoto(*this, res);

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
        if (err.message.empty())
            err = CaptureError::make(CaptureError::Code::unknown, "The camera delivered no photo.");
        return fail(err);
    }
    del.didCapturePhoto(*this, res);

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
            p.fileData_ = encodeImage(still->image, StillFile::tiff);
            if (!p.fileData_) {
                p.fileData_ = encodeImage(still->image, StillFile::png);
                p.fileType = "public.png";
            }
        } else {
            if (s.processedCodec() == VideoCodecType::hevc) {
                static std::once_flag note;
                std::call_once(note, [] { kiplo::log("[Capture] HEVC stills are delivered as JPEG data on this platform"); });
            }
            const QualityPrioritization q = std::min(s.photoQualityPrioritization, maxQuality_.load());
            const int quality = q == QualityPrioritization::speed ? 85 : q == QualityPrioritization::balanced ? 92 : 96;
            // A JPEG keeps the matte as delivered; without it the photo is still whole.
            gpu::PixelBuffer matte;
            if (s.portraitEffectsMatteDeliveryEnabled && s.embedsPortraitEffectsMatteInPhoto && anyNonZero(still->matte))
                matte = still->matte;
            p.encoding_ = std::make_shared<CapturePhoto::Encoding>();
            p.encoding_->encode = [image = still->image, quality, orientation = int(meta.orientation), matte] {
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
            const int pw = std::max(1, int(std::lround(still->image.width() * k)));
            const int ph = std::max(1, int(std::lround(still->image.height() * k)));
            p.previewPixelBuffer = gpu::PixelBuffer(pw, ph, gpu::PixelFormat::BGRA8);
            cv::Mat src(still->image.height(), still->image.width(), CV_8UC4, still->image.data(), still->image.stride());
            cv::Mat dst(ph, pw, CV_8UC4, p.previewPixelBuffer.data(), p.previewPixelBuffer.stride());
            cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        }
        if (s.depthDataDeliveryEnabled && !still->depth.isNull())
            p.depthData = DepthData{still->depth, pixelformat::depthFloat32, s.depthDataFiltered};
        if (s.portraitEffectsMatteDeliveryEnabled && anyNonZero(still->matte))
            p.portraitEffectsMatte = PortraitEffectsMatte{still->matte};
        std::optional<CaptureError> e;
        if (!p.fileData_ && !p.encoding_)
            e = CaptureError::make(CaptureError::Code::encodingFailed, "The photo could not be encoded.");
        del.didFinishProcessingPhoto(*this, p, e);
    }
    del.didFinishCapture(*this, res, std::nullopt);
}

} // namespace kiplo::media
