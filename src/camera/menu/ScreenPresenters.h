#pragma once
// The screens the camera screen opens, one presenter each: the mode menu's six, the photo editor
// on the saved photo's thumbnail, the settings and the store's review page. A table the camera
// screen owns and hands to the parts that open them, so that a test can put fakes in. Each
// presenter presents its screen over the
// main window and returns it, or null when nothing could be presented (no window, the gallery's
// store did not open); the screen then resumes its camera at once. Main thread.
//
//   photo editor  VRX_UI::presentEditor(no image)                  "KiploEditView_Photo"
//   video editor  VRX_Video::presentEditor(no movie)               its close posts "KiploEditView_Photo_DidDisappear"
//   gallery       galleryButtonTapped(navigator, pause)             its close posts the same
//   collage       CollageView(type, onShareImage, onClose)          its close runs the request's onClose
//   AI edit hub   DismissAware_AiEdit_UIkit::presentAiEditHub()     the navigator posts "AiEdit_NavigateView_DidDisappear"
//   depth editor  PhotoDepthEditorView::present                     its close posts "KiploEditView_Photo_DidDisappear"
//   photo editor on a photo  VRX_UI::presentEditor(image)           "KiploEditView_Photo"
//   settings      KiploSettingsViewHostController::present           its close resumes the camera itself
//   store review  OutsideLinks::openStoreReview                      the store's write-review page (no screen)

#include "collage/grid/CollageType.h"

#include <QString>

#include <functional>

class QWidget;

namespace kiplo::gpu {
class Image;
}

namespace kiplo::menu {

// What the collage maker is opened with.
struct CollageRequest {
    CollageType selectedType = CollageType::basic;
    // The file of a collage the maker has written, to be shared.
    std::function<void(const QString& url)> onShareImage;
    // The user closed the collage maker (the opener dismisses it).
    std::function<void()> onClose;
};

struct ScreenPresenters {
    std::function<QWidget*()> photoEditor;
    std::function<QWidget*()> videoEditor;
    // Runs `pausePreview` before it presents.
    std::function<QWidget*(const std::function<void()>& pausePreview)> gallery;
    std::function<QWidget*(CollageRequest request)> collage;
    std::function<QWidget*()> aiEditHub;
    std::function<QWidget*()> depthEditor;
    // The photo editor on the saved photo's thumbnail.
    std::function<QWidget*(const gpu::Image& photo)> photoEditorOn;
    // The settings screen (the settings button below the shutter).
    std::function<QWidget*()> settings;
    // The store's write-review page (the review prompt's accept).
    std::function<void()> storeReview;

    // The application's screens.
    static ScreenPresenters defaults();
};

// A collage file handed to the share sheet over the top screen; dropped silently when there is
// no screen on top.
void shareCollage(const QString& url);

} // namespace kiplo::menu
