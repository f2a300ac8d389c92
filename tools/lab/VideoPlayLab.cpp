// kiplo-lab video-play: the video editor's model playing CLIP in a loop through the stored video
// chain ("com.kiplo.effect.video_vrx_*" of KIPLO_HOME's settings), its player in the player view
// filling a window (--size, 390 x 844 by default). --compare holds the compare button (no chain).
// After --seconds (3 by default) it prints the render size, the loops so far, whether it plays
// and the position; --grab writes the painted window first. A clip that cannot be played ends
// the command with 1.

#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VideoPlayerUIView.h"
#include "gpu/Image.h"
#include "lab/Lab.h"
#include "media/video/MovieAsset.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace kiplo::lab {

KIPLO_LAB_COMMAND(videoPlay, "video-play", "CLIP [--seconds S] [--compare] [--grab OUT.png] [--size WxH]",
                  "the video editor's player on CLIP, looping through the stored video chain; prints the render "
                  "size, loops, playing and progress at the end")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const auto secondsText = takeOption(rest, "--seconds");
    const auto size = takeSizeOption(rest, {390, 844});
    const bool compare = rest.removeAll("--compare") > 0;
    bool secondsOk = true;
    const double seconds = secondsText ? secondsText->toDouble(&secondsOk) : 3.0;
    if (rest.size() != 1 || !size || !secondsOk || !(seconds > 0))
        return usageError("video-play");

    const QString clip = QFileInfo(rest[0]).absoluteFilePath();
    const auto asset = media::MovieAsset::load(clip.toStdString());
    if (!asset) {
        std::fprintf(stderr, "video-play: cannot play %s: %s\n", qPrintable(clip), asset.error().message.c_str());
        return 1;
    }
    std::printf("video-play: %s, %dx%d, %.2f s, %.3g frames/s\n", qPrintable(clip), (*asset)->size().width,
                (*asset)->size().height, (*asset)->duration().seconds(), (*asset)->frameRate());

    VRXVideoViewModel model(*asset);
    model.blockEffect = compare;
    int loops = 0; // ends of the movie, each followed by a restart
    Cancellable countLoops = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                             [&](const Notification&) { ++loops; });

    QWidget window;
    window.setWindowTitle("kiplo-lab video-play");
    window.resize(*size);
    window.setStyleSheet("background: black");
    if (!waitUntil([&] { return model.player.value() != nullptr; }, 10000)) {
        std::fprintf(stderr, "video-play: the player did not start\n");
        return 1;
    }
    const VideoPlayerUIViewRepresentable representable(model.player.value());
    VideoPlayerUIView* view = representable.makeView(&window);
    view->setGeometry(window.rect());
    window.show();

    QElapsedTimer clock;
    clock.start();
    waitUntil(
        [&] {
            view->setGeometry(window.rect());
            return clock.elapsed() >= qint64(seconds * 1000);
        },
        int(seconds * 1000) + 1000);

    int status = 0;
    if (grabPath) {
        QApplication::processEvents();
        if (!grabWindow(window).save(*grabPath)) {
            std::fprintf(stderr, "video-play: could not write %s\n", qPrintable(*grabPath));
            status = 1;
        }
    }
    const gpu::Size render = model.videoComposition ? model.videoComposition->renderSize() : gpu::Size{};
    const auto player = model.player.value();
    std::printf("render size: %dx%d\n", gpu::pixelsFor(render.width), gpu::pixelsFor(render.height));
    std::printf("loops: %d\n", loops);
    std::printf("playing: %d\n", model.isPlaying.value() ? 1 : 0);
    std::printf("progress: %.3f\n", double(model.progress.value()));
    if (player)
        std::printf("pictures shown %lld, skipped %lld, made through the chain %lld\n",
                    static_cast<long long>(player->shownFrames()), static_cast<long long>(player->skippedFrames()),
                    static_cast<long long>(model.videoComposition ? model.videoComposition->composedFrames() : 0));
    model.cleanup();
    return status;
}

} // namespace kiplo::lab
