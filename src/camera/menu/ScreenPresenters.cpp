/*
 * Fills the presenter table with the application's real screens and hands finished collages to the
 * share sheet. Each screen's entry returns the presented widget or null, which is how the caller
 * learns that no closing will follow. The navigator is looked up at each call, not when the table
 * is built, so the table can be made before there is one.
 */
#include "camera/menu/ScreenPresenters.h"

#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"
#include "collage/grid/CollageView.h"
#include "depth/editor/PhotoDepthEditorView.h"
#include "editor/photo/VRX_UI.h"
#include "editor/video/VRX_Video.h"
#include "gallery/grid/GalleryView.h"
#include "platform/ui/Navigator.h"
#include "settings/links/OutsideLinks.h"
#include "settings/screen/KiploSettingsView.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/UtilClass.h"

#include <QUrl>

namespace kiplo::menu {

ScreenPresenters ScreenPresenters::defaults()
{
    ScreenPresenters p;
    p.photoEditor = []() -> QWidget* { return VRX_UI::presentEditor(std::nullopt); };
    p.videoEditor = []() -> QWidget* { return VRX_Video::presentEditor(std::nullopt); };
    p.gallery = [](const std::function<void()>& pausePreview) -> QWidget* {
        Navigator* navigator = Navigator::main();
        // Without a navigator pausePreview is not run either, since the gallery function it is
        // passed to is not called.
        return navigator ? galleryButtonTapped(*navigator, pausePreview) : nullptr;
    };
    p.collage = [](CollageRequest request) -> QWidget* {
        Navigator* navigator = Navigator::main();
        // Checked before the view is created, so that no CollageView is left without a presenter
        // to take it.
        if (!navigator)
            return nullptr;
        auto* collage = new CollageView(request.selectedType, std::move(request.onShareImage), std::move(request.onClose));
        navigator->present(collage, QStringLiteral("CollageView"));
        return collage;
    };
    p.aiEditHub = []() -> QWidget* { return DismissAware_AiEdit_UIkit::presentAiEditHub(); };
    p.depthEditor = []() -> QWidget* {
        Navigator* navigator = Navigator::main();
        return navigator ? PhotoDepthEditorView::present(*navigator) : nullptr;
    };
    p.photoEditorOn = [](const gpu::Image& photo) -> QWidget* { return VRX_UI::presentEditor(photo); };
    p.settings = []() -> QWidget* {
        // The return value of present only tells whether it worked; the widget itself comes from
        // presented.
        return KiploSettingsViewHostController::present() ? KiploSettingsViewHostController::presented() : nullptr;
    };
    p.storeReview = [] { OutsideLinks::openStoreReview(); };
    return p;
}

void shareCollage(const QString& url)
{
    QWidget* top = UtilClass::shared().topViewController();
    if (!top)
        return;
    // A file address may come as a "file:" URL or as a path.
    const QUrl address(url);
    ShareSheet::present(top, ShareItem::file(address.isLocalFile() ? address.toLocalFile() : url));
}

} // namespace kiplo::menu
