// The process's device set: synthetic cameras, a file played as a camera, or the computer's
// cameras; and a microphone.

#include "media/capture/CaptureDevice.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/QtBackends.h"
#include "media/capture/detail/SyntheticBackends.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

namespace kiplo::media {

namespace {

struct CameraTraits {
    std::string id;
    bool front = false;
    bool depth = false;
    bool uhd = true;
    float isoMin = 32, isoMax = 3072;
    float fov = 69;
    float maxZoom = 16;
    Dimensions still{4032, 3024};
};

std::vector<CaptureDeviceFormat> cameraFormats(const CameraTraits& traits)
{
    struct Row {
        int w, h;
        double maxFps;
        bool photo;
    };
    std::vector<Row> rows = {{352, 288, 30, false},   {640, 480, 60, false},  {1280, 720, 60, false},
                             {1920, 1080, 60, false}, {1920, 1440, 30, true}};
    if (traits.uhd)
        rows.push_back({3840, 2160, 30, false});
    std::vector<CaptureDeviceFormat> out;
    for (const Row& r : rows) {
        CaptureDeviceFormat f;
        f.identifier = traits.id + ":" + std::to_string(r.w) + "x" + std::to_string(r.h);
        f.dimensions = {r.w, r.h};
        f.videoSupportedFrameRateRanges = {{1, r.maxFps}};
        f.videoMaxZoomFactor = r.w >= 3840 ? std::min(10.0f, traits.maxZoom) : traits.maxZoom;
        f.minISO = traits.isoMin;
        f.maxISO = traits.isoMax;
        f.minExposureDuration = MediaTime(50000, 1000000000); // 1/20000 s
        f.maxExposureDuration = MediaTime(1, 1);
        if (r.w >= 640)
            f.stabilizationModes = {VideoStabilizationMode::standard, VideoStabilizationMode::cinematic,
                                    VideoStabilizationMode::automatic};
        f.highResolutionStillImageDimensions = r.photo ? traits.still : Dimensions{r.w, r.h};
        if (traits.depth && r.w >= 640) {
            const int dh = r.w * 3 == r.h * 4 ? 240 : 180;
            f.supportedDepthDataFormats = {{{320, dh}, pixelformat::depthFloat32}, {{320, dh}, pixelformat::disparityFloat32}};
        }
        f.videoFieldOfView = traits.fov;
        out.push_back(std::move(f));
    }
    return out;
}

int photoFormatIndex(const std::vector<CaptureDeviceFormat>& formats)
{
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].dimensions == Dimensions{1920, 1440})
            return int(i);
    return 0;
}

std::shared_ptr<CaptureDevice> syntheticCamera(const std::string& id, const std::string& name, DeviceType type,
                                               DevicePosition pos, detail::SceneKind scene, double field,
                                               CameraTraits traits, bool torch, bool raw, bool proraw)
{
    CaptureDevice::Description d;
    d.uniqueID = id;
    d.name = name;
    d.type = type;
    d.position = pos;
    d.mediaTypes = {MediaType::video};
    traits.id = id;
    d.formats = cameraFormats(traits);
    d.defaultFormat = photoFormatIndex(d.formats);
    d.torch = torch;
    d.flash = torch;
    d.aperture = type == DeviceType::telephoto ? 2.8f : type == DeviceType::ultraWide ? 2.4f : 1.8f;
    d.synthetic = true;
    d.rawPhotos = raw;
    d.proRaw = proraw;
    auto backend = std::make_shared<detail::SyntheticCameraBackend>(std::make_shared<detail::SyntheticScene>(scene, field));
    return CaptureDevice::create(std::move(d), backend);
}

std::vector<std::shared_ptr<CaptureDevice>> syntheticCameras()
{
    const auto caps = SyntheticCamera::capabilities();
    auto has = [&](const std::string& c) {
        return (c == "back" && caps.back) || (c == "front" && caps.front) || (c == "tele" && caps.tele)
               || (c == "ultrawide" && caps.ultraWide);
    };
    const bool proraw = caps.proRaw;
    const bool raw = caps.raw || proraw;
    const bool depth = caps.depth;
    std::vector<std::shared_ptr<CaptureDevice>> out;
    using detail::SceneKind;
    if (has("back")) {
        CameraTraits wide;
        out.push_back(syntheticCamera("synthetic:back:wide", "Back Camera", DeviceType::wideAngle, DevicePosition::back,
                                      SceneKind::outdoor, 1.0, wide, true, raw, proraw));
        struct Lens {
            const char* cap;
            const char* id;
            const char* name;
            DeviceType type;
            double field;
            float isoMin, isoMax, fov;
        };
        for (const Lens& l : {Lens{"tele", "synthetic:back:tele", "Back Telephoto Camera", DeviceType::telephoto, 0.4, 40, 2560, 30},
                              Lens{"ultrawide", "synthetic:back:ultrawide", "Back Ultra Wide Camera", DeviceType::ultraWide, 1.8,
                                   50, 2000, 106}}) {
            if (!has(l.cap))
                continue;
            CameraTraits traits;
            traits.isoMin = l.isoMin;
            traits.isoMax = l.isoMax;
            traits.fov = l.fov;
            out.push_back(syntheticCamera(l.id, l.name, l.type, DevicePosition::back, SceneKind::outdoor, l.field, traits, true,
                                          raw, proraw));
        }
        if (depth) {
            CameraTraits dual;
            dual.depth = true;
            out.push_back(syntheticCamera("synthetic:back:dualwide", "Back Dual Wide Camera", DeviceType::dualWide,
                                          DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw));
            if (has("tele"))
                out.push_back(syntheticCamera("synthetic:back:dual", "Back Dual Camera", DeviceType::dual,
                                              DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw));
            if (has("tele") && has("ultrawide"))
                out.push_back(syntheticCamera("synthetic:back:triple", "Back Triple Camera", DeviceType::triple,
                                              DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw));
        }
    }
    if (has("front")) {
        CameraTraits front;
        front.front = true;
        front.uhd = false;
        front.isoMin = 25;
        front.isoMax = 2304;
        front.fov = 70;
        front.maxZoom = 5;
        front.still = {3088, 2316};
        out.push_back(syntheticCamera("synthetic:front:wide", "Front Camera", DeviceType::wideAngle,
                                      DevicePosition::front, SceneKind::selfie, 1.0, front, false, raw, false));
        if (depth) {
            front.depth = true;
            out.push_back(syntheticCamera("synthetic:front:truedepth", "Front TrueDepth Camera", DeviceType::trueDepth,
                                          DevicePosition::front, SceneKind::selfie, 1.0, front, false, raw, false));
        }
    }
    return out;
}

bool isVideoFile(const QString& path)
{
    static const QStringList ext = {"mov", "mp4", "m4v", "mkv", "avi", "webm"};
    return ext.contains(QFileInfo(path).suffix().toLower());
}

std::shared_ptr<CaptureDevice> fileCamera(const QString& path)
{
    CaptureDevice::Description d;
    d.uniqueID = "file:" + path.toStdString();
    d.name = "File Camera (" + QFileInfo(path).fileName().toStdString() + ")";
    d.type = DeviceType::wideAngle;
    d.position = DevicePosition::back;
    d.mediaTypes = {MediaType::video};
    CameraTraits traits;
    traits.id = d.uniqueID;
    d.formats = cameraFormats(traits);
    d.defaultFormat = photoFormatIndex(d.formats);
    d.torch = true;
    d.synthetic = true;
    auto scene = std::make_shared<detail::SyntheticScene>(detail::SceneKind::picture, 1.0);
    detail::SyntheticCameraBackend::PictureSource source;
    if (isVideoFile(path)) {
        source = detail::videoFileSource(path.toStdString());
    } else {
        auto loaded = std::make_shared<bool>(false);
        source = [path, loaded](detail::SyntheticScene& s, double) {
            if (*loaded)
                return true;
            QImage img(path);
            if (img.isNull())
                return false;
            img = img.convertToFormat(QImage::Format_ARGB32);
            gpu::PixelBuffer buf(img.width(), img.height(), gpu::PixelFormat::BGRA8);
            for (int y = 0; y < img.height(); ++y)
                std::memcpy(buf.row(y), img.constScanLine(y), size_t(img.width()) * 4);
            s.setPicture(buf);
            *loaded = true;
            return true;
        };
    }
    auto available = [path] { return QFileInfo(path).isReadable(); };
    auto backend = std::make_shared<detail::SyntheticCameraBackend>(scene, source, available);
    return CaptureDevice::create(std::move(d), backend);
}

std::shared_ptr<CaptureDevice> syntheticMicrophone(bool tone)
{
    CaptureDevice::Description d;
    d.uniqueID = "synthetic:microphone";
    d.name = tone ? "Synthetic Microphone (tone)" : "Synthetic Microphone";
    d.type = DeviceType::microphone;
    d.mediaTypes = {MediaType::audio};
    d.synthetic = true;
    d.manualControls = false;
    return CaptureDevice::create(std::move(d), std::make_shared<detail::SyntheticMicrophoneBackend>(tone));
}

struct Registry {
    std::mutex mutex;
    bool built = false;
    bool synthetic = false; // the devices are the synthetic set or a file
    std::optional<SyntheticCamera::Capabilities> override;
    std::vector<std::shared_ptr<CaptureDevice>> devices;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::vector<std::shared_ptr<CaptureDevice>> buildDevices(bool forceSynthetic, bool& syntheticMode)
{
    std::vector<std::shared_ptr<CaptureDevice>> out;
    const QString mode = qEnvironmentVariable("KIPLO_CAMERA");
    syntheticMode = false;
    if (forceSynthetic) {
        out = syntheticCameras();
        syntheticMode = true;
    } else if (mode.startsWith("file:")) {
        const QString path = mode.mid(5);
        if (!QFileInfo(path).isReadable())
            kiplo::log("⚠️ [Capture] KIPLO_CAMERA file is missing or unreadable: " + path.toStdString());
        out.push_back(fileCamera(path));
        syntheticMode = true;
    } else if (mode == "synthetic") {
        out = syntheticCameras();
        syntheticMode = true;
    } else {
        out = detail::qtCameraDevices();
        if (out.empty()) {
            out = syntheticCameras();
            syntheticMode = true;
        }
    }
    const QString mic = qEnvironmentVariable("KIPLO_MICROPHONE");
    if (mic == "none")
        return out; // a computer without a microphone
    std::shared_ptr<CaptureDevice> microphone;
    if (mic != "tone" && mic != "silence" && (!syntheticMode || mic == "system"))
        microphone = detail::qtDefaultMicrophone();
    if (!microphone)
        microphone = syntheticMicrophone(mic == "tone");
    out.push_back(microphone);
    return out;
}

} // namespace

std::vector<std::shared_ptr<CaptureDevice>> allCaptureDevices()
{
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.built)
            return r.devices;
    }
    bool force;
    {
        std::lock_guard lock(r.mutex);
        force = r.override.has_value();
    }
    // Built without the lock: finding the computer's devices waits for the GUI thread, which
    // may itself be asking for the devices.
    bool synthetic = false;
    auto devices = buildDevices(force, synthetic);
    std::lock_guard lock(r.mutex);
    if (!r.built) {
        r.devices = std::move(devices);
        r.synthetic = synthetic;
        r.built = true;
    }
    return r.devices;
}

// Synthetic camera facade ----------------------------------------------------------------------

SyntheticCamera::Capabilities SyntheticCamera::Capabilities::parse(const std::string& text)
{
    Capabilities c{false, false, false, false, false, false, false};
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        item.erase(std::remove_if(item.begin(), item.end(), ::isspace), item.end());
        std::transform(item.begin(), item.end(), item.begin(), ::tolower);
        if (item == "front")
            c.front = true;
        else if (item == "back")
            c.back = true;
        else if (item == "tele")
            c.tele = true;
        else if (item == "ultrawide")
            c.ultraWide = true;
        else if (item == "depth")
            c.depth = true;
        else if (item == "raw")
            c.raw = true;
        else if (item == "proraw")
            c.raw = c.proRaw = true;
    }
    return c;
}

std::string SyntheticCamera::Capabilities::toString() const
{
    std::string out;
    auto add = [&](bool on, const char* word) {
        if (on)
            out += (out.empty() ? "" : ",") + std::string(word);
    };
    add(front, "front");
    add(back, "back");
    add(tele, "tele");
    add(ultraWide, "ultrawide");
    add(depth, "depth");
    add(raw, "raw");
    add(proRaw, "proraw");
    return out;
}

SyntheticCamera::Capabilities SyntheticCamera::capabilities()
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.override)
            return *r.override;
    }
    std::string text = qEnvironmentVariable("KIPLO_SYNTHETIC_CAPS").toStdString();
    if (text.empty())
        text = UserDefaults::standard().string(settingsKey).value_or("");
    return text.empty() ? Capabilities{} : Capabilities::parse(text);
}

void SyntheticCamera::use(const Capabilities& caps)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.override = caps;
    r.devices.clear();
    r.built = false;
}

void SyntheticCamera::clearOverride()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.override.reset();
    r.devices.clear();
    r.built = false;
}

bool SyntheticCamera::isInUse()
{
    allCaptureDevices();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.synthetic;
}

gpu::PixelBuffer SyntheticCamera::renderScene(Dimensions size, DevicePosition position, double seconds)
{
    if (size.isEmpty())
        return {};
    detail::SyntheticScene scene(position == DevicePosition::front ? detail::SceneKind::selfie : detail::SceneKind::outdoor, 1.0);
    detail::DeviceState s;
    s.iso = 100;
    s.exposureDuration = MediaTime(1, 100);
    s.gains = whitebalance::gainsForTemperatureAndTint({detail::SyntheticScene::kIlluminantTemperature, 0});
    detail::FrameBundle b;
    scene.renderFrame(s, size, seconds, false, false, b);
    return b.image;
}

void resetCaptureDevices()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.devices.clear();
    r.built = false;
}

} // namespace kiplo::media
