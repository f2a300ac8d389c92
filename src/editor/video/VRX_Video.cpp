/*
 * Builds the video editor's screen and connects it with its view model in both directions:
 * published values update the widgets, while buttons and taps act on the model or the player. The
 * constructor runs build before bind, because the subscriptions use the widgets. A movie comes
 * from a URL read on a worker or from the picker, and both routes end in changeVideo followed by
 * refreshPlayer. To present the screen, presentEditor puts it into a hosting widget that passes
 * its own size on.
 */
#include "editor/video/VRX_Video.h"

#include "editor/kit/EditorCompare.h"
#include "editor/kit/EditorPanelLayer.h"
#include "editor/kit/EditorScreen.h"
#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRX_GestureView.h"
#include "editor/kit/VideoExportProgressView.h"
#include "editor/pickers/VideoEditor_VideoSelector_New.h"
#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VideoPlayerUIView.h"
#include "engine/VRXEffectManager.h"
#include "media/video/MovieAsset.h"
#include "platform/Log.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include <QPainter>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>

namespace kiplo {

namespace {

constexpr double kPlayOpacity = 0.8;
constexpr double kTrackOpacity = 0.3;

// The player area's layers: the player view filling it, the play button centred over it, and the
// "Original" label on top.
QString localPath(const QString& url)
{
    const QUrl parsed(url);
    return parsed.isLocalFile() ? parsed.toLocalFile() : url;
}

} // namespace

// ---- VideoPositionLine

VideoPositionLine::VideoPositionLine(QWidget* parent) : QWidget(parent)
{
    // The line lies over the tool column, so clicks have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
}

void VideoPositionLine::setProgress(double progress)
{
    // Positions arrive many times a second during playback; an unchanged one costs no repaint.
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

void VideoPositionLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor track(Qt::white);
    track.setAlphaF(kTrackOpacity);
    painter.fillRect(QRectF(0, 0, width(), height()), track);
    painter.fillRect(QRectF(0, 0, progress_ * width(), height()), Qt::white);
}

// ---- VRX_Video

VRX_Video::VRX_Video(std::optional<QString> videoURL, QWidget* parent)
    : VRX_Video(std::make_unique<VRXVideoViewModel>(), parent)
{
    // The constructor delegated to has finished by now, so the widgets and subscriptions that the
    // result of the reading needs are in place.
    if (videoURL)
        readVideo(*videoURL);
}

// Members are initialised in the order of their declaration, so effectManager has to be declared
// before viewModel_: it reads through the pointer that viewModel_ then moves from.
VRX_Video::VRX_Video(std::unique_ptr<VRXVideoViewModel> model, QWidget* parent)
    : QWidget(parent), effectManager(model->effectManager), viewModel_(std::move(model))
{
    setObjectName(QStringLiteral("VRX_Video"));
    paintEditorBlack(this);
    dismiss = [this] { dismissEditorScreen(this); };
    // The result says whether a picker was put up. After false the completion is not called, so
    // presentPickerNow resets its own flags.
    presentPicker = [](QWidget*, PickerCompletion completion) {
        Navigator* navigator = Navigator::main();
        QWidget* root = keyWindowRootViewController();
        if (!navigator || !root || !topMostViewController(root))
            return false;
        auto* picker = new VideoEditor_VideoSelector_New;
        picker->completion = std::move(completion);
        navigator->present(picker, QStringLiteral("VideoEditor_VideoSelector_New"));
        return true;
    };
    build();
    bind();
}

VRX_Video::~VRX_Video()
{
    // Callbacks and subscriptions are stopped before the widgets they use are deleted. That
    // deletion cannot be left to ~QWidget, which runs only after the members, viewModel_ among
    // them, have been destroyed.
    lifetime_.end();
    itemStatus_.cancel();
    subscriptions_.clear();
    // The parts hold bindings on the model: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void VRX_Video::build()
{
    auto* stack = new EditorLayerStack;
    content_ = stack;
    RoundSymbolButtonStyle playStyle;
    playStyle.symbol = QStringLiteral("play.circle.fill");
    playStyle.symbolSize = kPlayButtonSize;
    QColor playColour(Qt::white);
    playColour.setAlphaF(kPlayOpacity);
    playStyle.symbolColor = playColour;
    playStyle.size = QSize(kPlayButtonSize, kPlayButtonSize);
    playButton_ = new RoundSymbolButton(playStyle, content_);
    playButton_->setAccessibleName(QStringLiteral("Play"));
    playButton_->hide();
    connect(playButton_, &QAbstractButton::clicked, this, [this] {
        if (const auto p = viewModel_->player.value()) {
            p->play();
            // Set here at once, because the model's own rate subscription answers later on the
            // main thread and is muted during a loop restart.
            viewModel_->isPlaying = true;
        }
    });
    stack->centred = playButton_;
    originalLabel_ = new EditorOriginalLabel(content_);
    originalLabel_->hide();
    stack->label = originalLabel_;

    // A tap on the video pauses or resumes it (the container keeps drags and double clicks).
    DragTrackerOptions tapOptions;
    tapOptions.threshold = 10;
    tapOptions.axis = DragAxis::free;
    // A press on the visible play button is refused here; otherwise one click would start the
    // movie through the button and pause it again as a tap.
    tapOptions.accepts = [this](QPointF at) {
        return playerView_ && playerView_->geometry().contains(at.toPoint()) &&
               !(playButton_->isVisible() && playButton_->geometry().contains(at.toPoint()));
    };
    DragHandlers tap;
    tap.tapped = [this](QPointF) { togglePlayback(); };
    GestureWatcher::of(content_).trackDrags(tapOptions, std::move(tap));
    gestureView_ = new VRX_GestureView(content_, this);

    tools_ = new EditorToolColumn([this](VRXEffectCategory tab) { viewModel_->selectedCategory = tab; },
                                  {QStringLiteral("photo.badge.plus"), [this] { showingVideoPicker = true; }},
                                  {QStringLiteral("square.and.arrow.down"),
                                   [this] {
                                       // The pause in exportVideo comes after its checks; this one
                                       // also takes effect when there is nothing to export and it
                                       // returns early.
                                       if (const auto p = viewModel_->player.value())
                                           p->pause();
                                       viewModel_->exportVideo();
                                   }},
                                  kToolsBottomPadding, this);
    position_ = new VideoPositionLine(this);
    position_->hide();

    auto* close = makeEditorCloseButton(kCloseSize, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The model is stopped before the screen is dismissed, so playback and a running export
        // end even when no dismiss function is set.
        viewModel_->cleanup();
        if (dismiss)
            dismiss();
    });
    close_ = close;

    // Closing the panel only clears the selected tab; the subscription in bind then updates the
    // tool column and the panel together.
    panelLayer_ = new EditorPanelLayer(effectManager, [this] { viewModel_->selectedCategory = std::nullopt; }, this);

    compare_ = new EditorCompareButton([this] { viewModel_->blockEffect = true; },
                                       [this] { viewModel_->blockEffect = false; }, this);

    exportOverlay_ = new VideoExportProgressView_UI(0, [this] { viewModel_->exportOverlayAction(); }, false, this);
    exportOverlay_->hide();
    saveResult_ = new SaveResultAlert(Binding<bool>::of(viewModel_->showSaveResult), std::nullopt, this);
}

void VRX_Video::bind()
{
    VRXVideoViewModel& model = *viewModel_;
    model.player.subscribe([this](const std::shared_ptr<media::Player>&) { refreshPlayer(); }).store(subscriptions_);
    model.isPlaying.subscribe([this](const bool&) { refreshPlayButton(); }).store(subscriptions_);
    model.progress.subscribe([this](const float& p) { position_->setProgress(p); }).store(subscriptions_);
    model.blockEffect
        .subscribe([this](const bool& block) {
            originalLabel_->setVisible(block);
            originalLabel_->raise();
        })
        .store(subscriptions_);
    model.selectedCategory
        .subscribe([this](const std::optional<VRXEffectCategory>& tab) {
            tools_->setSelected(tab);
            panelLayer_->showTab(tab);
            // Changing the panel may disturb the stacking order, so it is set again.
            raiseOverlays();
        })
        .store(subscriptions_);
    model.isExporting.subscribe([this](const bool&) { refreshExport(); }).store(subscriptions_);
    model.exportProgress.subscribe([this](const float&) { refreshExport(); }).store(subscriptions_);
    model.saveError
        .subscribe([this](const std::optional<std::string>& error) {
            saveResult_->setError(error ? std::optional(QString::fromStdString(*error)) : std::nullopt);
        })
        .store(subscriptions_);
    model.showSaveResult.subscribe([this](const bool&) { raiseOverlays(); }).store(subscriptions_);
    // Every stored change may add or remove a tab's dot.
    followEffectChanges(effectManager, OwnerGuard(lifetime_), [this] { refreshTabs(); }).store(subscriptions_);
    // Only a later change to true opens the picker. The value goes back to false once the picker
    // has answered or could not be presented.
    showingVideoPicker
        .subscribeDropFirst([this](const bool& showing) {
            if (showing)
                presentPickerNow();
        })
        .store(subscriptions_);
    refreshTabs();
}

// The indices here and in exportButton follow the order in which build hands the actions to the
// tool column: 0 picks a movie and 1 exports it.
QAbstractButton* VRX_Video::pickerButton() const { return tools_->actionButton(0); }
QAbstractButton* VRX_Video::exportButton() const { return tools_->actionButton(1); }
QAbstractButton* VRX_Video::closeButton() const { return close_; }

void VRX_Video::refreshTabs()
{
    for (VRXEffectCategory tab : allEffectCategories())
        tools_->setHasEffect(tab, viewModel_->hasEffect(tab));
}

void VRX_Video::refreshPlayer()
{
    // Runs on the player subscription and again after each changeVideo. The second call is needed
    // because the model assigns its player on the first load only, so a later movie does not come
    // through the subscription.
    const std::shared_ptr<media::Player> player = viewModel_->player.value();
    if (!player) {
        delete playerView_;
        playerView_ = nullptr;
    } else if (!playerView_) {
        playerView_ = VideoPlayerUIViewRepresentable(player).makeView(content_);
        playerView_->show();
        // The view is made after the button and the label and, as the newest sibling, would cover
        // them, so it is moved to the bottom.
        playerView_->lower();
        static_cast<EditorLayerStack*>(content_)->place();
    } else {
        VideoPlayerUIViewRepresentable(player).updateView(playerView_);
    }
    // The position line shows once there is a movie.
    position_->setVisible(bool(viewModel_->originalVideo) || bool(player));
    refreshPlayButton();
}

void VRX_Video::refreshPlayButton()
{
    const std::shared_ptr<media::Player> player = viewModel_->player.value();
    const std::shared_ptr<media::PlayerItem> item = player ? player->currentItem() : nullptr;
    // Follow the status of the item shown, so the button comes once it is ready: its changes only,
    // as the value now is read below (a delivery of it would subscribe again, and so on).
    itemStatus_.cancel();
    // Subscribes only while the button is held back by an item that is not ready. Once the item is
    // ready, the call made by that change cancels the subscription and makes no new one.
    if (item && !viewModel_->isPlaying.value() && item->status.value() != media::PlayerItemStatus::readyToPlay)
        itemStatus_ = item->status.subscribeOnMain(
            OwnerGuard(lifetime_).guard([this](const media::PlayerItemStatus&) { refreshPlayButton(); }), true);
    const bool show = item && !viewModel_->isPlaying.value() && item->status.value() == media::PlayerItemStatus::readyToPlay;
    playButton_->setVisible(show);
    if (show)
        playButton_->raise();
    // Raised last, so the label stays on top whether or not the button was raised just before.
    originalLabel_->raise();
}

void VRX_Video::refreshExport()
{
    const float progress = viewModel_->exportProgress.value();
    // A completed export leaves isExporting false and the progress at 1, so the overlay stays
    // until its button sets the progress to 0. An export that fails at 0.4 takes the overlay away
    // at once.
    const bool shown = viewModel_->isExporting.value() || progress == 1.0f;
    exportOverlay_->setProgress(double(progress));
    exportOverlay_->setCompleted(progress == 1.0f);
    // The stacking is redone when the overlay appears or goes, and not for each progress report.
    if (shown != exportOverlay_->isVisible()) {
        exportOverlay_->setVisible(shown);
        raiseOverlays();
    }
}

void VRX_Video::raiseOverlays()
{
    // The compare button stays above the panel; the export overlay and the result card above all.
    compare_->raise();
    // Each raise puts its widget above its siblings, so the order of these calls is the stacking
    // order, with the last on top.
    exportOverlay_->raise();
    saveResult_->raise();
}

void VRX_Video::togglePlayback()
{
    const std::shared_ptr<media::Player> player = viewModel_->player.value();
    if (!player)
        return;
    // The player's own rate decides, as isPlaying does not follow it during a loop restart.
    if (player->rate.value() > 0) {
        player->pause();
        viewModel_->isPlaying = false;
    } else {
        player->play();
        viewModel_->isPlaying = true;
    }
}

// The height asked for the column includes kPositionGap + 1 for the position line and the gap
// under it. The line's place is counted up from the column's lower edge: since QRect::bottom() is
// the last row inside, 1 is added to reach the edge, then the padding, the action buttons, the gap
// and the line's own height of 1 are taken off. Changing one of these two sums means changing the
// other.
void VRX_Video::layoutParts()
{
    // The column holds the position line over its bottom buttons too.
    const EditorLayout layout =
        layoutEditor(size(), EditorToolColumn::kWidth, tools_->naturalHeight() + kPositionGap + 1,
                     {kRowSpacing, kTrailingPadding, kToolSpacing, kCloseSize, kLandscapeMinWidth});
    gestureView_->setGeometry(layout.picture);
    tools_->setGeometry(layout.tools);
    close_->move(layout.close);
    // Over the column's bottom buttons, inset from its sides.
    position_->setGeometry(layout.tools.left() + kPositionInset,
                           layout.tools.bottom() + 1 - kToolsBottomPadding - EditorToolColumn::kActionSize.height() -
                               kPositionGap - 1,
                           EditorToolColumn::kWidth - 2 * kPositionInset, 1);
    compare_->move(EditorCompareButton::kInset, EditorCompareButton::kInset);
}

void VRX_Video::resizeEvent(QResizeEvent*) { layoutParts(); }

void VRX_Video::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not ask for a movie again.
    if (event->spontaneous())
        return;
    // Opened without a movie, the editor asks for one at once (once it is on screen).
    runOnMain(OwnerGuard(lifetime_), [this] {
        // No picker is requested while a URL is being read. If that read fails later, readVideo
        // asks for one, as appeared_ is set by then; if it has failed already, reading_ is false
        // and the check below asks.
        appeared_ = true;
        if (!viewModel_->originalVideo && !reading_ && isVisible())
            showingVideoPicker = true;
    });
}

void VRX_Video::readVideo(const QString& url)
{
    reading_ = true;
    const std::string path = localPath(url).toStdString();
    runOnWorker(
        OwnerGuard(lifetime_), [path] { return media::MovieAsset::load(path); },
        [this, path](Expected<std::shared_ptr<const media::MovieAsset>> asset) {
            // Cleared for either outcome, before anything else, because the check in showEvent
            // relies on it.
            reading_ = false;
            if (!asset) {
                log("❌ [VRX_Video] The video cannot be opened: " + asset.error().message);
                if (appeared_ && isVisible()) // else the appearance asks for one
                    showingVideoPicker = true;
                return;
            }
            viewModel_->changeVideo(*asset);
            // The new player item comes later, but changeVideo has already set originalVideo, so
            // this call can show the position line at once.
            refreshPlayer();
        });
}

void VRX_Video::presentPickerNow()
{
    if (pickerOpen_)
        return;
    if (const auto p = viewModel_->player.value())
        p->pause();
    // Set before the picker is requested, so that a completion running within that call would not
    // have its reset overwritten.
    pickerOpen_ = true;
    const bool presented =
        presentPicker && presentPicker(this, OwnerGuard(lifetime_).guard([this](std::shared_ptr<VideoAsset> picked) {
            pickerOpen_ = false;
            // The movie is changed in a separate main-thread call, after this callback has
            // returned. With nothing picked, the movie loaded before stays, paused.
            if (picked && picked->originalAsset)
                runOnMain(OwnerGuard(lifetime_), [this, movie = picked->originalAsset] {
                    viewModel_->changeVideo(movie);
                    refreshPlayer();
                });
            showingVideoPicker = false;
        }));
    if (!presented) {
        pickerOpen_ = false;
        showingVideoPicker = false;
    }
}

// ---- presentation

VRX_Video* VRX_Video::presentEditor(std::optional<QString> videoURL)
{
    Navigator* navigator = Navigator::main();
    // Checked before the editor is created, so a refusal leaves no widget behind to delete.
    if (!navigator || !keyWindowRootViewController()) {
        log("❌ [VRX_Video] No window to present the video editor from");
        return nullptr;
    }
    // The hosting widget becomes the editor's parent and owner, so the returned pointer is valid
    // only while that host exists.
    auto* editor = new VRX_Video(std::move(videoURL));
    navigator->present(new DismissAwareVideoHostingController(editor), QStringLiteral("KiploEditView_Photo"));
    return editor;
}

DismissAwareVideoHostingController::DismissAwareVideoHostingController(VRX_Video* rootView, QWidget* parent)
    : QWidget(parent), rootView_(rootView)
{
    // QWidget::setParent hides the widget it moves, which is why show has to follow.
    rootView_->setParent(this);
    rootView_->show();
}

void DismissAwareVideoHostingController::resizeEvent(QResizeEvent*) { rootView_->setGeometry(rect()); }

} // namespace kiplo
