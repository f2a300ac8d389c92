// The computer's cameras and microphone through Qt Multimedia. The Qt objects live on the GUI
// thread; frames and samples are converted where Qt delivers them and handed to the session.

#include "media/capture/detail/QtBackends.h"

#include "media/capture/detail/DeviceBackend.h"
#include "media/capture/detail/FaceFinder.h"
#include "platform/Dispatch.h"
#include "platform/HandOver.h"
#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <utility>

namespace kiplo::media::detail {

namespace {

// Runs fn on the GUI thread and waits for it. False when there is no application object.
bool onGuiThread(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
    } else {
        int done = 0;
        QMetaObject::invokeMethod(app, handedOver([&] {
            fn();
            handOverDone(&done);
        }), Qt::BlockingQueuedConnection);
        handOverSeen(&done);
    }
    return true;
}

gpu::PixelBuffer toBgra(const QImage& src, Dimensions want)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32); // B G R A in memory
    if (!want.isEmpty() && (img.width() != want.width || img.height() != want.height)) {
        // Cover the asked size, centred.
        img = img.scaled(want.width, want.height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        img = img.copy((img.width() - want.width) / 2, (img.height() - want.height) / 2, want.width, want.height);
    }
    gpu::PixelBuffer buf(img.width(), img.height(), gpu::PixelFormat::BGRA8);
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(buf.row(y), img.constScanLine(y), size_t(img.width()) * 4);
    return buf;
}

// Centre crop by the zoom factor, back to the same size.
gpu::PixelBuffer digitalZoom(const gpu::PixelBuffer& in, float zoom)
{
    if (zoom <= 1.001f)
        return in;
    QImage view(in.data(), in.width(), in.height(), int(in.stride()), QImage::Format_ARGB32);
    const int w = std::max(1, int(in.width() / zoom)), h = std::max(1, int(in.height() / zoom));
    QImage crop = view.copy((in.width() - w) / 2, (in.height() - h) / 2, w, h)
                      .scaled(in.width(), in.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return toBgra(crop, {});
}

// Runs fn on the GUI thread: at once when called there, otherwise queued (never waited for, so a
// session starting on a background queue cannot dead-lock with a GUI thread that waits for it).
// False when there is no application object.
bool postToGui(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, handedOver(std::move(fn)), Qt::QueuedConnection);
    return true;
}

// Ends a start attempt: on failure reports it and stops the backend.
template <class Backend>
bool concludeStart(Backend& backend, bool ok, const char* failure, CaptureError* error)
{
    if (!ok) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable, failure);
        backend.stop();
        return false;
    }
    return true;
}

// Hands the device's controls to the camera as far as it supports them.
void applyControls(QCamera& camera, CaptureDevice& device)
{
    const auto features = camera.supportedFeatures();
    camera.setExposureCompensation(device.exposureTargetBias());
    if (device.exposureMode() == ExposureMode::custom) {
        if (features & QCamera::Feature::IsoSensitivity)
            camera.setManualIsoSensitivity(int(device.ISO()));
        if (features & QCamera::Feature::ManualExposureTime)
            camera.setManualExposureTime(float(device.exposureDuration().seconds()));
    } else {
        camera.setAutoIsoSensitivity();
        camera.setAutoExposureTime();
    }
    if (device.whiteBalanceMode() == WhiteBalanceMode::locked && (features & QCamera::Feature::ColorTemperature)) {
        const auto tt = device.temperatureAndTintValues(device.deviceWhiteBalanceGains());
        camera.setColorTemperature(int(tt.temperature));
    } else {
        camera.setWhiteBalanceMode(QCamera::WhiteBalanceAuto);
    }
    if (camera.maximumZoomFactor() > 1.0f)
        camera.setZoomFactor(std::min(device.videoZoomFactor(), camera.maximumZoomFactor()));
    if (camera.isTorchModeSupported(QCamera::TorchOn))
        camera.setTorchMode(device.torchMode() == TorchMode::on ? QCamera::TorchOn : QCamera::TorchOff);
    if (device.focusMode() == FocusMode::locked && (features & QCamera::Feature::FocusDistance))
        camera.setFocusDistance(device.lensPosition());
    else if (camera.isFocusModeSupported(QCamera::FocusModeAuto))
        camera.setFocusMode(QCamera::FocusModeAuto);
}

class QtCameraBackend : public DeviceBackend {
public:
    explicit QtCameraBackend(QCameraDevice device) : qdevice_(std::move(device)) {}
    ~QtCameraBackend() override { stop(); }

    bool start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink, CaptureError* error) override
    {
        stop();
        uint64_t gen;
        {
            std::lock_guard lock(st_->mutex);
            st_->request = request;
            st_->sink = std::move(frames);
            st_->device = &device;
            st_->last = {};
            st_->lastPts = MediaTime::invalid();
            gen = ++st_->generation;
        }
        // The Qt objects are made on the GUI thread; frames follow when the camera runs.
        const bool posted = postToGui([st = st_, live = live_, qdevice = qdevice_, gen] {
            if (open(st, live, qdevice, gen))
                watch(st, live, qdevice, gen);
        });
        return concludeStart(*this, posted, "The camera could not be started: no Qt application.", error);
    }

    void stop() override
    {
        {
            std::unique_lock lock(st_->mutex);
            st_->sink = nullptr;
            st_->device = nullptr;
            st_->pending = QVideoFrame();
            ++st_->generation;
            // A frame being converted or delivered finishes first (unless this is its own thread,
            // stopping from inside the sink).
            if (!frameQueue().isCurrent())
                st_->idle.wait(lock, [&] { return !st_->converting; });
        }
        postToGui([live = live_] { live->close(); });
    }

    bool deliversFaces() const override { return st_->faces.available(); }

    void updateRequest(const StreamRequest& request) override
    {
        std::lock_guard lock(st_->mutex);
        st_->request = request;
    }

    std::optional<StillImage> captureStill(CaptureDevice& device, const StillRequest& request, CaptureError* error) override
    {
        gpu::PixelBuffer frame = request.frame;
        MediaTime pts = request.frameTime;
        if (frame.isNull()) {
            std::lock_guard lock(st_->mutex);
            frame = st_->last;
            pts = st_->lastPts;
        }
        if (frame.isNull()) {
            if (error)
                *error = CaptureError::make(CaptureError::Code::sessionNotRunning, "The camera has delivered no frame yet.");
            return std::nullopt;
        }
        StillImage still;
        still.image = digitalZoom(frame, request.state ? request.state->zoom : device.videoZoomFactor()).clone();
        if (!request.dimensions.isEmpty() && request.dimensions.width < still.image.width()) {
            QImage view(still.image.data(), still.image.width(), still.image.height(), int(still.image.stride()),
                        QImage::Format_ARGB32);
            still.image = toBgra(view, request.dimensions);
        }
        still.pts = pts;
        return still;
    }

    // The still is the frame of the moment it was asked for.
    void freezeStill(StillRequest& request) const override
    {
        std::lock_guard lock(st_->mutex);
        request.frame = st_->last;
        request.frameTime = st_->lastPts;
    }

    void controlsChanged(CaptureDevice&) override
    {
        postToGui([st = st_, live = live_] {
            std::lock_guard lock(st->mutex);
            if (live->camera && st->device)
                applyControls(*live->camera, *st->device);
        });
    }

private:
    // Lives on the GUI thread.
    struct Live {
        std::unique_ptr<QCamera> camera;
        std::unique_ptr<QMediaCaptureSession> session;
        std::unique_ptr<QVideoSink> sink;
        std::unique_ptr<QTimer> watchdog;
        void close()
        {
            watchdog.reset();
            reset();
        }
        void reset()
        {
            if (camera)
                camera->stop();
            session.reset();
            sink.reset();
            camera.reset();
        }
    };
    // Shared with Qt's frame thread and with work queued on the GUI thread.
    struct State {
        std::mutex mutex;
        FrameSink sink;
        CaptureDevice* device = nullptr; // valid while streaming
        StreamRequest request;
        gpu::PixelBuffer last;
        MediaTime lastPts;
        uint64_t generation = 0;
        std::chrono::steady_clock::time_point handedOver; // the newest frame Qt handed over, or the open
        std::atomic<bool> hardwareZoom{false};
        FaceFinder faces;               // used on the conversion thread only
        QVideoFrame pending;            // the newest frame Qt handed over, not yet converted
        bool converting = false;        // the conversion thread holds or delivers a frame
        std::condition_variable idle;   // converting became false
    };

    // GUI thread: the Qt camera of this start, running; false when stopped meanwhile.
    static bool open(const std::shared_ptr<State>& st, const std::shared_ptr<Live>& live,
                     const QCameraDevice& qdevice, uint64_t gen);
    // GUI thread: a stream that has given no frame for a while is started again (Qt ends it for good
    // when the GUI thread is late for a frame's hand-over).
    static void watch(const std::shared_ptr<State>& st, const std::shared_ptr<Live>& live,
                      const QCameraDevice& qdevice, uint64_t gen);

    // Qt hands each frame over on the GUI thread while its streaming thread waits, and that wait
    // gives up after 300 ms by failing the stream for good. So the GUI thread only keeps the
    // newest frame; the conversion thread turns it into a frame bundle.
    static void onFrame(const std::shared_ptr<State>& st, const QVideoFrame& frame)
    {
        if (!frame.isValid())
            return;
        {
            std::lock_guard lock(st->mutex);
            if (!st->sink || !st->device)
                return;
            st->handedOver = std::chrono::steady_clock::now();
            st->pending = frame; // a frame not yet converted is dropped for the newer one
            if (st->converting)
                return;
            st->converting = true;
        }
        frameQueue().async([st] { convertPending(*st); });
    }

    static void convertPending(State& st)
    {
        for (;;) {
            QVideoFrame frame;
            FrameSink sink;
            MediaTime lastPts, minDur;
            Dimensions size;
            float zoom = 1;
            bool wantFaces;
            bool front = false;
            uint64_t gen;
            {
                std::lock_guard lock(st.mutex);
                if (!st.pending.isValid() || !st.sink || !st.device) {
                    st.pending = QVideoFrame();
                    st.converting = false;
                    st.idle.notify_all();
                    return;
                }
                frame = std::exchange(st.pending, QVideoFrame());
                sink = st.sink;
                lastPts = st.lastPts;
                minDur = st.device->activeVideoMinFrameDuration();
                size = st.device->activeFormat().dimensions;
                zoom = st.device->videoZoomFactor();
                front = st.device->position() == DevicePosition::front;
                wantFaces = st.request.wantFaces;
                gen = st.generation;
            }
            const MediaTime now = captureClockNow();
            if (lastPts.isValid() && minDur.isValid() && now.seconds() - lastPts.seconds() < minDur.seconds() * 0.9)
                continue; // faster than the asked frame rate
            const QImage img = frame.toImage();
            frame = QVideoFrame(); // back to Qt's pool
            if (img.isNull())
                continue;
            FrameBundle b;
            b.image = toBgra(img, size);
            if (!st.hardwareZoom)
                b.image = digitalZoom(b.image, zoom);
            // A computer's camera shows the scene upright as the desktop stands (held in landscape
            // right): a front camera's sensor frame is that picture turned (uprightTurn).
            if (front)
                b.image = turned(b.image, inverse(uprightTurn(VideoOrientation::landscapeRight, DevicePosition::front)));
            b.pts = now;
            b.duration = minDur;
            if (wantFaces) {
                b.faces = st.faces.find(b.image);
                b.hasFaces = true;
            }
            {
                std::lock_guard lock(st.mutex);
                if (st.generation != gen)
                    continue; // stopped or restarted meanwhile
                st.last = b.image;
                st.lastPts = now;
            }
            sink(std::move(b));
        }
    }

    // One thread converts the frames of every Qt camera (Qt keeps its conversion state per thread).
    static DispatchQueue& frameQueue()
    {
        static auto* queue = new DispatchQueue("capture.qtcamera.frames", DispatchQueue::Kind::serial, 1,
                                               QoS::userInteractive);
        return *queue;
    }

    QCameraDevice qdevice_;
    std::shared_ptr<State> st_ = std::make_shared<State>();
    std::shared_ptr<Live> live_ = std::make_shared<Live>();

public:
};

bool QtCameraBackend::open(const std::shared_ptr<State>& st, const std::shared_ptr<Live>& live, const QCameraDevice& qdevice,
                           uint64_t gen)
{
    std::unique_lock lock(st->mutex);
    if (st->generation != gen || !st->device)
        return false; // stopped meanwhile
    live->reset();
    st->handedOver = std::chrono::steady_clock::now();
    // The controls are set before the camera joins the session: from then on Qt's streaming thread
    // waits for the GUI thread (for a second at most when it starts, 300 ms for each frame) and
    // gives the stream up for good when it is late.
    live->camera = std::make_unique<QCamera>(qdevice);
    QObject::connect(live->camera.get(), &QCamera::errorOccurred, live->camera.get(), [](QCamera::Error, const QString& text) {
        kiplo::log("⚠️ [Capture] Camera error: " + text.toStdString());
    });
    applyControls(*live->camera, *st->device);
    st->hardwareZoom = live->camera->maximumZoomFactor() > 1.0f;
    live->session = std::make_unique<QMediaCaptureSession>();
    live->sink = std::make_unique<QVideoSink>();
    QObject::connect(live->sink.get(), &QVideoSink::videoFrameChanged, live->sink.get(),
                     [st](const QVideoFrame& f) { onFrame(st, f); }, Qt::DirectConnection);
    // The sink before the camera: Qt's GStreamer session pauses its pipeline to swap the sink and
    // resumes only if it was already playing. Swapped while the camera's first frame still
    // prerolls, the pipeline stays paused for good (one frame, then nothing, and removing the
    // camera later dead-locks on the waiting sink).
    live->session->setVideoSink(live->sink.get());
    lock.unlock(); // frames may arrive from inside setCamera()
    live->session->setCamera(live->camera.get());
    live->camera->start();
    return true;
}

void QtCameraBackend::watch(const std::shared_ptr<State>& st, const std::shared_ptr<Live>& live, const QCameraDevice& qdevice,
                            uint64_t gen)
{
    constexpr auto kSilence = std::chrono::seconds(2);
    live->watchdog = std::make_unique<QTimer>();
    live->watchdog->setInterval(500);
    QObject::connect(live->watchdog.get(), &QTimer::timeout, live->watchdog.get(), [st, live, qdevice, gen, kSilence] {
        {
            std::lock_guard lock(st->mutex);
            if (st->generation != gen || !st->device)
                return;
            if (std::chrono::steady_clock::now() - st->handedOver < kSilence)
                return;
        }
        kiplo::log("⚠️ [Capture] The camera gave no frame for 2 s: starting it again");
        open(st, live, qdevice, gen);
    });
    live->watchdog->start();
}

// Converts any PCM the microphone gives into 48 kHz stereo float.
class PcmConverter {
public:
    explicit PcmConverter(QAudioFormat f) : f_(f) {}

    std::vector<float> convert(const QByteArray& bytes)
    {
        const int ch = std::max(1, f_.channelCount());
        const int bps = f_.bytesPerSample();
        if (bps <= 0)
            return {};
        const qsizetype frames = bytes.size() / (bps * ch);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        auto sample = [&](qsizetype i, int c) -> float {
            const uint8_t* s = p + (i * ch + c) * bps;
            switch (f_.sampleFormat()) {
            case QAudioFormat::UInt8: return (s[0] - 128) / 128.0f;
            case QAudioFormat::Int16: {
                int16_t v;
                std::memcpy(&v, s, 2);
                return v / 32768.0f;
            }
            case QAudioFormat::Int32: {
                int32_t v;
                std::memcpy(&v, s, 4);
                return float(v / 2147483648.0);
            }
            case QAudioFormat::Float: {
                float v;
                std::memcpy(&v, s, 4);
                return v;
            }
            default: return 0.0f;
            }
        };
        std::vector<float> stereo(size_t(frames) * 2);
        for (qsizetype i = 0; i < frames; ++i) {
            stereo[size_t(i) * 2] = sample(i, 0);
            stereo[size_t(i) * 2 + 1] = sample(i, ch > 1 ? 1 : 0);
        }
        const int rate = f_.sampleRate();
        if (rate == 48000 || rate <= 0)
            return stereo;
        // Linear resampling, carrying the position across blocks.
        std::vector<float> out;
        const double step = double(rate) / 48000.0;
        for (; pos_ < double(frames) - 1; pos_ += step) {
            const auto i = qsizetype(pos_);
            const float t = float(pos_ - double(i));
            for (int c = 0; c < 2; ++c)
                out.push_back(stereo[size_t(i) * 2 + c] * (1 - t) + stereo[size_t(i + 1) * 2 + c] * t);
        }
        pos_ -= double(std::max<qsizetype>(0, frames - 1));
        return out;
    }

private:
    QAudioFormat f_;
    double pos_ = 0;
};

class QtMicrophoneBackend : public DeviceBackend {
public:
    explicit QtMicrophoneBackend(QAudioDevice device) : qdevice_(std::move(device)) {}
    ~QtMicrophoneBackend() override { stop(); }

    bool start(CaptureDevice&, const StreamRequest&, FrameSink, AudioSink audio, CaptureError* error) override
    {
        stop();
        uint64_t gen;
        {
            std::lock_guard lock(st_->mutex);
            st_->sink = std::move(audio);
            gen = ++st_->generation;
        }
        const bool posted = postToGui([st = st_, live = live_, qdevice = qdevice_, gen] {
            {
                std::lock_guard lock(st->mutex);
                if (st->generation != gen)
                    return;
            }
            live->reset();
            QAudioFormat want;
            want.setSampleRate(48000);
            want.setChannelCount(2);
            want.setSampleFormat(QAudioFormat::Float);
            const QAudioFormat format = qdevice.isFormatSupported(want) ? want : qdevice.preferredFormat();
            live->converter = std::make_unique<PcmConverter>(format);
            live->source = std::make_unique<QAudioSource>(qdevice, format);
            live->io = live->source->start();
            if (!live->io) {
                kiplo::log("⚠️ [Capture] The microphone could not be started");
                return;
            }
            live->startTime = captureClockNow();
            live->produced = 0;
            QObject::connect(live->io, &QIODevice::readyRead, live->io, [st, live = live.get()] { onData(*st, *live); });
        });
        return concludeStart(*this, posted, "The microphone could not be started: no Qt application.", error);
    }

    void stop() override
    {
        {
            std::lock_guard lock(st_->mutex);
            st_->sink = nullptr;
            ++st_->generation;
        }
        postToGui([live = live_] { live->reset(); });
    }


private:
    // Lives on the GUI thread, where the source delivers.
    struct Live {
        std::unique_ptr<QAudioSource> source;
        QIODevice* io = nullptr;
        std::unique_ptr<PcmConverter> converter;
        MediaTime startTime;
        int64_t produced = 0;
        void reset()
        {
            if (source)
                source->stop();
            source.reset();
            io = nullptr;
        }
    };
    struct State {
        std::mutex mutex;
        AudioSink sink;
        uint64_t generation = 0;
    };

    static void onData(State& st, Live& live)
    {
        if (!live.io || !live.converter)
            return;
        auto floats = live.converter->convert(live.io->readAll());
        AudioSink sink;
        {
            std::lock_guard lock(st.mutex);
            sink = st.sink;
        }
        if (floats.empty() || !sink)
            return;
        auto buf = std::make_shared<AudioBuffer>();
        buf->sampleRate = 48000;
        buf->channels = 2;
        buf->time = MediaTime(live.startTime.value + live.produced * 1000000000LL / 48000, 1000000000);
        live.produced += int64_t(floats.size() / 2);
        buf->floats = std::move(floats);
        sink(std::move(buf));
    }

    QAudioDevice qdevice_;
    std::shared_ptr<State> st_ = std::make_shared<State>();
    std::shared_ptr<Live> live_ = std::make_shared<Live>();

public:
};

std::vector<CaptureDeviceFormat> formatsOf(const QCameraDevice& cam, const std::string& id)
{
    std::map<std::pair<int, int>, CaptureDeviceFormat> byRes;
    for (const QCameraFormat& qf : cam.videoFormats()) {
        const QSize r = qf.resolution();
        if (r.isEmpty())
            continue;
        auto& f = byRes[{r.width(), r.height()}];
        if (f.identifier.empty()) {
            f.identifier = id + ":" + std::to_string(r.width()) + "x" + std::to_string(r.height());
            f.dimensions = {r.width(), r.height()};
            f.videoMaxZoomFactor = 8;
            f.minISO = 50;
            f.maxISO = 3200;
            f.minExposureDuration = MediaTime(100000, 1000000000);
            f.maxExposureDuration = MediaTime(1, 2);
            f.highResolutionStillImageDimensions = f.dimensions;
            f.videoFieldOfView = 60;
            f.videoSupportedFrameRateRanges.push_back({qf.minFrameRate(), qf.maxFrameRate()});
        } else {
            auto& range = f.videoSupportedFrameRateRanges.front();
            range.minFrameRate = std::min<double>(range.minFrameRate, qf.minFrameRate());
            range.maxFrameRate = std::max<double>(range.maxFrameRate, qf.maxFrameRate());
        }
    }
    std::vector<CaptureDeviceFormat> out;
    for (auto& [k, f] : byRes) {
        if (f.videoSupportedFrameRateRanges.front().maxFrameRate <= 0)
            f.videoSupportedFrameRateRanges.front() = {1, 30};
        out.push_back(f);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return int64_t(a.dimensions.width) * a.dimensions.height < int64_t(b.dimensions.width) * b.dimensions.height;
    });
    return out;
}

} // namespace

std::vector<std::shared_ptr<CaptureDevice>> qtCameraDevices()
{
    std::vector<std::shared_ptr<CaptureDevice>> out;
    if (!QCoreApplication::instance())
        return out;
    QList<QCameraDevice> cams;
    onGuiThread([&] { cams = QMediaDevices::videoInputs(); });
    for (const QCameraDevice& cam : cams)
        if (!cam.videoFormats().isEmpty())
            out.push_back(qtCameraDevice(cam));
    return out;
}

std::shared_ptr<CaptureDevice> qtCameraDevice(const QCameraDevice& cam)
{
    CaptureDevice::Description d;
    d.uniqueID = "qt:" + cam.id().toStdString();
    d.name = cam.description().toStdString();
    d.position = cam.position() == QCameraDevice::FrontFace  ? DevicePosition::front
                 : cam.position() == QCameraDevice::BackFace ? DevicePosition::back
                                                             : DevicePosition::unspecified;
    d.type = d.position == DevicePosition::unspecified ? DeviceType::external : DeviceType::wideAngle;
    d.mediaTypes = {MediaType::video};
    d.formats = formatsOf(cam, d.uniqueID);
    if (d.formats.empty()) {
        CaptureDeviceFormat f;
        f.identifier = d.uniqueID + ":640x480";
        f.dimensions = {640, 480};
        f.videoSupportedFrameRateRanges = {{1, 30}};
        f.videoMaxZoomFactor = 8;
        f.minISO = 50;
        f.maxISO = 3200;
        f.minExposureDuration = MediaTime(100000, 1000000000);
        f.maxExposureDuration = MediaTime(1, 2);
        f.highResolutionStillImageDimensions = f.dimensions;
        d.formats.push_back(f);
    }
    // The largest format at 30 fps or more, else the largest.
    d.defaultFormat = int(d.formats.size()) - 1;
    for (int i = int(d.formats.size()) - 1; i >= 0; --i) {
        if (d.formats[size_t(i)].supportsFrameRate(30)) {
            d.defaultFormat = i;
            break;
        }
    }
    d.manualControls = true;
    return CaptureDevice::create(std::move(d), std::make_shared<QtCameraBackend>(cam));
}

std::shared_ptr<CaptureDevice> qtDefaultMicrophone()
{
    if (!QCoreApplication::instance())
        return nullptr;
    QAudioDevice dev;
    onGuiThread([&] { dev = QMediaDevices::defaultAudioInput(); });
    if (dev.isNull())
        return nullptr;
    CaptureDevice::Description d;
    d.uniqueID = "qt:mic:" + dev.id().toStdString();
    d.name = dev.description().toStdString();
    d.type = DeviceType::microphone;
    d.mediaTypes = {MediaType::audio};
    d.manualControls = false;
    return CaptureDevice::create(std::move(d), std::make_shared<QtMicrophoneBackend>(dev));
}

} // namespace kiplo::media::detail
