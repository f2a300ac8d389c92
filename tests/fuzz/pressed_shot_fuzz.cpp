// A pressed photo's description ("shot.json") as the next start reads it: whatever reads is
// written again and reads back to the same description.
#include "fuzz_targets.h"

#include "capture/StillCaptureController.h"

namespace kiplo::fuzz {

int pressedShot(const std::uint8_t* data, std::size_t size)
{
    using capture::StillCaptureController;
    const auto shot = StillCaptureController::readShot(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!shot)
        return 0;
    const std::string written = StillCaptureController::shotJson(shot->press, shot->settings);
    const auto back = StillCaptureController::readShot(written);
    check(bool(back), "a shot that reads does not read again once written");
    check(StillCaptureController::shotJson(back->press, back->settings) == written, "a written shot reads back otherwise");
    check(back->settings.moment.json() == shot->settings.moment.json(), "a written shot's moment reads back otherwise");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(pressedShot)
