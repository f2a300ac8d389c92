/*
 * Blurs a photo by depth, with the focus set to the depth under the largest face, or under the
 * image centre when no face is found. A call passes through three stages: the face search on a
 * global queue, the depth sampling and start of the renderer in a second queued job, and the
 * renderer's callback, which builds the result. The one-entry face cache lets repeated calls on
 * the same bitmap, say with another blur radius, skip the search. The synchronous form runs the
 * same chain and waits on a semaphore.
 */
#include "depth/AutoFocusDepthEffect.h"

#include "media/vision/FaceDetector.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace kiplo {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void say(const char* tag, const std::string& message) { log(std::string(tag) + " [AutoFocus] " + message); }

// Answers in the form of the call: at once for the synchronous form, on the main queue otherwise.
void deliver(bool sync, const AutoFocusDepthEffect::Completion& completion, AutoFocusDepthEffect::Result result)
{
    // The synchronous answer must not go through the main queue: if the main thread is the one
    // waiting, the queue could not run and the wait would end only by its timeout.
    if (sync)
        completion(std::move(result));
    else
        MainQueue::async([completion, result = std::move(result)] { completion(result); });
}

AutoFocusDepthEffect::FaceFinder haarFaces()
{
    // Shared because a std::function must be copyable; all copies of the finder use this one
    // detector.
    auto detector = std::make_shared<media::vision::FaceDetector>();
    return [detector](const QImage& bitmap) -> Expected<std::vector<media::vision::NormalizedRect>, std::string> {
        QString error;
        const auto faces = detector->detectFaces(bitmap, &error);
        // An empty list alone is a valid answer meaning no faces. It counts as a failure only
        // together with an error text.
        if (faces.empty() && !error.isEmpty())
            return unexpected(error.toStdString());
        std::vector<media::vision::NormalizedRect> boxes;
        for (const auto& f : faces)
            boxes.push_back(f.boundingBox);
        return boxes;
    };
}

} // namespace

// The finder's answer for the last bitmap it searched (by the bitmap's cache key and the finder).
struct AutoFocusDepthEffect::FaceCache {
    // Guards the three fields below, since searches run on a concurrent queue and may look up and
    // store at the same time.
    std::mutex mutex;
    // The starting value needs no special meaning: until the first store the finder below is null,
    // and that alone makes every lookup miss.
    qint64 key = 0;
    std::shared_ptr<FaceFinder> finder; // held, so another finder never takes its address
    std::vector<media::vision::NormalizedRect> faces;

    // Returns a copy, so the caller can use it without the lock. An empty vector is still a hit,
    // so a photo without faces isn't searched again.
    std::optional<std::vector<media::vision::NormalizedRect>> lookup(const QImage& bitmap, const std::shared_ptr<FaceFinder>& f)
    {
        std::lock_guard lock(mutex);
        // Qt gives a QImage a new cache key when its contents are altered, so an edited bitmap
        // misses even if it is the same object.
        if (finder != f || key != bitmap.cacheKey())
            return std::nullopt;
        return faces;
    }
    void store(const QImage& bitmap, const std::shared_ptr<FaceFinder>& f, std::vector<media::vision::NormalizedRect> found)
    {
        std::lock_guard lock(mutex);
        // Replaces the previous answer; only the last bitmap is remembered. Failed searches never
        // get here, so they are tried again.
        key = bitmap.cacheKey();
        finder = f;
        faces = std::move(found);
    }
};

std::shared_ptr<AutoFocusDepthEffect> AutoFocusDepthEffect::create()
{
    auto renderer = DepthBlurEffect::create();
    // Without a renderer there is nothing to run, so callers must check for null.
    if (!renderer)
        return nullptr;
    // Ownership by a shared_ptr is required, not just convenient: the work below goes through
    // weak_from_this, and without an owner its lock would fail and each answer would come back
    // empty.
    return std::shared_ptr<AutoFocusDepthEffect>(new AutoFocusDepthEffect(std::move(renderer)));
}

AutoFocusDepthEffect::AutoFocusDepthEffect(std::shared_ptr<DepthBlurEffect> renderer)
    : depthBlurEffect_(std::move(renderer)), faceFinder_(std::make_shared<FaceFinder>(haarFaces())),
      faceCache_(std::make_shared<FaceCache>())
{
}

AutoFocusDepthEffect::~AutoFocusDepthEffect() = default;

// Wraps the finder in a new shared pointer. A search already queued keeps the finder it started
// with, and cached faces from the old one no longer match in lookup.
void AutoFocusDepthEffect::setFaceFinder(FaceFinder finder) { faceFinder_ = std::make_shared<FaceFinder>(std::move(finder)); }
void AutoFocusDepthEffect::setSyncTimeout(double seconds) { syncTimeout_ = seconds; }

void AutoFocusDepthEffect::processWithAutoFocus(const gpu::PlatformImage& photo, const gpu::PlatformImage& depthMap,
                                                Parameters parameters, bool sync, Completion completion)
{
    log("!!! processWithAutoFocus: darkBlur " + toText(parameters.darkBlur));
    const auto t0 = Clock::now();
    if (photo.isNull() || depthMap.isNull()) {
        completion({});
        return;
    }
    const QImage bitmap = photo.bitmap(), depth = depthMap.bitmap();
    const double W = bitmap.width(), H = bitmap.height();
    // Any positive radius is raised to at least 1, and zero or less means no blur: 0.3 becomes 1,
    // 4 stays 4, -2 becomes 0.
    const float radius = parameters.blurRadius > 0 ? std::max(parameters.blurRadius, 1.0f) : 0.0f;
    say("⏱", "Image size: " + toText(W) + " x " + toText(H) + ", Blur radius: " + toText(parameters.blurRadius)
                 + " -> " + toText(radius));
    parameters.blurRadius = radius;
    // Weak, so that a pending face search doesn't keep the effect alive. If it is gone by then,
    // the caller still gets an answer, an empty one.
    std::weak_ptr<AutoFocusDepthEffect> weak = weak_from_this();
    detectFaces(bitmap, sync, [weak, depth, bitmap, W, H, parameters, t0, sync, completion](auto face) {
        auto self = weak.lock();
        if (!self) {
            deliver(sync, completion, {});
            return;
        }
        // From here on the job holds the effect strongly, so it can't disappear while the depth is
        // sampled and the renderer started.
        DispatchQueue::global(QoS::userInitiated).async([self, face, depth, bitmap, W, H, parameters, t0, sync,
                                                         completion] {
            self->applyBlurWithFocusDepth(face, depth, bitmap, W, H, parameters, t0, sync, completion);
        });
    });
}

void AutoFocusDepthEffect::detectFaces(const QImage& bitmap, bool sync,
                                       std::function<void(std::optional<FaceDetectionResult>)> continuation)
{
    // The sync flag only shows up in this log line; the search is queued in both forms.
    say("🔍", std::string("👤 Starting face detection (sync: ") + (sync ? "true" : "false") + ")");
    if (bitmap.isNull()) {
        continuation(std::nullopt);
        return;
    }
    std::weak_ptr<AutoFocusDepthEffect> weak = weak_from_this();
    auto finder = faceFinder_;
    auto cache = faceCache_;
    DispatchQueue::global(QoS::userInitiated).async([weak, finder, cache, bitmap, continuation] {
        // The finder answers in one call, so the continuation runs exactly once, here.
        Expected<std::vector<media::vision::NormalizedRect>, std::string> faces = std::vector<media::vision::NormalizedRect>{};
        if (auto known = cache->lookup(bitmap, finder)) {
            faces = std::move(*known);
        } else {
            // Runs without the cache's lock, so a slow search doesn't hold up others. Two calls
            // arriving together for a new bitmap may both search, and the later one to finish is
            // remembered.
            faces = (*finder)(bitmap);
            if (faces)
                cache->store(bitmap, finder, *faces);
        }
        if (!faces) {
            if (weak.lock())
                say("❌", "Face detection failed: " + faces.error());
            // A failed search continues like one without faces, so the photo is still blurred,
            // focused on its centre.
            continuation(std::nullopt);
            return;
        }
        // The continuation must run even when the effect is gone, because it is what leads to the
        // caller's completion.
        auto self = weak.lock();
        continuation(self ? self->handleFaceObservations(*faces, bitmap.width(), bitmap.height()) : std::nullopt);
    });
}

std::optional<AutoFocusDepthEffect::FaceDetectionResult>
AutoFocusDepthEffect::handleFaceObservations(const std::vector<media::vision::NormalizedRect>& faces, double Wd,
                                             double Hd)
{
    if (faces.empty()) {
        say("🔍", "⚠️ Could not determine largest face from 0 observations");
        return std::nullopt;
    }
    // Only a strictly larger area replaces the current choice, so among equal faces the first one
    // stays.
    const media::vision::NormalizedRect* largest = &faces.front();
    for (const auto& f : faces)
        if (largest->area() < f.area())
            largest = &f;
    const auto& b = *largest;
    FaceDetectionResult r;
    // The boxes are fractions of the image with y counted from the bottom, while pixels count from
    // the top. For a 1000 x 800 image and a box at x 0.2, y 0.5, width 0.3, height 0.25, the top
    // is (1 - 0.5 - 0.25) * 800 = 200, the rectangle is 300 x 200 at (200, 200), and the
    // normalized centre is (0.35, 0.375).
    r.faceRect = QRectF(b.x * Wd, (1.0 - b.y - b.height) * Hd, b.width * Wd, b.height * Hd);
    r.centerPoint = r.faceRect.center();
    r.normalizedCenterPoint = QPointF(r.centerPoint.x() / Wd, r.centerPoint.y() / Hd);
    r.area = r.faceRect.width() * r.faceRect.height();
    say("🔍", "✅ Face detected at (" + toText(r.normalizedCenterPoint.x()) + ", "
                  + toText(r.normalizedCenterPoint.y()) + ")");
    return r;
}

float AutoFocusDepthEffect::sampleDepth(const QImage& depth, double x, double y, double W, double H)
{
    // Points outside the photo are pulled to its nearest edge; the last valid column is W - 1.
    const double px = x <= 0 ? 0 : std::min(W - 1, x);
    const double py = y <= 0 ? 0 : std::min(H - 1, y);
    if (depth.isNull() || depth.width() <= 0 || depth.height() <= 0 || W <= 0 || H <= 0) {
        say("❌", "Failed to extract pixel data");
        // Every failure here answers 0.5, the middle of the 0 to 1 range, so the blur goes on with
        // a usable focus.
        return 0.5f;
    }
    // The same relative position in the depth bitmap, whatever its size.
    const int dx = std::clamp(int(std::trunc(px) * depth.width() / W), 0, depth.width() - 1);
    // With a 4000-wide photo and a 1000-wide depth map, x 2000.7 is cut to 2000 and lands in
    // column 500, and the last column 3999 lands in 999. Rows work the same way with the heights.
    const int dy = std::clamp(int(std::trunc(py) * depth.height() / H), 0, depth.height() - 1);
    const int bytesPerPixel = depth.depth() / 8;
    // Rows are stepped by bytesPerLine because QImage pads its scan lines, so width times pixel
    // size can fall short. The 64-bit type keeps the product from overflowing an int on large
    // images.
    const qsizetype offset = qsizetype(dy) * depth.bytesPerLine() + qsizetype(dx) * bytesPerPixel;
    if (offset < 0 || offset + bytesPerPixel > depth.sizeInBytes()) {
        say("❌", "Offset out of bounds: " + std::to_string(offset));
        return 0.5f;
    }
    const uchar* p = depth.constBits() + offset;
    if (depth.depth() >= 8 && depth.depth() <= 15)
        return float(p[0]) / 255.0f;
    // The average of three channels scaled to 0 to 1, as 765 is 3 * 255: a grey of 128 gives 384 /
    // 765, about 0.502. For 24- and 32-bit colour the sum is the same whether red or blue comes
    // first in memory.
    if (depth.depth() >= 24)
        return float(int(p[0]) + int(p[1]) + int(p[2])) / 765.0f;
    say("❌", "Unsupported pixel format: " + std::to_string(bytesPerPixel) + " bytes per pixel");
    return 0.5f;
}

float AutoFocusDepthEffect::focusDepth(const std::vector<FaceDetectionResult>& faces, const QImage& depth, double W,
                                       double H)
{
    // Only the first face counts; applyBlurWithFocusDepth passes at most one, the largest.
    if (!faces.empty()) {
        const float fd = sampleDepth(depth, faces.front().centerPoint.x(), faces.front().centerPoint.y(), W, H);
        say("🔍", "✅ Face detected - focusDepth: " + toText(fd));
        return fd;
    }
    const float fd = sampleDepth(depth, W * 0.5, H * 0.5, W, H);
    say("🔍", "⚠️ No face detected - using center focus point with depth: " + toText(fd));
    return fd;
}

void AutoFocusDepthEffect::applyBlurWithFocusDepth(std::optional<FaceDetectionResult> face, const QImage& depth,
                                                   const QImage& photo, double W, double H, Parameters p,
                                                   Clock::time_point t0, bool sync, Completion completion)
{
    std::vector<FaceDetectionResult> faces;
    if (face)
        faces.push_back(*face);
    const float fd = focusDepth(faces, depth, W, H);
    const auto tb = Clock::now();
    say("🔍", "🔄 Applying blur with focusDepth: " + toText(fd));
    log("!!! modifiedParameters.maskSmoothness: " + toText(p.maskSmoothness));
    // Captures everything by value, since the renderer may call it after this function has
    // returned. The second image it receives is not used.
    auto done = [faces, fd, tb, t0, sync, completion](QImage result, QImage) {
        say("⏱", "Blur applied: " + toFixed(secondsSince(tb), 3) + "s");
        Result answer;
        answer.faces = faces;
        // When rendering fails the answer still carries the faces, but neither image nor focus
        // depth.
        if (!result.isNull()) {
            say("⏱", "Total time: " + toFixed(secondsSince(t0), 3) + "s");
            answer.image = gpu::PlatformImage(result, 1.0, gpu::ImageOrientation::up);
            if (fd >= 0)
                answer.focusDepth = fd;
        }
        deliver(sync, completion, std::move(answer));
    };
    // Smoothing above zero picks the renderer's other entry point. Mind the argument order: this
    // call takes the depth range before the focus depth, the plain one below takes them the other
    // way round.
    if (p.maskSmoothness > 0) {
        depthBlurEffect_->renderWithMaskSmoothing(depth, weak_from_this(), p.darkBlur, photo, p.maskSmoothness,
                                                  p.blurRadius, p.depthRange, fd, done);
    } else {
        log("!!! adjustedDepthRange: " + toText(p.depthRange));
        log("!!! parameters.darkBlur: " + toText(p.darkBlur));
        depthBlurEffect_->renderDepthBlur(photo, depth, p.darkBlur, p.blurRadius, fd, p.depthRange, done);
    }
}

gpu::PlatformImage AutoFocusDepthEffect::processWithAutoFocusSync(const gpu::PlatformImage& photo,
                                                                  const gpu::PlatformImage& depthMap,
                                                                  Parameters parameters)
{
    // Shared by the waiter and the answer, so a late answer writes into a slot that still exists.
    struct Slot {
        std::mutex mutex;
        gpu::PlatformImage image;
        DispatchSemaphore done{0};
    };
    auto slot = std::make_shared<Slot>();
    // For a null input the completion runs inside this call, before the wait begins; the semaphore
    // counts that signal, so the wait below returns at once.
    processWithAutoFocus(photo, depthMap, parameters, true, [slot](Result r) {
        {
            std::lock_guard lock(slot->mutex);
            slot->image = r.image;
        }
        // Signalled after the lock is released, so the woken thread doesn't run straight into a
        // held mutex.
        slot->done.signal();
    });
    // A timeout gives an empty image but doesn't stop the work, which finishes into the slot that
    // its own callback keeps alive.
    if (!slot->done.wait(syncTimeout_))
        return {};
    std::lock_guard lock(slot->mutex);
    return slot->image;
}

} // namespace kiplo
