// A post-capture queue's recovery record ("record.json") as the next start reads it: whatever
// reads is written again and reads back the same.
#include "fuzz_targets.h"

#include "capture/RecoveryRecords.h"

namespace kiplo::fuzz {

int captureRecord(const std::uint8_t* data, std::size_t size)
{
    const auto record = capture::readQueuedCapture(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record)
        return 0;
    check(!record->id.isNull(), "a record without its id reads");
    const auto back = capture::readQueuedCapture(capture::queuedCaptureJson(*record));
    check(bool(back), "a record that reads does not read again once written");
    check(back->id == record->id && back->queuedMs == record->queuedMs && back->settings == record->settings,
          "a written record reads back otherwise");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(captureRecord)
