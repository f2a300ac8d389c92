#pragma once
// What the grid of cinema looks tells its host: a look saved at full size (when the grid does
// not share it by itself) and its closing. Every call comes on the main thread.

#include "gpu/PlatformImage.h"

namespace kiplo {

class Delegate_Kiplo_PhotoCinemaView {
public:
    virtual ~Delegate_Kiplo_PhotoCinemaView() = default;

    // The look of the tile at `index` on the full photo.
    virtual void photoCinemaViewDidSave(const gpu::PlatformImage& image, int index) = 0;
    // The close button was tapped (before the grid goes).
    virtual void photoCinemaViewDidClose() = 0;
};

} // namespace kiplo
