#pragma once
// The synthetic camera set: cameras that render a moving test scene (people with faces, bright
// highlights, gradients, fine text and texture) with known depth, used when the computer has no
// camera or KIPLO_CAMERA=synthetic. Its capabilities decide which devices exist and what they
// can do, so that every branch of the camera code can be exercised.

#include "media/capture/CaptureTypes.h"

#include <optional>
#include <string>

namespace kiplo::media {

class SyntheticCamera {
public:
    struct Capabilities {
        bool front = true;     // front wide camera (and TrueDepth with depth)
        bool back = true;      // back wide camera (and dual-wide with depth)
        bool tele = false;     // back telephoto (and dual / triple with depth)
        bool ultraWide = false;
        bool depth = false;    // depth-capable virtual cameras, depth data, portrait matte
        bool raw = false;      // Bayer RAW stills (DNG)
        bool proRaw = false;   // ProRAW as well (implies raw)

        // "front,back,tele,ultrawide,depth,raw,proraw" (any order, case and spaces ignored);
        // unknown words are skipped.
        static Capabilities parse(const std::string& text);
        std::string toString() const;
        friend bool operator==(const Capabilities&, const Capabilities&) = default;
    };

    // The user-defaults key that holds the capabilities when KIPLO_SYNTHETIC_CAPS is not set.
    static constexpr const char* settingsKey = "kiplo.synthetic.caps";

    // The capabilities in force: the in-process choice, else KIPLO_SYNTHETIC_CAPS, else the
    // setting, else front and back cameras.
    static Capabilities capabilities();
    // Makes the synthetic set, with these capabilities, the cameras of this process (whatever
    // KIPLO_CAMERA says) until clearOverride(). Devices handed out earlier stay valid.
    static void use(const Capabilities& caps);
    static void clearOverride();
    // True when the process's cameras are synthetic ones.
    static bool isInUse();

    // One frame of the test scene as a camera at that position sees it, with neutral exposure
    // and white balance (for tests of code that consumes camera frames).
    static gpu::PixelBuffer renderScene(Dimensions size, DevicePosition position = DevicePosition::back,
                                        double seconds = 0);
};

} // namespace kiplo::media
