// An in-place lane's recovery description ("job.json") as the next start reads it: whatever reads
// is written again and reads back the same.
#include "fuzz_targets.h"

#include "capture/RecoveryRecords.h"

namespace kiplo::fuzz {

namespace {

bool sameJob(const capture::InPlaceJobRecord& a, const capture::InPlaceJobRecord& b)
{
    return a.id == b.id && a.chain == b.chain && a.withFilter == b.withFilter && a.toLibrary == b.toLibrary
        && a.deviceOrientation == b.deviceOrientation && a.record.has_value() == b.record.has_value()
        && (!a.record || *a.record == *b.record);
}

} // namespace

int inPlaceJob(const std::uint8_t* data, std::size_t size)
{
    const auto job = capture::readInPlaceJob(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!job)
        return 0;
    check(!job->chain || job->record.has_value(), "a chain job without its capture record reads");
    const auto back = capture::readInPlaceJob(capture::inPlaceJobJson(*job));
    check(bool(back), "a job that reads does not read again once written");
    check(sameJob(*job, *back), "a written job reads back otherwise");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(inPlaceJob)
