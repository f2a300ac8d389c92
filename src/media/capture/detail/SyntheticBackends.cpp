/*
 * Two device backends that make their data in software: a camera that renders a scene and a
 * microphone that computes blocks of sound. Each has one worker thread, which sleeps until its
 * next due time, copies what it needs under the mutex and calls the sink with the mutex released.
 * start() first ends an earlier run, and stop() sets a flag under the same mutex and wakes the
 * worker. The camera draws the scene upright, then turns picture, depth and face bounds into the
 * sensor's frame. Stills take the same path on the caller's thread.
 */
#include "media/capture/detail/SyntheticBackends.h"

#include "media/capture/CaptureSession.h"

#include <chrono>
#include <cmath>

namespace kiplo::media::detail {

namespace {
using Clock = std::chrono::steady_clock;

// An invalid time gives 0. The product needs 128 bits: in 64 it would overflow once the value
// passes about 9.2 billion. The division truncates, so 1/30 s becomes 33333333 ns.
int64_t toNanos(MediaTime t)
{
    return t.isValid() ? int64_t((__int128)t.value * 1000000000 / t.timescale) : 0;
}

Clock::time_point toTimePoint(MediaTime t) { return Clock::time_point(std::chrono::nanoseconds(toNanos(t))); }

MediaTime nanos(int64_t ns) { return {ns, 1000000000}; }

// The camera is held the way its session's video connection is turned; without one, as the
// sensor itself is upright (landscape right).
VideoOrientation heldOrientation(const StreamRequest& request)
{
    // The request holds the connection weakly, so one that has gone away counts as having none.
    const auto connection = request.heldAs.lock();
    return connection ? connection->videoOrientation() : VideoOrientation::landscapeRight;
}

bool isPortrait(VideoOrientation o) { return o == VideoOrientation::portrait || o == VideoOrientation::portraitUpsideDown; }

// The size of the upright picture that fills a sensor frame of `size` held that way.
Dimensions uprightSize(Dimensions size, VideoOrientation held)
{
    // A 1920 × 1080 sensor held in portrait shows an upright picture of 1080 × 1920.
    return isPortrait(held) ? Dimensions{size.height, size.width} : size;
}

// The size a frame is drawn at: the format's `full` size reduced, its shape kept, until it
// covers what the outputs need (never below 2 × 2); the full size when they need all of it.
Dimensions drawnSize(Dimensions full, Dimensions needed)
{
    if (needed.width >= full.width || needed.height >= full.height)
        return full;
    // The larger ratio wins, so the result covers the need both ways: 1000 × 600 needed of 4000 ×
    // 3000 gives 0.25, not 0.2, and a frame of 1000 × 750.
    const double s = std::max({double(needed.width) / full.width, double(needed.height) / full.height, 0.0});
    // The small subtraction keeps a floating-point error just above a whole number from being
    // rounded up to an extra pixel.
    const int w = std::max(2, int(std::ceil(full.width * s - 1e-6)));
    const int h = std::max(2, int(std::ceil(full.height * s - 1e-6)));
    return w >= full.width || h >= full.height ? full : Dimensions{w, h};
}

// An upright picture turned into the sensor's frame: the opposite of the turn a connection of
// that orientation gives the sensor's picture (CaptureConnection::apply).
gpu::PixelBuffer intoSensor(const gpu::PixelBuffer& upright, VideoOrientation held, DevicePosition position)
{
    return turned(upright, inverse(uprightTurn(held, position)));
}

// A rectangle normalised to the upright picture, in the sensor's frame.
RectF intoSensor(const RectF& r, VideoOrientation held, DevicePosition position)
{
    // Turning a rectangle makes another of its corners the top left one, and a quarter turn also
    // swaps width and height. Counter-clockwise, the old top right corner leads: {0.1, 0.2, 0.3,
    // 0.4} becomes {0.2, 0.6, 0.4, 0.3}.
    switch (inverse(uprightTurn(held, position))) {
    case QuarterTurn::none: return r;
    case QuarterTurn::half: return {1 - r.x - r.width, 1 - r.y - r.height, r.width, r.height};
    case QuarterTurn::counterClockwise: return {r.y, 1 - r.x - r.width, r.height, r.width};
    case QuarterTurn::clockwise: return {1 - r.y - r.height, r.x, r.height, r.width};
    }
    return r;
}
} // namespace

// Camera -------------------------------------------------------------------------------------

SyntheticCameraBackend::SyntheticCameraBackend(std::shared_ptr<SyntheticScene> scene, PictureSource source,
                                               std::function<bool()> available)
    : scene_(std::move(scene)), source_(std::move(source)), available_(std::move(available))
{
}

// The thread must be given up before the members go: destroying a std::thread that is still
// joinable ends the process.
SyntheticCameraBackend::~SyntheticCameraBackend() { stop(); }

bool SyntheticCameraBackend::start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink,
                                   CaptureError* error)
{
    // Comes before the lock below because stop() takes the same mutex, and because assigning to a
    // thread_ that is still joinable would end the process.
    stop();
    if (!isAvailable()) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                        "The camera source is not available: " + device.localizedName());
        return false;
    }
    std::lock_guard lock(mutex_);
    stop_ = false;
    request_ = request;
    sink_ = std::move(frames);
    // The origin of the scene's time. It is set before the thread starts, since run() reads it
    // without the lock.
    startTime_ = captureClockNow();
    // The thread keeps a plain pointer to the device, so the device has to outlive the run.
    thread_ = std::thread([this, dev = &device] { run(dev); });
    return true;
}

void SyntheticCameraBackend::stop()
{
    std::thread t;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // The handle is taken out under the lock but joined after it is released: run() needs the
        // mutex to wake up and see stop_.
        t = std::move(thread_);
    }
    cv_.notify_all();
    if (t.joinable() && t.get_id() != std::this_thread::get_id())
        t.join();
    else if (t.joinable())
        t.detach();
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
}

// Takes effect at the next tick, as run() copies the request anew for each frame.
void SyntheticCameraBackend::updateRequest(const StreamRequest& request)
{
    std::lock_guard lock(mutex_);
    request_ = request;
}

bool SyntheticCameraBackend::StillFrameFacts::matches(const StillFrameFacts& rendered) const
{
    // Within half a percent, under half a code of the picture: the automatic white balance's
    // waver (a fifth of a percent either way) stays within it, a person's change does not.
    constexpr double kSame = 0.005;
    // The tolerance is relative to the larger value: gains of 2.000 and 2.009 count as equal
    // (0.009 against 0.010), 2.000 and 2.020 do not.
    const auto near = [](double a, double b) { return std::abs(a - b) <= kSame * std::max(std::abs(a), std::abs(b)); };
    return pictureVersion == rendered.pictureVersion && size == rendered.size && held == rendered.held &&
           depth == rendered.depth && faces == rendered.faces && zoom == rendered.zoom && torch == rendered.torch &&
           torchLevel == rendered.torchLevel && near(exposureGain, rendered.exposureGain) &&
           near(gains.redGain, rendered.gains.redGain) && near(gains.greenGain, rendered.gains.greenGain) &&
           near(gains.blueGain, rendered.gains.blueGain);
}

void SyntheticCameraBackend::run(CaptureDevice* device)
{
    MediaTime next = captureClockNow();
    // The last frame of a still picture and the facts it was rendered with.
    std::optional<StillFrameFacts> lastFacts;
    FrameBundle lastFrame;
    for (;;) {
        StreamRequest req;
        FrameSink sink;
        {
            // Request and sink are copied so that rendering and delivery run without the lock, and
            // the sink may call back into updateRequest().
            std::unique_lock lock(mutex_);
            cv_.wait_until(lock, toTimePoint(next), [&] { return stop_; });
            if (stop_)
                return;
            req = request_;
            sink = sink_;
        }
        const DeviceState state = device->snapshot();
        const Dimensions size = state.format.dimensions;
        const Dimensions drawn = req.neededFrameSize && !size.isEmpty() ? drawnSize(size, req.neededFrameSize(size)) : size;
        const MediaTime interval = state.minFrameDuration.isValid() ? state.minFrameDuration : MediaTime(1, 30);
        const double t = (toNanos(next) - startTime_.value) * 1e-9;
        bool haveContent = true;
        // Runs before the picture's version is read below, so a picture the source sets now is
        // shown in this very frame.
        if (source_)
            haveContent = source_(*scene_, t);
        if (haveContent && !size.isEmpty() && sink) {
            FrameBundle bundle;
            const VideoOrientation held = heldOrientation(req);
            // A still picture under unchanged controls is the frame it was: delivered again.
            std::optional<StillFrameFacts> facts;
            if (const auto version = scene_->stillPictureVersion())
                facts = StillFrameFacts{*version,          drawn,         held,
                                        req.wantDepth,     req.wantFaces, state.zoom,
                                        state.exposureGain(), state.gains, state.torchMode,
                                        state.torchLevel};
            // The comparison is with the facts of the last rendering, not of the last delivery, so
            // a slow drift still adds up until it forces a new frame.
            if (facts && lastFacts && facts->matches(*lastFacts)) {
                bundle = lastFrame;
            } else {
                scene_->renderFrame(state, uprightSize(size, held), t, req.wantDepth, req.wantFaces, bundle,
                                    uprightSize(drawn, held));
                // How far the frame was reduced: 960 drawn of a 1920 wide format gives 0.5.
                bundle.frameScale = double(drawn.width) / size.width;
                ++rendered_;
                const DevicePosition position = device->position();
                bundle.image = intoSensor(bundle.image, held, position);
                bundle.depth = intoSensor(bundle.depth, held, position);
                for (auto& face : bundle.faces)
                    face.bounds = intoSensor(face.bounds, held, position);
                lastFacts = facts;
                // Without facts the frame cannot be reused, so no copy of it is held.
                lastFrame = facts ? bundle : FrameBundle{};
            }
            // Stamped with the tick's planned time, not the moment of delivery; a repeated frame
            // gets its own stamp too.
            bundle.pts = nanos(toNanos(next));
            bundle.duration = interval;
            // Follows the rendering, which used the snapshot taken earlier, so what metering
            // changes can show from the next tick on. It runs for repeated frames as well.
            device->applyMetering(scene_->neededGain(), scene_->neutralGainsAt(t),
                                  scene_->lensPositionAt(state.focusPointOfInterest, state),
                                  SyntheticScene::meteringWaver(t));
            sink(std::move(bundle));
        }
        // Next tick. After a stall the ticks that passed are skipped, not burst out: frames stay
        // on the frame-duration grid, and the ones that could not be made are simply missing.
        const int64_t step = std::max<int64_t>(toNanos(interval), 1000000);
        int64_t n = toNanos(next) + step;
        const int64_t now = captureClockNow().value;
        // A lag of up to one step is caught up by making the next frame at once. Beyond that whole
        // steps are skipped: at 30 fps with a tick at 0 and the clock at 200 ms, n goes from 33.3
        // ms by five steps to just under 200 ms.
        if (n < now - step)
            n += (now - n) / step * step;
        next = nanos(n);
    }
}

std::optional<StillImage> SyntheticCameraBackend::captureStill(CaptureDevice& device, const StillRequest& request,
                                                               CaptureError* error)
{
    if (!isAvailable()) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable, "The camera source is not available.");
        return std::nullopt;
    }
    // Comes before the content check, because the preparation may be what brings the picture in.
    if (prepareStill_)
        prepareStill_(*scene_);
    if (!scene_->hasContent() && source_ && !source_(*scene_, 0)) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable, "The camera source has no picture.");
        return std::nullopt;
    }
    // A request that carries a state is rendered with it, whatever the device's controls are by
    // now.
    const DeviceState state = request.state ? *request.state : device.snapshot();
    const Dimensions size = request.dimensions.isEmpty() ? state.format.dimensions : request.dimensions;
    StillRequest frozen = request;
    // A request frozen earlier keeps its turn, even if the connection has been turned since.
    if (!frozen.held)
        freezeStill(frozen);
    const VideoOrientation held = frozen.held.value_or(VideoOrientation::landscapeRight);
    StillImage still = scene_->renderStill(state, uprightSize(size, held), request.wantDepth, request.wantMatte);
    still.image = intoSensor(still.image, held, device.position());
    still.depth = intoSensor(still.depth, held, device.position());
    still.matte = intoSensor(still.matte, held, device.position());
    still.pts = request.frameTime.isValid() ? request.frameTime : captureClockNow();
    return still;
}

void SyntheticCameraBackend::freezeStill(StillRequest& request) const
{
    std::lock_guard lock(mutex_);
    request.held = heldOrientation(request_);
}

// Microphone ---------------------------------------------------------------------------------

SyntheticMicrophoneBackend::SyntheticMicrophoneBackend(bool tone) : tone_(tone) {}

SyntheticMicrophoneBackend::~SyntheticMicrophoneBackend() { stop(); }

// Needs nothing from the device or the request, and has no failing case to report through the
// error.
bool SyntheticMicrophoneBackend::start(CaptureDevice&, const StreamRequest&, FrameSink, AudioSink audio, CaptureError*)
{
    stop();
    std::lock_guard lock(mutex_);
    stop_ = false;
    sink_ = std::move(audio);
    thread_ = std::thread([this] { run(); });
    return true;
}

void SyntheticMicrophoneBackend::stop()
{
    std::thread t;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        t = std::move(thread_);
    }
    cv_.notify_all();
    if (t.joinable())
        t.join();
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
}

void SyntheticMicrophoneBackend::run()
{
    constexpr int kRate = 48000, kBlock = 1024;
    const int64_t start = captureClockNow().value;
    int64_t produced = 0;
    for (;;) {
        // A block is due when its last sample would have been recorded: the first 21.3 ms after
        // the start. Counting from the start rather than adding block lengths keeps the rounding
        // from building up.
        const int64_t due = start + (produced + kBlock) * 1000000000LL / kRate;
        AudioSink sink;
        {
            std::unique_lock lock(mutex_);
            // A due time already past returns at once, so after a stall the missed blocks follow
            // in a burst and no samples are dropped, unlike the camera's frames.
            cv_.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(due)), [&] { return stop_; });
            if (stop_)
                return;
            sink = sink_;
        }
        auto buf = std::make_shared<AudioBuffer>();
        buf->sampleRate = kRate;
        buf->channels = 2;
        // The time of the block's first sample, one block length before it is due.
        buf->time = nanos(start + produced * 1000000000LL / kRate);
        buf->floats.assign(size_t(kBlock) * 2, 0.0f);
        if (tone_) {
            for (int i = 0; i < kBlock; ++i) {
                // The phase runs on the total sample count. A block holds about 9.39 periods, so
                // starting each one at zero would click at every seam.
                const float v = 0.1f * float(std::sin(2 * M_PI * 440.0 * double(produced + i) / kRate));
                buf->floats[size_t(i) * 2] = v;
                buf->floats[size_t(i) * 2 + 1] = v;
            }
        }
        produced += kBlock;
        if (sink)
            sink(std::move(buf));
    }
}

} // namespace kiplo::media::detail
