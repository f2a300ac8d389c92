#pragma once
// The portrait editor's stand-in until the editor lands: a PlaceholderScreen named
// "PortraitViewController" over the top screen, showing the portrait photo and its matte side by
// side. Main thread.

#include "gpu/PlatformImage.h"

#include <QImage>

namespace kiplo {
class PlaceholderScreen;
}

namespace kiplo::capture {

// The stand-in shown (none without a main window), with the line
// "📸 [PortraitViewController] placeholder: photo WxH, matte WxH".
PlaceholderScreen* presentPortraitPlaceholder(const gpu::PlatformImage& photo, const QImage& matte);

} // namespace kiplo::capture
