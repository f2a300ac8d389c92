// The computer's cameras and microphone through Qt Multimedia. The Qt objects live on the GUI
// thread; frames and samples are converted where Qt delivers them and handed to the session.

#include "media/capture/detail/QtBackends.h"

#include "media/capture/detail/DeviceBackend.h"
#include "media/capture/detail/FaceFinder.h"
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
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace kiplo::media::detail {

namespace {

// Runs fn on the GUI thread and waits for it. False when there is no application object.
bool onGuiThread(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    return true;
}

// Ends a start attempt: on failure reports it and stops the backend.
template <class Backend>
bool concludeStart(Backend& backend, bool ok, const std::string& failure, CaptureError* error)
{
    if (!ok) {
        if (error)
            *error = CaptureError::make(CaptureError::Code::deviceNotAvailable, failure);
        backend.stop();
        return false;
    }
    backend.streaming_ = true;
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

class QtCameraBackend : public DeviceBackend {
public:
    explicit QtCameraBackend(QCameraDevice device) : qdevice_(std::move(device)) {}
    ~QtCameraBackend() override { stop(); }

    bool start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink, CaptureError* error) override
    {
        stop();
        {
            std::lock_guard lock(mutex_);
            request_ = request;
            sink_ = std::move(frames);
            device_ = &device;
            last_ = {};
            lastPts_ = MediaTime::invalid();
        }
        bool ok = false;
        QString why;
        const bool ran = onGuiThread([&] {
            camera_ = std::make_unique<QCamera>(qdevice_);
            session_ = std::make_unique<QMediaCaptureSession>();
            videoSink_ = std::make_unique<QVideoSink>();
            session_->setCamera(camera_.get());
            session_->setVideoSink(videoSink_.get());
            QObject::connect(videoSink_.get(), &QVideoSink::videoFrameChanged, videoSink_.get(),
                             [this](const QVideoFrame& f) { onFrame(f); }, Qt::DirectConnection);
            applyControls(device);
            hardwareZoom_ = camera_->maximumZoomFactor() > 1.0f;
            camera_->start();
            ok = camera_->isActive() || camera_->error() == QCamera::NoError;
            if (!ok)
                why = camera_->errorString();
        });
        return concludeStart(*this, ran && ok,
                             "The camera could not be started: " + (ran ? why.toStdString() : std::string("no Qt application")),
                             error);
    }

    void stop() override
    {
        onGuiThread([&] {
            if (camera_)
                camera_->stop();
            session_.reset();
            videoSink_.reset();
            camera_.reset();
        });
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
        streaming_ = false;
    }

    bool isStreaming() const override { return streaming_; }
    bool deliversFaces() const override { return faces_.available(); }

    void updateRequest(const StreamRequest& request) override
    {
        std::lock_guard lock(mutex_);
        request_ = request;
    }

    std::optional<StillImage> captureStill(CaptureDevice& device, const StillRequest& request, CaptureError* error) override
    {
        gpu::PixelBuffer frame;
        MediaTime pts;
        {
            std::lock_guard lock(mutex_);
            frame = last_;
            pts = lastPts_;
        }
        if (frame.isNull()) {
            if (error)
                *error = CaptureError::make(CaptureError::Code::sessionNotRunning, "The camera has delivered no frame yet.");
            return std::nullopt;
        }
        StillImage still;
        still.image = digitalZoom(frame, device.videoZoomFactor()).clone();
        if (!request.dimensions.isEmpty() && request.dimensions.width < still.image.width()) {
            QImage view(still.image.data(), still.image.width(), still.image.height(), int(still.image.stride()),
                        QImage::Format_ARGB32);
            still.image = toBgra(view, request.dimensions);
        }
        still.pts = pts;
        return still;
    }

    void controlsChanged(CaptureDevice& device) override
    {
        onGuiThread([&] {
            if (camera_)
                applyControls(device);
        });
    }

private:
    // Hands the device's controls to the camera as far as it supports them.
    void applyControls(CaptureDevice& device)
    {
        const auto features = camera_->supportedFeatures();
        camera_->setExposureCompensation(device.exposureTargetBias());
        if (device.exposureMode() == ExposureMode::custom) {
            if (features & QCamera::Feature::IsoSensitivity)
                camera_->setManualIsoSensitivity(int(device.ISO()));
            if (features & QCamera::Feature::ManualExposureTime)
                camera_->setManualExposureTime(float(device.exposureDuration().seconds()));
        } else {
            camera_->setAutoIsoSensitivity();
            camera_->setAutoExposureTime();
        }
        if (device.whiteBalanceMode() == WhiteBalanceMode::locked && (features & QCamera::Feature::ColorTemperature)) {
            const auto tt = device.temperatureAndTintValues(device.deviceWhiteBalanceGains());
            camera_->setColorTemperature(int(tt.temperature));
        } else {
            camera_->setWhiteBalanceMode(QCamera::WhiteBalanceAuto);
        }
        if (camera_->maximumZoomFactor() > 1.0f)
            camera_->setZoomFactor(std::min(device.videoZoomFactor(), camera_->maximumZoomFactor()));
        if (camera_->isTorchModeSupported(QCamera::TorchOn))
            camera_->setTorchMode(device.torchMode() == TorchMode::on ? QCamera::TorchOn : QCamera::TorchOff);
        if (device.focusMode() == FocusMode::locked && (features & QCamera::Feature::FocusDistance))
            camera_->setFocusDistance(device.lensPosition());
        else if (camera_->isFocusModeSupported(QCamera::FocusModeAuto))
            camera_->setFocusMode(QCamera::FocusModeAuto);
    }

    void onFrame(const QVideoFrame& frame)
    {
        if (!frame.isValid())
            return;
        FrameSink sink;
        CaptureDevice* device;
        MediaTime lastPts;
        bool wantFaces;
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
            device = device_;
            lastPts = lastPts_;
            wantFaces = request_.wantFaces;
        }
        if (!sink || !device)
            return;
        const MediaTime now = captureClockNow();
        const MediaTime minDur = device->activeVideoMinFrameDuration();
        if (lastPts.isValid() && minDur.isValid() && now.seconds() - lastPts.seconds() < minDur.seconds() * 0.9)
            return; // faster than the asked frame rate
        const QImage img = frame.toImage();
        if (img.isNull())
            return;
        FrameBundle b;
        b.image = toBgra(img, device->activeFormat().dimensions);
        if (!hardwareZoom_)
            b.image = digitalZoom(b.image, device->videoZoomFactor());
        b.pts = now;
        b.duration = minDur;
        if (wantFaces) {
            b.faces = faces_.find(b.image);
            b.hasFaces = true;
        }
        {
            std::lock_guard lock(mutex_);
            last_ = b.image;
            lastPts_ = now;
        }
        sink(std::move(b));
    }

    QCameraDevice qdevice_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QVideoSink> videoSink_;
    std::mutex mutex_;
    FrameSink sink_;
    StreamRequest request_;
    mutable FaceFinder faces_;
    CaptureDevice* device_ = nullptr;
    gpu::PixelBuffer last_;
    MediaTime lastPts_;
    std::atomic<bool> hardwareZoom_{false};

public:
    std::atomic<bool> streaming_{false};
};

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
        sink_ = std::move(audio);
        bool ok = false;
        const bool ran = onGuiThread([&] {
            QAudioFormat want;
            want.setSampleRate(48000);
            want.setChannelCount(2);
            want.setSampleFormat(QAudioFormat::Float);
            const QAudioFormat format = qdevice_.isFormatSupported(want) ? want : qdevice_.preferredFormat();
            converter_ = std::make_unique<PcmConverter>(format);
            source_ = std::make_unique<QAudioSource>(qdevice_, format);
            io_ = source_->start();
            ok = io_ != nullptr && source_->error() == QAudio::NoError;
            if (ok) {
                startTime_ = captureClockNow();
                produced_ = 0;
                QObject::connect(io_, &QIODevice::readyRead, io_, [this] { onData(); });
            }
        });
        return concludeStart(*this, ran && ok, "The microphone could not be started.", error);
    }

    void stop() override
    {
        onGuiThread([&] {
            if (source_)
                source_->stop();
            source_.reset();
            io_ = nullptr;
        });
        streaming_ = false;
    }

    bool isStreaming() const override { return streaming_; }

private:
    void onData()
    {
        if (!io_ || !sink_)
            return;
        auto floats = converter_->convert(io_->readAll());
        if (floats.empty())
            return;
        auto buf = std::make_shared<AudioBuffer>();
        buf->sampleRate = 48000;
        buf->channels = 2;
        buf->time = MediaTime(startTime_.value + produced_ * 1000000000LL / 48000, 1000000000);
        produced_ += int64_t(floats.size() / 2);
        buf->floats = std::move(floats);
        sink_(std::move(buf));
    }

    QAudioDevice qdevice_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    std::unique_ptr<PcmConverter> converter_;
    AudioSink sink_;
    MediaTime startTime_;
    int64_t produced_ = 0;

public:
    std::atomic<bool> streaming_{false};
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
    for (const QCameraDevice& cam : cams) {
        CaptureDevice::Description d;
        d.uniqueID = "qt:" + cam.id().toStdString();
        d.name = cam.description().toStdString();
        d.position = cam.position() == QCameraDevice::FrontFace  ? DevicePosition::front
                     : cam.position() == QCameraDevice::BackFace ? DevicePosition::back
                                                                 : DevicePosition::unspecified;
        d.type = d.position == DevicePosition::unspecified ? DeviceType::external : DeviceType::wideAngle;
        d.mediaTypes = {MediaType::video};
        d.formats = formatsOf(cam, d.uniqueID);
        if (d.formats.empty())
            continue;
        // The largest format at 30 fps or more, else the largest.
        d.defaultFormat = int(d.formats.size()) - 1;
        for (int i = int(d.formats.size()) - 1; i >= 0; --i) {
            if (d.formats[size_t(i)].supportsFrameRate(30)) {
                d.defaultFormat = i;
                break;
            }
        }
        d.manualControls = true;
        out.push_back(CaptureDevice::create(std::move(d), std::make_shared<QtCameraBackend>(cam)));
    }
    return out;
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
