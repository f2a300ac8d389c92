/*
 * Saves a picture edited in the portrait editor through the still-capture controller and reports
 * how it went. The save takes a fresh press state, adjusts it to the last portrait shot, and turns
 * the lane's outcome into a previewed, failed or saved result that is posted to the main queue.
 * ScreenPortraitCamera offers this to the editor and asks its screen guard before it touches the
 * session or the preview.
 */
#include "camera/shutter/PortraitEditorSave.h"

#include "camera/PartInterfaces.h"
#include "capture/PortraitCapture.h"
#include "capture/SavePreviewActions.h"
#include "capture/StillCaptureController.h"
#include "media/library/PhotoLibrary.h"
#include "platform/MainQueue.h"

#include <memory>

namespace kiplo {

PortraitSaveOutcome portraitSaveOutcome(const capture::InPlaceLane::Outcome& outcome)
{
    using Kind = PortraitSaveOutcome::Kind;
    // The order of the checks decides the answer: a preview wins over any failure, and refused
    // access is tested before the general failure so that it gets its own message.
    if (outcome.previewed)
        return {Kind::previewed, {}};
    // The library refused it for want of access: said so (the writer keeps the photo meanwhile).
    using Status = media::PhotoAuthorizationStatus;
    const Status access = media::PhotoLibrary::authorizationStatus();
    if (outcome.gallerySaved && outcome.failed && (access == Status::denied || access == Status::restricted))
        return {Kind::failed, "Photo library access denied"};
    if (const auto failure = SavePreviewActions::inPlaceFailure(outcome))
        return {Kind::failed, *failure};
    return {Kind::saved, {}};
}

void saveEditedPortrait(capture::StillCaptureController& still, const gpu::Image& image, int orientation,
                        int cameraPosition, std::function<void(PortraitSaveOutcome)> done)
{
    // Once, on the main thread, whatever the lane does with it.
    auto answer = std::make_shared<std::function<void(PortraitSaveOutcome)>>(std::move(done));
    // The pose of the Save, the moment of the shot's press. The editor's picture is mirrored
    // already as the shot's selfie flip asked (its file is): the chain does not mirror it again.
    capture::StillCaptureController::PressState press = still.pressState(orientation, cameraPosition);
    // Without a recorded time the press keeps the one pressState() gave it.
    if (const auto taken = capture::lastPortraitPhotoTaken())
        press.takenAt = *taken;
    press.choices.selfieFlip = false;
    still.updateTakenOrientation(image, false, std::nullopt, press, std::nullopt,
                                 [answer](const capture::InPlaceLane::Outcome& outcome) {
                                     // Taking the function out leaves null behind, so a second
                                     // call from the lane finds nothing to run; an empty `done`
                                     // ends here too.
                                     const auto fn = std::exchange(*answer, nullptr);
                                     if (!fn)
                                         return;
                                     // The outcome is only borrowed for this call, so it is turned
                                     // into a result of its own before the hop to the main queue.
                                     MainQueue::async([fn, result = portraitSaveOutcome(outcome)] { fn(result); });
                                 });
}

std::optional<PortraitShot> lastPortraitShot()
{
    const auto settings = capture::lastPortraitPhotoSettings();
    const auto data = capture::lastPortraitPhotoData();
    // Settings and data are both required, since the file type comes from the former; the place
    // and time are passed on as they are.
    if (!settings || !data)
        return std::nullopt;
    return PortraitShot{*data, settings->processedFileType(), capture::lastPortraitPhotoLocation(),
                        capture::lastPortraitPhotoTaken()};
}

ScreenPortraitCamera::ScreenPortraitCamera(OwnerGuard screen, const CameraAccess& session, const ScreenSteps& preview,
                                           capture::StillCaptureController& still)
    : screen_(std::move(screen)), session_(session), preview_(preview), still_(still)
{
}

int ScreenPortraitCamera::screenSize() const { return screen_.alive() ? preview_.ratio() : 0; }

// Once the screen is gone its session is not asked, and the answer is the fixed orientation 1.
int ScreenPortraitCamera::deviceOrientation() const { return screen_.alive() ? session_.orientation() : 1; }

std::optional<PortraitShot> ScreenPortraitCamera::lastPortraitShot() const { return kiplo::lastPortraitShot(); }

void ScreenPortraitCamera::saveEditedPortrait(const gpu::Image& image, int orientation, PortraitSaveDone done)
{
    // Here `done` runs at once, inside the call, whereas a save that goes through answers later
    // from the main queue.
    if (!screen_.alive()) {
        if (done)
            done({PortraitSaveOutcome::Kind::failed, "No camera screen to save the photo through"});
        return;
    }
    // The camera position is read at the moment of saving, while the orientation is the one the
    // caller passes.
    kiplo::saveEditedPortrait(still_, image, orientation, session_.position(), std::move(done));
}

} // namespace kiplo
