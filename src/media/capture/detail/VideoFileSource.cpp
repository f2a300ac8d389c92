#include "media/capture/detail/SyntheticBackends.h"
#include "media/video/VideoReader.h"
#include "platform/Log.h"

namespace kiplo::media::detail {

SyntheticCameraBackend::PictureSource videoFileSource(const std::string& path)
{
    struct State {
        std::mutex mutex;
        LoopingVideoReader reader;
        bool opened = false;
        bool failed = false;
        // The clip's own clock: seconds played since it was opened. It runs with the stream and
        // stands while the camera is stopped, so a restart goes on from the frame it stopped at.
        double played = 0;
        double lastStreamTime = -1; // none yet
        double nextTime = 0; // played time at which the next file frame is due
    };
    auto st = std::make_shared<State>();
    return [st, path](SyntheticScene& scene, double t) {
        std::lock_guard lock(st->mutex);
        if (st->failed)
            return scene.hasContent();
        if (!st->opened) {
            if (!st->reader.open(path)) {
                kiplo::log("⚠️ [Capture] Cannot play " + path + " as the camera: " + st->reader.error());
                st->failed = true;
                return false;
            }
            st->opened = true;
        }
        // Stream time starts again at 0 with every start of the camera: only its steps count.
        if (st->lastStreamTime >= 0 && t > st->lastStreamTime)
            st->played += t - st->lastStreamTime;
        st->lastStreamTime = t;
        const double fps = st->reader.info().frameRate > 0 ? st->reader.info().frameRate : 30.0;
        const double duration = st->reader.info().duration.seconds();
        // Decode up to the frame due now; a slow camera rate skips file frames.
        for (int i = 0; i < 8 && (st->nextTime <= st->played || !scene.hasContent()); ++i) {
            auto frame = st->reader.nextFrame();
            if (!frame) {
                kiplo::log("⚠️ [Capture] Video camera source stopped: " + st->reader.error());
                st->failed = true;
                break;
            }
            scene.setPicture(frame->buffer);
            st->nextTime = st->reader.loopCount() * duration + frame->time.seconds() + 1.0 / fps;
        }
        return scene.hasContent();
    };
}

} // namespace kiplo::media::detail
