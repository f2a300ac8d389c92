#pragma once
// VRX_UI: the photo editor. One photo through the shared photo manager's chain, shown in the
// zoom and pan container; the compare button (and a long press on the picture) shows the
// untouched photo; seven tab buttons open the panels that edit the shared photo processors; a
// button picks another photo, one saves into the product album, the chevron closes. All image
// work is the model's (VRXViewModel); the screen owns the two picture views, the compare state,
// the picker and the loading of a picked photo.
//
// Layout: black; the main row of picture, tool column and close button (landscape; below 600
// points of width the picture sits above the tools); the panel layer while a tab is open; the
// compare button in the top-left corner above them; the save overlays on top, the progress
// overlay taking every input (Escape included) while the full-size photo renders and saves.
//
// presentEditor presents it through the main navigator as "KiploEditView_Photo", so closing
// posts "KiploEditView_Photo_DidDisappear" once the screen has gone. Hosted directly, the editor
// posts nothing.

#include "editor/kit/VRXEffectCategory.h"
#include "gpu/Image.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace kiplo {

namespace gpu {
class ImageView;
}

class DragTracker;
class EditorCompareButton;
class EditorOriginalLabel;
class EditorPanelLayer;
class EditorToolColumn;
class SaveProgressOverlay;
class SaveResultAlert;
class VRXEffectManager_Photo;
class VRXViewModel;
class VRX_GestureView;

// A picture view filling its space on black, drawing with the shared render context.
class VRXPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit VRXPreviewView(gpu::ImageView* previewView, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    gpu::ImageView* previewView_;
};

class VRX_UI : public QWidget {
    Q_OBJECT
public:
    // The width below which the picture sits above the tools.
    static constexpr int kLandscapeMinWidth = 600;
    static constexpr int kRowSpacing = 24;
    static constexpr int kTrailingPadding = 12;
    static constexpr int kToolSpacing = 8;
    static constexpr int kCloseSize = 32;
    static constexpr int kToolsBottomPadding = 12;
    // The long press on the picture: held this long without moving this far.
    static constexpr double kLongPressDuration = 0.15;
    static constexpr double kLongPressDistance = 10;

    // Opens the picker with the user's photos (images, one); `chosen` gets the picks (none when
    // cancelled). By default the photo picker dialog over the editor.
    using PickerPresenter =
        std::function<void(QWidget* parent, std::function<void(std::vector<media::PickerResult>)> chosen)>;

    explicit VRX_UI(std::optional<gpu::Image> image = std::nullopt, QWidget* parent = nullptr);
    // With a model made by the caller (the screen takes it over).
    VRX_UI(std::unique_ptr<VRXViewModel> model, QWidget* parent = nullptr);
    ~VRX_UI() override;

    // Presents a new editor on `image` (none: it asks for a photo at once) through the main
    // navigator as "KiploEditView_Photo", hosted by DismissAwareHostingController. Nothing
    // without an active main window. Main thread.
    static VRX_UI* presentEditor(std::optional<gpu::Image> image = std::nullopt);

    VRXViewModel& viewModel() const { return *viewModel_; }
    VRXEffectManager_Photo& effectManager;
    // Closes the screen: by default the navigator presenting it (or a host of it) dismisses it.
    std::function<void()> dismiss;
    PickerPresenter presentPicker;

    // --- screen state ---
    Published<bool> showingOriginal{false};
    Published<bool> showingPhotoPicker{false};
    // The picker's selection: each completed pick (the same photo again too) is loaded; the newest
    // pick wins over slower earlier ones.
    void setSelectedAlbumMedia(std::vector<media::PickerResult> picks);
    // Picks started, and those whose load has ended (loaded or refused).
    int picksEnded() const { return picksEnded_; }

    // --- parts ---
    gpu::ImageView* previewView() const { return previewView_; }
    gpu::ImageView* originalPreviewView() const { return originalPreviewView_; }
    VRX_GestureView* gestureView() const { return gestureView_; }
    EditorCompareButton* compareButton() const { return compare_; }
    EditorOriginalLabel* originalLabel() const { return originalLabel_; }
    EditorToolColumn* toolColumn() const { return tools_; }
    QAbstractButton* photoButton() const;
    QAbstractButton* saveButton() const;
    QAbstractButton* closeButton() const;
    EditorPanelLayer* panelLayer() const { return panelLayer_; }
    SaveProgressOverlay* saveProgress() const { return saveProgress_; }
    SaveResultAlert* saveResult() const { return saveResult_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void bind();
    void layoutParts();
    void setShowingOriginal(bool showing);
    void refreshTabs();
    void presentPickerNow();
    void loadPick(const media::PickerResult& pick);

    std::unique_ptr<VRXViewModel> viewModel_;
    std::vector<media::PickerResult> selectedAlbumMedia_;
    std::uint64_t picks_ = 0;
    int picksEnded_ = 0;
    bool pickerOpen_ = false;
    // A long press on the picture that has shown the original.
    bool pressing_ = false;
    Lifetime lifetime_;
    std::vector<Cancellable> subscriptions_;

    gpu::ImageView* previewView_ = nullptr;
    gpu::ImageView* originalPreviewView_ = nullptr;
    QWidget* content_ = nullptr;
    VRXPreviewView* preview_ = nullptr;
    VRXPreviewView* originalPreview_ = nullptr;
    EditorOriginalLabel* originalLabel_ = nullptr;
    VRX_GestureView* gestureView_ = nullptr;
    EditorToolColumn* tools_ = nullptr;
    QAbstractButton* close_ = nullptr;
    EditorPanelLayer* panelLayer_ = nullptr;
    EditorCompareButton* compare_ = nullptr;
    SaveProgressOverlay* saveProgress_ = nullptr;
    SaveResultAlert* saveResult_ = nullptr;
};

// The presented screen around an editor: it fills the window, gives the editor its room, and
// takes Escape as the sheet's own dismissal (not while the editor saves). The navigator posts
// the screen's closing notification.
class DismissAwareHostingController : public QWidget {
    Q_OBJECT
public:
    explicit DismissAwareHostingController(VRX_UI* rootView, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    VRX_UI* rootView_;
};

} // namespace kiplo
