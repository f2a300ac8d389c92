#pragma once
// What the photo effect editor tells its host: the full-size result to save (unless the editor
// saves by itself), its closing, a new original after a crop and each preview it rendered. The
// host implements what it needs; every call comes on the main thread.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <string>

namespace kiplo {

class Delegate_Kiplo_Photo_EffectView {
public:
    virtual ~Delegate_Kiplo_Photo_EffectView() = default;

    // The full-size result and the editor's `editViewId`.
    virtual void saveImage(const gpu::PlatformImage& image, const std::string& editViewId) = 0;
    // The close button was tapped (before the editor goes).
    virtual void photoEffectViewDidClose() = 0;
    // The new original after a crop.
    virtual void photoEffectViewDidCrop(const gpu::Image& image) = 0;
    // The preview just rendered.
    virtual void photoEffectViewDidRender(const gpu::Image& image) = 0;
};

} // namespace kiplo
