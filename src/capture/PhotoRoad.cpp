/*
 * Picks the road by testing the facts in a fixed order, where the first match returns: frame
 * source, long exposure, depth, then output mode. Moving a test changes the road of shots that
 * meet two of them.
 */
#include "capture/PhotoRoad.h"

namespace kiplo::capture {

namespace {

// Values of "key_option_outputMode".
constexpr std::int64_t kOutputRaw = 0;
constexpr std::int64_t kOutputPhoto = 1;
constexpr std::int64_t kOutputMidsize = 2;
constexpr int kLongExposureMode = 2;

} // namespace

PhotoRoad choosePhotoRoad(const ShotFacts& facts)
{
    if (facts.source == ShotFacts::Source::frame)
        return PhotoRoad::frame;
    if (facts.cameraMode == kLongExposureMode)
        return PhotoRoad::longExposure;
    // Depth mode wins over the output mode.
    if (facts.depthMode)
        return facts.matte ? PhotoRoad::portrait : PhotoRoad::inPlace;
    const auto& mode = facts.outputMode;
    // Mode 2 with no original gives inPlace; an absent mode is treated like 1.
    if (!mode || *mode == kOutputPhoto || *mode == kOutputMidsize)
        return facts.original ? PhotoRoad::queue : PhotoRoad::inPlace;
    if (*mode == kOutputRaw)
        return PhotoRoad::raw;
    // A mode outside 0 to 2, say 3, ends here.
    return PhotoRoad::none;
}

const char* describe(PhotoRoad road)
{
    switch (road) {
    case PhotoRoad::none: return "none";
    case PhotoRoad::queue: return "queue";
    case PhotoRoad::inPlace: return "inPlace";
    case PhotoRoad::raw: return "raw";
    case PhotoRoad::longExposure: return "longExposure";
    case PhotoRoad::frame: return "frame";
    case PhotoRoad::portrait: return "portrait";
    }
    return "none";
}

} // namespace kiplo::capture
