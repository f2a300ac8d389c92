#include "capture/screens/PortraitPlaceholder.h"

#include "platform/Log.h"
#include "platform/ui/Navigator.h"
#include "ui/screens/PlaceholderScreen.h"

namespace kiplo::capture {

namespace {
std::string sizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }
} // namespace

PlaceholderScreen* presentPortraitPlaceholder(const gpu::PlatformImage& photo, const QImage& matte)
{
    log("📸 [PortraitViewController] placeholder: photo " + sizeText(photo.pixelSize()) + ", matte " + sizeText(matte.size()));
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        log("⚠️ [PortraitViewController] No window to present the portrait editor in");
        return nullptr;
    }
    PlaceholderScreen* screen = PlaceholderScreen::present(*navigator, "PortraitViewController");
    screen->setPictures({photo.uprightBitmap(), matte});
    return screen;
}

} // namespace kiplo::capture
