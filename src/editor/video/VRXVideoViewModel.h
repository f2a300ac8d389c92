#pragma once
// VRXVideoViewModel: the video editor's model. It plays one movie at a time in a player it keeps
// for its whole life, through a GPU video composition whose frame handler runs every picture
// through the shared video chain (`VRXEffectManager_Video::shared()`); it keeps what the screen
// shows (playing, position, endless looping), lets the compare button bypass the chain, and
// answers the tab dots. It exports the edited movie into the product album.
//
// Threads: the model lives on the main thread and its published values change there. The frame
// handler runs on the video editor's render queue (`editorRenderQueue(video)`), which an export
// shares, so the chain runs one picture at a time and never on the interface thread. The
// handler holds only a weak reference to what it reads: `blockEffect` through an atomic copy,
// the recorded render size, the composition and the item under a lock.

#include "editor/kit/VRXEffectCategory.h"
#include "gpu/Image.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/Player.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class DispatchQueue;
class VRXEffectManager_Video;

namespace gpu {
class Context;
}

namespace media {
class Exporter;
}

class VRXVideoViewModelDelegate {
public:
    virtual ~VRXVideoViewModelDelegate() = default;
    // The exported file, after the album save was tried (whatever its outcome).
    virtual void videoExportDidFinish(const std::string& url) = 0;
};

class VRXVideoViewModel {
public:
    using Asset = std::shared_ptr<const media::MovieAsset>;

    // The periodic time observer's interval: 1/30 s on a nanosecond timescale.
    static constexpr media::MediaTime kProgressInterval{1'000'000'000 / 30, 1'000'000'000};
    // How long after the restart at the end the player's rate is followed again.
    static constexpr double kLoopSettleSeconds = 0.1;

    // `asset`: the movie to edit, prepared at once; none: no player until changeVideo. The render
    // context is the shared helper's, read once here.
    explicit VRXVideoViewModel(Asset asset = nullptr);
    // The same with a context of the caller's (none: nothing ever loads).
    VRXVideoViewModel(Asset asset, std::shared_ptr<gpu::Context> context);
    // Runs cleanup().
    ~VRXVideoViewModel();
    VRXVideoViewModel(const VRXVideoViewModel&) = delete;
    VRXVideoViewModel& operator=(const VRXVideoViewModel&) = delete;

    Published<std::optional<VRXEffectCategory>> selectedCategory;
    Published<bool> isPlaying{false};
    // Made by the first load and kept by later ones.
    Published<std::shared_ptr<media::Player>> player;
    // The position as a fraction of the current item's length.
    Published<float> progress{0};
    // True while the compare button is held: pictures bypass the chain.
    Published<bool> blockEffect{false};
    Published<float> exportProgress{0};
    Published<bool> isExporting{false};
    // A failed album save of an export: the reason, and the result card's flag (its card clears it).
    Published<std::optional<std::string>> saveError;
    Published<bool> showSaveResult{false};

    Asset originalVideo;
    std::shared_ptr<media::PlayerItem> playerItem;
    std::optional<media::TimeObserverToken> timeObserverToken;
    std::shared_ptr<media::GpuVideoComposition> videoComposition;
    std::shared_ptr<media::Exporter> exportSession;
    std::weak_ptr<VRXVideoViewModelDelegate> delegate;
    VRXEffectManager_Video& effectManager;
    // The subscription to the player's rate.
    std::vector<Cancellable> cancellables;
    const std::shared_ptr<gpu::Context> context;
    // From the end of the movie until kLoopSettleSeconds after the restart.
    std::atomic<bool> isLooping{false};

    // The size of the last image the frame handler returned (0 × 0 before). Any thread.
    gpu::Size currentRenderSize() const;

    // Another movie: the player pauses and the movie is prepared; the old one plays on the
    // screen until the new one is loaded.
    void changeVideo(Asset asset);
    // Builds the movie's composition off the main thread, then loads it on the main thread; of
    // several preparations the latest wins. Without a context only a log line.
    void prepareVideo(Asset asset);
    // Puts the movie with its composition into the player (the same player), with the observers
    // of the previous movie removed first, and plays it from its start.
    void loadVideo(Asset asset, std::shared_ptr<media::GpuVideoComposition> composition);
    // Follows the position every kProgressInterval into `progress`.
    void setupTimeObserver();
    // The composition's frame handler (render queue): black without a source picture; the source
    // as it is while `blockEffect` holds; else the chain's result, a new size of which becomes
    // the composition's render size and gives the item a new video composition.
    gpu::Image renderFrame(const media::GpuVideoComposition::Request& request);
    // The chain on one picture: basic, cinema, filter, effect, overlay, print, frame; the
    // manager's `needsReprocess` cleared; the print's text left as it is.
    gpu::Image applyVideoEffects(const gpu::Image& image);
    // A look or the compare button changed while the movie is paused: the picture shown is made
    // again through the chain (the player asked for the picture at its position once more).
    void refreshPausedFrame();
    // The end of the item: loops.
    void playerDidFinishPlaying();
    void loopVideo();
    // The tab dots.
    bool hasEffect(VRXEffectCategory category) const;
    // Stops and lets go of the player, its item, the observers and the composition, and empties
    // the render context's caches; cancels a running export and removes the exports the album
    // did not take. A second call does nothing.
    void cleanup();

    // Exports the movie through the chain (whatever the compare button does meanwhile) at the
    // render size in force now, rounded down to whole even pixels, as H.264 with AAC sound in
    // "<UUID>.mp4" of the private temporary folder; then saves it into the product album and
    // tells the delegate. Progress and completion land on the main thread in order. Nothing
    // before the movie is loaded or while an export runs.
    void exportVideo();
    // The export overlay's button: cancels a running export (progress back to 0, the overlay
    // gone at once), or after a completed one closes the overlay.
    void exportOverlayAction();
    // The file the running or last export writes (empty before the first).
    const std::string& exportURL() const { return exportURL_; }

    // The folder exports are written to, and the removal of exports an earlier run left there
    // (and of the partial files of exports it ended mid-way, once an hour old).
    static QString exportFolder();
    static void removeLeftoverExports();

private:
    struct Frames;

    void removeObservers();
    void exportFinished(const std::shared_ptr<media::Exporter>& session, const std::string& file, bool completed,
                        const std::string& error);
    void albumSaveFinished(const std::string& file, bool success, const std::optional<std::string>& error);

    std::shared_ptr<DispatchQueue> renderQueue_;
    std::shared_ptr<Frames> frames_; // what the frame handler reads, held weakly by it
    Cancellable blockEffectLink_;
    Cancellable reprocessLink_; // the chain's settings changed
    Cancellable endObserver_;
    uint64_t preparations_ = 0; // the latest preparation; older ones are dropped when they land
    bool cleanedUp_ = false;
    std::string exportURL_;
    std::vector<std::string> unsavedExports_; // refused by the album, removed at close
    Lifetime lifetime_;
};

} // namespace kiplo
