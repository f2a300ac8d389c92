/*
 * Holds the settings of one capture device and lets clients, a backend and the metering code share
 * them across threads. A client takes lockForConfiguration(), calls setters that clamp their input
 * to the active format, and unlocks; the last unlock tells the backend that the controls changed.
 * applyMetering() drives the automatic modes from scene measurements without that lock and ends
 * the single-shot modes. State lives behind one mutex and observers behind another, and callbacks
 * run after both are released. The discovery code at the end filters and orders the devices that
 * exist.
 */
#include "media/capture/CaptureDevice.h"

#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/DeviceBackend.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace kiplo::media {

namespace {

constexpr int32_t kNanos = 1000000000;

// Turns a rate into the length of one frame: 24 gives exactly 1/24 s, while 29.97 gives
// 33367/1000000 s. Zero and negative rates give an invalid time, which callers have to expect.
MediaTime durationForRate(double fps)
{
    if (fps <= 0)
        return MediaTime::invalid();
    // Whole rates are exact (1/24 s); others on a fine timescale.
    if (std::abs(fps - std::round(fps)) < 1e-9)
        return {1, int32_t(std::lround(fps))};
    return {int64_t(std::llround(1e6 / fps)), 1000000};
}

// Compares in seconds because the times may use different timescales, but returns one of the
// original values, so an exact fraction such as 1/24 is not rounded.
MediaTime clampDuration(MediaTime d, MediaTime lo, MediaTime hi)
{
    const double s = d.seconds();
    if (s < lo.seconds())
        return lo;
    if (s > hi.seconds())
        return hi;
    return d;
}

// Rounds to the nearest nanosecond.
MediaTime secondsToTime(double s) { return {int64_t(std::llround(s * kNanos)), kNanos}; }

void logWarning(const std::string& line) { kiplo::log("⚠️ [Capture] " + line); }

} // namespace

bool CaptureDeviceFormat::isVideoStabilizationModeSupported(VideoStabilizationMode m) const
{
    // Off counts as supported even when the format doesn't list it.
    return m == VideoStabilizationMode::off
           || std::find(stabilizationModes.begin(), stabilizationModes.end(), m) != stabilizationModes.end();
}

bool CaptureDeviceFormat::supportsFrameRate(double fps) const
{
    // The small tolerance matters for rates computed as 1 / duration, which can miss a limit by a
    // rounding error. A format without ranges supports no rate at all, so callers that want a
    // fallback test for an empty list themselves.
    for (const auto& r : videoSupportedFrameRateRanges)
        if (fps >= r.minFrameRate - 1e-6 && fps <= r.maxFrameRate + 1e-6)
            return true;
    return false;
}

// The description and the backend are set in create() and only read afterwards, so they are used
// without the mutex. Everything from connected down to the pending flags changes under it.
struct CaptureDevice::Impl {
    Description desc;
    std::shared_ptr<detail::DeviceBackend> backend;

    mutable std::mutex mutex;
    bool connected = true;
    bool lockAvailable = true;
    // Counts nested configuration locks. It isn't tied to a thread: while it is above zero,
    // setters called from any thread pass the check.
    int lockCount = 0;
    uint64_t formatChoices = 0; // by clients, not by session presets
    detail::DeviceState state;
    // Kept outside the state; snapshot() copies it in, so read the point from there or from its
    // getter and not from the raw state.
    PointF exposurePOI{0.5, 0.5};
    bool smoothAutoFocus = false;
    float exposureTargetOffset = 0;
    // These three flags mark a single-shot adjustment still to be done. Choosing the single-shot
    // mode sets the flag, choosing another mode through the mode setter clears it, and the
    // metering pass that does the work clears it and locks the mode.
    bool pendingSingleExposure = false;
    bool pendingSingleFocus = false;
    bool pendingSingleWhiteBalance = false;

    // Separate from the state mutex, so registering or removing an observer doesn't wait for a
    // settings change.
    std::mutex observerMutex;
    uint64_t nextObserver = 1;
    // Ids only grow and the map is sorted by them, so observers of one key are called in the order
    // they registered.
    std::map<uint64_t, std::pair<DeviceKey, std::function<void()>>> observers;

    // Call it with the mutex held, since it reads lockCount. On false the caller must return
    // without touching the state; the warning has already been logged.
    bool requireLock(const char* what) const
    {
        if (lockCount > 0)
            return true;
        logWarning(std::string(what) + " needs lockForConfiguration(); ignored");
        return false;
    }
};

CaptureDevice::CaptureDevice() : d_(std::make_unique<Impl>()) {}
CaptureDevice::~CaptureDevice()
{
    // The source's thread reads this device: end it before the device's state goes.
    if (d_->backend)
        d_->backend->stop();
}

std::shared_ptr<CaptureDevice> CaptureDevice::create(Description desc, std::shared_ptr<detail::DeviceBackend> backend)
{
    // Owned by a shared_ptr from the start, because observe() relies on weak_from_this().
    std::shared_ptr<CaptureDevice> dev(new CaptureDevice());
    auto& d = *dev->d_;
    d.backend = std::move(backend);
    d.desc = std::move(desc);
    if (!d.desc.formats.empty()) {
        // An index outside the list is pulled to the nearest end: with three formats, 7 picks the
        // last and -1 the first.
        const int i = std::clamp(d.desc.defaultFormat, 0, int(d.desc.formats.size()) - 1);
        d.state.format = d.desc.formats[size_t(i)];
        // Prefers 30 fps. A format whose first range is 15 to 24 starts at 24, and one with no
        // ranges still gets 30.
        const double fps = d.state.format.supportsFrameRate(30) ? 30 : d.state.format.videoSupportedFrameRateRanges.empty()
                                                                           ? 30
                                                                           : d.state.format.videoSupportedFrameRateRanges.front().maxFrameRate;
        // Equal minimum and maximum durations mean a fixed frame rate from the start.
        d.state.minFrameDuration = durationForRate(fps);
        d.state.maxFrameDuration = durationForRate(fps);
        // Starts at ISO 100 where the format allows it; a minimum of 200 gives 200. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp requires.
        d.state.iso = std::clamp(100.0f, d.state.format.minISO, std::max(d.state.format.minISO, d.state.format.maxISO));
        d.state.exposureDuration = MediaTime(1, 100);
        d.state.gains = whitebalance::gainsForTemperatureAndTint({5000, 0});
    }
    // Covers front cameras and devices without video, where continuous focus is refused.
    if (!dev->isFocusModeSupported(FocusMode::continuousAutoFocus))
        d.state.focusMode = FocusMode::locked;
    return dev;
}

const std::string& CaptureDevice::uniqueID() const { return d_->desc.uniqueID; }
const std::string& CaptureDevice::localizedName() const { return d_->desc.name; }
DeviceType CaptureDevice::deviceType() const { return d_->desc.type; }
DevicePosition CaptureDevice::position() const { return d_->desc.position; }
bool CaptureDevice::isSynthetic() const { return d_->desc.synthetic; }
// ProRAW support alone is enough to count as RAW support.
bool CaptureDevice::supportsRawPhotos() const { return d_->desc.rawPhotos || d_->desc.proRaw; }
bool CaptureDevice::supportsProRaw() const { return d_->desc.proRaw; }
bool CaptureDevice::supportsHevcStills() const { return d_->desc.hevcStills; }

// True as soon as one format lists a depth format, so the active format may still have none.
bool CaptureDevice::supportsDepth() const
{
    for (const auto& f : d_->desc.formats)
        if (!f.supportedDepthDataFormats.empty())
            return true;
    return false;
}

bool CaptureDevice::hasMediaType(MediaType type) const
{
    const auto& m = d_->desc.mediaTypes;
    return std::find(m.begin(), m.end(), type) != m.end();
}

bool CaptureDevice::isConnected() const
{
    // The backend is asked while the mutex is held, so its isAvailable() must not call a method of
    // this device that takes the same mutex.
    std::lock_guard lock(d_->mutex);
    return d_->connected && d_->backend && d_->backend->isAvailable();
}

void CaptureDevice::setConnected(bool connected)
{
    std::lock_guard lock(d_->mutex);
    d_->connected = connected;
}

// The device must have been created with a backend; the pointer is not tested here.
detail::DeviceBackend& CaptureDevice::backend() const { return *d_->backend; }

detail::DeviceState CaptureDevice::snapshot() const
{
    // Copying everything under one lock gives the reader settings that belong together, which
    // separate getter calls can't promise.
    std::lock_guard lock(d_->mutex);
    detail::DeviceState s = d_->state;
    s.exposurePointOfInterest = d_->exposurePOI;
    return s;
}

const std::vector<CaptureDeviceFormat>& CaptureDevice::formats() const { return d_->desc.formats; }

CaptureDeviceFormat CaptureDevice::activeFormat() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.format;
}

uint64_t CaptureDevice::formatChoiceCount() const
{
    std::lock_guard lock(d_->mutex);
    return d_->formatChoices;
}

// Differs from applyPresetFormat() only in raising the count of client choices, which lets a
// caller of formatChoiceCount() notice that a client picked a format.
void CaptureDevice::setActiveFormat(const CaptureDeviceFormat& format) { chooseFormat(format, true); }

void CaptureDevice::applyPresetFormat(const CaptureDeviceFormat& format) { chooseFormat(format, false); }

// Switches the format and carries the other settings over to its limits. It needs the
// configuration lock, and a format that isn't in the device's list changes nothing.
void CaptureDevice::chooseFormat(const CaptureDeviceFormat& format, bool byClient)
{
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setActiveFormat"))
            return;
        auto it = std::find(d_->desc.formats.begin(), d_->desc.formats.end(), format);
        if (it == d_->desc.formats.end()) {
            logWarning("setActiveFormat: the format is not one of the device's formats; ignored");
            return;
        }
        // Counts accepted calls, so choosing the format that is already active raises it too.
        if (byClient)
            ++d_->formatChoices;
        auto& s = d_->state;
        // Takes the device's own entry, not the caller's copy.
        s.format = *it;
        double fps = 30;
        if (!s.format.supportsFrameRate(fps) && !s.format.videoSupportedFrameRateRanges.empty())
            fps = s.format.videoSupportedFrameRateRanges.front().maxFrameRate;
        // A frame rate set earlier is dropped here, so a client that wants its own rate has to set
        // it after the format.
        s.minFrameDuration = s.maxFrameDuration = durationForRate(fps);
        // Zoom, ISO and exposure time survive when they fit: zoom 8 becomes 5 under a format whose
        // limit is 5, while zoom 3 stays.
        s.zoom = std::clamp(s.zoom, 1.0f, s.format.videoMaxZoomFactor);
        s.iso = std::clamp(s.iso, s.format.minISO, s.format.maxISO);
        // Without a valid minimum there is no range to clamp to, and the exposure time stays as it
        // was.
        if (s.format.minExposureDuration.isValid())
            s.exposureDuration = clampDuration(s.exposureDuration, s.format.minExposureDuration, s.format.maxExposureDuration);
    }
    // Outside the block above, because a callback that reads the active format would block on the
    // mutex if it were still held.
    notify(DeviceKey::activeFormat);
}

MediaTime CaptureDevice::activeVideoMinFrameDuration() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.minFrameDuration;
}

MediaTime CaptureDevice::activeVideoMaxFrameDuration() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.maxFrameDuration;
}

namespace {
// The frame duration nearest to `d` that one of the format's ranges allows.
MediaTime fitFrameDuration(const CaptureDeviceFormat& f, MediaTime d)
{
    // An invalid duration asks for the default rate: 30 fps if supported, otherwise the top of the
    // first range.
    if (!d.isValid()) {
        double fps = 30;
        if (!f.supportsFrameRate(fps) && !f.videoSupportedFrameRateRanges.empty())
            fps = f.videoSupportedFrameRateRanges.front().maxFrameRate;
        return durationForRate(fps);
    }
    const double fps = 1.0 / d.seconds();
    // A duration that fits is returned unchanged, which keeps its exact fraction. With no ranges
    // there is nothing to fit against.
    if (f.supportsFrameRate(fps) || f.videoSupportedFrameRateRanges.empty())
        return d;
    double best = 0, bestDist = 1e9;
    for (const auto& r : f.videoSupportedFrameRateRanges) {
        // Clamping gives the closest rate inside each range, and the closest of those wins. For
        // ranges 1–30 and 60–60, a request of 1/50 s yields 30 (20 away) and 60 (10 away), so the
        // result is 1/60 s.
        const double c = std::clamp(fps, r.minFrameRate, r.maxFrameRate);
        // The strict comparison keeps the earlier range on a tie.
        if (std::abs(c - fps) < bestDist) {
            bestDist = std::abs(c - fps);
            best = c;
        }
    }
    return durationForRate(best);
}
} // namespace

// Sets the shortest frame time, that is the highest rate. From a fixed 1/30 s, setting 1/60 leaves
// the maximum at 1/30 and allows 30 to 60 fps, while setting 1/24 pulls the maximum up to 1/24.
void CaptureDevice::setActiveVideoMinFrameDuration(MediaTime d)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->requireLock("setActiveVideoMinFrameDuration"))
        return;
    auto& s = d_->state;
    s.minFrameDuration = fitFrameDuration(s.format, d);
    // Keeps the minimum at or below the maximum; the value set last wins and the other one
    // follows.
    if (s.maxFrameDuration.seconds() < s.minFrameDuration.seconds())
        s.maxFrameDuration = s.minFrameDuration;
}

// The mirror case: a longest frame time of 1/60 s also pulls a minimum of 1/30 down to 1/60. To
// fix a rate, set both durations, in either order.
void CaptureDevice::setActiveVideoMaxFrameDuration(MediaTime d)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->requireLock("setActiveVideoMaxFrameDuration"))
        return;
    auto& s = d_->state;
    s.maxFrameDuration = fitFrameDuration(s.format, d);
    if (s.minFrameDuration.seconds() > s.maxFrameDuration.seconds())
        s.minFrameDuration = s.maxFrameDuration;
}

// Doesn't wait for other holders: each success adds one to the count and needs its own
// unlockForConfiguration(). On failure the count stays as it is and the reason goes to error, if
// given.
bool CaptureDevice::lockForConfiguration(CaptureError* error)
{
    std::lock_guard lock(d_->mutex);
    const bool available = d_->connected && d_->backend && d_->backend->isAvailable();
    // An unreachable device is reported as such even when the lock is also unavailable, so the
    // caller can tell a lost device from a refused lock.
    if (!available || !d_->lockAvailable) {
        if (error)
            *error = CaptureError::make(available ? CaptureError::Code::configurationLockFailed
                                                  : CaptureError::Code::deviceNotAvailable,
                                        available ? "The device could not be locked for configuration."
                                                  : "The device is not available.");
        return false;
    }
    ++d_->lockCount;
    return true;
}

// Changes made between the outermost lock and its release reach the backend as one call. An unlock
// without a matching lock is ignored.
void CaptureDevice::unlockForConfiguration()
{
    bool released = false;
    {
        std::lock_guard lock(d_->mutex);
        if (d_->lockCount > 0) {
            --d_->lockCount;
            released = d_->lockCount == 0;
        }
    }
    // Called without the mutex, so the backend can take a snapshot() of the device from inside
    // controlsChanged().
    if (released && d_->backend)
        d_->backend->controlsChanged(*this);
}

bool CaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(d_->mutex);
    return d_->lockCount > 0;
}

void CaptureDevice::setConfigurationLockAvailable(bool available)
{
    std::lock_guard lock(d_->mutex);
    d_->lockAvailable = available;
}

// Exposure ------------------------------------------------------------------------------------

bool CaptureDevice::isExposureModeSupported(ExposureMode mode) const
{
    if (!hasMediaType(MediaType::video))
        return false;
    // Holding or choosing exposure values needs manual controls; the automatic modes need only
    // video.
    if (mode == ExposureMode::custom || mode == ExposureMode::locked)
        return d_->desc.manualControls;
    return true;
}

ExposureMode CaptureDevice::exposureMode() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.exposureMode;
}

void CaptureDevice::setExposureMode(ExposureMode mode)
{
    // Support is checked before the configuration lock, so an unsupported mode logs that reason
    // whether or not the lock is held.
    if (!isExposureModeSupported(mode)) {
        logWarning("setExposureMode: mode not supported; ignored");
        return;
    }
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setExposureMode"))
            return;
        d_->state.exposureMode = mode;
        // Choosing single-shot exposure again arms it anew; another mode cancels one that hasn't
        // run yet.
        d_->pendingSingleExposure = mode == ExposureMode::autoExpose;
    }
    notify(DeviceKey::exposureMode);
}

bool CaptureDevice::isExposurePointOfInterestSupported() const { return hasMediaType(MediaType::video); }

PointF CaptureDevice::exposurePointOfInterest() const
{
    std::lock_guard lock(d_->mutex);
    return d_->exposurePOI;
}

void CaptureDevice::setExposurePointOfInterest(PointF p)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->requireLock("setExposurePointOfInterest"))
        return;
    // Coordinates are fractions of the picture, so (1.3, -0.2) is stored as (1, 0). No observer is
    // notified.
    d_->exposurePOI = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

float CaptureDevice::ISO() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.iso;
}

MediaTime CaptureDevice::exposureDuration() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.exposureDuration;
}

// Each value can be left alone: an invalid or non-positive duration keeps the current exposure
// time, and an ISO that is zero, negative or not finite keeps the current ISO. The mode becomes
// custom in either case, which stops applyMetering() from changing both.
void CaptureDevice::setExposureModeCustom(MediaTime duration, float iso)
{
    if (!isCustomExposureSupported()) {
        logWarning("setExposureModeCustom: custom exposure not supported; ignored");
        return;
    }
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setExposureModeCustom"))
            return;
        auto& s = d_->state;
        if (duration.isValid() && duration.seconds() > 0)
            s.exposureDuration = clampDuration(duration, s.format.minExposureDuration, s.format.maxExposureDuration);
        if (iso > 0 && std::isfinite(iso))
            s.iso = std::clamp(iso, s.format.minISO, s.format.maxISO);
        s.exposureMode = ExposureMode::custom;
    }
    // All three keys are announced even when a value stayed the same.
    notify(DeviceKey::exposureMode);
    notify(DeviceKey::ISO);
    notify(DeviceKey::exposureDuration);
}

float CaptureDevice::exposureTargetBias() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.bias;
}

// The bias is in stops, a power of two on the metered target, so the limits of -8 and 8 stand for
// factors of 1/256 and 256.
float CaptureDevice::minExposureTargetBias() const { return -8.0f; }
float CaptureDevice::maxExposureTargetBias() const { return 8.0f; }

void CaptureDevice::setExposureTargetBias(float bias)
{
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setExposureTargetBias"))
            return;
        // Returns before the notification, so a NaN or infinite bias leaves no trace.
        if (!std::isfinite(bias))
            return;
        d_->state.bias = std::clamp(bias, minExposureTargetBias(), maxExposureTargetBias());
    }
    notify(DeviceKey::exposureTargetBias);
}

float CaptureDevice::exposureTargetOffset() const
{
    std::lock_guard lock(d_->mutex);
    return d_->exposureTargetOffset;
}

float CaptureDevice::lensAperture() const { return d_->desc.aperture; }

// White balance -------------------------------------------------------------------------------

bool CaptureDevice::isWhiteBalanceModeSupported(WhiteBalanceMode mode) const
{
    if (!hasMediaType(MediaType::video))
        return false;
    // Only locking the white balance needs manual controls.
    return mode != WhiteBalanceMode::locked || d_->desc.manualControls;
}

WhiteBalanceMode CaptureDevice::whiteBalanceMode() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.whiteBalanceMode;
}

void CaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode)
{
    // Unlike the exposure and focus setters, this one refuses an unsupported mode without a log
    // line.
    if (!isWhiteBalanceModeSupported(mode))
        return;
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setWhiteBalanceMode"))
            return;
        d_->state.whiteBalanceMode = mode;
        // Only the single-shot mode arms the flag that applyMetering() waits for.
        d_->pendingSingleWhiteBalance = mode == WhiteBalanceMode::autoWhiteBalance;
    }
    notify(DeviceKey::whiteBalanceMode);
}

bool CaptureDevice::isLockingWhiteBalanceWithCustomDeviceGainsSupported() const
{
    return hasMediaType(MediaType::video) && d_->desc.manualControls;
}

WhiteBalanceGains CaptureDevice::deviceWhiteBalanceGains() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.gains;
}

// applyMetering() limits automatic gains with its own literal 4, so change both together.
float CaptureDevice::maxWhiteBalanceGain() const { return 4.0f; }

void CaptureDevice::setWhiteBalanceModeLocked(WhiteBalanceGains g)
{
    if (!isLockingWhiteBalanceWithCustomDeviceGainsSupported())
        return;
    // Gains outside 1 to 4 are pulled in and non-finite ones become 1: {0.5, 1, 6} is stored as
    // {1, 1, 4}.
    auto clampGain = [&](float v) { return std::isfinite(v) ? std::clamp(v, 1.0f, maxWhiteBalanceGain()) : 1.0f; };
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setWhiteBalanceModeLocked"))
            return;
        d_->state.gains = {clampGain(g.redGain), clampGain(g.greenGain), clampGain(g.blueGain)};
        // Leaving the automatic modes in the same step keeps the next metering pass from
        // overwriting the gains just set.
        d_->state.whiteBalanceMode = WhiteBalanceMode::locked;
    }
    notify(DeviceKey::whiteBalanceMode);
    notify(DeviceKey::deviceWhiteBalanceGains);
}

// A plain conversion that neither reads nor changes this device's settings, unlike the getter of
// the same name without arguments.
WhiteBalanceGains CaptureDevice::deviceWhiteBalanceGains(TemperatureAndTint tt) const
{
    return whitebalance::gainsForTemperatureAndTint(tt);
}

TemperatureAndTint CaptureDevice::temperatureAndTintValues(WhiteBalanceGains gains) const
{
    return whitebalance::temperatureAndTintForGains(gains);
}

// Focus ---------------------------------------------------------------------------------------

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const
{
    if (!hasMediaType(MediaType::video))
        return false;
    // Front cameras focus at a fixed distance.
    if (d_->desc.position == DevicePosition::front)
        return mode == FocusMode::locked;
    // The other video devices accept every mode, with or without manual controls; those controls
    // matter only for setting a lens position.
    return true;
}

FocusMode CaptureDevice::focusMode() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.focusMode;
}

void CaptureDevice::setFocusMode(FocusMode mode)
{
    if (!isFocusModeSupported(mode)) {
        logWarning("setFocusMode: mode not supported; ignored");
        return;
    }
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setFocusMode"))
            return;
        d_->state.focusMode = mode;
        // The flag lasts until a metering pass supplies a usable lens position or another focus
        // mode is set.
        d_->pendingSingleFocus = mode == FocusMode::autoFocus;
    }
    notify(DeviceKey::focusMode);
}

bool CaptureDevice::isFocusPointOfInterestSupported() const
{
    return hasMediaType(MediaType::video) && d_->desc.position != DevicePosition::front;
}

PointF CaptureDevice::focusPointOfInterest() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.focusPointOfInterest;
}

void CaptureDevice::setFocusPointOfInterest(PointF p)
{
    if (!isFocusPointOfInterestSupported())
        return;
    // Support is tested before taking the mutex, since it depends only on the fixed description.
    std::lock_guard lock(d_->mutex);
    if (!d_->requireLock("setFocusPointOfInterest"))
        return;
    d_->state.focusPointOfInterest = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

bool CaptureDevice::isSmoothAutoFocusSupported() const
{
    // Asking for continuous focus also rules out front cameras and devices without video.
    return isFocusModeSupported(FocusMode::continuousAutoFocus) && d_->desc.manualControls;
}

bool CaptureDevice::isSmoothAutoFocusEnabled() const
{
    std::lock_guard lock(d_->mutex);
    return d_->smoothAutoFocus;
}

void CaptureDevice::setSmoothAutoFocusEnabled(bool enabled)
{
    if (!isSmoothAutoFocusSupported())
        return;
    std::lock_guard lock(d_->mutex);
    if (!d_->requireLock("setSmoothAutoFocusEnabled"))
        return;
    d_->smoothAutoFocus = enabled;
}

bool CaptureDevice::isLockingFocusWithCustomLensPositionSupported() const
{
    return isFocusModeSupported(FocusMode::continuousAutoFocus) && d_->desc.manualControls;
}

float CaptureDevice::lensPosition() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.lensPosition;
}

void CaptureDevice::setFocusModeLocked(float position)
{
    if (!isLockingFocusWithCustomLensPositionSupported())
        return;
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setFocusModeLocked"))
            return;
        // A position that isn't finite keeps the lens where it is, but focus is still locked, so
        // NaN acts as "lock here". Others are clamped: 1.4 becomes 1.
        d_->state.lensPosition = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : d_->state.lensPosition;
        d_->state.focusMode = FocusMode::locked;
    }
    notify(DeviceKey::focusMode);
    notify(DeviceKey::lensPosition);
}

// Zoom and torch ------------------------------------------------------------------------------

float CaptureDevice::videoZoomFactor() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.zoom;
}

void CaptureDevice::setVideoZoomFactor(float factor)
{
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setVideoZoomFactor"))
            return;
        if (!std::isfinite(factor))
            return;
        // With a format limit of 5, a request for 8 gives 5 and 0.5 gives 1. The inner max keeps
        // the range valid if the format states a limit below 1.
        d_->state.zoom = std::clamp(factor, 1.0f, std::max(1.0f, d_->state.format.videoMaxZoomFactor));
    }
    notify(DeviceKey::videoZoomFactor);
}

float CaptureDevice::minAvailableVideoZoomFactor() const { return 1.0f; }

float CaptureDevice::maxAvailableVideoZoomFactor() const
{
    std::lock_guard lock(d_->mutex);
    return std::max(1.0f, d_->state.format.videoMaxZoomFactor);
}

bool CaptureDevice::hasTorch() const { return d_->desc.torch; }
// Having a torch is a fixed property; being available also needs a connected device and a ready
// backend.
bool CaptureDevice::isTorchAvailable() const { return d_->desc.torch && isConnected(); }

// Turning the torch off is accepted even without a torch, so callers can do it unconditionally.
bool CaptureDevice::isTorchModeSupported(TorchMode mode) const { return mode == TorchMode::off || d_->desc.torch; }

TorchMode CaptureDevice::torchMode() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.torchMode;
}

float CaptureDevice::torchLevel() const
{
    std::lock_guard lock(d_->mutex);
    return d_->state.torchLevel;
}

void CaptureDevice::setTorchMode(TorchMode mode)
{
    if (!isTorchModeSupported(mode)) {
        logWarning("setTorchMode: the device has no torch; ignored");
        return;
    }
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->requireLock("setTorchMode"))
            return;
        d_->state.torchMode = mode;
        // Any mode other than on resets the level to 0, and on means full level; use
        // setTorchModeOn() for a level in between.
        d_->state.torchLevel = mode == TorchMode::on ? 1.0f : 0.0f;
    }
    notify(DeviceKey::torchMode);
}

bool CaptureDevice::setTorchModeOn(float level, CaptureError* error)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Level
    // 0 is also refused: turning off goes through setTorchMode().
    if (!d_->desc.torch || !(level > 0.0f && level <= 1.0f)) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::unsupportedSettings,
                                        d_->desc.torch ? "The torch level must lie in (0, 1]." : "The device has no torch.");
        return false;
    }
    {
        std::lock_guard lock(d_->mutex);
        // A missing configuration lock is returned as an error here, besides the warning in the
        // log.
        if (!d_->requireLock("setTorchModeOn")) {
            if (error)
                *error = CaptureError::make(CaptureError::Code::configurationLockFailed, "The device is not locked for configuration.");
            return false;
        }
        d_->state.torchMode = TorchMode::on;
        d_->state.torchLevel = level;
    }
    notify(DeviceKey::torchMode);
    return true;
}

// Automatic adjustments -----------------------------------------------------------------------

void CaptureDevice::applyMetering(double neededGain, WhiteBalanceGains neutralGains, float sceneLensPosition,
                                  float meteringWaver)
{
    // Changed keys are collected while the mutex is held and announced after it is released. The
    // pass needs no configuration lock, as it adjusts only what the current modes leave automatic.
    std::vector<DeviceKey> changed;
    {
        std::lock_guard lock(d_->mutex);
        auto& s = d_->state;
        // Each stop of bias doubles the target: a needed gain of 2 with bias 1 gives 4. On this
        // scale 1 equals ISO 100 at 1/100 s.
        const double target = neededGain * std::pow(2.0, double(s.bias));
        // Continuous exposure adjusts on every pass, single-shot only while its flag is set.
        const bool autoExposure = s.exposureMode == ExposureMode::continuousAutoExposure
                                  || (s.exposureMode == ExposureMode::autoExpose && d_->pendingSingleExposure);
        if (autoExposure && s.format.maxISO > 0) {
            // Prefer a short exposure at base ISO; lengthen to the frame time, then raise the ISO.
            const double frame = s.minFrameDuration.isValid() ? s.minFrameDuration.seconds() : 1.0 / 30;
            // The exposure can't outlast the frame, and never goes beyond 1/30 s here, even at 24
            // fps.
            const double maxAuto = std::min(frame, 1.0 / 30);
            double iso = std::max(100.0, double(s.format.minISO));
            // Solves for the time at base ISO. Target 2 at ISO 100 gives 0.02 s, which fits.
            // Target 8 would need 0.08 s, so the time stops at 1/30 s and the ISO rises to 800 /
            // 3.33 = 240.
            double dur = target / (iso / 100.0) / 100.0;
            if (dur > maxAuto) {
                dur = maxAuto;
                iso = target * 100.0 / (dur * 100.0);
            }
            // The format's limits come last, so in very dark or bright scenes the result can miss
            // the target; the offset computed below shows by how much.
            iso = std::clamp(iso, double(s.format.minISO), double(s.format.maxISO));
            dur = std::clamp(dur, s.format.minExposureDuration.seconds(), s.format.maxExposureDuration.seconds());
            const MediaTime newDur = secondsToTime(dur);
            // The thresholds here and below keep rounding noise from waking observers on every
            // pass.
            if (std::abs(float(iso) - s.iso) > 1e-3f) {
                s.iso = float(iso);
                changed.push_back(DeviceKey::ISO);
            }
            if (std::abs(newDur.seconds() - s.exposureDuration.seconds()) > 1e-9) {
                s.exposureDuration = newDur;
                changed.push_back(DeviceKey::exposureDuration);
            }
            // The single adjustment is done, so the mode is locked at the values just found. It is
            // written straight to the state, which also works on devices where setExposureMode()
            // would refuse locked.
            if (s.exposureMode == ExposureMode::autoExpose) {
                d_->pendingSingleExposure = false;
                s.exposureMode = ExposureMode::locked;
                changed.push_back(DeviceKey::exposureMode);
            }
        }
        // The distance from the target in stops, worked out after the update above and in every
        // exposure mode: half the target gain gives -1 before the waver is added. The floor of
        // 1e-9 keeps the logarithm finite, and a target of zero or less counts as no distance.
        const float offset =
            (target > 0 ? float(std::log2(std::max(1e-9, s.exposureGain()) / target)) : 0.0f) + meteringWaver;
        if (std::abs(offset - d_->exposureTargetOffset) > 1e-3f) {
            d_->exposureTargetOffset = offset;
            changed.push_back(DeviceKey::exposureTargetOffset);
        }

        const bool autoWB = s.whiteBalanceMode == WhiteBalanceMode::continuousAutoWhiteBalance
                            || (s.whiteBalanceMode == WhiteBalanceMode::autoWhiteBalance && d_->pendingSingleWhiteBalance);
        if (autoWB) {
            auto c = [](float v) { return std::clamp(v, 1.0f, 4.0f); };
            // Clamped before the comparison, so a scene that keeps asking for a gain beyond 4
            // doesn't report a change each time.
            const WhiteBalanceGains g{c(neutralGains.redGain), c(neutralGains.greenGain), c(neutralGains.blueGain)};
            if (std::abs(g.redGain - s.gains.redGain) > 1e-4f || std::abs(g.blueGain - s.gains.blueGain) > 1e-4f
                || std::abs(g.greenGain - s.gains.greenGain) > 1e-4f) {
                s.gains = g;
                changed.push_back(DeviceKey::deviceWhiteBalanceGains);
            }
            // Locks even when the gains were already right, because the single-shot request has
            // been served.
            if (s.whiteBalanceMode == WhiteBalanceMode::autoWhiteBalance) {
                d_->pendingSingleWhiteBalance = false;
                s.whiteBalanceMode = WhiteBalanceMode::locked;
                changed.push_back(DeviceKey::whiteBalanceMode);
            }
        }

        const bool autoFocus = d_->desc.position != DevicePosition::front
                               && (s.focusMode == FocusMode::continuousAutoFocus
                                   || (s.focusMode == FocusMode::autoFocus && d_->pendingSingleFocus));
        // A negative scene position is skipped, and a single-shot focus then stays armed for a
        // later pass.
        if (autoFocus && sceneLensPosition >= 0) {
            if (std::abs(sceneLensPosition - s.lensPosition) > 1e-4f) {
                s.lensPosition = sceneLensPosition;
                changed.push_back(DeviceKey::lensPosition);
            }
            if (s.focusMode == FocusMode::autoFocus) {
                d_->pendingSingleFocus = false;
                s.focusMode = FocusMode::locked;
                changed.push_back(DeviceKey::focusMode);
            }
        }
    }
    // With the mutex released, callbacks may use the getters and setters. They run on the thread
    // that called applyMetering().
    for (const DeviceKey key : changed)
        notify(key);
}

// Registers a callback for one key; it isn't called at registration. The device stores the
// callback, so capturing a shared_ptr to the device in it would keep the device alive until the
// subscription is cancelled.
Cancellable CaptureDevice::observe(DeviceKey key, std::function<void()> callback)
{
    uint64_t id;
    {
        std::lock_guard lock(d_->observerMutex);
        id = d_->nextObserver++;
        d_->observers.emplace(id, std::make_pair(key, std::move(callback)));
    }
    // The subscription holds the device weakly: it doesn't extend its life, and cancelling after
    // the device is gone does nothing.
    std::weak_ptr<CaptureDevice> weak = weak_from_this();
    return Cancellable([weak, id] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->d_->observerMutex);
            self->d_->observers.erase(id);
        }
    });
}

// Copies the matching callbacks first and calls them without the observer mutex, so a callback may
// itself observe or cancel. A callback cancelled from another thread meanwhile can still run once
// more.
void CaptureDevice::notify(DeviceKey key)
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(d_->observerMutex);
        for (const auto& [id, entry] : d_->observers)
            if (entry.first == key)
                calls.push_back(entry.second);
    }
    for (auto& c : calls)
        c();
}

// Discovery -----------------------------------------------------------------------------------

DiscoverySession::DiscoverySession(std::vector<DeviceType> deviceTypes, MediaType mediaType, DevicePosition position)
{
    // Each test drops a device; an unspecified position and an empty type list let every device
    // through their test.
    for (const auto& dev : allCaptureDevices()) {
        if (!dev->hasMediaType(mediaType))
            continue;
        if (position != DevicePosition::unspecified && dev->position() != position)
            continue;
        if (!deviceTypes.empty()
            && std::find(deviceTypes.begin(), deviceTypes.end(), dev->deviceType()) == deviceTypes.end())
            continue;
        devices_.push_back(dev);
    }
    // Stable order: by the caller's type order, then the device order.
    if (!deviceTypes.empty()) {
        // The rank is the place of the device's type in the request: with {external, wideAngle},
        // external cameras come first. The filter above guarantees that the type is found.
        auto rank = [&](const std::shared_ptr<CaptureDevice>& d) {
            return std::find(deviceTypes.begin(), deviceTypes.end(), d->deviceType()) - deviceTypes.begin();
        };
        std::stable_sort(devices_.begin(), devices_.end(),
                         [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    }
}

// For video, back cameras come first; the unspecified round then accepts a camera at any position.
// Within a round, wide angle beats external. Other media types take the first device that offers
// them, and null means none was found.
std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(MediaType mediaType)
{
    if (mediaType == MediaType::video) {
        for (DevicePosition p : {DevicePosition::back, DevicePosition::unspecified, DevicePosition::front}) {
            DiscoverySession s({DeviceType::wideAngle, DeviceType::external}, MediaType::video, p);
            if (!s.devices().empty())
                return s.devices().front();
        }
        return nullptr;
    }
    for (const auto& dev : allCaptureDevices())
        if (dev->hasMediaType(mediaType))
            return dev;
    return nullptr;
}

// Position unspecified accepts any position, and the first match in device order is returned.
std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(DeviceType type, MediaType mediaType, DevicePosition position)
{
    DiscoverySession s({type}, mediaType, position);
    return s.devices().empty() ? nullptr : s.devices().front();
}

std::shared_ptr<CaptureDevice> CaptureDevice::deviceWithUniqueID(const std::string& uniqueID)
{
    for (const auto& dev : allCaptureDevices())
        if (dev->uniqueID() == uniqueID)
            return dev;
    return nullptr;
}

} // namespace kiplo::media
