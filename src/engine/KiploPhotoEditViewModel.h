#pragma once
// The model of the declarative photo editor: the photo (as loaded, as a working copy of at most
// 1920 pixels on the longer side, and as the current result), the selected tab, the adjustment
// controls, and one settings record that is saved on every assignment and rendered from the
// working copy: adjustments, colour lookup, cinema preset, grain, bloom, vignette, overlay,
// then a print and the shared frame.
//
// The model belongs to the main thread. A render applies the print at once and frames the
// result on a later turn of the main queue; each render carries a generation, and the frame
// steps of an older render are dropped, so a newer result is never framed twice or overwritten.

#include "effectview/controls/Kiplo_EditControl.h"
#include "engine/KiploEffectSettings.h"
#include "engine/KiploFrameViewModel.h"
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "platform/MainQueue.h"
#include "platform/Published.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiplo {

class BasicEffectClass;
class Kiplo_GpuContextHelper;
class Kiplo_photoCinemaPreset_Manager;

class KiploPhotoEditViewModel {
public:
    KiploPhotoEditViewModel();
    ~KiploPhotoEditViewModel();
    KiploPhotoEditViewModel(const KiploPhotoEditViewModel&) = delete;
    KiploPhotoEditViewModel& operator=(const KiploPhotoEditViewModel&) = delete;

    Published<std::optional<gpu::Image>> originalImage;
    Published<std::optional<gpu::Image>> currentImage;
    Published<std::optional<gpu::Image>> resizedImage;
    Published<std::optional<KiploUI_EffectCategory>> selectedCategory;
    Published<EditControlList> editControls;
    // Every assignment (whole or through modify) runs effectSettingsDidChange on the assigning
    // thread.
    Published<KiploEffectSettings> effectSettings;

    KiploSettingsManager settingsManager;
    const std::unique_ptr<Kiplo_photoCinemaPreset_Manager> presetManager;
    // The table of filterSettings.preset ("" and "Nature.png": none).
    std::optional<gpu::Image> lookupImage;
    std::optional<std::string> currentLookupName;
    // While true, settings changes are saved but not rendered.
    bool isInitializing = false;
    // The pending render after a filter change (0.1 s on the main queue, replaced by a newer one).
    std::shared_ptr<DispatchWorkItem> editDebounceWorkItem;

    // Takes a photo: the working copy, the stored (or fresh) settings, their table, one render.
    void load(const gpu::Image& photo);
    // Saves currentImage into the product album; the outcome is logged.
    void saveToAlbum();

    void applyAllEffects(const gpu::Image& image);
    gpu::Image applyEditAdjustments(const gpu::Image& image) const;
    gpu::Image applyGrain(const gpu::Image& image) const;
    gpu::Image applyBloom(const gpu::Image& image) const;
    gpu::Image applyVignette(const gpu::Image& image) const;
    gpu::Image applyOverlay(const gpu::Image& image) const;
    // The 19 prints of the editor (no 8 mm print), made anew, with their default text.
    static std::vector<std::unique_ptr<BasicEffectClass>> allPrintEffects();
    // Frames `p` with the shared frame model's settings; the result arrives through finishFrame
    // on the main queue.
    void composeFrame(const gpu::Image& p);
    // composeFrame on currentImage (nothing without one).
    void applyFrameToCurrentImage();
    void finishFrame(const gpu::Image& output, const KiploFrameSettings& settings);

    // The helper whose context renders for the Core Image steps (null: the shared one).
    Kiplo_GpuContextHelper* contextHelper = nullptr;

private:
    void effectSettingsDidChange(const KiploEffectSettings& old);
    void loadLookupTable(const std::string& preset);
    // composeFrame for the render of `generation`; nothing when a newer render has started.
    void frame(const gpu::Image& p, uint64_t generation, const char* doneLine);
    // Runs `fn` on a later turn of the main queue while this model lives.
    void later(std::function<void(KiploPhotoEditViewModel&)> fn);

    gpu::ColorLookupTable table_;
    // The last overlay texture decoded, by name.
    mutable std::optional<std::pair<std::string, gpu::Image>> overlayTexture_;
    KiploEffectSettings lastSettings_;
    uint64_t generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<Cancellable> cancellables_;
};

} // namespace kiplo
