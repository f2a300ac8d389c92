// The process's device set: synthetic cameras, a file played as a camera, or the computer's
// cameras; and a microphone.

#include "gpu/PhotoReader.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/QtBackends.h"
#include "media/capture/detail/SyntheticBackends.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace kiplo::media {

namespace {

// What sets one synthetic camera's formats apart from another's. The defaults are those of the
// back wide camera; the other cameras override what differs. `id` becomes the prefix of the format
// identifiers.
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

CaptureDeviceFormat cameraFormat(const CameraTraits& traits, std::string identifier, Dimensions size,
                                 FrameRateRange rates, bool photo)
{
    CaptureDeviceFormat f;
    f.identifier = std::move(identifier);
    f.dimensions = size;
    f.videoSupportedFrameRateRanges = {rates};
    // Formats 3840 wide or more zoom to 10 at most: a camera of 16 is cut to 10, while one of 5
    // keeps its 5.
    f.videoMaxZoomFactor = size.width >= 3840 ? std::min(10.0f, traits.maxZoom) : traits.maxZoom;
    f.minISO = traits.isoMin;
    f.maxISO = traits.isoMax;
    f.minExposureDuration = MediaTime(50000, 1000000000); // 1/20000 s
    f.maxExposureDuration = MediaTime(1, 1);
    // Smaller formats, such as the built-in 352x288, get no stabilization and, further down, no
    // depth.
    if (size.width >= 640)
        f.stabilizationModes = {VideoStabilizationMode::standard, VideoStabilizationMode::cinematic,
                                VideoStabilizationMode::automatic};
    // Only a photo format takes stills larger than its frames, such as 4032x3024 from 1920x1440;
    // the others take them at frame size.
    f.highResolutionStillImageDimensions = photo ? traits.still : size;
    if (traits.depth && size.width >= 640) {
        // The 4:3 test in whole numbers: 1920x1440 gives 5760 on both sides and a depth height of
        // 240; 1280x720 gives 3840 against 2880 and so 180.
        const int dh = size.width * 3 == size.height * 4 ? 240 : 180;
        f.supportedDepthDataFormats = {{{320, dh}, pixelformat::depthFloat32}, {{320, dh}, pixelformat::disparityFloat32}};
    }
    f.videoFieldOfView = traits.fov;
    return f;
}

// The formats KIPLO_SYNTHETIC_FORMATS asks for, or nothing (the built-in list) when it is unset or
// malformed.
std::optional<std::vector<SyntheticCamera::FormatItem>> formatsFromEnvironment()
{
    const std::string text = qEnvironmentVariable(SyntheticCamera::formatsVariable).toStdString();
    if (text.empty())
        return std::nullopt;
    // One bad item drops the whole list: the log line names it and the camera keeps its built-in
    // formats.
    auto parsed = SyntheticCamera::parseFormats(text);
    if (!parsed) {
        kiplo::log(std::string("⚠️ [Capture] ") + SyntheticCamera::formatsVariable + " ignored: " + parsed.error());
        return std::nullopt;
    }
    return std::move(*parsed);
}

std::vector<CaptureDeviceFormat> cameraFormats(const CameraTraits& traits,
                                               const std::optional<std::vector<SyntheticCamera::FormatItem>>& custom)
{
    std::vector<CaptureDeviceFormat> out;
    if (custom) {
        // Counts equal names: the first keeps its plain name, the second gets \"#2\". The formats
        // stay in the order of the list, since its first item is the default.
        std::map<std::string, int> seen;
        for (const auto& item : *custom) {
            std::string name = std::to_string(item.dimensions.width) + "x" + std::to_string(item.dimensions.height) + "@"
                               + toText(item.minFrameRate) + "-" + toText(item.maxFrameRate);
            if (const int n = ++seen[name]; n > 1)
                name += "#" + std::to_string(n); // identifiers stay unique within the camera
            out.push_back(cameraFormat(traits, traits.id + ":" + name, item.dimensions,
                                       {item.minFrameRate, item.maxFrameRate}, false));
        }
        return out;
    }
    struct Row {
        int w, h;
        double maxFps;
        bool photo;
    };
    // defaultFormatIndex looks for 1920x1440 by its size, so a change to the photo row has to be
    // made there too.
    std::vector<Row> rows = {{352, 288, 30, false},   {640, 480, 60, false},  {1280, 720, 60, false},
                             {1920, 1080, 60, false}, {1920, 1440, 30, true}};
    if (traits.uhd)
        rows.push_back({3840, 2160, 30, false});
    for (const Row& r : rows)
        out.push_back(cameraFormat(traits, traits.id + ":" + std::to_string(r.w) + "x" + std::to_string(r.h), {r.w, r.h},
                                   {1, r.maxFps}, r.photo));
    return out;
}

// The built-in list starts on its photo format; a list of the environment on its first format.
int defaultFormatIndex(const std::vector<CaptureDeviceFormat>& formats, bool custom)
{
    if (custom)
        return 0;
    // Without a 1920x1440 format the first one is the default.
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].dimensions == Dimensions{1920, 1440})
            return int(i);
    return 0;
}

std::shared_ptr<CaptureDevice> syntheticCamera(const std::string& id, const std::string& name, DeviceType type,
                                               DevicePosition pos, detail::SceneKind scene, double field,
                                               CameraTraits traits, bool torch, bool raw, bool proraw,
                                               const std::optional<std::vector<SyntheticCamera::FormatItem>>& custom)
{
    // capabilities() takes the registry's mutex, so no camera may be built while that mutex is
    // held: it is not recursive and the thread would block itself.
    const bool manual = SyntheticCamera::capabilities().manualControls;
    CaptureDevice::Description d;
    d.uniqueID = id;
    d.name = name;
    d.type = type;
    d.position = pos;
    d.mediaTypes = {MediaType::video};
    // `traits` is a copy, so callers can pass the same traits for several cameras and each still
    // gets its own identifiers.
    traits.id = id;
    d.formats = cameraFormats(traits, custom);
    d.defaultFormat = defaultFormatIndex(d.formats, custom.has_value());
    d.torch = torch;
    d.flash = torch;
    d.aperture = type == DeviceType::telephoto ? 2.8f : type == DeviceType::ultraWide ? 2.4f : 1.8f;
    d.synthetic = true;
    d.rawPhotos = raw;
    d.proRaw = proraw;
    d.hevcStills = SyntheticCamera::capabilities().hevc;
    d.manualControls = manual;
    auto backend = std::make_shared<detail::SyntheticCameraBackend>(std::make_shared<detail::SyntheticScene>(scene, field));
    return CaptureDevice::create(std::move(d), backend);
}

std::vector<std::shared_ptr<CaptureDevice>> syntheticCameras()
{
    // Builds the set the capabilities describe, back cameras first. The telephoto, ultra wide and
    // combined back cameras are made only together with \"back\": \"front,tele\" gives the front
    // camera alone.
    const auto caps = SyntheticCamera::capabilities();
    auto has = [&](const std::string& c) {
        return (c == "back" && caps.back) || (c == "front" && caps.front) || (c == "tele" && caps.tele)
               || (c == "ultrawide" && caps.ultraWide);
    };
    const bool proraw = caps.proRaw;
    // parse() already sets raw along with proraw, but capabilities handed to use() may have proRaw
    // alone.
    const bool raw = caps.raw || proraw;
    const bool depth = caps.depth;
    const auto custom = formatsFromEnvironment();
    std::vector<std::shared_ptr<CaptureDevice>> out;
    using detail::SceneKind;
    if (has("back")) {
        CameraTraits wide;
        out.push_back(syntheticCamera("synthetic:back:wide", "Back Camera", DeviceType::wideAngle, DevicePosition::back,
                                      SceneKind::outdoor, 1.0, wide, true, raw, proraw, custom));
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
                                          raw, proraw, custom));
        }
        if (depth) {
            // The combined cameras exist only with depth. The dual wide then needs nothing more,
            // the dual also needs tele, and the triple both tele and ultrawide.
            CameraTraits dual;
            dual.depth = true;
            out.push_back(syntheticCamera("synthetic:back:dualwide", "Back Dual Wide Camera", DeviceType::dualWide,
                                          DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw, custom));
            if (has("tele"))
                out.push_back(syntheticCamera("synthetic:back:dual", "Back Dual Camera", DeviceType::dual,
                                              DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw, custom));
            if (has("tele") && has("ultrawide"))
                out.push_back(syntheticCamera("synthetic:back:triple", "Back Triple Camera", DeviceType::triple,
                                              DevicePosition::back, SceneKind::outdoor, 1.0, dual, true, raw, proraw, custom));
        }
    }
    if (has("front")) {
        CameraTraits front;
        front.front = true;
        // Takes 3840x2160 out of the built-in list only; a list from the environment is used as it
        // stands.
        front.uhd = false;
        front.isoMin = 25;
        front.isoMax = 2304;
        front.fov = 70;
        front.maxZoom = 5;
        front.still = {3088, 2316};
        out.push_back(syntheticCamera("synthetic:front:wide", "Front Camera", DeviceType::wideAngle,
                                      DevicePosition::front, SceneKind::selfie, 1.0, front, false, raw, proraw, custom));
        if (depth) {
            // The plain front camera has already taken its copy of the traits, so turning depth on
            // here affects only the TrueDepth one.
            front.depth = true;
            out.push_back(syntheticCamera("synthetic:front:truedepth", "Front TrueDepth Camera", DeviceType::trueDepth,
                                          DevicePosition::front, SceneKind::selfie, 1.0, front, false, raw, proraw, custom));
        }
    }
    return out;
}

bool isVideoFile(const QString& path)
{
    static const QStringList ext = {"mov", "mp4", "m4v", "mkv", "avi", "webm"};
    // Goes by the suffix alone, in either case: \"clip.MOV\" is a video, and a file with another
    // suffix or none goes to the photo reader.
    return ext.contains(QFileInfo(path).suffix().toLower());
}

// The scale at which an upright picture of `upright` covers every size of `sizes` in either pose
// (0 without sizes).
double coverScale(QSize upright, const std::vector<Dimensions>& sizes)
{
    // Both poses count since the camera can be held either way. For a 6000x4000 picture and a size
    // of 1920x1080, landscape needs 0.32 and portrait 0.48 (1920 over 4000), so the result is
    // 0.48.
    double cover = 0;
    for (const Dimensions d : sizes)
        for (const QSize size : {QSize(d.width, d.height), QSize(d.height, d.width)})
            cover = std::max({cover, double(size.width()) / upright.width(), double(size.height()) / upright.height()});
    return cover;
}

// The picture of a file camera, decoded on a worker through the photo reader, upright: first
// at a reduced size for the frames of the camera's default format, so the preview starts early,
// then
// to what its stills need (the largest of the formats' sizes), which a still waits for. The file
// is checked before (`check`): a file the reader refuses makes no camera.
class FilePicture : public std::enable_shared_from_this<FilePicture> {
public:
    static Expected<std::shared_ptr<FilePicture>, std::string> check(const QString& path,
                                                                      const std::vector<CaptureDeviceFormat>& formats,
                                                                      size_t defaultFormat)
    {
        // Reads only the header, so a refused file is known at once and no pixels are decoded
        // here. The picture returned holds just its decode sizes; decode() has to follow, or
        // awaitLast() would wait without end.
        auto reader = gpu::PhotoReader::fromFile(path);
        const auto header = reader.header();
        if (!header)
            return unexpected(gpu::describe(header.error()));
        // The header's size is in the file's own pose. Covering is worked out upright, and the
        // result is turned back because the reader is given sizes in the file's pose.
        const bool swapped = gpu::swapsAxes(header->orientation);
        const QSize upright = swapped ? header->size.transposed() : header->size;
        std::vector<Dimensions> frames, all;
        for (const CaptureDeviceFormat& f : formats)
            all.insert(all.end(), {f.dimensions, f.highResolutionStillImageDimensions});
        if (defaultFormat < formats.size())
            frames.push_back(formats[defaultFormat].dimensions);
        // The decode sizes, in the file's own pose; none is the whole picture.
        const auto decodeSize = [&](double cover) {
            // A picture too small to cover the sizes is decoded whole, never enlarged. An
            // 8064x6048 one with stills of 4032x3024 has a cover of 4032 / 6048, about 0.67, and
            // is decoded at about 5376x4032.
            if (!(cover > 0 && cover < 1))
                return QSize();
            const QSize scaled(int(std::ceil(upright.width() * cover)), int(std::ceil(upright.height() * cover)));
            return swapped ? scaled.transposed() : scaled;
        };
        auto picture = std::shared_ptr<FilePicture>(new FilePicture);
        const QSize still = decodeSize(coverScale(upright, all));
        // A JPEG decodes at a half, a quarter or an eighth of its size for little more than the
        // cost of the smaller picture: the first one is the smallest of those that covers half
        // the frame (the preview shows it smaller still) where that is smaller than the still's.
        const double frameCover = coverScale(upright, frames);
        // For an 8064x6048 JPEG and 1920x1440 frames the cover is about 0.32 and half of it 0.16:
        // a half and a quarter still reach that, an eighth (0.125) does not, so the reduction
        // stops at 4 and the first picture is 2016x1512.
        int reduction = 1;
        while (header->format == gpu::PhotoFormat::jpeg && reduction < 8 && frameCover > 0 &&
               1.0 / (reduction * 2) >= frameCover / 2)
            reduction *= 2;
        // Rounds up, so a side that does not divide evenly keeps its last pixels: 4001 at a
        // quarter is 1001.
        const QSize first((header->size.width() + reduction - 1) / reduction, (header->size.height() + reduction - 1) / reduction);
        // Both sizes are in the file's pose, so their widths can be compared. An empty still size
        // means the whole picture, which any reduction is smaller than.
        if (reduction > 1 && (still.isEmpty() || first.width() < still.width()))
            picture->sizes_.push_back(first);
        // The still's size has to stay last: awaitLast() waits for the end of the list and takes
        // what was decoded last.
        picture->sizes_.push_back(still);
        return picture;
    }

    // Decodes the pictures one after the other on a worker.
    void decode(const QString& path)
    {
        // The captured `self` keeps the picture alive until the worker is done, even if the camera
        // is dropped meanwhile.
        DispatchQueue::global(QoS::userInitiated).async([self = shared_from_this(), path] {
            for (const QSize size : self->sizes_) {
                auto reader = gpu::PhotoReader::fromFile(path);
                reader.setDecodeSize(size);
                auto photo = reader.read();
                gpu::PixelBuffer pixels = photo ? photo->toPixelBuffer(gpu::PixelFormat::BGRA8) : gpu::PixelBuffer();
                // Taken only after the slow decoding, so update(), called for frames, does not
                // wait for it.
                std::lock_guard lock(self->mutex_);
                if (pixels.isNull()) {
                    kiplo::log("⚠️ [Capture] KIPLO_CAMERA file " + path.toStdString() + " could not be decoded: " +
                               (photo ? std::string("The photo gives no pixels") : gpu::describe(photo.error())));
                    // Ends the list but not the task: a smaller picture decoded before stays in
                    // use, and finished_ is still set below, without which a waiting still would
                    // never return.
                    break;
                }
                // Replaces a picture that no frame has fetched yet, so the scene gets only the
                // newest.
                self->decoded_ = std::move(pixels);
            }
            std::lock_guard lock(self->mutex_);
            self->finished_ = true;
            self->changed_.notify_all();
        });
    }

    // Hands the newest decoded picture to the scene; false while none is decoded.
    bool update(detail::SyntheticScene& scene)
    {
        std::lock_guard lock(mutex_);
        return give(scene);
    }

    // Waits for the last picture (the one stills are taken from) and hands it to the scene.
    void awaitLast(detail::SyntheticScene& scene)
    {
        std::unique_lock lock(mutex_);
        // The condition also covers a worker that finished before the wait began, and wake-ups
        // without a notification.
        changed_.wait(lock, [&] { return finished_; });
        give(scene);
    }

private:
    FilePicture() = default;

    // Call with mutex_ held. Each decoded picture is handed over once and then let go here; later
    // calls find nothing new but still return true, since the scene has its picture.
    bool give(detail::SyntheticScene& scene)
    {
        if (!decoded_.isNull()) {
            scene.setPicture(decoded_);
            decoded_ = gpu::PixelBuffer();
            given_ = true;
        }
        return given_;
    }

    // One or two sizes, filled by check() before the worker starts and not changed after, so they
    // are read without the lock.
    std::vector<QSize> sizes_;
    // Guards decoded_, given_ and finished_, which the worker shares with the threads that ask for
    // frames and stills.
    std::mutex mutex_;
    std::condition_variable changed_;
    gpu::PixelBuffer decoded_; // decoded and not yet handed to the scene
    // given_: the scene has had a picture. finished_: the worker is done, whether or not the
    // decoding worked.
    bool given_ = false, finished_ = false;
};

// A picture or a video file played as the back camera; none (with one line) for a picture the
// photo reader refuses: an empty, cut or oversized file, or one of a format it does not read.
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
    const auto custom = formatsFromEnvironment();
    d.formats = cameraFormats(traits, custom);
    d.defaultFormat = defaultFormatIndex(d.formats, custom.has_value());
    d.torch = true;
    d.synthetic = true;
    auto scene = std::make_shared<detail::SyntheticScene>(detail::SceneKind::picture, 1.0);
    std::shared_ptr<detail::SyntheticCameraBackend> backend;
    if (isVideoFile(path)) {
        // Unlike a refused photo, an unreadable video only gets a log line and still makes a
        // camera. The check handed to the backend looks at the file anew at each call.
        if (!QFileInfo(path).isReadable())
            kiplo::log("⚠️ [Capture] KIPLO_CAMERA file is missing or unreadable: " + path.toStdString());
        backend = std::make_shared<detail::SyntheticCameraBackend>(scene, detail::videoFileSource(path.toStdString()),
                                                                   [path] { return QFileInfo(path).isReadable(); });
    } else {
        // Needs the formats set above, as the decode sizes come from them, and has to come before
        // `d` is moved into the device.
        auto checked = FilePicture::check(path, d.formats, size_t(d.defaultFormat));
        if (!checked) {
            kiplo::log("⚠️ [Capture] KIPLO_CAMERA file " + path.toStdString()
                       + " is no photo the camera can show, so there is no camera: " + checked.error());
            return nullptr;
        }
        std::shared_ptr<FilePicture> picture = *checked;
        picture->decode(path);
        // Both callbacks share ownership of the picture. Frames take whatever is decoded so far,
        // with false until the first picture is there; stills go through the preparation below,
        // which blocks until the last one.
        backend = std::make_shared<detail::SyntheticCameraBackend>(
            scene, [picture](detail::SyntheticScene& shown, double) { return picture->update(shown); });
        backend->setStillPreparation([picture](detail::SyntheticScene& shown) { picture->awaitLast(shown); });
    }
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

// `mutex` guards all the other fields. `built` is kept apart from the list because an empty list
// can be a finished result: a refused file together with KIPLO_MICROPHONE=none gives no devices.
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
    // An override comes before KIPLO_CAMERA. Without one, \"file:\" and \"synthetic\" are obeyed,
    // and any other value, or none, means the computer's cameras, with the synthetic set when
    // there are none.
    if (forceSynthetic) {
        out = syntheticCameras();
        syntheticMode = true;
    } else if (mode.startsWith("file:")) {
        if (auto camera = fileCamera(mode.mid(5)))
            out.push_back(std::move(camera));
        // Set even when the file was refused: the computer's cameras do not step in, and the
        // microphone below is chosen as for a file.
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
    // \"tone\" and \"silence\" ask for the synthetic microphone. Otherwise the computer's is tried
    // beside real cameras, but beside synthetic ones or a file only for \"system\"; if none is
    // found, the synthetic one steps in.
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
        // Returns a copy of the list, so the caller can go through it without the lock while
        // another thread resets the registry.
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
    // Two threads can get here with a list each. The first stores its own, the second drops its
    // list and returns the stored one, so both hold the same device objects.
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
    // Features start off and have to be named, whereas hevc and manualControls are only ever
    // switched off, by \"nohevc\" and \"nomanual\". Unknown words are passed over.
    Capabilities c{false, false, false, false, false, false, false};
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Spaces go and case is folded before comparing, so \" Front, TELE\" turns on front and
        // tele.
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
        else if (item == "nohevc")
            c.hevc = false;
        else if (item == "nomanual")
            c.manualControls = false;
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
    // Written the other way round from the rest, to match parse(): the word appears when the
    // feature is off.
    add(!hevc, "nohevc");
    add(!manualControls, "nomanual");
    return out;
}

namespace {

std::string_view trimmed(std::string_view t)
{
    // The cast matters: std::isspace is undefined for a negative char, which bytes outside ASCII
    // can be.
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    return t;
}

// The whole of `t` as a number, or nothing.
template <class T>
std::optional<T> numberIn(std::string_view t)
{
    t = trimmed(t);
    T v{};
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character that does not fit, so the end is compared too:
    // \"30fps\" reads 30 but is refused. A number too large for T comes back as an error code.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<SyntheticCamera::FormatItem> formatItemIn(std::string_view item)
{
    // \"1920x1080@24-60\" is cut at the first 'x', the first '@' and the first '-' after it. A
    // negative lowest rate leaves nothing before that dash and is refused.
    const size_t x = item.find('x'), at = item.find('@');
    if (x == std::string_view::npos || at == std::string_view::npos || at < x)
        return std::nullopt;
    const std::string_view rates = item.substr(at + 1);
    const size_t dash = rates.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto w = numberIn<int>(item.substr(0, x)), h = numberIn<int>(item.substr(x + 1, at - x - 1));
    const auto lo = numberIn<double>(rates.substr(0, dash)), hi = numberIn<double>(rates.substr(dash + 1));
    constexpr int kMaxSide = 16384;
    constexpr double kMaxRate = 1000;
    if (!w || !h || !lo || !hi || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
        return std::nullopt;
    // from_chars also reads \"inf\" and \"nan\" as doubles, hence the finite checks. Equal rates
    // are allowed: \"30-30\" is a fixed rate.
    if (!std::isfinite(*lo) || !std::isfinite(*hi) || !(*lo > 0) || *lo > *hi || *hi > kMaxRate)
        return std::nullopt;
    return SyntheticCamera::FormatItem{{*w, *h}, *lo, *hi};
}

} // namespace

Expected<std::vector<SyntheticCamera::FormatItem>, std::string> SyntheticCamera::parseFormats(const std::string& text)
{
    std::vector<FormatItem> out;
    std::string_view rest = text;
    for (;;) {
        const size_t comma = rest.find(',');
        // An empty item is refused like any malformed one, so an empty text or a trailing comma
        // fails the whole list.
        const std::string_view item = trimmed(rest.substr(0, comma));
        const auto parsed = formatItemIn(item);
        if (!parsed)
            return unexpected("\"" + std::string(item) + "\" is not WxH@min-max (sides 1-16384, rates 0 < min <= max <= 1000)");
        out.push_back(*parsed);
        if (comma == std::string_view::npos)
            return out;
        rest.remove_prefix(comma + 1);
    }
}

SyntheticCamera::Capabilities SyntheticCamera::capabilities()
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // The override comes first, then KIPLO_SYNTHETIC_CAPS, then the stored setting.
        if (r.override)
            return *r.override;
    }
    std::string text = qEnvironmentVariable("KIPLO_SYNTHETIC_CAPS").toStdString();
    if (text.empty())
        text = UserDefaults::standard().string(settingsKey).value_or("");
    // Empty text means nothing was set and gives the default capabilities, whereas parse(\"\")
    // would turn the cameras off.
    return text.empty() ? Capabilities{} : Capabilities::parse(text);
}

void SyntheticCamera::use(const Capabilities& caps)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // While this is set, allCaptureDevices() builds the synthetic set whatever KIPLO_CAMERA says.
    // Clearing the list and `built` makes the next call build anew; devices already handed out
    // live on with their holders.
    r.override = caps;
    r.devices.clear();
    r.built = false;
}

void SyntheticCamera::clearOverride()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The next build follows KIPLO_CAMERA again, and capabilities() the environment or the stored
    // setting.
    r.override.reset();
    r.devices.clear();
    r.built = false;
}

bool SyntheticCamera::isInUse()
{
    // Makes sure the set is built, as `synthetic` is only settled by a build. It has to come
    // before the lock below, since it takes the same mutex.
    allCaptureDevices();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.synthetic;
}

gpu::PixelBuffer SyntheticCamera::renderScene(Dimensions size, DevicePosition position, double seconds)
{
    if (size.isEmpty())
        return {};
    // A scene of its own, so neither the registry nor a running camera is touched.
    detail::SyntheticScene scene(position == DevicePosition::front ? detail::SceneKind::selfie : detail::SceneKind::outdoor, 1.0);
    detail::DeviceState s;
    // ISO 100 at 1/100 s is an exposure gain of exactly 1, and the gains below neutralise the
    // scene's own illuminant, so greys come out grey.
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
    // Leaves the override in place, unlike clearOverride(): the next build reads the environment
    // again but stays synthetic if use() was called.
    r.devices.clear();
    r.built = false;
}

} // namespace kiplo::media
