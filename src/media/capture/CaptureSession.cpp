/*
 * Wires a session's camera and microphone to its outputs and keeps the running streams in step
 * with changes to either. CaptureSession edits the lists inside a shared SessionCore under its
 * mutex; once no configuration is open, reconcile() applies the preset, refreshes the connections
 * and updates or restarts the streams. Frames and audio come back from the device backends through
 * weak callbacks and are handed to a snapshot of the outputs. Where locks nest, the order is run
 * lock, session, output, connection. Devices are configured and error handlers called without the
 * session's mutex, because both may call back into the session.
 */
#include "media/capture/CaptureSession.h"

#include "media/capture/CaptureOutputs.h"
#include "media/capture/PhotoOutput.h"
#include "media/capture/detail/SessionCore.h"
#include "platform/Log.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace kiplo::media {

using detail::SessionCore;

// Inputs --------------------------------------------------------------------------------------

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(std::shared_ptr<CaptureDevice> device, CaptureError* error)
{
    // Failure is a null result, not an exception. The error is filled only when the caller passed
    // a place for it, and its code tells a missing device from one that is known but not
    // connected.
    if (!device) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::noDeviceFound, "No capture device.");
        return nullptr;
    }
    if (!device->isConnected()) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                        "The capture device is not available: " + device->localizedName());
        return nullptr;
    }
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

// Connections ---------------------------------------------------------------------------------

bool CaptureConnection::isEnabled() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

void CaptureConnection::setEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

bool CaptureConnection::isActive() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

VideoOrientation CaptureConnection::videoOrientation() const
{
    std::lock_guard lock(mutex_);
    return orientation_;
}

// An unsupported connection or a value outside the enum leaves the old orientation in place,
// without a message.
void CaptureConnection::setVideoOrientation(VideoOrientation o)
{
    if (!isVideoOrientationSupported())
        return;
    // An enum can hold any integer cast to it. Only 1 to 4 are orientations here, so a 0 or a 5
    // never reaches uprightTurn().
    const int v = int(o);
    if (v < 1 || v > 4)
        return;
    std::lock_guard lock(mutex_);
    orientation_ = o;
}

bool CaptureConnection::isVideoMirrored() const
{
    std::lock_guard lock(mutex_);
    return mirrored_;
}

void CaptureConnection::setVideoMirrored(bool mirrored)
{
    if (!isVideoMirroringSupported())
        return;
    std::lock_guard lock(mutex_);
    mirrored_ = mirrored;
}

VideoStabilizationMode CaptureConnection::preferredVideoStabilizationMode() const
{
    std::lock_guard lock(mutex_);
    return preferredStabilization_;
}

// Stored without asking the device, so a mode can be chosen before a camera is attached.
// activeVideoStabilizationMode() decides what comes of it.
void CaptureConnection::setPreferredVideoStabilizationMode(VideoStabilizationMode m)
{
    std::lock_guard lock(mutex_);
    preferredStabilization_ = m;
}

// Worked out on each call from the preference and the device's current format, so it follows a
// format change without being told. Automatic gives standard or off, never a stronger mode; a
// specific mode that the format lacks gives off rather than the next best one.
VideoStabilizationMode CaptureConnection::activeVideoStabilizationMode() const
{
    std::shared_ptr<CaptureDevice> dev;
    VideoStabilizationMode preferred;
    {
        // The weak device is turned into an owning pointer under the lock, then questioned after
        // it is released, so this lock is not held while the device answers.
        std::lock_guard lock(mutex_);
        dev = device_.lock();
        preferred = preferredStabilization_;
    }
    if (!dev || preferred == VideoStabilizationMode::off)
        return VideoStabilizationMode::off;
    const auto f = dev->activeFormat();
    if (preferred == VideoStabilizationMode::automatic)
        return f.isVideoStabilizationModeSupported(VideoStabilizationMode::standard) ? VideoStabilizationMode::standard
                                                                                      : VideoStabilizationMode::off;
    return f.isVideoStabilizationModeSupported(preferred) ? preferred : VideoStabilizationMode::off;
}

// Settings are copied under the lock and the pixels are turned outside it, so a setter does not
// wait for a whole frame. One frame uses one consistent set of orientation and mirroring.
gpu::PixelBuffer CaptureConnection::apply(const gpu::PixelBuffer& src) const
{
    VideoOrientation o;
    bool mirror;
    std::shared_ptr<CaptureDevice> dev;
    {
        std::lock_guard lock(mutex_);
        o = orientation_;
        mirror = mirrored_;
        dev = device_.lock();
    }
    // Without a device the turn for a back camera is used, the same fallback as in
    // exifOrientation(), so that pixels and tag agree.
    const DevicePosition position = dev ? dev->position() : DevicePosition::back;
    return detail::turned(src, detail::uprightTurn(o, position), mirror);
}

namespace detail {

// The turn that brings the sensor's landscape image upright for the way the device is held. Front
// and back cameras differ only in the two landscape cases, where they are half a turn apart;
// portrait needs the same quarter turn on both.
QuarterTurn uprightTurn(VideoOrientation held, DevicePosition position)
{
    const bool front = position == DevicePosition::front;
    switch (held) {
    case VideoOrientation::landscapeRight: return front ? QuarterTurn::half : QuarterTurn::none;
    case VideoOrientation::landscapeLeft: return front ? QuarterTurn::none : QuarterTurn::half;
    case VideoOrientation::portrait: return QuarterTurn::clockwise;
    case VideoOrientation::portraitUpsideDown: return QuarterTurn::counterClockwise;
    }
    return QuarterTurn::none;
}

// Expresses in one EXIF value what turned() does to the pixels: the turn first, then a left-right
// flip. A clockwise turn alone is 6; with the flip after it the result is a transpose, which is 5.
// Changing the order of the two steps in turned() would make 5 and 7 change places.
uint32_t exifOrientation(QuarterTurn turn, bool mirrored)
{
    switch (turn) {
    case QuarterTurn::none: return mirrored ? 2 : 1;
    case QuarterTurn::half: return mirrored ? 4 : 3;
    case QuarterTurn::clockwise: return mirrored ? 5 : 6;
    case QuarterTurn::counterClockwise: return mirrored ? 7 : 8;
    }
    return 1;
}

// Only the quarter turns change places; none and half each undo themselves.
QuarterTurn inverse(QuarterTurn turn)
{
    switch (turn) {
    case QuarterTurn::clockwise: return QuarterTurn::counterClockwise;
    case QuarterTurn::counterClockwise: return QuarterTurn::clockwise;
    default: return turn;
    }
}

// Returns the source itself when there is nothing to do, when it is null, or when its format is
// not one of the four handled below. A caller therefore cannot count on getting a new buffer, or
// on a turn having happened.
gpu::PixelBuffer turned(const gpu::PixelBuffer& src, QuarterTurn turn, bool mirror)
{
    if (src.isNull() || (turn == QuarterTurn::none && !mirror))
        return src;
    const int type = src.format() == gpu::PixelFormat::BGRA8 || src.format() == gpu::PixelFormat::RGBA8 ? CV_8UC4
                     : src.format() == gpu::PixelFormat::GrayF32                                          ? CV_32F
                     : src.format() == gpu::PixelFormat::Gray8                                            ? CV_8U
                                                                                                          : -1;
    if (type < 0)
        return src;
    // Wraps the source's memory without copying it. The stride is passed because rows may be
    // padded; const is cast away only because cv::Mat takes a plain pointer, and this matrix is
    // only read.
    cv::Mat in(src.height(), src.width(), type, const_cast<uint8_t*>(src.data()), src.stride());
    const bool swap = turn == QuarterTurn::clockwise || turn == QuarterTurn::counterClockwise;
    // Quarter turns swap the sides: a 1920 x 1080 source needs a 1080 x 1920 destination.
    gpu::PixelBuffer dst(swap ? src.height() : src.width(), swap ? src.width() : src.height(), src.format());
    // Size and type must match the result exactly. OpenCV then writes into this memory; on a
    // mismatch it would allocate a matrix of its own and dst would stay unfilled.
    cv::Mat out(dst.height(), dst.width(), type, dst.data(), dst.stride());
    switch (turn) {
    case QuarterTurn::none: in.copyTo(out); break;
    case QuarterTurn::half: cv::rotate(in, out, cv::ROTATE_180); break;
    case QuarterTurn::clockwise: cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); break;
    case QuarterTurn::counterClockwise: cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    // Flipped after the turn, so left and right are those of the upright picture and not of the
    // sensor.
    if (mirror)
        cv::flip(out, out, 1);
    return dst;
}

} // namespace detail

// For images that keep the sensor's layout and carry a tag instead of turned pixels. A back camera
// held in portrait, not mirrored, gives a clockwise turn and so the value 6.
uint32_t CaptureConnection::exifOrientation() const
{
    VideoOrientation o;
    bool mirrored;
    std::shared_ptr<CaptureDevice> dev;
    {
        std::lock_guard lock(mutex_);
        o = orientation_;
        mirrored = mirrored_;
        dev = device_.lock();
    }
    // The sensor image turned for display, as apply() turns it.
    return detail::exifOrientation(detail::uprightTurn(o, dev ? dev->position() : DevicePosition::back), mirrored);
}

// Output base ---------------------------------------------------------------------------------

CaptureOutput::~CaptureOutput() = default;

// Null unless the type matches and the connection is active, but a disabled connection is still
// returned, so that a caller can enable it again.
std::shared_ptr<CaptureConnection> CaptureOutput::connection(MediaType type) const
{
    std::lock_guard lock(outputMutex_);
    if (connection_ && connection_->mediaType() == type && connection_->isActive())
        return connection_;
    return nullptr;
}

// Stricter than connection(): a disabled connection counts as none here.
std::shared_ptr<CaptureConnection> CaptureOutput::activeConnection() const
{
    std::lock_guard lock(outputMutex_);
    if (connection_ && connection_->isActive() && connection_->isEnabled())
        return connection_;
    return nullptr;
}

std::shared_ptr<SessionCore> CaptureOutput::session() const
{
    std::lock_guard lock(outputMutex_);
    return session_.lock();
}

std::shared_ptr<OutputSynchronizer> CaptureOutput::synchronizer() const
{
    std::lock_guard lock(outputMutex_);
    return synchronizer_.lock();
}

std::shared_ptr<CaptureDevice> CaptureOutput::videoDevice() const
{
    // session() has released the output's lock before the session is asked. addOutput() takes the
    // two the other way round, session first and then output, so holding both here could deadlock.
    auto s = session();
    return s ? s->videoDevice() : nullptr;
}

// Session core --------------------------------------------------------------------------------

namespace detail {

// Picks the camera format for a preset. Nothing is returned for a device without formats, for
// inputPriority, which leaves the format alone, and for a fixed frame size the device does not
// offer exactly. The remaining presets end with some format whenever the list is not empty.
std::optional<CaptureDeviceFormat> formatForPreset(const CaptureDevice& device, SessionPreset preset)
{
    const auto& formats = device.formats();
    if (formats.empty() || preset == SessionPreset::inputPriority)
        return std::nullopt;
    const Dimensions want = presetDimensions(preset);
    // Widened to 64 bits before multiplying, so large sensors cannot overflow an int.
    auto area = [](const CaptureDeviceFormat& f) { return int64_t(f.dimensions.width) * f.dimensions.height; };
    if (!want.isEmpty()) {
        for (const auto& f : formats)
            if (f.dimensions == want)
                return f;
        return std::nullopt;
    }
    const CaptureDeviceFormat* best = nullptr;
    switch (preset) {
    // The largest still size wins, and among equals the smaller stream. If 1920 x 1440 and 4032 x
    // 3024 streams both give 4032 x 3024 stills, the 1920 x 1440 one is taken.
    case SessionPreset::photo:
        for (const auto& f : formats) {
            const auto s = int64_t(f.highResolutionStillImageDimensions.width) * f.highResolutionStillImageDimensions.height;
            const auto b = best ? int64_t(best->highResolutionStillImageDimensions.width) * best->highResolutionStillImageDimensions.height : -1;
            if (s > b || (s == b && best && area(f) < area(*best)))
                best = &f;
        }
        break;
    // Exactly 1920 x 1080 wins wherever it stands in the list. Otherwise it is the largest area no
    // wider than 1920: of 1280 x 720, 1920 x 1440 and 3840 x 2160 that is 1920 x 1440. If all are
    // wider, the first format is used.
    case SessionPreset::high:
        for (const auto& f : formats) {
            if (f.dimensions == Dimensions{1920, 1080})
                return f;
            if (f.dimensions.width <= 1920 && (!best || area(f) > area(*best)))
                best = &f;
        }
        break;
    // Both look for the smallest area, but medium prefers exactly 640 x 480 and skips widths under
    // 480. From 352 x 288, 1280 x 720 and 1920 x 1080, low takes the first and medium the second.
    case SessionPreset::medium:
    case SessionPreset::low:
        for (const auto& f : formats) {
            if (preset == SessionPreset::medium && f.dimensions == Dimensions{640, 480})
                return f;
            if (preset == SessionPreset::medium && f.dimensions.width < 480)
                continue;
            if (!best || area(f) < area(*best))
                best = &f;
        }
        break;
    default: break;
    }
    if (best)
        return *best;
    return formats.front();
}

std::shared_ptr<CaptureDevice> SessionCore::deviceFor(MediaType type) const
{
    std::lock_guard lock(mutex);
    return deviceForLocked(type);
}

// The caller must hold the session's mutex. The first input with the media type decides;
// canAddInput() keeps video and audio to one input each.
std::shared_ptr<CaptureDevice> SessionCore::deviceForLocked(MediaType type) const
{
    for (const auto& in : inputs)
        if (in->device()->hasMediaType(type))
            return in->device();
    return nullptr;
}

std::vector<std::shared_ptr<CaptureOutput>> SessionCore::outputsSnapshot() const
{
    std::lock_guard lock(mutex);
    return outputs;
}

bool SessionCore::canSetPreset(SessionPreset p) const
{
    if (p == SessionPreset::inputPriority)
        return true;
    if (auto dev = videoDevice())
        return formatForPreset(*dev, p).has_value();
    // Without a camera: a fixed frame size needs some camera of the process that offers it.
    if (presetDimensions(p).isEmpty())
        return true;
    for (const auto& dev : allCaptureDevices())
        if (dev->hasMediaType(MediaType::video) && formatForPreset(*dev, p))
            return true;
    return false;
}

// Remembers which camera the preset was meant for and how many format choices it had counted by
// then. It must run before the preset is marked dirty, or a choice made earlier would look like
// one that overrides the new preset.
void SessionCore::notePresetBaseline(const std::shared_ptr<CaptureDevice>& video)
{
    // Read before the session's lock: the device has its own.
    const uint64_t choices = video ? video->formatChoiceCount() : 0;
    std::lock_guard lock(mutex);
    presetDevice = video.get();
    presetFormatChoices = choices;
}

// Switches to inputPriority when a format was chosen on the camera after the baseline was noted.
// With a baseline count of 3 and a count of 4 now, the preset gives way; on a different camera the
// counts are not compared. This relies on applyPresetFormat() leaving the count unchanged.
bool SessionCore::yieldPresetToChosenFormat()
{
    const auto dev = videoDevice();
    const uint64_t choices = dev ? dev->formatChoiceCount() : 0;
    std::lock_guard lock(mutex);
    if (!dev || dev.get() != presetDevice || choices == presetFormatChoices || preset == SessionPreset::inputPriority)
        return false;
    preset = SessionPreset::inputPriority;
    presetDirty = false;
    return true;
}

// The yield check comes first, so a format chosen directly on the camera is not overwritten by a
// preset still waiting to be applied.
void SessionCore::applyPreset()
{
    if (yieldPresetToChosenFormat())
        return;
    std::shared_ptr<CaptureDevice> dev;
    SessionPreset wanted;
    {
        std::lock_guard lock(mutex);
        if (!presetDirty)
            return;
        // Taken down under the lock, so one change of preset is applied once. Without a camera
        // nothing is kept for later, and none is needed: addInput() raises the flag again for a
        // new camera.
        presetDirty = false;
        dev = deviceForLocked(MediaType::video);
        wanted = preset;
    }
    if (!dev)
        return;
    // Configured without the session's lock: the device's observers may call into the session.
    auto format = formatForPreset(*dev, wanted);
    if (!format || dev->activeFormat() == *format)
        return;
    CaptureError err;
    if (!dev->lockForConfiguration(&err)) {
        kiplo::log("⚠️ [Capture] Cannot apply the session preset: " + err.message);
        return;
    }
    dev->applyPresetFormat(*format);
    dev->unlockForConfiguration();
}

// Recomputes which connections are live and which device feeds them. Everything but audio hangs on
// the camera; depth also needs a camera that supports it. The output's lock is let go before the
// connection's is taken, while the session's is held throughout.
void SessionCore::updateConnections()
{
    std::lock_guard lock(mutex);
    auto video = deviceForLocked(MediaType::video);
    auto audio = deviceForLocked(MediaType::audio);
    for (const auto& out : outputs) {
        std::shared_ptr<CaptureConnection> c;
        {
            std::lock_guard ol(out->outputMutex_);
            c = out->connection_;
        }
        if (!c)
            continue;
        auto dev = c->mediaType() == MediaType::audio ? audio : video;
        bool active = dev != nullptr;
        if (c->mediaType() == MediaType::depthData)
            active = active && dev->supportsDepth();
        std::lock_guard cl(c->mutex_);
        c->active_ = active;
        c->device_ = dev;
    }
}

// Gathers what the camera's backend has to produce for the current outputs. It reads the
// connections' active state, so updateConnections() must have run first.
StreamRequest SessionCore::streamRequest() const
{
    StreamRequest r;
    for (const auto& out : outputsSnapshot()) {
        if (auto* depth = dynamic_cast<DepthDataOutput*>(out.get())) {
            auto c = depth->connection(MediaType::depthData);
            r.wantDepth = r.wantDepth || (c && c->isEnabled());
        } else if (auto* meta = dynamic_cast<MetadataOutput*>(out.get())) {
            r.wantFaces = r.wantFaces || meta->wantsFaces();
        } else if (dynamic_cast<VideoDataOutput*>(out.get()) && r.heldAs.expired()) {
            r.heldAs = out->connection(MediaType::video);
        }
    }
    // The backend keeps this function with the request, so it holds the session weakly. Once the
    // session is gone it asks for full-size frames.
    r.neededFrameSize = [weak = weak_from_this()](Dimensions full) {
        const auto core = weak.lock();
        return core ? core->neededFrameSize(full) : full;
    };
    return r;
}

// Takes the largest width and the largest height separately, so that each consumer is covered: 960
// x 540 and 640 x 720 give 960 x 720. When no video output has a need, the full size is returned,
// not an empty one.
Dimensions SessionCore::neededFrameSize(Dimensions full) const
{
    Dimensions needed;
    bool any = false;
    for (const auto& out : outputsSnapshot()) {
        if (const auto* video = dynamic_cast<const VideoDataOutput*>(out.get())) {
            const Dimensions d = video->neededFrameSize(full);
            if (d.isEmpty())
                continue; // no delegate: it shows nothing
            any = true;
            needed = {std::max(needed.width, d.width), std::max(needed.height, d.height)};
        }
    }
    return any ? needed : full;
}

void SessionCore::reportError(const CaptureError& e)
{
    // Handlers are copied and called after the lock is released, so they may query the session or
    // cancel themselves. A handler cancelled in the meantime can still get this one error.
    std::vector<std::function<void(const CaptureError&)>> handlers;
    {
        std::lock_guard lock(mutex);
        lastError = e;
        for (const auto& [id, h] : errorHandlers)
            handlers.push_back(h);
    }
    kiplo::log("⚠️ [Capture] Session error: " + e.message);
    for (auto& h : handlers)
        h(e);
}

void SessionCore::start()
{
    // Errors are collected under the run lock and reported after it, so that a handler may call
    // stopRunning() without waiting on a lock its own thread holds.
    std::vector<CaptureError> errors;
    {
        std::lock_guard run(runMutex);
        startStreams(errors);
    }
    for (const auto& e : errors)
        reportError(e);
}

// The caller holds runMutex. Preset and connections are settled before the request is built,
// because the request depends on both the connections and the camera they belong to.
void SessionCore::startStreams(std::vector<CaptureError>& errors)
{
    {
        std::lock_guard lock(mutex);
        if (running) // only start and stop change it, under the run lock
            return;
    }
    applyPreset();
    updateConnections();
    std::shared_ptr<CaptureDevice> video, audio;
    {
        std::lock_guard lock(mutex);
        video = deviceForLocked(MediaType::video);
        audio = deviceForLocked(MediaType::audio);
    }
    const StreamRequest req = streamRequest();
    std::weak_ptr<SessionCore> weak = weak_from_this();
    if (video) {
        CaptureError err;
        auto& backend = video->backend();
        // Marks this session as the backend's user. stop() checks the mark and leaves alone a
        // backend that another session has since taken over.
        backend.owner = this;
        const bool ok = video->isConnected()
                        && backend.start(*video, req, [weak](FrameBundle&& b) {
                               // Held weakly, so a stream does not keep the session alive; a frame
                               // that arrives after its end is dropped.
                               if (auto s = weak.lock())
                                   s->routeFrame(b);
                           }, {}, &err);
        // A camera that fails ends the start: the microphone is not tried and running stays false.
        // The general message is used only if the backend gave none, as when the camera was not
        // connected and the backend was never asked.
        if (!ok) {
            if (err.message.empty())
                err = CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                         "The camera is not available: " + video->localizedName());
            backend.owner = nullptr;
            errors.push_back(err);
            return;
        }
        streamingVideo = video;
    }
    if (audio) {
        CaptureError err;
        auto& backend = audio->backend();
        backend.owner = this;
        const bool ok = audio->isConnected()
                        && backend.start(*audio, {}, {}, [weak](std::shared_ptr<const AudioBuffer> b) {
                               if (auto s = weak.lock())
                                   s->routeAudio(b);
                           }, &err);
        if (ok) {
            streamingAudio = audio;
        } else {
            // Without sound the session still runs; the audio output gets nothing.
            backend.owner = nullptr;
            errors.push_back(err.message.empty() ? CaptureError::make(CaptureError::Code::deviceNotAvailable,
                                                                      "The microphone is not available.")
                                                 : err);
        }
    }
    std::lock_guard lock(mutex);
    running = true;
}

// May be called when nothing is streaming. It works from the devices actually started, not from
// the current inputs, so a device whose input has already been removed is still stopped.
void SessionCore::stop()
{
    std::lock_guard run(runMutex);
    for (auto* dev : {&streamingVideo, &streamingAudio}) {
        if (!*dev)
            continue;
        auto& backend = (*dev)->backend();
        if (backend.owner == this) {
            backend.stop();
            backend.owner = nullptr;
        }
        dev->reset();
    }
    std::lock_guard lock(mutex);
    running = false;
}

// Brings a session in line with its inputs, outputs and preset. A stopped session only gets its
// preset and connections. A running one restarts if the camera or microphone differs from the one
// streaming; otherwise the camera keeps running with a new request, so adding an output does not
// interrupt the picture.
void SessionCore::reconcile()
{
    applyPreset();
    updateConnections();
    bool wasRunning;
    std::shared_ptr<CaptureDevice> video, audio;
    {
        std::lock_guard lock(mutex);
        wasRunning = running;
        video = deviceForLocked(MediaType::video);
        audio = deviceForLocked(MediaType::audio);
    }
    if (!wasRunning)
        return;
    bool restart;
    {
        std::lock_guard run(runMutex);
        restart = video != streamingVideo || audio != streamingAudio;
        if (!restart && streamingVideo)
            streamingVideo->backend().updateRequest(streamRequest());
    }
    // Done after the run lock is released, since stop() and start() each take it themselves.
    if (restart) {
        stop();
        start();
    }
}

void SessionCore::inputsOrOutputsChanged(bool outsideConfiguration)
{
    // Connections form and break at once, also inside a configuration; the rest waits for the
    // commit.
    if (outsideConfiguration)
        reconcile();
    else
        updateConnections();
}

void SessionCore::routeFrame(FrameBundle& bundle)
{
    // The snapshot lets outputs work without the session's lock and keeps them alive meanwhile. An
    // output removed during the loop may still be handed this frame.
    for (const auto& out : outputsSnapshot())
        out->consumeFrame(bundle);
}

void SessionCore::routeAudio(const std::shared_ptr<const AudioBuffer>& buffer)
{
    for (const auto& out : outputsSnapshot())
        out->consumeAudio(buffer);
}

// Called with the session's mutex held. An existing connection of the right type is kept, so
// orientation, mirroring and stabilisation survive removing an output and adding it again.
void SessionCore::attach(CaptureOutput& output)
{
    std::lock_guard lock(output.outputMutex_);
    output.session_ = weak_from_this();
    if (!output.connection_ || output.connection_->mediaType() != output.mediaType())
        output.connection_ = std::make_shared<CaptureConnection>(output.mediaType());
}

// The connection is switched off but stays with the output, for attach() to use again. Clearing
// the session is what lets canAddOutput() accept the output afterwards.
void SessionCore::detach(CaptureOutput& output)
{
    std::shared_ptr<CaptureConnection> c;
    {
        std::lock_guard lock(output.outputMutex_);
        output.session_.reset();
        c = output.connection_;
    }
    if (c) {
        std::lock_guard cl(c->mutex_);
        c->active_ = false;
        c->device_.reset();
    }
}

} // namespace detail

// Session -------------------------------------------------------------------------------------

CaptureSession::CaptureSession() : core_(std::make_shared<SessionCore>()) {}

CaptureSession::~CaptureSession()
{
    // Must come before the lock below, since stop() takes the same mutex, and before the outputs
    // are detached, so the streams end first.
    core_->stop();
    std::lock_guard lock(core_->mutex);
    for (const auto& out : core_->outputs)
        core_->detach(*out);
    core_->outputs.clear();
    core_->inputs.clear();
}

bool CaptureSession::canSetSessionPreset(SessionPreset preset) const { return core_->canSetPreset(preset); }

SessionPreset CaptureSession::sessionPreset() const
{
    // Even this getter can change the preset: a format chosen on the camera since the baseline
    // makes the answer inputPriority.
    core_->yieldPresetToChosenFormat();
    std::lock_guard lock(core_->mutex);
    return core_->preset;
}

void CaptureSession::setSessionPreset(SessionPreset preset)
{
    if (!canSetSessionPreset(preset)) {
        kiplo::log(std::string("⚠️ [Capture] The session cannot use the preset ") + presetName(preset) + "; ignored");
        return;
    }
    core_->notePresetBaseline(core_->videoDevice());
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        core_->preset = preset;
        core_->presetDirty = true;
        // Inside a configuration the preset is only noted as dirty; the outermost commit applies
        // it.
        now = core_->configDepth == 0;
    }
    if (now)
        core_->reconcile();
}

bool CaptureSession::isConfiguring() const
{
    std::lock_guard lock(core_->mutex);
    return core_->configDepth > 0;
}

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(core_->mutex);
    ++core_->configDepth;
}

// Configurations nest, and only the commit that brings the depth to 0 acts: from 2 to 1 nothing
// happens yet. A commit without a begin leaves the depth at 0 and still reconciles.
void CaptureSession::commitConfiguration()
{
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->configDepth > 0)
            --core_->configDepth;
        now = core_->configDepth == 0;
    }
    if (now)
        core_->reconcile();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    if (!input || !input->device())
        return false;
    // An input held by another living session is refused. One whose session has ended has an
    // expired pointer and is free again.
    if (auto owner = input->session_.lock(); owner && owner != core_)
        return false;
    std::lock_guard lock(core_->mutex);
    for (const auto& in : core_->inputs) {
        if (in == input)
            return false;
        for (MediaType t : {MediaType::video, MediaType::audio})
            if (in->device()->hasMediaType(t) && input->device()->hasMediaType(t))
                return false; // one camera and one microphone per session
    }
    return input->device()->isConnected();
}

bool CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input)) {
        kiplo::log("⚠️ [Capture] The session cannot add the input; ignored");
        return false;
    }
    const bool camera = input->device()->hasMediaType(MediaType::video);
    if (camera)
        core_->notePresetBaseline(input->device());
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        core_->inputs.push_back(input);
        input->session_ = core_;
        if (camera)
            core_->presetDirty = true;
        now = core_->configDepth == 0;
    }
    // Called after the block above has released the mutex, because updating the connections locks
    // it again.
    core_->inputsOrOutputsChanged(now);
    return true;
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        auto it = std::find(core_->inputs.begin(), core_->inputs.end(), input);
        if (it == core_->inputs.end())
            return;
        core_->inputs.erase(it);
        input->session_.reset();
        now = core_->configDepth == 0;
    }
    core_->inputsOrOutputsChanged(now);
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    std::lock_guard lock(core_->mutex);
    return core_->inputs;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    if (!output)
        return false;
    {
        // This lock ends with its block, before the session's is taken; addOutput() nests them the
        // other way round.
        std::lock_guard ol(output->outputMutex_);
        if (output->session_.lock())
            return false; // already in a session (this one or another)
    }
    std::lock_guard lock(core_->mutex);
    for (const auto& o : core_->outputs)
        if (typeid(*o) == typeid(*output))
            return false; // one output of each kind
    // Depth depends on the camera already in the session, so the camera's input has to be added
    // before this output.
    if (dynamic_cast<DepthDataOutput*>(output.get())) {
        auto dev = core_->deviceForLocked(MediaType::video);
        return dev && dev->supportsDepth();
    }
    return true;
}

bool CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output)) {
        kiplo::log("⚠️ [Capture] The session cannot add the output; ignored");
        return false;
    }
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        core_->outputs.push_back(output);
        // Attached under the same lock that adds it to the list, so no other thread finds a listed
        // output without a session and a connection.
        core_->attach(*output);
        now = core_->configDepth == 0;
    }
    core_->inputsOrOutputsChanged(now);
    return true;
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output)
{
    bool now;
    {
        std::lock_guard lock(core_->mutex);
        auto it = std::find(core_->outputs.begin(), core_->outputs.end(), output);
        if (it == core_->outputs.end())
            return;
        core_->outputs.erase(it);
        core_->detach(*output);
        now = core_->configDepth == 0;
    }
    core_->inputsOrOutputsChanged(now);
}

std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const { return core_->outputsSnapshot(); }

void CaptureSession::startRunning() { core_->start(); }
void CaptureSession::stopRunning() { core_->stop(); }

bool CaptureSession::isRunning() const
{
    std::lock_guard lock(core_->mutex);
    return core_->running;
}

bool CaptureSession::automaticallyConfiguresApplicationAudioSession() const
{
    std::lock_guard lock(core_->mutex);
    return core_->autoAudioSession;
}

void CaptureSession::setAutomaticallyConfiguresApplicationAudioSession(bool value)
{
    std::lock_guard lock(core_->mutex);
    core_->autoAudioSession = value;
}

std::optional<CaptureError> CaptureSession::lastRuntimeError() const
{
    std::lock_guard lock(core_->mutex);
    return core_->lastError;
}

Cancellable CaptureSession::onRuntimeError(std::function<void(const CaptureError&)> fn)
{
    uint64_t id;
    {
        std::lock_guard lock(core_->mutex);
        // Numbers only count up, so cancelling an old registration cannot remove a later one.
        id = core_->nextHandler++;
        core_->errorHandlers[id] = std::move(fn);
    }
    // The returned handle holds the core weakly: it may outlive the session, and cancelling then
    // does nothing.
    std::weak_ptr<SessionCore> weak = core_;
    return Cancellable([weak, id] {
        if (auto c = weak.lock()) {
            std::lock_guard lock(c->mutex);
            c->errorHandlers.erase(id);
        }
    });
}

} // namespace kiplo::media
