/*
 * Implements seven looks whose `apply` takes one frame and returns it graded, most of the work
 * being a chain of kernels and filters scaled by the strength x. What a look carries from one call
 * to the next (a counter, an overlay, a held frame, a trail) lives in its members, so frames must
 * arrive in clip order and `resetClipState` belongs between clips. Looks that honour `_isPhoto`
 * replace their counter with a random one, which gives a still its own moment of the animation.
 * The 8 mm look alone shares state with another thread: its overlay frames are fetched by posted
 * tasks and picked up by a later `apply`.
 */
#include "effects/looks/ClipLooks.h"

#include "effects/KernelCall.h"
#include "effects/looks/StampOverlay.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/vision/FaceDetector.h"
#include "platform/Bundle.h"
#include "platform/Color.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <random>

namespace kiplo {

using gpu::Image;
using gpu::Kernel;

namespace {

const Rgba kGrey = colorFromHex("666666", HexMode::AlphaFromLongForm);

std::string sizeText(const Image& image)
{
    return "(" + toText(image.width()) + ", " + toText(image.height()) + ")";
}

} // namespace

int64_t looks::randomPhotoCount()
{
    // One engine per thread, seeded on first use, so that concurrent callers need no lock. Both
    // bounds are included, which makes 101 possible values.
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(0, 100)(engine);
}

// --- VHS ------------------------------------------------------------------------------------

Kiplo_Effector_VHS::Kiplo_Effector_VHS() : effect(Kernel::named("Kiplo_VHS_80s")), effect_CTR(Kernel::named("Kiplo_Shader_VhsLine")) {}

Image Kiplo_Effector_VHS::apply(const Image& image, float x)
{
    frameCount += 1;
    if (_isPhoto)
        frameCount = looks::randomPhotoCount();
    const QString text = looks::stampText(clock ? clock() : std::chrono::system_clock::now());
    // The stamp is drawn again only when its text changes; the frames in between reuse the same
    // overlay.
    if (text.toStdString() != dateText) {
        overlay_image = looks::makeStampOverlay(text, image.size());
        dateText = text.toStdString();
    }
    const Image hal = commonFilter.applyHalation(image, kGrey, 0.7f * x);
    Image out = looks::compositeOverlay(hal, overlay_image, 0.5);
    // Full strength lowers saturation to 0.6, strength 0 leaves it at 1. The stamp is already in
    // the picture here, so it fades along with it and gets the line effect and the grain too.
    out = gpu::saturation(out, 1.0f - 0.4f * x);
    // The kernel takes a time rather than a count: frame 90 gives 1.5.
    out = runKernel(effect_CTR, out, {{"timePointer", double(frameCount) / 60.0}});
    return commonFilter.applyFilmGrain(out, x);
}

void Kiplo_Effector_VHS::resetClipState() { frameCount = 0; }

// --- 90cam ----------------------------------------------------------------------------------

Kiplo_Effector_90cam::Kiplo_Effector_90cam()
    : effect(Kernel::named("Kiplo_Shader_CRT_Sulvane")), effect_CTR(Kernel::named("Kiplo_Shader_VhsLine"))
{
}

Image Kiplo_Effector_90cam::apply(const Image& image, float x)
{
    frameCount += 1;
    if (_isPhoto)
        frameCount = looks::randomPhotoCount();
    // True on the first frame, after a reset and when the frame size changes. The test for a
    // missing size must stand before the dereference.
    if (overlay_image.isEmpty() || !lastOverlaySize || *lastOverlaySize != image.size()) {
        overlay_image = looks::makePlayOverlay(image.size());
        lastOverlaySize = image.size();
    }
    // Unlike in the VHS look, the kernel gets the raw count as its time. The radius runs from 0.1
    // at strength 0 to 0.5 at strength 1.
    const Image k =
        runKernel(effect, image, {{"timePointer", frameCount}, {"radius", 0.4f * x + 0.1f}, {"isPhoto", _isPhoto}});
    // Grain goes on after the overlay, so the overlay carries it as well.
    return commonFilter.applyFilmGrain(looks::compositeOverlay(k, overlay_image, 0.45), 0.5f * x);
}

void Kiplo_Effector_90cam::resetClipState()
{
    frameCount = 0;
    overlay_image = {};
    lastOverlaySize.reset();
}

// --- 8mm ------------------------------------------------------------------------------------

namespace {

// Guards `overlayFactory`, which all 8 mm looks in the process share.
std::mutex factoryMutex;
OverlaySourceFactory overlayFactory;

} // namespace

// State shared by the look and its fetch tasks. Two locks keep slow work away from the caller:
// `sourceMutex` is held for a whole fetch, `mutex` only while a field is read or written, so
// `overlayImage()` does not wait for a frame to be fetched. Where both are needed, `sourceMutex`
// is taken first; the reverse order could deadlock.
struct Kiplo_Effector_8mm::Shared {
    mutable std::mutex mutex;
    Image overlayImage;               // guarded by mutex
    std::optional<QString> asset;     // guarded by mutex
    bool hasSource = false;           // guarded by mutex
    std::mutex sourceMutex;           // one fetch at a time, whatever the executor
    std::unique_ptr<OverlayFrameSource> source;
    // Set by `post`, cleared by the task when it has finished.
    std::atomic<bool> fetchPending{false};

    // No frame means the stored one is cleared, after which `apply` returns the graded picture
    // alone.
    void store(std::optional<Image> frame)
    {
        std::lock_guard lock(mutex);
        overlayImage = frame ? *frame : Image();
    }
};

OverlaySourceFactory Kiplo_Effector_8mm::setOverlaySourceFactory(OverlaySourceFactory factory)
{
    // After the swap the parameter holds the previous factory. A look picks up the factory on its
    // first `apply`, so a change here does not reach looks already running.
    std::lock_guard lock(factoryMutex);
    std::swap(overlayFactory, factory);
    return factory;
}

Kiplo_Effector_8mm::Kiplo_Effector_8mm(Executor executor) : shared_(std::make_shared<Shared>()), executor_(std::move(executor))
{
}

// The queue runs what it holds before it stops; the tasks keep the shared state alive.
Kiplo_Effector_8mm::~Kiplo_Effector_8mm() = default;

Image Kiplo_Effector_8mm::overlayImage() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->overlayImage;
}

bool Kiplo_Effector_8mm::hasOverlayComposer() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->hasSource;
}

std::optional<QString> Kiplo_Effector_8mm::overlayAsset() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->asset;
}

void Kiplo_Effector_8mm::post(void (*task)(Shared&))
{
    // The exchange sets the flag and reads its old value in one step. While a fetch is running,
    // further frames drop their request instead of queueing it, so a slow fetch leaves the overlay
    // on an older frame but builds up no backlog.
    if (shared_->fetchPending.exchange(true))
        return;
    if (!executor_) {
        // The look's own queue, made when the first fetch is due.
        queue_ = std::make_unique<DispatchQueue>("kiplo.effect.8mm-overlay", DispatchQueue::Kind::serial, 0, QoS::utility);
        // The lambda holds a plain pointer to the queue. That works because `queue_` is declared
        // before `executor_` and so is destroyed after it.
        executor_ = [queue = queue_.get()](std::function<void()> fn) { queue->async(std::move(fn)); };
    }
    // Captures the shared state and not `this`, so a task can still finish after the look is gone.
    // The flag falls only after the task returns; tasks must not throw, or it would stay set and
    // block later fetches.
    executor_([shared = shared_, task] {
        task(*shared);
        shared->fetchPending = false;
    });
}

void Kiplo_Effector_8mm::loadOverlay(Shared& shared)
{
    const auto path = Bundle::path(QStringLiteral("8mmOverlay"), QStringLiteral("mp4"));
    if (!path) {
        log("Failed to find overlay video");
        return;
    }
    {
        // Released before the fetch starts, so the getters stay responsive meanwhile.
        std::lock_guard lock(shared.mutex);
        shared.asset = *path;
    }
    std::lock_guard lock(shared.sourceMutex);
    if (!shared.source) {
        shared.store(std::nullopt);
        return;
    }
    std::string error;
    shared.source->prepare(*path, &error);
    error.clear();
    shared.store(shared.source->nextFrame(&error));
}

void Kiplo_Effector_8mm::updateOverlayFrame(Shared& shared)
{
    std::lock_guard lock(shared.sourceMutex);
    if (!shared.source) {
        shared.store(std::nullopt);
        return;
    }
    std::string error;
    auto frame = shared.source->nextFrame(&error);
    // An error keeps the last good frame on screen; a missing frame without an error goes on to
    // `store` and clears it.
    if (!error.empty()) {
        log("Failed to update overlay frame: " + error);
        return;
    }
    shared.store(std::move(frame));
}

Image Kiplo_Effector_8mm::apply(const Image& image, float)
{
    // The first call creates the source and posts the load; later calls each ask for one further
    // frame. The flag is set before the attempt, so a look that finds no factory or context now
    // stays without overlay for its lifetime.
    if (!composerMade_) {
        composerMade_ = true;
        context = Kiplo_GpuContextHelper::shared().context();
        // Copied under the lock and called outside it, so a slow factory, or one that installs
        // another, does not block on `factoryMutex`.
        OverlaySourceFactory factory;
        {
            std::lock_guard lock(factoryMutex);
            factory = overlayFactory;
        }
        {
            std::lock_guard lock(shared_->sourceMutex);
            shared_->source = factory && context ? factory(context) : nullptr;
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->hasSource = shared_->source != nullptr;
        }
        post(&Kiplo_Effector_8mm::loadOverlay);
    } else {
        post(&Kiplo_Effector_8mm::updateOverlayFrame);
    }
    log("Kiplo_Effector_8mm: " + sizeText(image));
    const Image r = runKernel(Kernel::named("VRX_8mm"), image, {}, gpu::PixelFormat::BGRA8);
    const Image overlay = overlayImage();
    if (overlay.isEmpty()) {
        log("overlayImage is nil");
        return r;
    }
    // A portrait frame, say 1080 by 1920, takes orientation 8; landscape and square ones take 2.
    // Resizing comes last so that the overlay matches the frame whatever the turn did to its
    // sides.
    const Image turned = overlay.oriented(r.width() < r.height() ? 8 : 2).resized(r.size());
    // Adding leaves the picture unchanged where the overlay is black, so only its light marks
    // show.
    const Image out = gpu::blend(turned, r, gpu::BlendMode::Add);
    return out.isEmpty() ? r : out;
}

// --- 16mm -----------------------------------------------------------------------------------

Kiplo_Effector_16mm::Kiplo_Effector_16mm()
    : effect(Kernel::named("VideoEditorShader_16mm")), effect_glitch(Kernel::named("VideoEffectShader_Glitch")),
      effect_scratch(Kernel::named("VideoEditorShader_videoScratch"))
{
}

Image Kiplo_Effector_16mm::apply(const Image& image, float x)
{
    effectCount += 1;
    if (_isPhoto)
        effectCount = looks::randomPhotoCount();
    // The glitch ratio is fixed here, whereas the camcorder look scales it with the strength.
    const Image g = runKernel(effect_glitch, image, {{"ratio", 0.004}});
    Image out = runKernel(effect, g, {{"time", effectCount}, {"radius", 0.4f * x + 0.2f}, {"isPhoto", _isPhoto}});
    // Contrast starts at 1.1 and saturation at 1, both reaching 1.3 at full strength, so strength
    // 0 still alters the picture.
    out = gpu::contrast(gpu::saturation(out, 1.0f + 0.3f * x), 1.1f + 0.2f * x);
    // The inner call runs first: grain is laid before the halation, the reverse of the VHS look.
    out = commonFilter.applyHalation(commonFilter.applyFilmGrain(out, x), kGrey, 0.7f * x);
    return gpu::unsharpMask(out, 1.0f, 1.2f + 0.3f * x);
}

// --- Camcorder ------------------------------------------------------------------------------

Kiplo_Effector_Camcorder::Kiplo_Effector_Camcorder()
    : effect(Kernel::named("VideoEditorShader_oldFilm")), effect_scratch(Kernel::named("VideoEditorShader_videoScratch")),
      effect_glitch(Kernel::named("VideoEffectShader_Glitch"))
{
}

Image Kiplo_Effector_Camcorder::apply(const Image& image, float x)
{
    effectCount += 1;
    // For a clip counted from 0, frame 1 shows itself as nothing is held yet, frame 2 is held and
    // shown, frame 3 shows frame 2 again, and frame 4 replaces it.
    if (effectCount % 2 == 0)
        prevRenderImage = image;
    const Image src = prevRenderImage ? *prevRenderImage : image;
    if (_isPhoto)
        effectCount = looks::randomPhotoCount();
    const Image g = runKernel(effect_glitch, src, {{"ratio", 0.004f * x}});
    Image out = runKernel(effect, g, {{"time", effectCount}, {"radius", 0.7f * x + 0.1f}, {"isPhoto", _isPhoto}});
    out = commonFilter.applyHalation(out, kGrey, 0.7f * x);
    out = gpu::contrast(gpu::saturation(out, 1.0f - 0.5f * x), 1.0f + 0.3f * x);
    GaussianBlurFilter blur;
    blur.radius = 0.7f * x + 0.5f;
    blur.inputImage = out;
    const Image blurred = blur.outputImage();
    // An empty blur result falls back to the sharp picture.
    return blurred.isEmpty() ? out : blurred;
}

void Kiplo_Effector_Camcorder::resetClipState()
{
    // The counter restarts along with the held frame, so each clip begins with the same odd and
    // even pattern.
    Kiplo_Effector::resetClipState();
    prevRenderImage.reset();
}

// --- LongExposure ---------------------------------------------------------------------------

Kiplo_Effector_LongExposure::Kiplo_Effector_LongExposure(FaceFinder finder)
    : effect(Kernel::named("LongExposure_Circle_Reverse")), finder_(std::move(finder))
{
    if (!finder_) {
        // Held by a shared pointer because std::function needs a copyable callable; copies of the
        // finder then use one detector.
        auto detector = std::make_shared<media::vision::FaceDetector>();
        finder_ = [detector](const QImage& bitmap, std::vector<media::vision::FaceObservation>& faces, QString* error) {
            QString failure;
            faces = detector->detectFaces(bitmap, &failure);
            if (!failure.isEmpty() && error)
                *error = failure;
            return failure.isEmpty();
        };
    }
}

Kiplo_Effector_LongExposure::~Kiplo_Effector_LongExposure() = default;

void Kiplo_Effector_LongExposure::detectFace(const gpu::PlatformImage& image)
{
    std::vector<media::vision::FaceObservation> faces;
    QString error;
    // On failure focusPos is left alone, so the circle stays where it was; finding no face moves
    // it back to the middle.
    if (!finder_(image.uprightBitmap(), faces, &error)) {
        log("Failed to perform face detection: " + error.toStdString());
        return;
    }
    if (faces.empty()) {
        focusPos.centerX = 0.5;
        focusPos.centerY = 0.5;
        return;
    }
    const media::vision::FaceObservation* largest = &faces.front();
    for (const auto& face : faces)
        if (face.boundingBox.area() > largest->boundingBox.area())
            largest = &face;
    const auto& box = largest->boundingBox;
    focusPos.centerX = box.x + box.width / 2;
    // Turns the bottom-left origin into a top-left one: a box at y 0.6 with height 0.2 has its
    // centre at 0.7, which becomes 0.3.
    focusPos.centerY = 1 - (box.y + box.height / 2);
    focusPos.scale = std::max(box.width, box.height);
}

Image Kiplo_Effector_LongExposure::apply(const Image& image, float)
{
    effectCount += 1;
    auto& helper = Kiplo_GpuContextHelper::shared();
    // With no trail yet, the first frame is returned as it came and becomes the trail of the
    // second.
    if (!prevUIImage) {
        prevUIImage = helper.uiImage(image);
        return image;
    }
    // A zero width would divide by zero; the last ratio is kept instead.
    if (image.width() > 0)
        focusPos.aspectRatio = image.height() / image.width();
    // Must run before the kernel call, which reads the centre from focusPos.
    detectFace(*prevUIImage);
    prevRenderImage = Image::fromQImage(prevUIImage->uprightBitmap()).unpremultiplied();
    const Image out = runKernel(effect, {image, *prevRenderImage},
                                {{"centerX", focusPos.centerX},
                                 {"centerY", focusPos.centerY},
                                 {"scale", 0.5},
                                 {"aspectRatio", focusPos.aspectRatio}});
    // Storing the output, not the input, is what makes the trail build up: frame 3 is mixed with a
    // picture that already contains frames 1 and 2.
    prevUIImage = helper.uiImage(out);
    return out;
}

void Kiplo_Effector_LongExposure::resetClipState()
{
    prevUIImage.reset();
    prevRenderImage.reset();
    transitionBeforeImage.reset();
    faceObjects.clear();
}

// --- Sparkle --------------------------------------------------------------------------------

Kiplo_Effector_Sparkle::Kiplo_Effector_Sparkle()
    : effect(Kernel::named("VideoEditorShader_Sparkle")), effect_kernel(Kernel::named("VideoEditorShader_Sparkle"))
{
}

Image Kiplo_Effector_Sparkle::apply(const Image& image, float)
{
    // The count is the kernel's only parameter and is what changes the sparkles from frame to
    // frame.
    effectCount += 1;
    if (_isPhoto)
        effectCount = looks::randomPhotoCount();
    return runKernel(effect_kernel, image, {{"time", effectCount}});
}

} // namespace kiplo
