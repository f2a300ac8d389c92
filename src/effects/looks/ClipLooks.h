#pragma once
// The clip looks: film looks that keep state from frame to frame (a frame counter passed to
// their kernels as a time, a text overlay, a held frame, an overlay video, a trail).

#include "effects/Kiplo_Effector.h"
#include "effects/looks/OverlayFrameSource.h"
#include "gpu/Kernel.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class DispatchQueue;

namespace media::vision {
struct FaceObservation;
}

namespace looks {
// A random frame count from 0 to 100 for a still photo.
int64_t randomPhotoCount();
} // namespace looks

class Kiplo_Effector_VHS : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    Kiplo_Effector_VHS();

    int64_t frameCount = 0;
    std::optional<gpu::Image> prevRenderImage;
    std::string dateText;        // the stamp text the overlay shows
    gpu::Image overlay_image;    // empty until the first frame
    gpu::Kernel effect;          // "Kiplo_VHS_80s"
    gpu::Kernel effect_CTR;      // "Kiplo_Shader_VhsLine"
    // The wall clock of the stamp (replaceable in tests).
    Clock clock = [] { return std::chrono::system_clock::now(); };

    gpu::Image apply(const gpu::Image& image, float x) override;
    // frameCount = 0; the overlay is kept.
    void resetClipState() override;
};

class Kiplo_Effector_90cam : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    Kiplo_Effector_90cam();

    int64_t frameCount = 0;
    std::optional<gpu::Image> prevRenderImage;
    std::string dateText;
    gpu::Image overlay_image;
    std::optional<gpu::Size> lastOverlaySize;
    gpu::Kernel effect;     // "Kiplo_Shader_CRT_Sulvane"
    gpu::Kernel effect_CTR; // "Kiplo_Shader_VhsLine"

    gpu::Image apply(const gpu::Image& image, float x) override;
    // frameCount = 0; the overlay is built again on the next frame.
    void resetClipState() override;
};

// 8 mm film: the 8 mm grade, then frames of the looping overlay video added on top. Frames are
// fetched on a queue of the look's own (never on the caller's), at most one fetch at a time, and
// each frame shows the overlay fetched after an earlier call; the first frames show none.
// Declares no parameters: the strength is not read.
class Kiplo_Effector_8mm : public Kiplo_Effector {
public:
    // Runs a fetch task somewhere other than the calling thread.
    using Executor = std::function<void(std::function<void()>)>;

    // `executor` empty: a serial background queue of the look's own, made on the first apply.
    explicit Kiplo_Effector_8mm(Executor executor = {});
    ~Kiplo_Effector_8mm() override;

    // The factory that makes the overlay source over the shared render context (installed by
    // the application; without one the look renders without overlay). Returns the previous one.
    static OverlaySourceFactory setOverlaySourceFactory(OverlaySourceFactory factory);

    // The overlay frame stored last (empty when there is none); safe from any thread.
    gpu::Image overlayImage() const;
    // True once the first apply has made the overlay source.
    bool hasOverlayComposer() const;
    // The overlay video's path once found.
    std::optional<QString> overlayAsset() const;
    std::shared_ptr<gpu::Context> context;

    gpu::Image apply(const gpu::Image& image, float x) override;

private:
    struct Shared;
    static void loadOverlay(Shared& shared);
    static void updateOverlayFrame(Shared& shared);
    // Hands `task` to the executor unless a fetch is still pending.
    void post(void (*task)(Shared&));
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<DispatchQueue> queue_;
    Executor executor_;
    bool composerMade_ = false;
};

class Kiplo_Effector_16mm : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    Kiplo_Effector_16mm();
    gpu::Kernel effect;         // "VideoEditorShader_16mm"
    gpu::Kernel effect_glitch;  // "VideoEffectShader_Glitch"
    gpu::Kernel effect_scratch; // "VideoEditorShader_videoScratch"
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// Camcorder: half the frame rate (every even frame is held and shown twice).
class Kiplo_Effector_Camcorder : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    Kiplo_Effector_Camcorder();
    std::optional<gpu::Image> prevRenderImage;
    gpu::Kernel effect;         // "VideoEditorShader_oldFilm"
    gpu::Kernel effect_scratch; // "VideoEditorShader_videoScratch"
    gpu::Kernel effect_glitch;  // "VideoEffectShader_Glitch"
    gpu::Image apply(const gpu::Image& image, float x) override;
    // effectCount = 0 and the held frame is dropped, so a new clip never starts on a frame of
    // the previous one.
    void resetClipState() override;
};

struct FE_LongExposure_ViewPositions {
    double centerX = 0.5;
    double centerY = 0.5;
    double scale = 0.5;
    double aspectRatio = 16.0 / 9.0;
};

// Long exposure: each output becomes the next frame's trail; the current frame stays sharp in a
// circle around the largest face of the previous output. Declares no parameters: the strength is
// not read.
class Kiplo_Effector_LongExposure : public Kiplo_Effector {
public:
    // Finds faces in a bitmap (normalised, bottom-left origin); false with `error` on failure.
    using FaceFinder =
        std::function<bool(const QImage& bitmap, std::vector<media::vision::FaceObservation>& faces, QString* error)>;

    // `finder` empty: the Haar-cascade face detector.
    explicit Kiplo_Effector_LongExposure(FaceFinder finder = {});
    ~Kiplo_Effector_LongExposure() override;

    std::optional<gpu::PlatformImage> prevUIImage;
    std::optional<gpu::Image> prevRenderImage;
    std::optional<gpu::Image> transitionBeforeImage;
    std::map<int64_t, gpu::Rect> faceObjects;
    FE_LongExposure_ViewPositions focusPos;
    gpu::Kernel effect; // "LongExposure_Circle_Reverse"

    gpu::Image apply(const gpu::Image& image, float x) override;
    // Centre of the largest face (strictly larger replaces), or (0.5, 0.5) with no face.
    void detectFace(const gpu::PlatformImage& image);
    // The trail starts over; focusPos keeps the last face position.
    void resetClipState() override;

private:
    FaceFinder finder_;
};

// Sparkles over the frame; declares no parameters: the strength is not read.
class Kiplo_Effector_Sparkle : public Kiplo_Effector {
public:
    Kiplo_Effector_Sparkle();
    gpu::Kernel effect;        // "VideoEditorShader_Sparkle" (render form)
    gpu::Kernel effect_kernel; // "VideoEditorShader_Sparkle"
    gpu::Image apply(const gpu::Image& image, float x) override;
};

} // namespace kiplo
