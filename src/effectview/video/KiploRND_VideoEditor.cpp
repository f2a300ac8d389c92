/*
 * Plays a movie through the effect panels and exports it through the same steps. Pictures are made
 * on the render queue by Frames, which runs a chain that the main thread fills in under a mutex.
 * When a picture comes out at a new size, the main thread rebuilds the composition and refits the
 * player layer. loadVideo leads to updateAsset, which must have succeeded before exportVideo can
 * work. deInit stops the editor's activity; shutDown also ends the frames' lifetime and waits for
 * the render queue.
 */
#include "effectview/video/KiploRND_VideoEditor.h"

#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditorEffectControlView.h"
#include "effectview/video/VideoEditor_VideoSelector.h"
#include "effectview/video/VideoExportProgressView.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/video/Exporter.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/Player.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PlayerLayerView.h"
#include "ui/controls/VideoSelectorDefault.h"
#include "ui/controls/ViewGestures.h"
#include "ui/theme/KiploTheme.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace kiplo {

using media::GpuVideoComposition;

namespace {

// The QPointer turns null by itself when the editor is deleted, so current() never returns a
// deleted one.
struct CurrentVideoEditor {
    QPointer<KiploRND_VideoEditor> editor;
};

CurrentVideoEditor& currentVideoEditor()
{
    static SharedInstance<CurrentVideoEditor> instance;
    return instance.get();
}

// The editors' render queue: one serial queue for every picture of their playback and export.
// A picture handed to it holds the process's end until it is made.
struct RenderQueue {
    // The serial order matters: it lets frameMaker work without a lock, and lets shutDown wait for
    // the last picture with an empty sync block.
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::holdingProcessEnd(
        "com.kiplo.rndVideoEditor.render", DispatchQueue::Kind::serial, 1, QoS::userInitiated);
};

std::string sizeText(gpu::Size size) { return "(" + toText(size.width) + ", " + toText(size.height) + ")"; }

// Compares exactly, so even a fraction of a pixel counts as a new size and leads to a rebuild.
bool sameSize(gpu::Size a, gpu::Size b) { return a.width == b.width && a.height == b.height; }

const char* statusText(media::TimeControlStatus status)
{
    switch (status) {
    case media::TimeControlStatus::paused: return "재생이 일시 정지되었습니다.";
    case media::TimeControlStatus::waitingToPlayAtSpecifiedRate: return "재생을 시작하기 위해 대기 중입니다.";
    case media::TimeControlStatus::playing: return "재생 중입니다.";
    }
    return "알 수 없는 상태입니다.";
}

} // namespace

// ---- the playback bar

PlaybackProgressBar::PlaybackProgressBar(QWidget* parent) : QWidget(parent)
{
    // Taps and holds on the bar must reach the video area beneath it, which handles them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlaybackProgressBar::setProgress(float progress)
{
    // Tested before the clamp, since a value that is not a number would come through std::clamp
    // unchanged.
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    // The timer sends values again and again; an unchanged one costs no repaint.
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

void PlaybackProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), trackTintColor);
    p.fillRect(QRectF(0, 0, width() * double(progress_), height()), progressTintColor);
}

// ---- what the frame handler reads (the render queue) and the interface writes (main thread)

struct KiploRND_VideoEditor::Frames {
    // A copy of the frame panel's selections, taken on the main thread, so the render queue never
    // reads that panel's members.
    struct FrameChoice {
        FrameSizeRatio ratio;
        FramePaddingLevel::PaddingLevel padding = FramePaddingLevel::PaddingLevel::none;
        QColor background = Qt::white;
        FrameCorner corner;
    };

    std::shared_ptr<DispatchQueue> queue = KiploRND_VideoEditor::renderQueue();
    // Atomic because render reads it without taking the mutex.
    std::atomic<bool> blockEffect{false};
    // Tells the main queue of a new picture size (set once, on the main thread, before the first
    // composition is made).
    std::function<void(gpu::Size)> sizeSeen;
    // Ended in close(). Callbacks bound to it may capture the editor, because they no longer run
    // once it has ended.
    Lifetime lifetime;

    // What the chain runs: the panels made so far, the Edit panel's render, the frame choices.
    struct Chain {
        // Plain pointers to panels the editor made. They must stay valid while a picture is being
        // made, which is why shutDown drains the queue before the panels can go.
        FilterView* filter = nullptr;
        KiploEffectControlView* effect = nullptr;
        Kiplo_CinemaEffectCellectView* cinema = nullptr;
        std::optional<Kiplo_EditControl_Render> edit;
        std::optional<FrameChoice> frame;
    };

    mutable std::mutex mutex; // guards the members below
    gpu::Size renderSize{1920, 1080};
    // Kept only to compare addresses in render; it is never dereferenced here.
    const GpuVideoComposition* composition = nullptr; // the one playing; others do not move the size
    Chain chain;
    // Taken on the interface thread when an export starts: its pictures go through this.
    std::optional<Chain> exportChain;

    // The frame step's own (render queue only).
    FrameMaker frameMaker;

    gpu::Size currentRenderSize() const
    {
        std::lock_guard lock(mutex);
        return renderSize;
    }
    void setRenderSize(gpu::Size size)
    {
        std::lock_guard lock(mutex);
        renderSize = size;
    }
    // The composition and its size change under one lock. Otherwise a picture made in between
    // could be measured against the old movie's size and cause a needless rebuild. Without a size,
    // the recorded one stays.
    void load(const GpuVideoComposition* playing, std::optional<gpu::Size> size = std::nullopt)
    {
        std::lock_guard lock(mutex);
        composition = playing;
        if (size)
            renderSize = *size;
    }
    // Panels and composition let go: nothing reaches them from here on.
    void close()
    {
        // Ending the lifetime first stops main-thread callbacks. Clearing the chain only affects
        // pictures not yet begun: one that has copied the chain goes on using the panels.
        lifetime.end();
        std::lock_guard lock(mutex);
        composition = nullptr;
        chain = {};
        exportChain.reset();
    }

    // The chain is copied and the lock released before the work starts, so the main thread does
    // not wait for a whole picture when it opens a panel or changes a frame choice.
    gpu::Image applyPanels(const gpu::Image& image)
    {
        Chain steps;
        {
            std::lock_guard lock(mutex);
            steps = chain;
        }
        return apply(steps, image);
    }

    // Each step works on the previous one's output. The frame comes last, so its background is not
    // altered by the filter, effect, cinema or edit steps. A step whose panel was never opened is
    // skipped.
    gpu::Image apply(const Chain& steps, const gpu::Image& image)
    {
        gpu::Image out = image;
        if (steps.filter)
            out = steps.filter->applyFilter(out);
        if (steps.effect)
            out = steps.effect->applyEffect(out);
        if (steps.cinema)
            out = steps.cinema->applyCinema(out);
        if (steps.edit)
            out = steps.edit->render(out);
        // applyFrame may give no picture; the unframed one is then used.
        if (const auto& f = steps.frame)
            out = frameMaker.applyFrame(out, f->ratio, f->padding, f->background, f->corner).value_or(out);
        return out;
    }

    // An export's picture: always the chain taken at its start, whatever the hold; the size is
    // the export's own.
    gpu::Image renderForExport(const gpu::Image& source)
    {
        Chain steps;
        {
            std::lock_guard lock(mutex);
            // A picture can still be asked for after the export's chain was cleared, for instance
            // just after a cancel; it then uses the live chain.
            steps = exportChain ? *exportChain : chain;
        }
        return apply(steps, source);
    }

    // Makes one picture and watches its size. Exports leave early, so their pictures never change
    // the recorded size or trigger a rebuild.
    gpu::Image render(const std::optional<gpu::Image>& source, const GpuVideoComposition* from, bool isExport = false)
    {
        if (!source)
            return GpuVideoComposition::blackImage();
        if (isExport)
            return renderForExport(*source);
        // Read once, so the picture and the log line below agree even if the hold ends in the
        // meantime.
        const bool held = blockEffect.load();
        const gpu::Image result = held ? *source : applyPanels(*source);
        const gpu::Size size = result.size();
        {
            std::lock_guard lock(mutex);
            // Pictures of a composition that no longer plays, and sizes already seen, move nothing.
            if (!composition || composition != from || sameSize(size, renderSize))
                return result;
            // Recorded before anyone is told, so the following pictures of this size return early
            // and a single change leads to one rebuild.
            renderSize = size;
        }
        // If the frame changes the picture's size, a hold brings back the source size and its
        // release the framed one, so both lead here; only the second is logged.
        if (!held)
            log("currentRenderSize != output.size : " + sizeText(size));
        // Called after the lock is released, as the main thread takes the same mutex when it
        // handles the new size.
        if (sizeSeen)
            sizeSeen(size);
        return result;
    }
};

// The panels' callbacks: the next picture shows their change anyway.
struct KiploRND_VideoEditor::PanelHost : FilterViewDelegate,
                                         Kiplo_CinemaEffectCellectViewDelegate,
                                         KiploEffectControlView_Delegate,
                                         Kiplo_PhotoEditControlDelegate,
                                         FrameMakerViewDelegate {
    // One object answers for all the panels. It keeps a plain reference, so it must not outlive
    // the editor that owns it.
    explicit PanelHost(KiploRND_VideoEditor& e) : editor(e) {}
    KiploRND_VideoEditor& editor;

    void filterChanged() override {}
    void cinemaEffectDidChange() override {}
    void effectChanged() override {}
    void controlClosed() override {}
    void imageEdited() override
    {
        if (editor.editControl())
            log("Kiplo_PhotoEditControl_imageEdited");
    }
    // The frame panel is the one whose selections are copied into the chain, so a change has to be
    // passed on here; the other callbacks have nothing to copy.
    void frameMakerViewDidChangeFrame(FrameMakerView&) override { editor.frameChoicesChanged(); }
    void frameMakerViewDidClose(FrameMakerView&) override {}
};

struct KiploRND_VideoEditor::Observers {
    std::vector<Cancellable> application; // did-become-active, will-resign-active
    std::vector<Cancellable> player;      // its status, the end of its items
};

// ---- creation and presentation

KiploRND_VideoEditor::KiploRND_VideoEditor(QWidget* parent)
    : QWidget(parent), uiConfig(std::make_shared<KiploRND_VideoEditor_UIConfig>()),
      effectHandler_(std::make_unique<KiploRND_VideoProcessor>()), panelHost_(std::make_unique<PanelHost>(*this)),
      context_(Kiplo_GpuContextHelper::shared().context()), frames_(std::make_shared<Frames>()),
      observers_(std::make_unique<Observers>())
{
    setObjectName(QStringLiteral("KiploRND_VideoEditor"));
    // Made before the other views because layoutViews uses it without a test.
    videoExportProgressView_ = new VideoExportProgressView(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KiploTheme::surfaceDark());
    setPalette(palette);
    // The function is stored inside Frames, so it holds Frames weakly; a strong reference would be
    // a cycle that never frees it. It is called on the render queue and hops to the main thread.
    frames_->sizeSeen = [frames = std::weak_ptr<Frames>(frames_), this](gpu::Size size) {
        const auto alive = frames.lock();
        if (!alive)
            return;
        // The frames' life ends before the editor's.
        runOnMain(alive->lifetime, [this, size] { renderSizeSeen(size); });
    };
}

KiploRND_VideoEditor::~KiploRND_VideoEditor()
{
    // Runs while the members still exist, because it waits for pictures that may be using the
    // panels.
    shutDown();
}

// Gives null when there is no main window; otherwise the navigator shows the editor and the caller
// gets a pointer to it.
KiploRND_VideoEditor* KiploRND_VideoEditor::present(QWidget* from, std::optional<QUrl> url,
                                                    std::shared_ptr<KiploRND_VideoEditor_UIConfig> config)
{
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        log("❌ [KiploRND_VideoEditor] No main window: the editor was not presented");
        return nullptr;
    }
    auto* editor = new KiploRND_VideoEditor;
    // A caller that does not implement the delegate, or a null one, still gets an editor. Its Save
    // button then does nothing, and finished export files are kept only until the editor closes.
    if (auto* host = dynamic_cast<Delegate_KiploRND_VideoEditor*>(from))
        editor->delegate = host;
    else
        log("KiploRND_VideoEditor present: the presenting screen does not take the editor's answers");
    if (config)
        editor->uiConfig = std::move(config);
    // Set before presenting, because start() reads it some time after the editor is first shown
    // and opens the selector if it is empty.
    if (url)
        editor->autoStartURL = std::move(url);
    navigator->present(editor, QStringLiteral("KiploRND_VideoEditor"));
    return editor;
}

KiploRND_VideoEditor* KiploRND_VideoEditor::current()
{
    return currentVideoEditor().editor.data();
}

// ---- export

std::optional<QSize> KiploRND_VideoEditor::exportSize(double width, double height)
{
    // Values that are not numbers would slip through the range test below, since each comparison
    // with them is false.
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    // Whole pixels by truncation, then even for the 4:2:0 encoder.
    const double w = std::trunc(width), h = std::trunc(height);
    constexpr double kMin = 16, kMax = GpuVideoComposition::kMaxSide;
    if (w < kMin || h < kMin || w > kMax || h > kMax)
        return std::nullopt;
    // Clearing the lowest bit rounds down to even: 1081.7 x 607.5 is cut to 1081 x 607 and becomes
    // 1080 x 606. The minimum of 16 is even, so a side that passed the test cannot drop below it.
    return QSize(int(w) & ~1, int(h) & ~1);
}

QString KiploRND_VideoEditor::describeProgress(double fraction)
{
    // The percentage is cut, not rounded, so 0.999 reads 99 and only a finished export reads 100.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return QString::number(int(clamped * 100)) + QStringLiteral("% completed");
}

// False while an export runs. Returning to the application, the end of the movie and a refit all
// ask here, so they do not restart playback beside the export.
bool KiploRND_VideoEditor::mayPlay() const
{
    return !effectHandler_->isExportMode;
}

void KiploRND_VideoEditor::exportVideo()
{
    // Returns without hiding the overlay, which belongs to the export still running.
    if (exportRunning_) {
        log("KiploRND_VideoEditor exportVideo: an export is running; this one is ignored");
        return;
    }
    const auto hideOverlay = [this] {
        if (videoExportProgressView_)
            videoExportProgressView_->hideOverlay();
    };
    if (closed_ || !player_ || !asset_ || !videoComposition2_) {
        log("❌ [KiploRND_VideoEditor] exportVideo: no video is loaded");
        hideOverlay();
        return;
    }
    // The size pictures last came out at, not the movie's own, so a frame's effect on the size
    // reaches the exported file.
    const gpu::Size renderSize = currentRenderSize();
    const std::optional<QSize> size = exportSize(renderSize.width, renderSize.height);
    if (!size) {
        log("❌ [KiploRND_VideoEditor] exportVideo: the picture size " + sizeText(renderSize) +
            " cannot be exported (16 to 8192 a side)");
        hideOverlay();
        return;
    }
    player_->pause();

    const QString folder = Paths::temporary();
    Paths::ensureDir(folder); // an unwritable folder fails the export, saying why
    // Each export gets a unique name. An old session that ends late deletes its file by name and
    // so cannot hit the current one's.
    exportFile_ =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4"));

    media::ExportSettings settings;
    settings.container = media::ContainerType::Mpeg4;
    settings.codec = media::VideoCodec::H264;
    settings.size = {size->width(), size->height()};
    settings.videoBitRate = 0;
    settings.audio = {44100, 2, 128000};
    settings.fastStart = true;
    // Beside the panels' working memory the export keeps within 200 MB: the encoder holds few
    // pictures at once.
    settings.lowMemory = true;

    // The composition gets the same even size as the encoder; the size recorded in Frames may be
    // odd or fractional.
    videoComposition2_->setRenderSize({double(size->width()), double(size->height())});
    log("videoComposition2?.renderSize : " + sizeText(videoComposition2_->renderSize()));
    {
        // Fixes which panels take part and which frame is used, so a panel first opened during the
        // export does not appear halfway through the file. The filter, effect and cinema entries
        // are pointers, so those same panels are called for each picture.
        std::lock_guard lock(frames_->mutex);
        frames_->exportChain = frames_->chain;
    }
    auto session = std::make_shared<media::Exporter>(asset_->path(), exportFile_.toStdString(), settings);
    session->setFrameHandler(videoComposition2_->exportFrameHandler(settings.size));
    // Stored before start(), because the callbacks compare their session with exporter_ to tell
    // whether they still count.
    exporter_ = session;
    exportRunning_ = true;
    if (effectHandler_->effector)
        effectHandler_->effector->resetClipState();
    effectHandler_->isExportMode = true;
    if (videoExportProgressView_) {
        videoExportProgressView_->setGeometry(rect());
        videoExportProgressView_->showOverlay();
    }

    const OwnerGuard owner(frames_->lifetime);
    // The progress callback uses a weak reference, so it does not keep the session alive by
    // itself.
    const std::weak_ptr<media::Exporter> weak = session;
    session->start(
        [this, owner, weak](double fraction) {
            log("ㅇㅇㅇㅇㅇㅇ");
            // The overlay gets the bare number: 0.42 is described as "42% completed" and passed on
            // as "42".
            const QString text = digitsOnly(describeProgress(fraction));
            runOnMain(owner, [this, weak, text] {
                // A cancelled or superseded export shows no more.
                const auto s = weak.lock();
                if (s && s == exporter_ && exportRunning_ && videoExportProgressView_)
                    videoExportProgressView_->updateProgress(text);
            });
        },
        // The completion keeps its session until the main thread has taken the outcome, so the
        // main thread never waits for an exporter's thread when it lets go of one.
        [this, owner, session, file = exportFile_](media::ExportStatus status, const std::string& error) {
            const bool completed = status == media::ExportStatus::Completed;
            // The outcome arrives on another thread, so the editor is checked only after the hop,
            // on the thread that destroys it.
            MainQueue::async([this, owner, session, file, completed, error] {
                if (!owner.alive()) {
                    QFile::remove(file); // the editor went: nobody takes it
                    return;
                }
                exportFinished(session, file, completed, error);
            });
        });
}

// Settles an export on the main thread. The file has one fate in each case: deleted when the
// outcome no longer counts or the export failed, otherwise handed to the host or kept on the
// unsent list.
void KiploRND_VideoEditor::exportFinished(const std::shared_ptr<media::Exporter>& session, const QString& file,
                                          bool completed, const std::string& error)
{
    const std::string why = completed ? std::string() : error.empty() ? std::string("The export failed") : error;
    // Both tests are needed. A superseded session differs from exporter_, while a cancelled one is
    // still stored there and is told apart only by the cleared flag.
    if (session != exporter_ || !exportRunning_) {
        // Cancelled, abandoned at close or superseded: nothing reaches the host, nothing remains.
        log("compleation error : " + (completed ? std::string("nil") : why));
        QFile::remove(file);
        return;
    }
    // Cleared before the host or the alert is involved, so a new export can be started from
    // either. Playback stays paused here; a tap starts it again.
    exportRunning_ = false;
    log("compleation error : " + (completed ? std::string("nil") : why));
    effectHandler_->isExportMode = false;
    {
        std::lock_guard lock(frames_->mutex);
        frames_->exportChain.reset();
    }
    if (videoExportProgressView_)
        videoExportProgressView_->hideOverlay();
    if (!completed) {
        QFile::remove(file); // a failed export leaves nothing
        AlertOverlay::present(this, QStringLiteral("Save failed"), QString::fromStdString(why),
                              {{QStringLiteral("OK"), AlertOverlay::Role::cancel, {}}});
        return;
    }
    log("outputURL : " + QUrl::fromLocalFile(file).toString().toStdString());
    // With a delegate the file becomes the host's. Without one it goes on a list whose files
    // deInit deletes.
    if (delegate)
        delegate->saveVideo(file); // the host removes it once its save has answered
    else
        unsentExports_.push_back(file);
}

void KiploRND_VideoEditor::cancelExport()
{
    // Comes before the test, so the overlay also goes away when no export is running.
    if (videoExportProgressView_)
        videoExportProgressView_->hideOverlay();
    if (!exportRunning_ || !exporter_)
        return;
    log("cancelExport");
    effectHandler_->isExportMode = false;
    abandonExport();
}

// Lets go of a running export at once: with the flag cleared, exportFinished drops whatever the
// session still reports and deletes its file. A second call does nothing. exporter_ is kept, so
// shutDown can still cancel the session directly.
void KiploRND_VideoEditor::abandonExport()
{
    if (!exportRunning_)
        return;
    exportRunning_ = false;
    effectHandler_->isExportMode = false;
    {
        std::lock_guard lock(frames_->mutex);
        frames_->exportChain.reset();
    }
    // The session a main-queue turn later; its outcome, even a success landing first, is dropped.
    MainQueue::async([session = std::weak_ptr<media::Exporter>(exporter_)] {
        if (const auto s = session.lock())
            s->cancel();
    });
}

VideoEditor_VideoSelector* KiploRND_VideoEditor::videoSelector() const
{
    return videoSelector_.data();
}

gpu::Size KiploRND_VideoEditor::currentRenderSize() const
{
    return frames_->currentRenderSize();
}

std::shared_ptr<DispatchQueue> KiploRND_VideoEditor::renderQueue()
{
    // All editors share this one queue, so an editor waiting for it to drain also waits for
    // pictures of another.
    static SharedInstance<RenderQueue> instance;
    return instance.get().queue;
}

bool KiploRND_VideoEditor::blockEffect() const
{
    return frames_->blockEffect.load();
}

// ---- the view

void KiploRND_VideoEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the views, timers and observers are set up only on the
    // first.
    if (!loaded_)
        viewDidLoad();
}

void KiploRND_VideoEditor::viewDidLoad()
{
    if (loaded_)
        return;
    loaded_ = true;
    registerAsCurrent();

    leftView_ = new QWidget(this);
    leftView_->show();
    controlView_ = new QWidget(this);
    controlView_->show();
    menu_ = new Kiplo_EditMenuView(controlView_);
    menu_->show();
    addMenuItems();
    layoutViews();

    // The two delays decide the order. start() skips the progress bar if the video area is not
    // there yet, and a movie loaded too early gets its layer when setupVideoArea runs.
    runOnMainAfter(frames_->lifetime, kVideoAreaDelay, [this] { setupVideoArea(); });
    runOnMainAfter(frames_->lifetime, kStartDelay, [this] { start(); });

    effectHandler_->useLut = !uiConfig->noFilter;

    // The notifications outlive any single call, so their handlers are guarded and do nothing once
    // the frames' lifetime has ended.
    const OwnerGuard owner(frames_->lifetime);
    auto& center = NotificationCenter::defaultCenter();
    observers_->application.push_back(
        center.addObserver(kDidBecomeActiveNotification, owner.guard([this](const Notification&) { appBecameActive(); })));
    observers_->application.push_back(center.addObserver(
        kWillResignActiveNotification, owner.guard([this](const Notification&) { appWillResignActive(); })));
}

// The latest editor to load takes over these shared hooks from any earlier one. deInit clears them
// only if they still belong to the editor that is closing.
void KiploRND_VideoEditor::registerAsCurrent()
{
    currentVideoEditor().editor = this;
    const OwnerGuard owner(frames_->lifetime);
    KiploRND_VideoEditor_Current::setUpdateSpeed(owner.guard([this] { updateSpeed(); }));
    // The outside hold knows two phases here; anything other than began ends the hold and brings
    // the effects back.
    KiploRND_VideoEditor_Current::setVideoViewLongPressed(owner.guard([this](VideoHoldPhase phase) {
        videoViewLongPressed(phase == VideoHoldPhase::began ? HoldState::began : HoldState::ended);
    }));
    KiploRND_VideoEditor_Current::setLayoutAnimated(owner.guard([this] {
        const gpu::Size size = currentRenderSize();
        updatePlayerLayerFrame(size.width, size.height);
    }));
}

void KiploRND_VideoEditor::addMenuItems()
{
    // action is a pointer to a member function, so a menu entry is added by a row in the table and
    // needs no code in the loop.
    struct Entry {
        const char* title;
        const char* symbol;
        void (KiploRND_VideoEditor::*action)();
    };
    static constexpr Entry entries[] = {
        {"Filter", "camera.filters", &KiploRND_VideoEditor::filterBtnTapped},
        {"Cinema", "film", &KiploRND_VideoEditor::cinemaBtnTapped},
        {"Effect", "wand.and.stars", &KiploRND_VideoEditor::effectBtnTapped},
        {"Edit", "slider.vertical.3", &KiploRND_VideoEditor::colorEditorTapped},
        {"Frame", "square.on.circle", &KiploRND_VideoEditor::frameBtnTapped},
        {"Video", "video.circle", &KiploRND_VideoEditor::videoButtonAction},
        {"Save", "square.and.arrow.down", &KiploRND_VideoEditor::saveButtonAction},
        {"Close", "chevron.compact.down", &KiploRND_VideoEditor::closeButtonAction},
    };
    for (const Entry& entry : entries) {
        auto item = std::make_shared<Kiplo_EditMenuView_MenuItem>();
        item->title = QString::fromLatin1(entry.title);
        item->icon = BundlePicture::symbol(QString::fromLatin1(entry.symbol));
        // action is copied into the handler, which runs long after this loop; the guard keeps a
        // tap from reaching a deleted editor.
        item->actionHandler = OwnerGuard(this).guard([this, action = entry.action] { (this->*action)(); });
        menu_->addMenuItem(std::move(item));
    }
}

void KiploRND_VideoEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void KiploRND_VideoEditor::layoutViews()
{
    // Resize events can arrive before viewDidLoad has made the columns.
    if (!leftView_)
        return;
    const int control = int(kControlWidth);
    // The control column keeps its fixed width and the video gets the rest, held at zero when the
    // window is narrower than the controls.
    leftView_->setGeometry(0, 0, std::max(0, width() - control), height());
    controlView_->setGeometry(width() - control, 0, control, height());
    menu_->setGeometry(0, 10, control, std::max(0, height() - 20));
    videoExportProgressView_->setGeometry(rect());
    videoExportProgressView_->layoutViews();
    if (!videoViewWrapper_)
        return;
    // The video area follows its column on the desktop, where the window may be resized.
    if (videoViewWrapper_->size() != leftView_->size()) {
        videoViewWrapper_->setGeometry(leftView_->rect());
        if (player_ && player_->currentItem()) {
            const gpu::Size size = currentRenderSize();
            updatePlayerLayerFrame(size.width, size.height);
        }
        // The bar's geometry is set only when it is made, so a new width needs a new bar.
        if (progressView_)
            setupProgressBar();
    }
}

void KiploRND_VideoEditor::setupVideoArea()
{
    // deInit does not end the frames' lifetime, only shutDown does, so this delayed call can still
    // arrive at a closed editor.
    if (closed_)
        return;
    videoViewWrapper_ = new QWidget(leftView_);
    videoViewWrapper_->setGeometry(leftView_->rect());
    ViewGestures::attach(videoViewWrapper_, ViewGestures::Pinch);
    videoViewWrapper_->show();
    // The export overlay over everything, invisible until an export runs.
    videoExportProgressView_->setGeometry(rect());
    videoExportProgressView_->layoutViews();
    videoExportProgressView_->raise();

    DragTrackerOptions options;
    options.threshold = 10;
    options.axis = DragAxis::free;
    options.longPressDuration = kHoldDuration;
    DragHandlers handlers;
    // Shared by the handlers below, which outlive this call: it is true from the long press until
    // the release.
    auto holding = std::make_shared<bool>(false);
    handlers.tapped = [this](QPointF) { videoViewTapped(); };
    handlers.longPressed = [this, holding](QPointF) {
        *holding = true;
        videoViewLongPressed(HoldState::began);
    };
    // Movement without a long press before it is an ordinary drag and changes nothing.
    handlers.translated = [this, holding](QPointF) {
        if (*holding)
            videoViewLongPressed(HoldState::changed);
    };
    handlers.released = [this, holding](QPointF) {
        // Reads and clears the flag in one step, so the release ends a hold once, and the release
        // of a mere drag is not reported as the end of one.
        if (std::exchange(*holding, false))
            videoViewLongPressed(HoldState::ended);
    };
    GestureWatcher::of(videoViewWrapper_).trackDrags(std::move(options), std::move(handlers));
    // A movie handed over before the area existed.
    if (player_ && !playerLayer_) {
        makePlayerLayer();
        const gpu::Size size = currentRenderSize();
        updatePlayerLayerFrame(size.width, size.height);
    }
}

void KiploRND_VideoEditor::start()
{
    // The same late arrival as in setupVideoArea: a closed editor must not open a file or the
    // selector.
    if (closed_)
        return;
    setupProgressBar();
    if (autoStartURL)
        loadVideo(*autoStartURL);
    else
        selectVideo();
}

// ---- actions

void KiploRND_VideoEditor::filterBtnTapped()
{
    // The panel is made on the first tap and reused. Hiding it does not take it out of the chain,
    // so its filter goes on applying to the pictures.
    if (!filterView_) {
        filterView_ = FilterView::addToView(this, controlView_->geometry());
        filterView_->delegate.set(panelHost_.get());
        // The last step of setting up: once the pointer is in the chain, the render queue may call
        // the panel at any moment.
        std::lock_guard lock(frames_->mutex);
        frames_->chain.filter = filterView_;
    }
    filterView_->raise();
    filterView_->showAnimated();
}

void KiploRND_VideoEditor::cinemaBtnTapped()
{
    if (!cinemaView_) {
        cinemaView_ = Kiplo_CinemaEffectCellectView::addToView(this, controlView_->geometry());
        cinemaView_->delegate.set(panelHost_.get());
        // The main thread reads its own pointers without the lock; only the chain, which the
        // render queue reads, needs it.
        std::lock_guard lock(frames_->mutex);
        frames_->chain.cinema = cinemaView_;
    }
    cinemaView_->raise();
    cinemaView_->showAnimated();
}

void KiploRND_VideoEditor::effectBtnTapped()
{
    if (!effectView_) {
        effectView_ = KiploEffectControlView::addToView(this, controlView_->geometry());
        effectView_->delegate.set(panelHost_.get());
        std::lock_guard lock(frames_->mutex);
        frames_->chain.effect = effectView_;
    }
    effectView_->raise();
    effectView_->showAnimated();
}

void KiploRND_VideoEditor::colorEditorTapped()
{
    if (!editControl_) {
        // The photo table: the video editor offers no extra video control.
        editControl_ = Kiplo_EditControl::addToView(this, panelHost_.get(), false, controlView_->geometry());
        std::lock_guard lock(frames_->mutex);
        // The chain gets the control's render object, not the control, so the render queue makes
        // its call on that object.
        frames_->chain.edit = editControl_->editControlRender;
    }
    editControl_->raise();
    editControl_->showAnimated();
}

void KiploRND_VideoEditor::frameBtnTapped()
{
    if (!frameMakerView_) {
        frameMakerView_ = new FrameMakerView_Landscape(this);
        frameMakerView_->delegate = panelHost_.get();
        frameMakerView_->setGeometry(controlView_->geometry());
        frameMakerView_->show();
        // Puts the panel's initial selections into the chain at once, so opening it is enough to
        // switch the frame step on.
        frameChoicesChanged();
    }
    frameMakerView_->raise();
    frameMakerView_->showAnimated();
}

void KiploRND_VideoEditor::frameChoicesChanged()
{
    if (!frameMakerView_)
        return;
    // Read from the panel before the lock is taken, which keeps the lock to one assignment.
    Frames::FrameChoice choice{frameMakerView_->selectedRatio, frameMakerView_->selectedPaddingLevel,
                               frameMakerView_->selectedBackgroundColor, frameMakerView_->selectedCorner};
    std::lock_guard lock(frames_->mutex);
    frames_->chain.frame = choice;
}

void KiploRND_VideoEditor::videoButtonAction()
{
    selectVideo();
}

// Only tells the host that an export is wanted; this button does not start exportVideo itself, and
// without a host nothing happens.
void KiploRND_VideoEditor::saveButtonAction()
{
    if (delegate)
        delegate->exportRequested();
}

void KiploRND_VideoEditor::closeButtonAction()
{
    // The host and the navigator may cause a second close; the flag set in deInit makes that one
    // return here.
    if (closed_)
        return;
    if (editControl_)
        editControl_->resetButtonTapped();
    deInit();
    // The pointer is cleared before the call, so the host hears of the closing once, even if its
    // answer leads back into the editor.
    if (Delegate_KiploRND_VideoEditor* host = std::exchange(delegate, nullptr))
        host->editorClosed();
    // An editor the navigator did not present is closed as an ordinary widget.
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(this)) {
        log("dismiss");
        navigator->dismiss(this);
        return;
    }
    log("dismiss");
    close();
}

void KiploRND_VideoEditor::videoViewTapped()
{
    log("videoViewTapped");
    // A tap only starts a stopped player; it never pauses a running one.
    if (player_ && player_->rate.value() == 0 && mayPlay())
        player_->play();
}

void KiploRND_VideoEditor::videoViewLongPressed(HoldState state)
{
    // Indexed by the state's number, so the names must stay in the order of HoldState.
    static constexpr const char* names[] = {"began", "changed", "ended", "cancelled"};
    log(std::string("videoViewLongPressed : ") + names[int(state)]);
    switch (state) {
    // Each movement during a hold sets the same value again, which changes nothing. The flag in
    // frames_ is the one render reads, so the effects disappear with the next picture made.
    case HoldState::began:
    case HoldState::changed:
        frames_->blockEffect = true;
        effectHandler_->blockEffect = true;
        break;
    case HoldState::ended:
        frames_->blockEffect = false;
        effectHandler_->blockEffect = false;
        break;
    case HoldState::cancelled: break;
    }
}

void KiploRND_VideoEditor::appBecameActive()
{
    // Without a layer there is nothing to see, so nothing plays; during an export mayPlay() keeps
    // the player paused.
    if (playerLayer_ && player_ && mayPlay())
        player_->play();
}

void KiploRND_VideoEditor::appWillResignActive()
{
    if (playerLayer_ && player_)
        player_->pause();
}

void KiploRND_VideoEditor::imagePickerDidFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl,
                                                       const QString& imageDescription)
{
    // A chosen image is only logged; a movie with a URL is the one case that loads something.
    if (mediaType == QLatin1String("public.image")) {
        if (!imageDescription.isEmpty())
            log("사진 선택됨: " + imageDescription.toStdString());
    } else if (mediaType == QLatin1String(VideoSelectorDefault::movieType)) {
        if (mediaUrl)
            loadVideo(*mediaUrl);
    }
}

// ---- selection and loading

void KiploRND_VideoEditor::selectVideo()
{
    log("KiploRND_VideoEditor selectVideo");
    // Playback stops while the selector is open. A cancelled choice keeps the loaded movie, still
    // paused.
    if (player_)
        player_->pause();
    videoSelector_ = new VideoEditor_VideoSelector;
    videoSelector_->selectVideo(this, OwnerGuard(this).guard([this](std::optional<QUrl> url) {
        // The selector can answer after the editor was closed but before it is deleted; the guard
        // alone would let that through.
        if (closed_)
            return;
        if (!url) {
            log("Video selection was cancelled or failed.");
            return;
        }
        log("Selected video URL: " + url->toString().toStdString());
        loadVideo(*url);
    }));
}

void KiploRND_VideoEditor::loadVideo(const QUrl& url)
{
    log("비디오 선택됨: URL - " + url.toString().toStdString());
    // Numbers the request. If B is chosen while A still loads, A carries 1 and B 2, so A's late
    // result no longer matches loads_ and is dropped, whichever finishes first.
    const uint64_t load = ++loads_;
    // A URL that is not a local file becomes an empty path, which the worker turns into an error
    // instead of trying to open it.
    const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
    runOnWorker(
        frames_->lifetime,
        [path]() -> Expected<std::shared_ptr<const media::MovieAsset>> {
            if (path.empty())
                return unexpected(Error{"Only a file on this computer can be opened"});
            return media::MovieAsset::load(path);
        },
        [this, load](Expected<std::shared_ptr<const media::MovieAsset>> loaded) {
            if (load != loads_ || closed_)
                return; // a later choice came first, or the editor closed
            if (!loaded) {
                log("Video selection was cancelled or failed.");
                log("❌ [KiploRND_VideoEditor] The video cannot be played: " + loaded.error().message);
                return;
            }
            // Kept apart from asset_ so that updateSpeed can run updateAsset again without reading
            // the file anew.
            selectedAsset_ = *loaded;
            updateAsset(*loaded);
        });
}

// Replaces the playing movie: composition, recorded size, player item, layer and progress bar, in
// that order. Also used for the same asset when the speed changes.
void KiploRND_VideoEditor::updateAsset(std::shared_ptr<const media::MovieAsset> asset)
{
    log("update asset");
    if (!asset || closed_)
        return;
    // The handler holds Frames weakly, so a picture asked for after the editor has gone comes out
    // black and touches nothing of it.
    const std::weak_ptr<Frames> weakFrames = frames_;
    auto made = GpuVideoComposition::make(asset, context_, frames_->queue,
                                          [weakFrames](const GpuVideoComposition::Request& request) {
                                              const auto frames = weakFrames.lock();
                                              return frames ? frames->render(request.sourceFrame, request.composition, request.isExport)
                                                            : GpuVideoComposition::blackImage();
                                          });
    // Nothing has been replaced at this point, so a failure leaves the earlier movie playing.
    if (!made) {
        log("❌ [KiploRND_VideoEditor] The video cannot be shown: " + made.error().message);
        return;
    }
    // One player serves all movies, and it is observed once; observing it on each load would
    // handle every loop end several times.
    if (!player_) {
        player_ = std::make_shared<media::Player>();
        observePlayer();
    }
    videoComposition2_ = *made;
    // Upright pictures at their upright size, as the composition makes them.
    const media::VideoSize upright = asset->size();
    const gpu::Size renderSize{double(upright.width), double(upright.height)};
    // Recorded before the item plays. The first picture of the upright size then matches and
    // causes no rebuild; only a chain that changes the size does.
    frames_->load(videoComposition2_.get(), renderSize);

    auto item = std::make_shared<media::PlayerItem>(asset);
    item->setVideoComposition(videoComposition2_->videoComposition());

    makePlayerLayer();
    player_->replaceCurrentItem(item);
    player_->play();
    // The exporter opens its source through this asset, so exportVideo refuses to run until it is
    // set.
    asset_ = asset;
    updatePlayerLayerFrame(renderSize.width, renderSize.height);
    setupProgressBar();

    // Without a saved look, the handler keeps the settings it has.
    if (auto look = VideoEditorEffectControlView::savedEffector())
        effectHandler_->loadSettings(std::move(look));
}

void KiploRND_VideoEditor::makePlayerLayer()
{
    delete playerLayer_;
    // Cleared straight away, as the return below may leave without making a new layer.
    playerLayer_ = nullptr;
    if (!videoViewWrapper_ || !player_)
        return;
    playerLayer_ = new PlayerLayerView(player_, videoViewWrapper_);
    playerLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    playerLayer_->setGeometry(videoViewWrapper_->rect());
    playerLayer_->setCornerRadius(kCornerRadius);
    playerLayer_->show();
    // A new child widget lies on top of its siblings, so the bar has to be raised over it.
    if (progressView_)
        progressView_->raise();
}

void KiploRND_VideoEditor::updateSpeed()
{
    log("updateSpeed : " + toText(effectHandler_->speed));
    // Goes through the full update with a new player item. No position is carried over, unlike in
    // rebuildComposition, which seeks back.
    if (selectedAsset_)
        updateAsset(selectedAsset_);
}

void KiploRND_VideoEditor::observePlayer()
{
    const OwnerGuard owner(frames_->lifetime);
    // The first value is only the status at the time of subscribing; changes are logged from then
    // on.
    observers_->player.push_back(player_->timeControlStatus.subscribeDropFirst(
        [](const media::TimeControlStatus& status) { log(statusText(status)); }));
    observers_->player.push_back(NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTime, [this, owner](const Notification& note) {
            // The pointer form of any_cast gives null for another type instead of throwing; the
            // weak pointer is then empty and the notification is ignored.
            const auto* ended = std::any_cast<std::shared_ptr<media::PlayerItem>>(&note.object);
            // Only this player's items: other players post the same notification.
            runOnMain(owner, [this, item = ended ? std::weak_ptr<media::PlayerItem>(*ended)
                                                 : std::weak_ptr<media::PlayerItem>()] {
                // Compared after the hop to the main thread, because the item may have been
                // replaced since it ended; an old item must not rewind the new one.
                const auto playing = item.lock();
                if (playing && player_ && playing == player_->currentItem())
                    playerDidFinishPlaying();
            });
        }));
}

// ---- frames

gpu::Image KiploRND_VideoEditor::renderFrame(const std::optional<gpu::Image>& source, const GpuVideoComposition* from)
{
    return frames_->render(source, from);
}

gpu::Image KiploRND_VideoEditor::applyPanels(const gpu::Image& image)
{
    return frames_->applyPanels(image);
}

void KiploRND_VideoEditor::renderSizeSeen(gpu::Size size)
{
    // The report was queued by the render queue and can arrive after closing.
    if (closed_)
        return;
    rebuildComposition();
    updatePlayerLayerFrame(size.width, size.height);
}

// Makes a new composition and item for the same movie at the size its pictures now come out at,
// and continues from the same time. It is needed when a panel, such as the frame, changes the
// picture's size.
void KiploRND_VideoEditor::rebuildComposition()
{
    const std::shared_ptr<media::PlayerItem> current = player_ ? player_->currentItem() : nullptr;
    if (!current || !current->asset())
        return;
    // Taken before the item is replaced, since the player's time belongs to its current item.
    const media::MediaTime time = player_->currentTime();
    const std::weak_ptr<Frames> weakFrames = frames_;
    auto made = GpuVideoComposition::make(current->asset(), context_, frames_->queue,
                                          [weakFrames](const GpuVideoComposition::Request& request) {
                                              const auto frames = weakFrames.lock();
                                              return frames ? frames->render(request.sourceFrame, request.composition, request.isExport)
                                                            : GpuVideoComposition::blackImage();
                                          });
    // On failure the old composition goes on playing, with its old size.
    if (!made)
        return;
    ++rebuilds_;
    videoComposition2_ = *made;
    // The pictures are rendered at the size they now come out at.
    videoComposition2_->setRenderSize(currentRenderSize());
    // No size is passed: render has already recorded it. The new composition's pictures therefore
    // match at once, which keeps one rebuild from setting off another.
    frames_->load(videoComposition2_.get());
    auto item = std::make_shared<media::PlayerItem>(current->asset());
    item->setVideoComposition(videoComposition2_->videoComposition());
    player_->replaceCurrentItem(item);
    // Playback resumes only when the seek has finished, and not if an export began in the
    // meantime. The player is held weakly, since the callback is handed to that same player.
    player_->seek(time, [this, owner = OwnerGuard(frames_->lifetime), player = std::weak_ptr<media::Player>(player_)](bool) {
        const auto p = player.lock();
        if (p && owner.alive() && mayPlay())
            p->play();
    });
}

void KiploRND_VideoEditor::updatePlayerLayerFrame(double width, double height)
{
    log("updatePlayerLayerFrame");
    const std::shared_ptr<media::PlayerItem> current = player_ ? player_->currentItem() : nullptr;
    // A width or height of zero would make the ratio below meaningless, so the layer keeps its
    // place.
    if (!current || !current->asset() || !videoViewWrapper_ || !playerLayer_ || width <= 0 || height <= 0)
        return;
    ++refits_;
    const double W = videoViewWrapper_->width(), H = videoViewWrapper_->height();
    const double r = width / height;
    double w, h;
    // Picks the side that limits the picture. With a margin of, say, 10 in an area of 1000 x 600,
    // a 1920 x 1080 picture has ratio 1.78, above 1.67, so it becomes 980 x 551.25. A 1080 x 1920
    // picture is limited by the height and becomes 326.25 x 580. Testing H first avoids dividing
    // by zero.
    if (H <= 0 || r >= W / H) {
        w = W - 2 * kVideoMargin;
        h = w / r;
    } else {
        h = H - 2 * kVideoMargin;
        w = r * h;
    }
    // Half of the leftover space goes to each side, which centres the picture.
    const QRectF frame((W - w) * 0.5, (H - h) * 0.5, w, h);
    playerLayer_->setGeometry(frame.toRect());
    playerLayer_->setCornerRadius(kCornerRadius);
    log("playerLayer.frame : (" + toText(frame.x()) + ", " + toText(frame.y()) + ", " + toText(frame.width()) + ", " +
        toText(frame.height()) + ")");
    if (progressView_)
        progressView_->raise();
    // A refit also starts an item that is ready, so playback begins here if the item was not ready
    // before; during an export it stays paused.
    if (current->status.value() == media::PlayerItemStatus::readyToPlay && mayPlay())
        player_->play();
}

void KiploRND_VideoEditor::setupProgressBar()
{
    if (!videoViewWrapper_)
        return;
    // Called for each new movie and each resize, so the earlier bar is removed first.
    delete progressView_;
    progressView_ = new PlaybackProgressBar(videoViewWrapper_);
    const QRect area = videoViewWrapper_->rect();
    progressView_->setGeometry(int(kProgressInset), int(area.height() - kProgressBottom - kProgressHeight),
                               std::max(0, int(area.width() - 2 * kProgressInset)), int(kProgressHeight));
    progressView_->progressTintColor = KiploTheme::brick();
    progressView_->trackTintColor = KiploTheme::amber();
    progressView_->show();
    progressView_->raise();
    // Without this, each call would leave one more repeating timer running.
    if (videoPlayTimer_)
        videoPlayTimer_->invalidate();
    videoPlayTimer_ = Timer::scheduled(kProgressInterval, true,
                                       OwnerGuard(frames_->lifetime).guard([this](Timer&) { updateProgress(); }));
    // Shows the right position at once instead of an empty bar until the first tick.
    updateProgress();
    log("타이머 설정");
}

void KiploRND_VideoEditor::updateProgress()
{
    const std::shared_ptr<media::PlayerItem> current = player_ ? player_->currentItem() : nullptr;
    if (!current || !progressView_)
        return;
    const media::MediaTime duration = current->duration();
    // Guards the division below: the duration can be unknown or zero. Otherwise 3 seconds into a
    // movie of 12 gives 0.25.
    if (!duration.isValid() || duration.seconds() <= 0)
        return;
    progressView_->setProgress(float(player_->currentTime().seconds() / duration.seconds()));
}

void KiploRND_VideoEditor::playerDidFinishPlaying()
{
    if (!player_)
        return;
    ++loops_;
    // Back to time zero, so the movie loops for as long as the editor is open. During an export it
    // is rewound but not started.
    player_->seek(media::MediaTime(0, 1000));
    if (mayPlay())
        player_->play();
}

// ---- clean-up

void KiploRND_VideoEditor::deInit()
{
    // The close button calls this, and shutDown calls it again on destruction; the second call
    // finds nothing left to do.
    if (closed_)
        return;
    log("deInit");
    // Set before the rest, so loads, selections and size reports that arrive from now on turn back
    // at their own check.
    closed_ = true;
    // An export still running is cancelled and leaves nothing; the host hears nothing of it.
    abandonExport();
    if (videoExportProgressView_)
        videoExportProgressView_->hideOverlay();
    // No host took these files, so nobody else would delete them.
    for (const QString& file : unsentExports_)
        QFile::remove(file);
    unsentExports_.clear();
    frames_->setRenderSize({1920, 1080});
    observers_->application.clear();
    if (player_) {
        // The observers go before the player is paused and emptied, so closing logs no status
        // changes and starts no new loop.
        observers_->player.clear();
        player_->pause();
        selectedAsset_.reset();
        player_->replaceCurrentItem(nullptr);
    }
    if (videoPlayTimer_) {
        videoPlayTimer_->invalidate();
        videoPlayTimer_.reset();
    }
    // Another editor may have registered since; its hooks must stay.
    if (currentVideoEditor().editor == this) {
        currentVideoEditor().editor = nullptr;
        KiploRND_VideoEditor_Current::setUpdateSpeed({});
        KiploRND_VideoEditor_Current::setVideoViewLongPressed({});
        KiploRND_VideoEditor_Current::setLayoutAnimated({});
    }
}

// Final clean-up, for destruction only: deInit, then the exporter, then the frames, then a wait
// for the queue.
void KiploRND_VideoEditor::shutDown()
{
    deInit();
    if (exporter_)
        exporter_->cancel(); // going now: the export stops without waiting for a main-queue turn
    // Has to come before the wait: pictures that start later find an empty chain, so only the one
    // in progress can still use the panels. The wait blocks the calling thread, and calling this
    // from the render queue itself would deadlock.
    frames_->close();
    // A picture still being made reads the panels: it ends before they go.
    frames_->queue->sync([] {});
}

} // namespace kiplo
