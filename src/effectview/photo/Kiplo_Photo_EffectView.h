#pragma once
// The photo effect editor: one photo through the fixed chain of looks (PhotoEffectChain.h), the
// preview on the left (on a dark ground) and a control column 220 wide on the right holding the
// menu of eight tiles (Filter, Cinema, Effect, Print, Edit, Frame, Overlay, Save) and the close,
// photo-select and crop buttons. Each tile opens its panel over the column; every change in a
// panel renders the preview again. Save renders the full-size photo under a progress overlay and
// offers it as a JPEG in the share sheet, or hands it to the host.
//
// Presented through the navigator; or headless inside another screen (usePreView off, uiViewMode
// on): no preview of its own, each rendered preview logged and handed to the host.
//
// The host options are set after creation and before the screen is first shown. Nothing has to
// be set: without a photo the screen opens the photo selector 0.5 s after its first layout,
// once the Cinema, Filter and Print panels are made and the first render has run.
//
// Threads: the screen lives on the interface thread; the chain runs on the one serial render
// worker. Preview runs coalesce: one runs and the changes meanwhile leave one pending run that
// starts, with the panels' values of that moment, when the running one has landed. Each run is
// numbered and carries the photo it was made for: a result of an earlier photo, or older than the
// one shown, is dropped.

#include "effects/print/BasicEffectClass.h"
#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/controls/Kiplo_FilmFrame_Control.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "effectview/photo/Delegate_Kiplo_Photo_EffectView.h"
#include "effectview/photo/PhotoEffectChain.h"
#include "effectview/photo/VideoEditor_ImageSelector.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/ViewGestures.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;

namespace kiplo {

class ImageCropView;
class Kiplo_EditMenuView;
class ProgressOverlay;
struct ImageCropResult;
namespace gpu {
class ImageView;
}

// The preview: the rendered picture fitted and drawn under the screen's rotation, pinch zoom and
// shift (about the view's centre).
class PhotoEffectPreview;

class Kiplo_Photo_EffectView : public QWidget,
                               public FilterViewDelegate,
                               public Kiplo_CinemaEffectCellectViewDelegate,
                               public KiploEffectControlView_Delegate,
                               public Kiplo_FilmFrame_Control_delegate,
                               public Kiplo_PhotoEditControlDelegate,
                               public Kiplo_OverlaySelectViewDelegate,
                               public FrameMakerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kControlWidth = 220;
    static constexpr double kPreviewLongSide = 1920;
    static constexpr double kStartDelay = 0.5;
    static constexpr double kSecondOrientationLayout = 0.3;
    static constexpr double kLongPressDuration = 0.1;
    static constexpr double kJpegQuality = 0.99;

    explicit Kiplo_Photo_EffectView(QWidget* parent = nullptr);
    ~Kiplo_Photo_EffectView() override;

    // Presents a screen through `navigator` (the main one when none) as "Kiplo_Photo_EffectView";
    // the caller sets the host options first through `configure`. Nothing without a navigator.
    static Kiplo_Photo_EffectView* present(const std::function<void(Kiplo_Photo_EffectView&)>& configure,
                                           Navigator* navigator = nullptr);

    // --- host options ---
    std::string editViewId;
    bool closeAutoDeinit = true;
    bool showSaveButton = true; // stored only
    bool saveKeyUse = true;     // stored only
    bool usePreView = true;
    bool uiViewMode = false;
    bool useAlbum = true;
    bool useDefaultSave = true;
    // The print effects the Print panel gets when it is made (none unless the host fills it).
    PrintEffectList effectList;
    std::optional<gpu::Image> originalImage;
    // The host, not owned; it outlives the screen or clears this first.
    Delegate_Kiplo_Photo_EffectView* delegate = nullptr;
    // Closes the screen when it is not in uiViewMode: by default the navigator presenting it
    // dismisses it (a screen on none is hidden and deleted later).
    std::function<void()> dismiss;

    // --- state ---
    std::optional<gpu::Image> filterImage;
    std::optional<gpu::Image> resizedImage;
    bool isViewDidLayoutSubviews = false;
    bool isPinching = false;
    std::optional<QRect> originalPreviewFrame;
    VideoEditor_ImageSelector imageSelectorDefault;

    // --- parts (none until made) ---
    gpu::ImageView* preview() const;
    QWidget* controlView() const { return controlView_; }
    Kiplo_EditMenuView* menuView() const { return menu_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QAbstractButton* photoSelectBtn() const { return photoSelectBtn_; }
    QAbstractButton* cropButton() const { return cropButton_; }
    Kiplo_EditControl* editControl() const { return editControl_; }
    Kiplo_FilmFrame_Control* filmFrameControl() const { return filmFrameControl_; }
    FrameMakerView_Landscape* frameMakerView() const { return frameMakerView_; }
    FilterView* filterView() const { return filterView_; }
    Kiplo_CinemaEffectCellectView* cinemaView() const { return cinemaView_; }
    KiploEffectControlView* effectView() const { return effectView_; }
    Kiplo_OverlaySelectView* overlayView() const { return overlayView_; }
    ImageCropView* cropViewController() const;
    ProgressOverlay* saveProgress() const;

    // --- the menu, buttons and gestures ---
    void filterBtnTapped();
    void cinemaBtnTapped();
    void effectBtnTapped();
    void filmBtnTapped();
    void colorEditorTapped();
    void frameBtnTapped();
    void overlayBtnTapped();
    void saveButtonTapped();
    void cropBtnTapped();
    void photoSelectBtnTapped();
    void closeButtonTapped();
    void longPressedWithGesture(GestureState state);
    void handlePinch(GestureState state, double& scale);
    void handlePan(GestureState state, QPointF& translation);
    void handleTap();
    void deviceOrientationDidChange();
    // The preview's turn for the device's orientation: portrait −π/2, upside down π/2,
    // landscape right π, everything else 0.
    static double previewRotation(DeviceOrientation orientation);
    QTransform previewTransform() const;

    // --- rendering ---
    // The preview render: the photo at a long side of 1920 through the chain, on the worker.
    void renderEffectImage();
    // The chain over `image` on the worker; `completion` on the interface thread while the
    // screen lives.
    void makeImage(const gpu::Image& image, std::function<void(const gpu::Image&)> completion);
    // The chain as it stands: a step for each panel made, with the panel's values of now.
    PhotoEffectChain currentChain() const;
    // Replaces the step of a panel (while the panel exists) by `fn`: tests record the chain.
    void setStepOverride(PhotoEffectStep step, PhotoEffectStepFn fn);

    // The picked-photo step of the selector.
    void didPick(const std::shared_ptr<ImageAsset>& asset);
    // The crop screen's outcome.
    void didFinishCrop(const ImageCropResult& result);

    // Preview runs started, and the number of the one shown (tests, demos).
    int previewRuns() const { return previewRuns_; }
    std::uint64_t shownRequest() const { return shownRequest_; }
    bool isRendering() const { return inFlight_ || pending_; }
    bool isSaving() const { return saving_; }
    bool isPressing() const { return pressing_; }
    // Runs the clean-up (also at destruction); a second run does nothing more.
    void deInit();

    // Panel calls.
    void filterChanged() override;
    void cinemaEffectDidChange() override;
    void effectChanged() override;
    void framePresetChanged() override;
    void controlClosed() override {}
    void imageEdited() override;
    void overlayChanged() override;
    void frameMakerViewDidChangeFrame(FrameMakerView& view) override;
    void frameMakerViewDidClose(FrameMakerView&) override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLayoutSubviews();
    void setupControlView();
    void delayedStart();
    QRect panelFrame() const;
    void startPreview();
    void previewLanded(std::uint64_t generation, std::uint64_t request, const gpu::Image& input, bool inputFlattened,
                       const std::optional<gpu::Image>& output);
    void previewFinish(const gpu::Image& image);
    void showInPreview(const gpu::Image& image);
    void setNewOriginal(const gpu::Image& image);
    void finishSave(const std::optional<gpu::PlatformImage>& image, const QByteArray& jpeg);
    void dismissCrop();

    Lifetime lifetime_;
    PhotoEffectPreview* previewView_ = nullptr;
    QWidget* controlView_ = nullptr;
    QWidget* rightView_ = nullptr;
    Kiplo_EditMenuView* menu_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QAbstractButton* photoSelectBtn_ = nullptr;
    QAbstractButton* cropButton_ = nullptr;
    QPointer<Kiplo_EditControl> editControl_;
    QPointer<Kiplo_FilmFrame_Control> filmFrameControl_;
    QPointer<FrameMakerView_Landscape> frameMakerView_;
    QPointer<FilterView> filterView_;
    QPointer<Kiplo_CinemaEffectCellectView> cinemaView_;
    QPointer<KiploEffectControlView> effectView_;
    QPointer<Kiplo_OverlaySelectView> overlayView_;
    QPointer<ImageCropView> cropView_;
    QPointer<ProgressOverlay> saveProgress_;
    std::array<PhotoEffectStepFn, kPhotoEffectStepCount> overrides_;
    Cancellable orientationObserver_;
    bool deInitDone_ = false;

    std::uint64_t generation_ = 0; // of the photo being edited; each new original starts the next
    std::uint64_t requests_ = 0;
    std::uint64_t shownRequest_ = 0;
    bool resizedFlattened_ = false;
    bool inFlight_ = false;
    bool pending_ = false;
    int previewRuns_ = 0;
    bool saving_ = false;
    bool pressing_ = false;
};

} // namespace kiplo
