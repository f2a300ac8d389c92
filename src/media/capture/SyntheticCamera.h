#pragma once
// The synthetic camera set: cameras that render a moving test scene (people with faces, bright
// highlights, gradients, fine text and texture) with known depth, used when the computer has no
// camera or KIPLO_CAMERA=synthetic. Its capabilities decide which devices exist and what they
// can do, so that every branch of the camera code can be exercised. A synthetic camera is held
// the way its session's video-data connection is turned: its pictures arrive upright after the
// connection's turn.

#include "media/capture/CaptureTypes.h"
#include "platform/Expected.h"

#include <optional>
#include <string>
#include <vector>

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
        bool hevc = true;      // HEVC listed among the photo codecs ("nohevc": JPEG only)
        // Custom exposure, locked white-balance gains, lens position and smooth autofocus; the
        // word "nomanual" takes them away from every camera (automatic controls only).
        bool manualControls = true;

        // "front,back,tele,ultrawide,depth,raw,proraw,nohevc,nomanual" (any order, case and
        // spaces ignored); unknown words are skipped.
        static Capabilities parse(const std::string& text);
        std::string toString() const;
        friend bool operator==(const Capabilities&, const Capabilities&) = default;
    };

    // The user-defaults key that holds the capabilities when KIPLO_SYNTHETIC_CAPS is not set.
    static constexpr const char* settingsKey = "kiplo.synthetic.caps";

    // One camera format: a frame size and one frame-rate range.
    struct FormatItem {
        Dimensions dimensions;
        double minFrameRate = 0;
        double maxFrameRate = 0;
        friend bool operator==(const FormatItem&, const FormatItem&) = default;
    };
    // The environment variable whose list replaces the synthetic cameras' formats; the first
    // listed is the active format of a new camera.
    static constexpr const char* formatsVariable = "KIPLO_SYNTHETIC_FORMATS";
    // "WxH@min-max" items separated by commas ("320x240@1-30,1920x1080@23.976-30"; spaces
    // ignored): sides 1…16384, rates 0 < min <= max <= 1000. A malformed list is refused as a
    // whole, with the item at fault in the message.
    static Expected<std::vector<FormatItem>, std::string> parseFormats(const std::string& text);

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
