#pragma once
// The older video editor: a screen laid out for landscape that plays one movie in a loop through
// the editor panels (film, cinema, effect, adjustments, frame), with a control column of 200
// points at its right edge holding the menu (Filter, Cinema, Effect, Edit, Frame, Video, Save,
// Close) and, to its left, the rounded video area with the playback bar. Save and Close go to the
// host through `Delegate_KiploRND_VideoEditor`; the host answers Save with `exportVideo`.
//
// Threads: the screen, the player and the panels live on the main thread. Every picture is made
// on the editor's own serial render queue (shared by its playback and its export): the frame
// handler reads the panels through what they hand a render thread (their own locks and copies,
// the frame choices copied when they change), the hold through an atomic flag. A picture of a
// new size is handed to the main queue, which rebuilds the composition once and refits the
// video. The frame processor (`effectHandler`) is touched only on the main thread.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiplo {

namespace gpu {
class Context;
class Image;
struct Size;
} // namespace gpu

namespace media {
class Exporter;
class GpuVideoComposition;
class MovieAsset;
class Player;
} // namespace media

class DispatchQueue;
class FilterView;
class FrameMakerView_Landscape;
class Kiplo_CinemaEffectCellectView;
class Kiplo_EditControl;
class Kiplo_EditMenuView;
class KiploEffectControlView;
class KiploRND_VideoProcessor;
class PlayerLayerView;
class Timer;
class VideoEditor_VideoSelector;
class VideoExportProgressView;

// Told by the editor, in this order of its work: the exported file once its export has finished
// without error, its save button, its close button (after its clean-up, before it dismisses
// itself).
class Delegate_KiploRND_VideoEditor {
public:
    virtual ~Delegate_KiploRND_VideoEditor() = default;
    virtual void saveVideo(const QString& url) = 0;
    virtual void exportRequested() = 0;
    virtual void editorClosed() = 0;
};

// The host's options.
class KiploRND_VideoEditor_UIConfig {
public:
    // The processor's colour lookup is off (`useLut` false) when set.
    bool noFilter = false;
    // Kept with the configuration; the editor does not consult it.
    bool noSelector = false;
};

// The playback bar: a track in one colour, the played part in another.
class PlaybackProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackProgressBar(QWidget* parent = nullptr);
    float progress() const { return progress_; }
    // Clamped to 0 … 1 (not a number: 0).
    void setProgress(float progress);
    QColor progressTintColor;
    QColor trackTintColor;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float progress_ = 0;
};

class KiploRND_VideoEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kControlWidth = 200;
    static constexpr double kCornerRadius = 20;
    static constexpr double kVideoMargin = 20;     // around the fitted video, each side
    static constexpr double kVideoAreaDelay = 0.1; // after the view loads
    static constexpr double kStartDelay = 0.5;
    static constexpr double kHoldDuration = 0.1;
    static constexpr double kProgressInterval = 0.01;
    static constexpr double kProgressInset = 100; // the bar's sides inside the video area
    static constexpr double kProgressBottom = 10;
    static constexpr double kProgressHeight = 2;

    explicit KiploRND_VideoEditor(QWidget* parent = nullptr);
    ~KiploRND_VideoEditor() override;

    // Makes an editor on `url` (none: it asks for a movie) with `config` (none: the defaults) and
    // presents it over `from` through the main navigator; `from` becomes its delegate when it
    // adopts the protocol (else one log line and no delegate). Returns the editor (not owned: it
    // goes when it is dismissed), or none without a main navigator.
    static KiploRND_VideoEditor* present(QWidget* from, std::optional<QUrl> url = std::nullopt,
                                         std::shared_ptr<KiploRND_VideoEditor_UIConfig> config = nullptr);
    // The open editor (none once it has closed or gone).
    static KiploRND_VideoEditor* current();

    // Not owned; cleared at close.
    Delegate_KiploRND_VideoEditor* delegate = nullptr;
    std::shared_ptr<KiploRND_VideoEditor_UIConfig> uiConfig;
    std::optional<QUrl> autoStartURL;

    // Pauses playback and exports the edited video behind the overlay: H.264 at the render size
    // (whole, even pixels) with AAC sound in "<UUID>.mp4" of the private temporary folder, every
    // picture through the panels as they were when it started. The delegate's saveVideo gets the
    // file once it has finished (the host removes it after its save); a failure shows "Save
    // failed" and leaves no file. Ignored while an export runs; nothing starts without a video.
    virtual void exportVideo();
    // Cancels a running export: the overlay goes at once, the session a main-queue turn later;
    // nothing reaches the host, a success landing meanwhile included, and no file remains.
    // Without one only the overlay goes.
    void cancelExport();
    bool isExporting() const { return exportRunning_; }
    VideoExportProgressView* videoExportProgressView() const { return videoExportProgressView_; }
    const std::shared_ptr<media::Exporter>& exporter() const { return exporter_; }
    // The file of the running or last export (empty before the first).
    const QString& exportFile() const { return exportFile_; }
    // The encoded size of a render size: each side truncated to whole pixels, then down to even;
    // none under 16 or over 8 192 on a side.
    static std::optional<QSize> exportSize(double width, double height);
    // "<N>% completed": N the whole percent of `fraction`, truncated and kept within 0 … 100 (not
    // a number: 0).
    static QString describeProgress(double fraction);

    // ---- the screen's parts
    QWidget* controlView() const { return controlView_; }
    Kiplo_EditMenuView* menu() const { return menu_; }
    QWidget* videoViewWrapper() const { return videoViewWrapper_; }
    PlayerLayerView* playerLayer() const { return playerLayer_; }
    PlaybackProgressBar* progressView() const { return progressView_; }
    // The chooser of the running selection.
    VideoEditor_VideoSelector* videoSelector() const;
    const std::shared_ptr<Timer>& videoPlayTimer() const { return videoPlayTimer_; }
    FilterView* filterView() const { return filterView_; }
    Kiplo_CinemaEffectCellectView* cinemaView() const { return cinemaView_; }
    KiploEffectControlView* effectView() const { return effectView_; }
    Kiplo_EditControl* editControl() const { return editControl_; }
    FrameMakerView_Landscape* frameMakerView() const { return frameMakerView_; }
    KiploRND_VideoProcessor& effectHandler() const { return *effectHandler_; }

    // ---- playback
    const std::shared_ptr<media::Player>& player() const { return player_; }
    const std::shared_ptr<const media::MovieAsset>& selectedAsset() const { return selectedAsset_; }
    const std::shared_ptr<media::GpuVideoComposition>& videoComposition2() const { return videoComposition2_; }
    // The size of the pictures the composition renders (any thread).
    gpu::Size currentRenderSize() const;
    // The serial queue every editor of this kind makes its pictures on, one for the process.
    static std::shared_ptr<DispatchQueue> renderQueue();
    bool blockEffect() const;
    // Counted for the demo and the tests: rebuilds of the composition, refits of the video, loops.
    int rebuildCount() const { return rebuilds_; }
    int refitCount() const { return refits_; }
    int loopCount() const { return loops_; }

    // Made current, laid out with its menu and observers; the video area 0.1 s and the start
    // 0.5 s later. Runs once, when the screen is first shown.
    void viewDidLoad();

    // ---- actions (main thread)
    void filterBtnTapped();
    void cinemaBtnTapped();
    void effectBtnTapped();
    void colorEditorTapped();
    void frameBtnTapped();
    void videoButtonAction();
    void saveButtonAction();
    void closeButtonAction();
    void videoViewTapped();
    // The hold on the video: began and changed show the unedited video, ended the edited one.
    enum class HoldState { began, changed, ended, cancelled };
    void videoViewLongPressed(HoldState state);
    void appBecameActive();
    void appWillResignActive();
    // Media handed over by a system picker: an image is only logged, a movie is loaded; another
    // type changes nothing.
    void imagePickerDidFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl,
                                     const QString& imageDescription = {});

    // ---- selection and loading
    void selectVideo();
    // Opens the movie off the interface thread, then plays it (updateAsset); a file that cannot
    // play keeps the current video and says why.
    void loadVideo(const QUrl& url);
    // A new composition and item for `asset`, played from its start in the one player.
    void updateAsset(std::shared_ptr<const media::MovieAsset> asset);
    // The processor's speed changed: the selected video from its start, the rate left as it is.
    void updateSpeed();

    // ---- frames (the render queue)
    // The picture for one request: black without a source, the source while held, else the
    // panels' chain; a new size is handed to the main queue once.
    gpu::Image renderFrame(const std::optional<gpu::Image>& source, const media::GpuVideoComposition* from);
    // Filter, Effect, Cinema, Edit, Frame, each once its panel exists.
    gpu::Image applyPanels(const gpu::Image& image);

    // ---- main thread
    // A new composition and item for the same movie at the current render size, the position kept.
    void rebuildComposition();
    // Fits the video into the video area for pictures of w × h: 20 points of margin, centred.
    void updatePlayerLayerFrame(double width, double height);
    void setupProgressBar();
    void updateProgress();
    void playerDidFinishPlaying();
    // Clean-up: observers, player, item and timer go; the registrations are cleared.
    void deInit();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Frames;
    struct PanelHost;

    void layoutViews();
    void setupVideoArea();
    void start();
    void addMenuItems();
    void observePlayer();
    void makePlayerLayer();
    void registerAsCurrent();
    void renderSizeSeen(gpu::Size size);
    void frameChoicesChanged();
    void shutDown();
    // Playback may resume (never while an export runs).
    bool mayPlay() const;
    void exportFinished(const std::shared_ptr<media::Exporter>& session, const QString& file, bool completed,
                        const std::string& error);
    // Ends the running export for good: cancelled, its file removed when it lands.
    void abandonExport();

    QWidget* leftView_ = nullptr;
    QWidget* controlView_ = nullptr;
    Kiplo_EditMenuView* menu_ = nullptr;
    QWidget* videoViewWrapper_ = nullptr;
    PlayerLayerView* playerLayer_ = nullptr;
    PlaybackProgressBar* progressView_ = nullptr;
    QPointer<VideoEditor_VideoSelector> videoSelector_;
    std::shared_ptr<Timer> videoPlayTimer_;
    FilterView* filterView_ = nullptr;
    Kiplo_CinemaEffectCellectView* cinemaView_ = nullptr;
    KiploEffectControlView* effectView_ = nullptr;
    Kiplo_EditControl* editControl_ = nullptr;
    FrameMakerView_Landscape* frameMakerView_ = nullptr;
    std::unique_ptr<KiploRND_VideoProcessor> effectHandler_;
    std::unique_ptr<PanelHost> panelHost_;
    VideoExportProgressView* videoExportProgressView_ = nullptr;
    std::shared_ptr<media::Exporter> exporter_;
    QString exportFile_;
    bool exportRunning_ = false;
    // Exports finished while no host was there to take them: removed at close.
    std::vector<QString> unsentExports_;

    std::shared_ptr<media::Player> player_;
    std::shared_ptr<const media::MovieAsset> asset_;
    std::shared_ptr<const media::MovieAsset> selectedAsset_;
    std::shared_ptr<media::GpuVideoComposition> videoComposition2_;
    std::shared_ptr<gpu::Context> context_;
    std::shared_ptr<Frames> frames_;

    struct Observers;
    std::unique_ptr<Observers> observers_;
    uint64_t loads_ = 0; // the latest loadVideo; an earlier one landing late is dropped
    int rebuilds_ = 0;
    int refits_ = 0;
    int loops_ = 0;
    bool loaded_ = false;
    bool closed_ = false;
};

} // namespace kiplo
