/*
 * Opens a placeholder screen with a portrait photo and its matte and logs the size of both. The
 * overload taking a GPU matte renders it on a worker, then returns to the main queue and calls the
 * QImage overload, which does the presenting; its caller gets no screen back.
 */
#include "capture/screens/PortraitPlaceholder.h"

#include "gpu/Context.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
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

void presentPortraitPlaceholder(const gpu::PlatformImage& photo, const gpu::Image& matte)
{
    // The matte shown as a picture: rendered off the interface thread.
    DispatchQueue::global(QoS::userInitiated).async([photo, matte] {
        // The context is made for this one rendering. The finished bitmap moves on to the main
        // queue because widgets may be touched only there.
        QImage shown = gpu::Context::create()->renderQImage(matte);
        MainQueue::async([photo, shown = std::move(shown)] { presentPortraitPlaceholder(photo, shown); });
    });
}

} // namespace kiplo::capture
