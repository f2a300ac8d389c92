#pragma once
// The road a photo takes from the shutter to the gallery and the photo library, chosen in one
// place from the facts of its press (and, once it is delivered, of what came with it):
//
//   source  camera mode  depth  output mode        delivered              road
//   frame   any          any    any                –                      frame         the effect chain, in place
//   shutter 2            any    any                –                      longExposure  the frames' mean, the chain
//   shutter 0, 1         on     any                with a matte           portrait      the portrait editor
//   shutter 0, 1         on     any                without a matte        inPlace       the chain with the film
//   shutter 0, 1         off    absent, 1, 2       with an original       queue         the post-capture queue
//   shutter 0, 1         off    absent, 1, 2       without an original    inPlace       the chain, in place
//   shutter 0, 1         off    0                  –                      raw           its file data as it is, its picture in place
//   shutter 0, 1         off    any other          –                      none          nothing is taken
//
// At the press the delivery is not known yet: it counts as complete (an original, a matte).

#include <cstdint>
#include <optional>

namespace kiplo::capture {

enum class PhotoRoad { none, queue, inPlace, raw, longExposure, frame, portrait };

struct ShotFacts {
    enum class Source { shutter, frame };
    Source source = Source::shutter;
    int cameraMode = 0;                       // 0 automatic, 1 manual, 2 long exposure
    bool depthMode = false;                   // the lens picker's portrait mode
    std::optional<std::int64_t> outputMode;   // "key_option_outputMode" as an integer; none when absent
    bool original = true;                     // the delivered photo has its original
    bool matte = true;                        // a portrait shot came with its matte
};

PhotoRoad choosePhotoRoad(const ShotFacts& facts);
// "queue", "inPlace", … as the log names the road.
const char* describe(PhotoRoad road);

} // namespace kiplo::capture
