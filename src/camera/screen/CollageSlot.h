#pragma once
// The layer collage maker as the album edit hub's collage slot: made in the hub's container, its
// clear, picker and share reaching the screen while it lives.

#include "classic/ClassicEditorHost.h"

namespace kiplo {

CollageScreenSlot makeLayerCollageScreen(QWidget* container);

} // namespace kiplo
