/*
 * Plays a movie through a GPU composition that filters each picture, and exports the movie through
 * the same filters to a file offered to the album. A movie passes from prepareVideo, which builds
 * the composition on a worker, to loadVideo, which gives it to the player on the main thread.
 * Pictures are made on the render queue, which shares only the Frames object with the model. The
 * outcome of exportVideo goes through exportFinished and, for a wanted file, on to
 * albumSaveFinished. After cleanup no movie can be loaded or exported again.
 */
#include "editor/video/VRXVideoViewModel.h"

#include "editor/kit/EditorRenderQueue.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/video/Exporter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "core/album/KiploAlbumSaver.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <mutex>

namespace kiplo {

using media::GpuVideoComposition;

// What the frame handler reads on the render queue; the handler holds it weakly.
struct VRXVideoViewModel::Frames {
    explicit Frames(VRXEffectManager_Video& m) : manager(m) {}

    VRXEffectManager_Video& manager;
    std::atomic<bool> blockEffect{false};
    mutable std::mutex mutex; // guards the three below
    gpu::Size renderSize;
    // Both are weak, so this struct does not prolong the life of a replaced movie; render holds
    // them only for the length of one call.
    std::weak_ptr<GpuVideoComposition> composition; // the loaded one
    std::weak_ptr<media::PlayerItem> item;          // showing it

    gpu::Size currentRenderSize() const
    {
        std::lock_guard lock(mutex);
        return renderSize;
    }

    // Sets both under one lock, so render cannot pair one movie's composition with another's item.
    // With two nulls, as at teardown, render no longer changes a composition's size.
    void load(const std::shared_ptr<GpuVideoComposition>& c, const std::shared_ptr<media::PlayerItem>& i)
    {
        std::lock_guard lock(mutex);
        composition = c;
        item = i;
    }

    gpu::Image render(const GpuVideoComposition::Request& request)
    {
        if (!request.sourceFrame)
            return GpuVideoComposition::blackImage();
        const gpu::Image& source = *request.sourceFrame;
        // An export's pictures always take the chain, at the size the export froze.
        if (request.isExport)
            return manager.applyEffects(source);
        // The unfiltered size is recorded but not given to the composition, so holding the compare
        // button does not change the composition's own size.
        if (blockEffect.load()) {
            std::lock_guard lock(mutex);
            renderSize = source.size();
            return source;
        }
        // The chain runs outside the lock, so a thread asking for the current size waits for a
        // short copy and not for a whole picture.
        const gpu::Image result = manager.applyEffects(source);
        std::shared_ptr<GpuVideoComposition> composition;
        std::shared_ptr<media::PlayerItem> item;
        {
            std::lock_guard lock(mutex);
            renderSize = result.size();
            composition = this->composition.lock();
            item = this->item.lock();
        }
        // The loaded composition takes a new size from the first picture of that size (compared
        // with its own size, so a new movie whose pictures come out as the last one's did still
        // gets it), and its item a new video composition.
        if (!composition || composition.get() != request.composition || composition->renderSize() == result.size())
            return result;
        // For example, a composition at 1920 × 1080 whose chain now returns 1080 × 1080 is resized
        // by the first such picture; the next one finds the sizes equal and returns above. A
        // picture requested by a replaced composition has returned there too.
        composition->setRenderSize(result.size());
        if (item)
            item->setVideoComposition(composition->videoComposition());
        return result;
    }
};

VRXVideoViewModel::VRXVideoViewModel(Asset asset)
    : VRXVideoViewModel(std::move(asset), Kiplo_GpuContextHelper::shared().context())
{
}

VRXVideoViewModel::VRXVideoViewModel(Asset asset, std::shared_ptr<gpu::Context> renderContext)
    : effectManager(VRXEffectManager_Video::shared()), context(std::move(renderContext)),
      renderQueue_(editorRenderQueue(EditorRenderQueue::video)), frames_(std::make_shared<Frames>(effectManager))
{
    const OwnerGuard owner(lifetime_);
    // The flag is copied within the notification, so the next picture already sees it, while the
    // refresh is handed to the main thread. The exchange returns the old value, so a repeated one
    // asks for no new picture.
    blockEffectLink_ = blockEffect.subscribe([this, owner, frames = frames_](const bool& block) {
        const bool changed = frames->blockEffect.exchange(block) != block;
        if (changed)
            runOnMain(owner, [this] { refreshPausedFrame(); });
    });
    // Every change of a look sets the flag (a chain run clears it, on the render queue).
    reprocessLink_ = effectManager.needsReprocess.subscribeOnMain(
        owner.guard([this](const bool& needed) {
            if (needed)
                refreshPausedFrame();
        }),
        true);
    // Set before the worker has built anything, so a set originalVideo does not mean that a player
    // exists.
    originalVideo = asset;
    if (asset)
        prepareVideo(std::move(asset));
}

VRXVideoViewModel::~VRXVideoViewModel()
{
    // The cleanup comes first, while every member is still whole; ending the lifetime then shuts
    // out callbacks that are still queued.
    cleanup();
    lifetime_.end();
}

gpu::Size VRXVideoViewModel::currentRenderSize() const
{
    return frames_->currentRenderSize();
}

void VRXVideoViewModel::changeVideo(Asset asset)
{
    originalVideo = asset;
    if (auto p = player.value())
        p->pause();
    isPlaying = false;
    prepareVideo(std::move(asset));
}

void VRXVideoViewModel::prepareVideo(Asset asset)
{
    if (!context) {
        log("❌ [VRXVideoViewModel] No render context: the video is not loaded");
        return;
    }
    if (!asset || cleanedUp_)
        return;
    // Numbers this request so that its result can be recognised. If movies A and B are requested
    // as 1 and 2, the result for A finds preparations_ at 2 and is dropped, even when it lands
    // last.
    const uint64_t preparation = ++preparations_;
    if (auto p = player.value())
        p->pause();
    isPlaying = false;
    // Whoever still holds the composition after the model has gone gets black pictures. Locking
    // keeps Frames alive for the length of one call.
    auto handler = [frames = std::weak_ptr<Frames>(frames_)](const GpuVideoComposition::Request& request) {
        const std::shared_ptr<Frames> alive = frames.lock();
        return alive ? alive->render(request) : GpuVideoComposition::blackImage();
    };
    // The worker's lambda captures copies and not the model, which may be destroyed while it runs.
    // Only the second lambda, delivered under lifetime_, touches members.
    runOnWorker(
        DispatchQueue::global(QoS::defaultQoS), lifetime_,
        [asset, renderContext = context, queue = renderQueue_, handler] {
            return GpuVideoComposition::make(asset, renderContext, queue, handler);
        },
        [this, asset, preparation](Expected<std::shared_ptr<GpuVideoComposition>> made) {
            if (preparation != preparations_)
                return; // a later movie or the teardown came first
            if (!made) {
                log("❌ [VRXVideoViewModel] The video cannot be shown: " + made.error().message);
                return;
            }
            // The previous movie may have been resumed while this one was being built, so it is
            // paused once more.
            if (auto p = player.value())
                p->pause();
            isPlaying = false;
            videoComposition = *made;
            loadVideo(asset, *made);
        });
}

void VRXVideoViewModel::loadVideo(Asset asset, std::shared_ptr<GpuVideoComposition> composition)
{
    // The previous movie's observers go first, so only the new item's fire.
    removeObservers();
    playerItem = std::make_shared<media::PlayerItem>(std::move(asset));
    // The item gets its composition before the player gets the item, so that it does not start out
    // unfiltered.
    if (composition)
        playerItem->setVideoComposition(composition->videoComposition());
    // Done before the player takes the item, so that its first pictures already match the loaded
    // composition and can set the size.
    frames_->load(composition, playerItem);
    std::shared_ptr<media::Player> current = player.value();
    if (current)
        current->replaceCurrentItem(playerItem);
    else
        player = current = std::make_shared<media::Player>(playerItem);
    setupTimeObserver();

    const OwnerGuard owner(lifetime_);
    // Rate changes during a loop restart are ignored; otherwise the stop at the movie's end would
    // be published as a pause.
    current->rate
        .subscribeOnMain(owner.guard([this](const float& rate) {
            if (!isLooping.load())
                isPlaying = rate != 0;
        }))
        .store(cancellables);
    // The notification's object is compared with this item, so the end of another item does not
    // restart the movie. A null object is ruled out first, or it would equal an expired weak
    // reference.
    endObserver_ = NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTime,
        owner.guard([this, item = std::weak_ptr<media::PlayerItem>(playerItem)](const Notification& note) {
            const auto* ended = std::any_cast<std::shared_ptr<media::PlayerItem>>(&note.object);
            if (ended && *ended && *ended == item.lock())
                playerDidFinishPlaying();
        }));

    current->play();
    isPlaying = true;
}

void VRXVideoViewModel::setupTimeObserver()
{
    const std::shared_ptr<media::Player> current = player.value();
    if (!current) {
        timeObserverToken.reset();
        return;
    }
    // Publishes nothing until the length is known and above zero, which also avoids dividing by
    // zero. At 3 s of a 12 s movie, progress becomes 0.25.
    auto tick = [this](media::MediaTime time) {
        const std::shared_ptr<media::Player> p = player.value();
        const std::shared_ptr<media::PlayerItem> item = p ? p->currentItem() : nullptr;
        const media::MediaTime duration = item ? item->duration() : media::MediaTime::invalid();
        if (duration.isValid() && duration.seconds() > 0)
            progress = float(time.seconds() / duration.seconds());
    };
    timeObserverToken = current->addPeriodicTimeObserver(kProgressInterval, OwnerGuard(lifetime_).guard(tick));
}

void VRXVideoViewModel::removeObservers()
{
    // The token has to go back to the player that issued it, so this must run before the published
    // player is cleared; cleanup keeps that order.
    if (timeObserverToken) {
        if (const auto p = player.value())
            p->removeTimeObserver(*timeObserverToken);
        timeObserverToken.reset();
    }
    cancellables.clear();
    endObserver_.cancel();
}

gpu::Image VRXVideoViewModel::renderFrame(const GpuVideoComposition::Request& request)
{
    return frames_->render(request);
}

gpu::Image VRXVideoViewModel::applyVideoEffects(const gpu::Image& image)
{
    return effectManager.applyEffects(image);
}

void VRXVideoViewModel::refreshPausedFrame()
{
    const std::shared_ptr<media::Player> current = player.value();
    // A playing movie needs no refresh, as its next picture goes through the chain anyway.
    if (cleanedUp_ || !current || !current->currentItem() || current->rate.value() != 0)
        return;
    current->seek(current->currentTime());
}

void VRXVideoViewModel::playerDidFinishPlaying()
{
    loopVideo();
}

void VRXVideoViewModel::loopVideo()
{
    // Set before the hop to the main thread, so a rate change delivered in between is already
    // ignored.
    isLooping = true;
    runOnMain(lifetime_, [this] {
        if (const auto p = player.value()) {
            p->seek(media::MediaTime::zero());
            p->play();
        }
        isPlaying = true;
        // Cleared with a delay, because the rate changes caused by the seek and the restart reach
        // their subscriber by way of the main thread and may come after this block.
        runOnMainAfter(lifetime_, kLoopSettleSeconds, [this] { isLooping = false; });
    });
}

bool VRXVideoViewModel::hasEffect(VRXEffectCategory category) const
{
    return categoryHasEffect(effectManager, category);
}

void VRXVideoViewModel::cleanup()
{
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    ++preparations_; // a preparation still under way is dropped when it lands
    // The published player stays set until removeObservers has used it; the local copy then serves
    // to take the item out of the player.
    const std::shared_ptr<media::Player> current = player.value();
    if (current)
        current->pause();
    isPlaying = false;
    removeObservers();
    if (current)
        current->replaceCurrentItem(nullptr);
    // The screen's refreshPlayer answers this change by deleting its player view.
    player = nullptr;
    frames_->load(nullptr, nullptr);
    videoComposition.reset();
    originalVideo.reset();
    if (exportSession)
        exportSession->cancel(); // it leaves no file
    // The delegate was given these paths, so the files stay for as long as the model is in use.
    for (const std::string& file : unsavedExports_)
        QFile::remove(QString::fromStdString(file));
    unsavedExports_.clear();
    if (context)
        context->clearCaches();
}

// ---- export

namespace {

std::string sizeText(gpu::Size size) { return "(" + toText(size.width) + ", " + toText(size.height) + ")"; }

std::string errorText(const AlbumSaverError& e)
{
    return "Error Domain=" + e.domain + " Code=" + std::to_string(e.code) + " \"" + e.localizedDescription + "\"";
}

} // namespace

QString VRXVideoViewModel::exportFolder() { return Paths::temporary(); }

void VRXVideoViewModel::removeLeftoverExports()
{
    // Matches just the names exportVideo makes, an upper-case UUID followed by .mp4, so other
    // movies in the folder are left alone.
    static const QRegularExpression name(QStringLiteral(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"));
    const QDir folder(exportFolder());
    for (const QString& file : folder.entryList({QStringLiteral("*.mp4")}, QDir::Files))
        if (name.match(file).hasMatch())
            OwnFiles::removeFile(folder.filePath(file));
    // An export ended mid-way (the process killed) leaves the writer's partial file.
    media::removeAbandonedPartialFiles(folder.path().toStdString(), [](const std::string& destination) {
        return name.match(QString::fromStdString(destination)).hasMatch();
    });
}

void VRXVideoViewModel::exportVideo()
{
    if (!originalVideo || !videoComposition || isExporting.value() || cleanedUp_)
        return;
    if (const auto p = player.value())
        p->pause();
    isPlaying = false;
    // From here on each way out has to clear the flag, as the size check below does, or no further
    // export could start.
    isExporting = true;

    const QString folder = exportFolder();
    Paths::ensureDir(folder); // an unwritable folder fails the export, saying why
    // Upper case is required: removeLeftoverExports would not recognise the file otherwise.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    exportURL_ = QDir(folder).filePath(uuid + QStringLiteral(".mp4")).toStdString();
    QFile::remove(QString::fromStdString(exportURL_));

    const gpu::Size renderSize = videoComposition->renderSize();
    log("videoComposition!.renderSize: " + sizeText(renderSize));
    // The exporter's defaults (H.264 in MPEG-4 at the encoder's quality, the sound as AAC, the
    // header first) at the composition's size, in whole pixels, even for the 4:2:0 encoder.
    media::ExportSettings settings;
    // The floor drops the fraction and the mask clears the lowest bit: 1081.6 × 607.9 becomes 1081
    // × 607 and then 1080 × 606.
    settings.size = {int(std::floor(renderSize.width)) & ~1, int(std::floor(renderSize.height)) & ~1};
    // A side of 1.9 has become 0 by now, so this catches sides below 2 and a size of 0 × 0.
    if (settings.size.width < 2 || settings.size.height < 2) {
        log("Export session error: the picture size " + sizeText(renderSize) + " cannot be encoded");
        isExporting = false;
        return;
    }

    auto session = std::make_shared<media::Exporter>(originalVideo->path(), exportURL_, settings);
    // The handler gets the same rounded size as the encoder, so its pictures fit the frames being
    // written.
    session->setFrameHandler(videoComposition->exportFrameHandler(settings.size));
    exportSession = session;
    const OwnerGuard owner(lifetime_);
    const std::weak_ptr<media::Exporter> weak = session;
    // Both hop to the main queue in the order they happen: the last progress (1) lands before the
    // completion.
    session->start(
        [this, owner, weak](double fraction) {
            runOnMain(owner, [this, weak, fraction] {
                // A cancelled or superseded export reports no more.
                const auto s = weak.lock();
                if (s && s == exportSession && isExporting.value())
                    exportProgress = float(fraction);
            });
        },
        // The completion keeps its session until the main thread has taken the outcome, so the
        // main thread never waits for an exporter's thread when it lets go of one.
        [this, owner, session, file = exportURL_](media::ExportStatus status, const std::string& error) {
            const bool completed = status == media::ExportStatus::Completed;
            runOnMain(owner, [this, session, file, completed, error] { exportFinished(session, file, completed, error); });
        });
}

void VRXVideoViewModel::exportFinished(const std::shared_ptr<media::Exporter>& session, const std::string& file,
                                       bool completed, const std::string& error)
{
    // Still wanted: the export shown, not cancelled (a cancel can come as the file is finished).
    const bool wanted = session && session == exportSession && isExporting.value();
    // A late outcome of an earlier session must not end the export now running, so the state is
    // cleared for the current session alone. This comes after wanted is computed, since it resets
    // the values wanted reads.
    if (session && session == exportSession) {
        isExporting = false;
        exportSession.reset();
    }
    if (!completed) {
        log("Export errofar: " + (error.empty() ? std::string("Export failed") : error));
        QFile::remove(QString::fromStdString(file)); // what a failed export left
        return;
    }
    if (!wanted) {
        QFile::remove(QString::fromStdString(file));
        return;
    }
    const OwnerGuard owner(lifetime_);
    // The answer may come after the model has gone. Everything before the owner.alive() test
    // therefore uses captured values only, and members may be touched only after it.
    KiploAlbumSaver::shared().saveVideo(
        QString::fromStdString(file), [this, owner, file](bool success, std::optional<AlbumSaverError> failure) {
            if (failure)
                log("Save to album error: " + errorText(*failure));
            else if (success)
                log("Video saved to Kiplo album successfully");
            // A failure gives its own text and a success gives none; when the album reports
            // neither, the text is "Unknown error", so a file that was not saved has a reason to
            // show.
            const std::optional<std::string> reason =
                failure ? std::optional(failure->localizedDescription)
                        : success ? std::nullopt : std::optional<std::string>("Unknown error");
            if (!owner.alive()) {
                QFile::remove(QString::fromStdString(file)); // nobody left to keep it for
                return;
            }
            albumSaveFinished(file, success && !failure, reason);
        });
}

void VRXVideoViewModel::albumSaveFinished(const std::string& file, bool success, const std::optional<std::string>& error)
{
    // The delegate is called while the file still exists. After a successful save it is deleted
    // right afterwards, so a delegate that needs it must read or copy it within the call.
    if (const auto d = delegate.lock())
        d->videoExportDidFinish(file);
    if (success) {
        QFile::remove(QString::fromStdString(file)); // the album holds its own copy
        return;
    }
    // After cleanup the list is not emptied again, so a file refused that late is deleted here.
    if (cleanedUp_)
        QFile::remove(QString::fromStdString(file));
    else
        unsavedExports_.push_back(file);
    // The reason is published before the flag, so the result card has its text when it appears.
    saveError = error;
    showSaveResult = true;
}

void VRXVideoViewModel::exportOverlayAction()
{
    if (exportProgress.value() != 1.0f) {
        if (exportSession)
            exportSession->cancel();
        // The state is reset without waiting for the session to stop. Progress reports still
        // queued are then dropped, and exportFinished deletes a file that was completed just as
        // the cancel came.
        exportProgress = 0;
        isExporting = false;
        return;
    }
    exportProgress = 0;
}

} // namespace kiplo
