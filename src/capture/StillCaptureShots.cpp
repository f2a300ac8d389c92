// The pressed photos of the still capture: each press kept on disk with its camera's moment
// before the photo is made, released once the photo's road holds it, and taken again from its
// moment by a later start when a run ended in between (capture/PressedShots.h).
#include "capture/LeftEntries.h"
#include "capture/StillCaptureController.h"
#include "gallery/store/Photo.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/SharedInstance.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <memory>

namespace kiplo::capture {

namespace {

// The photo output and the controller that take the left shots again, without a camera screen.
struct Retaker {
    std::shared_ptr<StillCaptureController> controller = std::make_shared<StillCaptureController>(nullptr);
    std::shared_ptr<media::PhotoOutput> output = media::PhotoOutput::create();
};

struct Retakes {
    std::atomic<int> looking{0};      // scans of the left shots under way
    std::unique_ptr<Retaker> retaker; // made at the first shot taken again (main thread)
};

Retakes& retakes()
{
    static SharedInstance<Retakes> instance;
    return instance.get();
}

} // namespace

std::function<void()> StillCaptureController::releaseShot(const PressState& press)
{
    if (press.shot.isNull())
        return nullptr;
    return [id = press.shot] { PressedShots::shared().release(id); };
}

void StillCaptureController::dropShot(const PressState& press, bool takeLater)
{
    if (press.shot.isNull())
        return;
    if (takeLater && !press.retaken) {
        PressedShots::shared().leave(press.shot);
        return log("💾 [StillCapture] Photo " + uuidText(press.shot) + " is kept as pressed for the next start");
    }
    if (press.retaken)
        return DispatchQueue::global(QoS::utility).async([id = press.shot] {
            PressedShots::shared().setAside({id, {}}, "its camera cannot take it again");
        });
    PressedShots::shared().release(press.shot);
}

void StillCaptureController::retakeLeftShots()
{
    if (!HomeLock::heldByThisProcess())
        return;
    ++retakes().looking;
    DispatchQueue::global(QoS::utility).async([] {
        // Looked through once the shots found are asked of the camera (on the main queue below).
        const auto looked = std::shared_ptr<void>(nullptr, [](void*) {
            MainQueue::async([] { --retakes().looking; });
        });
        PressedShots& shots = PressedShots::shared();
        std::vector<LeftShot> found;
        for (const PressedShots::Shot& shot : shots.left()) {
            if (heldByARoad(shot.id)) {
                log("📸 [StillCapture] Photo " + uuidText(shot.id) + " was on its road already");
                shots.forget(shot);
                continue;
            }
            auto left = readShot(shot.json);
            if (!left) {
                shots.setAside(shot, "its description cannot be read");
                continue;
            }
            left->press.shot = shot.id;
            left->press.retaken = true;
            found.push_back(std::move(*left));
        }
        if (found.empty())
            return;
        log("📸 [StillCapture] Taking again " + std::to_string(found.size()) + " photo(s) pressed in an earlier run");
        MainQueue::async([found = std::move(found), looked] {
            auto& made = retakes().retaker;
            if (!made)
                made = std::make_unique<Retaker>();
            Retaker& r = *made;
            for (const LeftShot& shot : found) {
                media::PhotoSettings settings = media::PhotoSettings::from(shot.settings);
                {
                    std::lock_guard lock(r.controller->requestsMutex_);
                    r.controller->requests_[settings.uniqueID()] = shot.press;
                }
                r.output->remakePhoto(settings, r.controller->photoDelegate());
            }
        });
    });
}

std::size_t StillCaptureController::retakesUnderWay()
{
    Retakes& r = retakes();
    const std::size_t looking = std::size_t(std::max(0, r.looking.load()));
    if (!r.retaker)
        return looking;
    return looking + r.retaker->controller->pendingRequests() + r.retaker->controller->photosOnTheirWay();
}

} // namespace kiplo::capture
