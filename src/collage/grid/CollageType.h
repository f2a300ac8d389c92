#pragma once
// The collage mode the camera opens the collage maker with. Both show the same screen.

namespace kiplo {

enum class CollageType { basic, custom };

} // namespace kiplo
