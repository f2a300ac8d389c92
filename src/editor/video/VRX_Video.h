#pragma once
// VRX_Video: the video editor. One movie played through the shared video chain (its model,
// VRXVideoViewModel), shown in the zoom and pan container; the compare button shows the decoded
// pictures while it is held; seven tab buttons open the panels that edit the shared video
// processors; a button picks another movie, one exports into the product album, the chevron
// closes.
//
// Layout: black; the main row of player area, tool column (with the position line above its
// bottom buttons while there is a movie) and close button, the player above the other two on a
// window narrower than 600 points, as in the photo editor; the panel layer while a tab is open;
// the compare button in the top-left corner above them; the export overlay and the album result
// card on top.
//
// presentEditor presents it through the main navigator as "KiploEditView_Photo", so closing
// posts "KiploEditView_Photo_DidDisappear" once the screen has gone.

#include "editor/kit/VRXEffectCategory.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace kiplo {

class EditorCompareButton;
class EditorOriginalLabel;
class EditorPanelLayer;
class EditorToolColumn;
class RoundSymbolButton;
class SaveResultAlert;
class VRXEffectManager_Video;
class VRXVideoViewModel;
class VRX_GestureView;
class VideoAsset;
class VideoExportProgressView_UI;
class VideoPlayerUIView;

// The playback position under the tab grid: a white line at 0.3 across, and a white line as long
// as the played fraction.
class VideoPositionLine : public QWidget {
    Q_OBJECT
public:
    explicit VideoPositionLine(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
};

class VRX_Video : public QWidget {
    Q_OBJECT
public:
    // Narrower, the tools lie below the player.
    static constexpr int kLandscapeMinWidth = 600;
    static constexpr int kRowSpacing = 24;
    static constexpr int kTrailingPadding = 12;
    static constexpr int kToolSpacing = 8;
    static constexpr int kCloseSize = 32;
    static constexpr int kToolsBottomPadding = 10;
    static constexpr int kPlayButtonSize = 60;
    // The position line: inset from the column's sides, and its gap to the bottom buttons.
    static constexpr int kPositionInset = 24;
    static constexpr int kPositionGap = 4;

    using PickerCompletion = std::function<void(std::shared_ptr<VideoAsset>)>;
    // Presents the movie picker; false when there is nothing to present it from. By default the
    // picker screen through the main navigator.
    using PickerPresenter = std::function<bool(QWidget* editor, PickerCompletion completion)>;

    // An editor of the movie at `videoURL` (a file path or file URL), read off the interface
    // thread; none, or a file that cannot be opened: no movie, and the picker at once.
    explicit VRX_Video(std::optional<QString> videoURL = std::nullopt, QWidget* parent = nullptr);
    // With a model made by the caller (the screen takes it over).
    explicit VRX_Video(std::unique_ptr<VRXVideoViewModel> model, QWidget* parent = nullptr);
    ~VRX_Video() override;

    // Presents a new editor on `videoURL` (none: it asks for a movie at once) full screen through
    // the main navigator as "KiploEditView_Photo", hosted by DismissAwareVideoHostingController.
    // Without an active main window only a log line. Main thread.
    static VRX_Video* presentEditor(std::optional<QString> videoURL = std::nullopt);

    VRXVideoViewModel& viewModel() const { return *viewModel_; }
    VRXEffectManager_Video& effectManager;
    // Closes the screen: by default the navigator presenting it (or a host of it) dismisses it.
    std::function<void()> dismiss;
    PickerPresenter presentPicker;

    // A change to true opens the movie picker.
    Published<bool> showingVideoPicker{false};
    // The movie file being read for the editor (its URL given), until it is read.
    bool isReadingVideo() const { return reading_; }

    // --- parts ---
    VRX_GestureView* gestureView() const { return gestureView_; }
    VideoPlayerUIView* playerView() const { return playerView_; }
    RoundSymbolButton* playButton() const { return playButton_; }
    EditorCompareButton* compareButton() const { return compare_; }
    EditorOriginalLabel* originalLabel() const { return originalLabel_; }
    EditorToolColumn* toolColumn() const { return tools_; }
    VideoPositionLine* positionLine() const { return position_; }
    QAbstractButton* pickerButton() const;
    QAbstractButton* exportButton() const;
    QAbstractButton* closeButton() const;
    EditorPanelLayer* panelLayer() const { return panelLayer_; }
    VideoExportProgressView_UI* exportOverlay() const { return exportOverlay_; }
    SaveResultAlert* saveResult() const { return saveResult_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void bind();
    void layoutParts();
    void refreshTabs();
    void refreshPlayer();
    void refreshPlayButton();
    void refreshExport();
    void raiseOverlays();
    void togglePlayback();
    void presentPickerNow();
    void readVideo(const QString& url);

    std::unique_ptr<VRXVideoViewModel> viewModel_;
    bool reading_ = false;
    bool appeared_ = false;
    bool pickerOpen_ = false;
    Lifetime lifetime_;
    std::vector<Cancellable> subscriptions_;
    Cancellable itemStatus_;

    QWidget* content_ = nullptr;
    VideoPlayerUIView* playerView_ = nullptr;
    RoundSymbolButton* playButton_ = nullptr;
    EditorOriginalLabel* originalLabel_ = nullptr;
    VRX_GestureView* gestureView_ = nullptr;
    EditorToolColumn* tools_ = nullptr;
    VideoPositionLine* position_ = nullptr;
    QAbstractButton* close_ = nullptr;
    EditorPanelLayer* panelLayer_ = nullptr;
    EditorCompareButton* compare_ = nullptr;
    VideoExportProgressView_UI* exportOverlay_ = nullptr;
    SaveResultAlert* saveResult_ = nullptr;
};

// The presented screen around the video editor: it fills the window and gives the editor its
// room. The navigator posts the screen's closing notification.
class DismissAwareVideoHostingController : public QWidget {
    Q_OBJECT
public:
    explicit DismissAwareVideoHostingController(VRX_Video* rootView, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VRX_Video* rootView_;
};

} // namespace kiplo
