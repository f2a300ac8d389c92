// The process's device set: synthetic cameras, a file played as a camera, or the computer's
// cameras; and a microphone.

#include "media/capture/CaptureDevice.h"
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
#include <set>
#include <sstream>

namespace kiplo::media {

namespace {

constexpr const char* kSyntheticCapsKey = "kiplo.synthetic.caps";

struct CameraSpec {
    std::string id;
    bool front = false;
    bool depth = false;
    bool uhd = true;
    float isoMin = 32, isoMax = 3072;
    float fov = 69;
    float maxZoom = 16;
    Dimensions still{4032, 3024};
};

std::vector<CaptureDeviceFormat> cameraFormats(const CameraSpec& spec)
{
    struct Row {
        int w, h;
        double maxFps;
        bool photo;
    };
    std::vector<Row> rows = {{352, 288, 30, false},   {640, 480, 60, false},  {1280, 720, 60, false},
                             {1920, 1080, 60, false}, {1920, 1440, 30, true}};
    if (spec.uhd)
        rows.push_back({3840, 2160, 30, false});
    std::vector<CaptureDeviceFormat> out;
    for (const Row& r : rows) {
        CaptureDeviceFormat f;
        f.identifier = spec.id + ":" + std::to_string(r.w) + "x" + std::to_string(r.h);
        f.dimensions = {r.w, r.h};
        f.videoSupportedFrameRateRanges = {{1, r.maxFps}};
        f.videoMaxZoomFactor = r.w >= 3840 ? std::min(10.0f, spec.maxZoom) : spec.maxZoom;
        f.minISO = spec.isoMin;
        f.maxISO = spec.isoMax;
        f.minExposureDuration = MediaTime(50000, 1000000000); // 1/20000 s
        f.maxExposureDuration = MediaTime(1, 1);
        if (r.w >= 640)
            f.stabilizationModes = {VideoStabilizationMode::standard, VideoStabilizationMode::cinematic,
                                    VideoStabilizationMode::automatic};
        f.highResolutionStillImageDimensions = r.photo ? spec.still : Dimensions{r.w, r.h};
        if (spec.depth && r.w >= 640) {
            const int dh = r.w * 3 == r.h * 4 ? 240 : 180;
            f.supportedDepthDataFormats = {{{320, dh}, pixelformat::depthFloat32}, {{320, dh}, pixelformat::disparityFloat32}};
        }
        f.videoFieldOfView = spec.fov;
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

std::set<std::string> syntheticCaps()
{
    std::string text = qEnvironmentVariable("KIPLO_SYNTHETIC_CAPS").toStdString();
    if (text.empty())
        text = UserDefaults::standard().string(kSyntheticCapsKey).value_or("");
    if (text.empty())
        text = "front,back";
    std::set<std::string> caps;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        item.erase(std::remove_if(item.begin(), item.end(), ::isspace), item.end());
        std::transform(item.begin(), item.end(), item.begin(), ::tolower);
        if (!item.empty())
            caps.insert(item);
    }
    return caps;
}

std::shared_ptr<CaptureDevice> syntheticCamera(const std::string& id, const std::string& name, DeviceType type,
                                               DevicePosition pos, detail::SceneKind scene, double field,
                                               CameraSpec spec, bool torch, bool raw, bool proraw)
{
    CaptureDevice::Description d;
    d.uniqueID = id;
    d.name = name;
    d.type = type;
    d.position = pos;
    d.mediaTypes = {MediaType::video};
    spec.id = id;
    d.formats = cameraFormats(spec);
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
    const auto caps = syntheticCaps();
    auto has = [&](const char* c) { return caps.count(c) > 0; };
    const bool proraw = has("proraw");
    const bool raw = has("raw") || proraw;
    const bool depth = has("depth");
    std::vector<std::shared_ptr<CaptureDevice>> out;
    using detail::SceneKind;
    if (has("back")) {
        CameraSpec wide;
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
            CameraSpec spec;
            spec.isoMin = l.isoMin;
            spec.isoMax = l.isoMax;
            spec.fov = l.fov;
            out.push_back(syntheticCamera(l.id, l.name, l.type, DevicePosition::back, SceneKind::outdoor, l.field, spec, true,
                                          raw, proraw));
        }
        if (depth) {
            CameraSpec dual;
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
        CameraSpec front;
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
    CameraSpec spec;
    spec.id = d.uniqueID;
    d.formats = cameraFormats(spec);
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
    std::vector<std::shared_ptr<CaptureDevice>> devices;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::vector<std::shared_ptr<CaptureDevice>> buildDevices()
{
    std::vector<std::shared_ptr<CaptureDevice>> out;
    const QString mode = qEnvironmentVariable("KIPLO_CAMERA");
    bool syntheticMode = false;
    if (mode.startsWith("file:")) {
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
    // Built without the lock: finding the computer's devices waits for the GUI thread, which
    // may itself be asking for the devices.
    auto devices = buildDevices();
    std::lock_guard lock(r.mutex);
    if (!r.built) {
        r.devices = std::move(devices);
        r.built = true;
    }
    return r.devices;
}

void resetCaptureDevices()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.devices.clear();
    r.built = false;
}

} // namespace kiplo::media
