/*
 * Drives a capture session for the camcorder. Set-up swaps the session's inputs, attaches the
 * video and audio outputs, applies the stored format and starts the session in the background.
 * Sample buffers travel from the outputs' queues through a shared holder to the callbacks, without
 * touching the manager. A new format goes through applyFormat, which records it as the selection;
 * setCurrentDeviceFormat and the announcements read that selection back under its mutex. Format,
 * zoom and focus changes need the device's configuration lock, and session changes sit inside a
 * ConfigurationScope.
 */
#include "camera/camcorder/CameraManager.h"

#include "camera/camcorder/UINotification.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kiplo {

using namespace media;

// Holds both callbacks apart from the manager. The delegate shares ownership of it, so a buffer
// that arrives after the manager is gone still finds a valid holder.
struct CameraManager::Handlers {
    std::mutex mutex;
    SampleHandler video, audio;

    void deliver(CaptureOutput& output, const SampleBuffer& buffer)
    {
        SampleHandler handler;
        {
            // The callback is copied under the lock and called after its release, so a slow
            // callback does not hold up the setters, and a callback may replace itself without a
            // deadlock.
            std::lock_guard lock(mutex);
            handler = dynamic_cast<AudioDataOutput*>(&output) ? audio : video;
        }
        if (handler)
            handler(buffer);
    }
};

namespace {

bool isStabilizationRawValue(const std::int64_t& raw)
{
    return raw >= -1 && raw <= 3; // automatic, off, standard, cinematic, cinematic extended
}

// A stored dimension or rate read as an integer: 0 when nothing is stored, the number
// truncated when it is one, and -1 (which no format matches) for text, other kinds, negative,
// huge or non-finite numbers.
int storedNumber(const char* key)
{
    const auto value = UserDefaults::standard().object(key);
    if (!value)
        return 0;
    double number;
    if (const auto* i = value->asInt())
        number = double(*i);
    else if (const auto* d = value->asDouble())
        number = *d;
    else
        return -1;
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // 1920.7 becomes 1920, while 3e9 and -5 give -1.
    if (!std::isfinite(number) || number < 0 || number > INT_MAX)
        return -1;
    return int(number);
}

std::string describe(const CaptureDeviceFormat& format)
{
    std::string ranges;
    for (const auto& r : format.videoSupportedFrameRateRanges)
        ranges += (ranges.empty() ? "" : ", ") + toText(r.minFrameRate) + "-" + toText(r.maxFrameRate) + " fps";
    return "<" + std::to_string(format.dimensions.width) + "x" + std::to_string(format.dimensions.height) + ", {" + ranges
           + "}>";
}

std::string describe(const RectF& r)
{
    return "(" + toText(r.x) + ", " + toText(r.y) + ", " + toText(r.width) + ", " + toText(r.height) + ")";
}

// One frame lasts 1/fps second. The rate must be above zero, which applyFormat checks before it
// uses or records one.
MediaTime frameDuration(int fps) { return MediaTime(1, fps); }

} // namespace

std::string describe(CameraError error)
{
    // The number is the case's position in the enum: configurationError gives 2.
    return "The operation couldn’t be completed. (CameraError error " + std::to_string(int(error)) + ".)";
}

std::string describe(const FormatInfo& info)
{
    return "FormatInfo(id: " + info.id.toString(QUuid::WithoutBraces).toUpper().toStdString()
           + ", format: " + describe(info.format) + ", resolution: (" + toText(info.resolution.width()) + ", "
           + toText(info.resolution.height()) + "), fps: " + std::to_string(info.fps) + ")";
}

std::optional<SessionPreset> sessionPresetForResolution(QSizeF resolution)
{
    // Compared exactly and in landscape order, so 1080 x 1920 finds no preset.
    const double w = resolution.width(), h = resolution.height();
    if (w == 320 && h == 240)
        return SessionPreset::cif352x288; // the nearest preset: there is no 320 x 240 one
    for (SessionPreset p : {SessionPreset::vga640x480, SessionPreset::hd1280x720, SessionPreset::hd1920x1080,
                            SessionPreset::hd4K3840x2160})
        if (const Dimensions d = presetDimensions(p); w == d.width && h == d.height)
            return p;
    return std::nullopt;
}

std::string resolutionLabel(const CaptureDeviceFormat& format)
{
    const Dimensions d = format.dimensions;
    if (d == Dimensions{640, 480})
        return "VGA";
    if (d == Dimensions{1280, 720})
        return "HD";
    if (d == Dimensions{1920, 1080})
        return "FHD";
    if (d == Dimensions{3840, 2160})
        return "4K";
    return std::to_string(d.width) + "x" + std::to_string(d.height);
}

CameraManager& CameraManager::shared()
{
    static SharedInstance<CameraManager> instance;
    return instance.get();
}

CameraManager::CameraManager()
    : stabilizationModeSetting(kStabilizationKey, 0, isStabilizationRawValue), session(std::make_shared<CaptureSession>()),
      videoOutput(VideoDataOutput::create()), audioOutput(AudioDataOutput::create()),
      handlers_(std::make_shared<Handlers>())
{
}

CameraManager::~CameraManager()
{
    // The outputs may outlive the manager in their queues' work: they call the handlers, not it.
    if (session)
        session->stopRunning();
}

VideoStabilizationMode CameraManager::stabilizationMode() const
{
    return VideoStabilizationMode(int(stabilizationModeSetting.value()));
}

// Takes effect from the next buffer; one already being delivered finishes with the callback it
// copied.
void CameraManager::setVideoDataHandler(SampleHandler handler)
{
    std::lock_guard lock(handlers_->mutex);
    handlers_->video = std::move(handler);
}

void CameraManager::setAudioDataHandler(SampleHandler handler)
{
    std::lock_guard lock(handlers_->mutex);
    handlers_->audio = std::move(handler);
}

std::optional<FormatInfo> CameraManager::selectedFormt() const
{
    std::lock_guard lock(selectedMutex_);
    return selected_;
}

void CameraManager::captureOutput(CaptureOutput& output, const SampleBuffer& buffer) { handlers_->deliver(output, buffer); }

// Can run again for another camera: the inputs are replaced, while outputs attached earlier are
// not removed.
void CameraManager::setupCamera(std::shared_ptr<CaptureDevice> device)
{
    if (!session)
        return;
    // Batches the input, output and preset changes so that they take effect together at the
    // commit.
    ConfigurationScope configuration(*session);
    for (const auto& input : session->inputs())
        session->removeInput(input);

    if (!device) {
        log("setupCamera device nil");
        device = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
        if (!device) {
            log("해당 유형의 카메라 장치가 없습니다");
            return; // the scope commits
        }
    }
    currentDevice = device;

    videoDeviceInput = CaptureDeviceInput::create(device);
    if (videoDeviceInput && session->canAddInput(videoDeviceInput))
        session->addInput(videoDeviceInput);

    // The delegate captures the holder and not `this`, so it does not depend on the manager's
    // lifetime.
    const auto handlers = handlers_;
    auto delegate = SampleBufferDelegate::make(
        [handlers](CaptureOutput& output, const SampleBuffer& buffer, CaptureConnection&) { handlers->deliver(output, buffer); });
    const auto video = videoOutput.value();
    // Queue and delegate are set together with the attachment; when the session does not accept
    // the output, both stay as they were.
    if (session->canAddOutput(video)) {
        session->addOutput(video);
        video->setVideoPixelFormat(pixelformat::BGRA32);
        videoQueue_ = std::make_shared<DispatchQueue>("VideoDataOutputQueue");
        video->setSampleBufferDelegate(delegate, [queue = videoQueue_](std::function<void()> fn) { queue->async(std::move(fn)); });
    }
    // Outside the branch above, because mirroring and stabilisation depend on the camera and have
    // to be set again when another one is connected.
    if (auto connection = video->connection(MediaType::video)) {
        log("connection.videoOrientation = .portrait");
        connection->setVideoOrientation(VideoOrientation::portrait);
        connection->setVideoMirrored(device->position() == DevicePosition::front);
        if (device->activeFormat().isVideoStabilizationModeSupported(stabilizationMode()))
            connection->setPreferredVideoStabilizationMode(stabilizationMode());
    }

    // Sound is optional: without a microphone, or with an input that cannot be made, set-up goes
    // on with video.
    if (auto microphone = CaptureDevice::defaultDevice(MediaType::audio)) {
        CaptureError error;
        if (auto input = CaptureDeviceInput::create(microphone, &error)) {
            if (session->canAddInput(input))
                session->addInput(input);
        } else {
            log("오디오 입력 설정 실패: " + error.description());
        }
    }
    if (session->canAddOutput(audioOutput)) {
        session->addOutput(audioOutput);
        audioQueue_ = std::make_shared<DispatchQueue>("AudioDataOutputQueue");
        audioOutput->setSampleBufferDelegate(delegate, [queue = audioQueue_](std::function<void()> fn) { queue->async(std::move(fn)); });
    }

    // Comes after currentDevice is set, since loadSavedFormat looks the stored values up on that
    // device.
    const auto saved = loadSavedFormat();
    if (!saved) {
        session->setSessionPreset(SessionPreset::hd1920x1080);
        configuration.commit();
    } else {
        log("저장된 포맷 : " + describe(*saved));
        // Committed before the call below, because applyFormat opens a configuration of its own on
        // the same session.
        configuration.commit();
        // Passing false makes applyFormat store what it applied, so a substitute picked by
        // loadSavedFormat replaces stored values that matched nothing.
        if (const auto applied = applyFormat(*saved, false); !applied) {
            // The fallback has two steps: the session takes the 1080p preset, then the format
            // recorded by an earlier successful applyFormat, if there is one, is put back on the
            // device.
            log("포맷 업데이트 실패: " + describe(applied.error()));
            {
                // A configuration of its own: the one above is committed already.
                ConfigurationScope fallback(*session);
                session->setSessionPreset(SessionPreset::hd1920x1080);
            }
            (void)setCurrentDeviceFormat(); // a failure is logged there
        }
    }
    startSession();
}

void CameraManager::startSession()
{
    // Held weakly so that the queued work does not prolong the session's life; if the session is
    // gone by then, nothing is started.
    std::weak_ptr<CaptureSession> weak = session;
    DispatchQueue::global(QoS::userInitiated).async([weak] {
        if (auto running = weak.lock())
            running->startRunning();
    });
    log("startSession");
    // Does not wait for the session to run. During set-up this can be the second announcement,
    // after the one made by applyFormat.
    notiResolution();
}

Expected<void, CameraError> CameraManager::applyFormat(const FormatInfo& info, std::optional<bool> keepUnsaved)
{
    if (!session)
        return {};
    const auto device = videoDeviceInput ? videoDeviceInput->device() : nullptr;
    if (!device) {
        log("videoDeviceInput 없음");
        return unexpected(CameraError::deviceNotFound);
    }
    // Looked up on the device behind the video input, since a format taken from another camera
    // does not belong to it.
    const auto& formats = device->formats();
    if (std::find(formats.begin(), formats.end(), info.format) == formats.end()) {
        log("Unsupported format for this device");
        return unexpected(CameraError::configurationError);
    }
    const auto preset = sessionPresetForResolution(info.resolution);
    if (!preset) {
        log("대응되는 Preset 없음. (width:" + toText(info.resolution.width()) + ", height:" + toText(info.resolution.height())
            + ")");
        return unexpected(CameraError::configurationError);
    }

    // The checks above return before a configuration is opened; from here on each failure path
    // commits before it returns.
    ConfigurationScope configuration(*session);
    if (!session->canSetSessionPreset(*preset)) {
        configuration.commit();
        log(std::string("sessionPreset 설정 실패: ") + presetName(*preset));
        return unexpected(CameraError::configurationError);
    }
    session->setSessionPreset(*preset);
    currentResolution = *preset;

    const auto& ranges = info.format.videoSupportedFrameRateRanges;
    // One range has to enclose the rate: 1.0-60.0 accepts 30 and rejects 61. Asking for more than
    // zero also keeps frameDuration from dividing by zero.
    const bool rateFits = info.fps > 0 && std::any_of(ranges.begin(), ranges.end(), [&](const FrameRateRange& r) {
                              return r.minFrameRate <= info.fps && info.fps <= r.maxFrameRate;
                          });
    if (!rateFits) {
        configuration.commit();
        log("이 포맷에서 " + std::to_string(info.fps) + "fps 미지원");
        return unexpected(CameraError::configurationError);
    }

    CaptureError lockError;
    if (!device->lockForConfiguration(&lockError)) {
        configuration.commit();
        log("Format setting failed: " + lockError.description());
        return unexpected(CameraError::configurationError);
    }
    // Chosen even when it is active already: the preset set above would otherwise be free to
    // move the camera to another format of the same size at the commit.
    device->setActiveFormat(info.format);
    // Equal minimum and maximum durations pin the rate: at 30 both are 1/30 second. They follow
    // the format because they have to fit its ranges.
    device->setActiveVideoMinFrameDuration(frameDuration(info.fps));
    device->setActiveVideoMaxFrameDuration(frameDuration(info.fps));
    device->unlockForConfiguration();
    configuration.commit();

    {
        // The block releases the mutex before notiResolution, which locks it again through
        // selectedFormt. Holding it until then would deadlock, as std::mutex is not recursive.
        std::lock_guard lock(selectedMutex_);
        selected_ = info;
    }
    // Leaving the flag out has the same effect as true: the format is applied but not stored.
    if (keepUnsaved && !*keepUnsaved)
        saveSelectedFormat(info.fps, info.resolution.width(), info.resolution.height());
    notiResolution();
    return {};
}

Expected<void, CaptureError> CameraManager::setCurrentDeviceFormat()
{
    log("setCurrentDeviceFormat");
    // A copy, so the mutex is not held while the device is configured. Having no selection or no
    // device is logged and counts as success.
    const auto selected = selectedFormt();
    if (!selected) {
        log("selectedFormt가 없습니다.");
        return {};
    }
    const auto device = currentDevice.value();
    if (!device) {
        log("currentDevice가 없습니다.");
        return {};
    }
    CaptureError lockError;
    if (!device->lockForConfiguration(&lockError)) {
        log("디바이스 포맷 설정 실패: " + lockError.description());
        return unexpected(lockError);
    }
    device->setActiveFormat(selected->format);
    device->setActiveVideoMinFrameDuration(frameDuration(selected->fps));
    device->setActiveVideoMaxFrameDuration(frameDuration(selected->fps));
    device->unlockForConfiguration();
    // Stored on each successful call, with no flag to prevent it as in applyFormat.
    saveSelectedFormat(selected->fps, selected->resolution.width(), selected->resolution.height());
    notiResolution();
    return {};
}

std::optional<FormatInfo> CameraManager::loadSavedFormat()
{
    int width = storedNumber(kWidthKey), height = storedNumber(kHeightKey), fps = storedNumber(kFpsKey);
    const auto device = currentDevice.value();
    if (!device)
        return std::nullopt;
    // The default needs all three to be zero. A stored text reads as -1, so that triple skips the
    // default, matches no format and ends with the active one below.
    if (width == 0 && height == 0 && fps == 0) {
        width = 1920;
        height = 1080;
        fps = 30;
    }
    FormatInfo info;
    if (auto found = findFormat(*device, width, height, fps)) {
        info.format = std::move(*found);
        info.resolution = QSizeF(width, height);
        info.fps = fps;
        return info;
    }
    info.format = device->activeFormat();
    info.resolution = QSizeF(info.format.dimensions.width, info.format.dimensions.height);
    const auto& ranges = info.format.videoSupportedFrameRateRanges;
    // The fraction is dropped, so a maximum of 59.94 gives 59; without a range the rate is taken
    // as 30.
    info.fps = ranges.empty() ? 30 : int(ranges.front().maxFrameRate);
    return info;
}

void CameraManager::notiResolution()
{
    log("notiResolution");
    Dict userInfo;
    // Read on the calling thread, so the notification carries the selection as it was at this
    // call, even if it changes before the main queue gets to it. Without a selection it is still
    // posted, with empty user info.
    if (const auto selected = selectedFormt()) {
        userInfo["resolution"] = Value(resolutionLabel(selected->format));
        userInfo["fps"] = Value(std::int64_t(selected->fps));
    }
    MainQueue::async([userInfo = std::move(userInfo)] {
        NotificationCenter::defaultCenter().post(UINotification::resolutionChanged, std::any(true), userInfo);
    });
}

std::optional<CaptureDeviceFormat> CameraManager::findFormat(const CaptureDevice& device, int width, int height, int fps) const
{
    for (const auto& format : device.formats()) {
        if (format.dimensions != Dimensions{width, height})
            continue;
        // A range of 29.97 to 59.94 is read as 29 to 59, so 30 and 59 match and 60 does not.
        for (const auto& r : format.videoSupportedFrameRateRanges)
            if (int(r.minFrameRate) <= fps && fps <= int(r.maxFrameRate))
                return format;
    }
    return std::nullopt;
}

void CameraManager::saveSelectedFormat(int fps, double width, double height)
{
    auto& defaults = UserDefaults::standard();
    // Two doubles and an integer are written here; storedNumber reads either kind back.
    defaults.set(kWidthKey, Value(width));
    defaults.set(kHeightKey, Value(height));
    defaults.set(kFpsKey, Value(std::int64_t(fps)));
}

RectF CameraManager::videoRect(const RectF& rect) const
{
    const auto device = currentDevice.value();
    if (!device)
        return rect;
    const Dimensions size = device->activeFormat().dimensions;
    // A zero width would make the division below meaningless, so the caller gets its own rectangle
    // back.
    if (size.isEmpty())
        return rect;
    // Camera formats are landscape: height / width is the portrait picture's width / height.
    const double aspect = double(size.height) / double(size.width);
    double width, height;
    // Compares the shapes to find the limiting side. For 1920 x 1080 the aspect is 0.5625. In a
    // 300 x 600 rect (0.5) the width limits: 300 x 533.3, moved down by 33.3. In a 400 x 600 rect
    // (0.667) the height limits: 337.5 x 600, moved right by 31.25.
    if (aspect > rect.width / rect.height) {
        width = rect.width;
        height = width / aspect;
    } else {
        height = rect.height;
        width = aspect * height;
    }
    const RectF result{rect.x + (rect.width - width) * 0.5, rect.y + (rect.height - height) * 0.5, width, height};
    log("videoRect video size: " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", frame: " + describe(rect)
        + ", result: " + describe(result));
    return result;
}

void CameraManager::setZoom(double factor)
{
    const auto device = currentDevice.value();
    if (!device || !std::isfinite(factor))
        return;
    // The maximum is applied last, so it wins if the two limits ever cross. With a range of 1 to
    // 8, 0.5 becomes 1 and 12 becomes 8.
    factor = std::max(factor, double(device->minAvailableVideoZoomFactor()));
    factor = std::min(factor, double(device->maxAvailableVideoZoomFactor()));
    CaptureError lockError;
    if (!device->lockForConfiguration(&lockError)) {
        log("Failed to zoom: " + lockError.description());
        return;
    }
    device->setVideoZoomFactor(float(factor));
    device->unlockForConfiguration();
}

void CameraManager::focus(PointF point)
{
    const auto device = currentDevice.value();
    const auto inUnit = [](double v) { return v >= 0 && v <= 1; }; // NaN is outside
    if (!device || !inUnit(point.x) || !inUnit(point.y))
        return;
    CaptureError lockError;
    if (!device->lockForConfiguration(&lockError)) {
        log("Failed to focus: " + lockError.description());
        return;
    }
    if (device->isFocusPointOfInterestSupported()) {
        // The point comes before the mode, so continuous focus is requested with the new point in
        // place. A camera without a focus point keeps its settings and is still unlocked below.
        device->setFocusPointOfInterest(point);
        device->setFocusMode(FocusMode::continuousAutoFocus);
    }
    device->unlockForConfiguration();
}

} // namespace kiplo
