#pragma once
// The portrait editor's stand-in until the editor lands: a PlaceholderScreen named
// "PortraitViewController" over the top screen, showing the portrait photo and its matte side by
// side. The camera screen opens it through the capture pipeline's hooks. Main thread.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <QImage>

namespace kiplo {
class PlaceholderScreen;
}

namespace kiplo::capture {

// The stand-in shown (none without a main window), with the line
// "📸 [PortraitViewController] placeholder: photo WxH, matte WxH".
PlaceholderScreen* presentPortraitPlaceholder(const gpu::PlatformImage& photo, const QImage& matte);
// The same once the matte is rendered (on a worker).
void presentPortraitPlaceholder(const gpu::PlatformImage& photo, const gpu::Image& matte);

} // namespace kiplo::capture
