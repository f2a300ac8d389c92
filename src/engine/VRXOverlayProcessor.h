#pragma once
// The engine's fifth step: one texture of the overlay list, scaled to cover the image and
// centred on it, screen-blended at an opacity. The scaled texture is kept for the next frames
// of the same size.

#include "engine/VRXEffectorBase.h"

#include <optional>

namespace kiplo {

class VRXOverlayProcessor : public VRXEffectorBase {
public:
    explicit VRXOverlayProcessor(std::string key);

    // Index into Kiplo_OverlaySelectView::allTextureNames(); −1 for none.
    Published<int64_t> currentOverlayIndex{0};
    Published<double> currentIntensity{0.7};

    // The cache: the scaled texture, and the index and image size it was made for.
    std::optional<gpu::Image> cachedOverlayImage;
    int64_t lastOverlayIndex = -1;
    std::optional<gpu::Size> lastBaseSize;

    // An intensity above 0 and an index of 0 or more.
    bool hasEffect() const override;
    void applyEffect(const gpu::Image& image, const Completion& completion) override;
    // The bundle texture `name` scaled so its shorter side is max(width, height); none when
    // the bundle has no such picture.
    static std::optional<gpu::Image> loadOverlayImage(const std::string& name, double width, double height);
    // The overlay at its own size, centred on the image, screen-blended at `opacity`; then the
    // shared render context is renewed. The image when the composite yields nothing.
    static gpu::Image compositeOverlay(const gpu::Image& image, const gpu::Image& overlay, float opacity);

private:
    void loadSettings();
    void setupBindings();
};

} // namespace kiplo
