#pragma once
// VRXViewModel: the images of the photo editor and the photo chain run on them. A new photo is
// shown untouched at once; a copy whose long side is exactly 1280 pixels is rendered to pixels
// once, and every preview runs the shared photo manager's chain on that copy. Each stored
// parameter change (the manager's `needsReprocess` turning true) runs the preview again; saving
// runs the chain on the full-size photo and puts the result into the product album.
//
// Threads: the model lives on the main thread and its published values change there. The chain
// runs on one serial render worker, which preview runs and saves share (a processor runs one
// apply at a time). Preview runs coalesce: one runs, and changes meanwhile leave one pending run
// that starts, with the values of that moment, when the running one has landed. Every run carries
// the photo's generation and its request number; a result of an older photo, or older than the
// result shown, is dropped. Results land on the main thread, and only while the model lives.

#include "core/album/KiploAlbumSaver.h"
#include "editor/kit/VRXEffectCategory.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"
#include "platform/Signal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class DispatchQueue;
class VRXEffectManager_Photo;

class VRXViewModel {
public:
    // Runs a job on the render worker (serial: one job after the other).
    using Worker = std::function<void(std::function<void()>)>;

    static constexpr double kPreviewLongSide = 1280;

    // The process's render worker of the photo chain, and its queue (tests wait on it).
    static Worker sharedRenderWorker();
    static DispatchQueue& renderQueue();

    // `image`: the photo to edit, or none. `worker`: where the chain runs (tests run it inline).
    explicit VRXViewModel(std::optional<gpu::Image> image = std::nullopt, Worker worker = sharedRenderWorker());
    ~VRXViewModel();
    VRXViewModel(const VRXViewModel&) = delete;
    VRXViewModel& operator=(const VRXViewModel&) = delete;

    // The full-size photo; every assignment starts over with it (updateImages).
    Published<std::optional<gpu::Image>> originalImage;
    // When and where the photo was taken, set with it; its save keeps them (empty: now, no place).
    media::PhotoOrigin origin;
    // What the preview shows: the photo untouched, then the processed copy.
    Published<std::optional<gpu::Image>> currentImage;
    // The photo at a long side of 1280, as pixels: the input of every preview run (set when the
    // first run of a photo lands).
    Published<std::optional<gpu::Image>> resizedImage;
    Published<std::optional<VRXEffectCategory>> selectedCategory;
    Published<bool> isSaving{false};
    Published<bool> showSaveResult{false};
    Published<std::optional<std::string>> saveError;
    VRXEffectManager_Photo& effectManager;
    std::vector<Cancellable> cancellables;
    // Fired after a save has renewed the shared render context: views drawing with the old one
    // take the new one, so no view keeps what the full-size render left cached.
    Signal<> renderContextRenewed;

    // Starts over with `originalImage`: shows it untouched and runs the preview (nothing
    // without a photo).
    void updateImages();
    // Follows the manager's `needsReprocess`: each true (on the main thread) runs the preview.
    void setupBindings();
    // The has-effect dot of a tab: its processor's own test; the print tab's: a print chosen.
    bool hasEffect(VRXEffectCategory tab) const;
    // Renders the full-size photo on the worker and saves it into the album. Without a photo
    // only a log line; `isSaving` is true until the result is there.
    void saveImage();

    // Preview runs started so far (for tests and the lab).
    int previewRuns() const { return previewRuns_; }
    // A preview run is under way or pending.
    bool isRendering() const { return inFlight_ || pending_; }

private:
    void requestPreview();
    void startPreview();
    void previewLanded(std::uint64_t generation, std::uint64_t request, const gpu::Image& input,
                       const std::optional<gpu::Image>& output);
    // The rendered full-size photo into the album (on the main thread), also when the editor has
    // closed meanwhile; `model` is told the outcome only while `owner` says it lives.
    static void saveToAlbum(const std::optional<gpu::PlatformImage>& image, OwnerGuard owner, VRXViewModel* model,
                            const media::PhotoOrigin& origin);
    void finishSave(bool success, const std::optional<AlbumSaverError>& error);

    Worker worker_;
    Lifetime lifetime_;
    std::uint64_t generation_ = 0; // of the photo shown; each new photo starts the next
    std::uint64_t requests_ = 0;   // preview runs started
    std::uint64_t shownRequest_ = 0;
    bool inFlight_ = false;
    bool pending_ = false;
    int previewRuns_ = 0;
};

} // namespace kiplo
