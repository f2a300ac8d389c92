#pragma once
// PhotoDepthEditorView: the full-screen depth editor. The user picks a photo, sees it with the
// depth-of-field blur, taps the point that stays sharp, zooms (pinch: touchpad zoom or Ctrl +
// wheel; double click), pans a zoomed picture, holds it or uses the compare button to see the
// original, and tunes the effect in the side panel (a band under the picture in a portrait
// window). While the depth model loads only a loading card shows. The screen owns its view model and keeps no effect state of its own.
//
// State changes are shown once per turn of the event loop (the way a declarative screen
// redraws): what appears, disappears or animates is decided then.

#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"
#include "ui/controls/Animation.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace kiplo {

class AlertOverlay;
class Navigator;
class PhotoDepthEditorSidePanel;
class PhotoDepthEditorViewModel;
class ProgressOverlay;
class Timer;

namespace depth_editor {
class PictureView;
class TapHint;
class CapsuleButton;
class BusyBadge;
} // namespace depth_editor

class PhotoDepthEditorView : public QWidget {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const gpu::PlatformImage&)>;
    // Opens a photo picker over `parent` (images, one); `chosen` gets the file, or nothing when
    // the user cancels.
    using PickerPresenter = std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> chosen)>;

    static constexpr double kSidePanelWidth = 240;
    // Where the picture beside the panel would be narrower than high (a portrait window), the
    // panel is a band under the picture instead, as high as its controls and this much more.
    static constexpr int kBandPadding = 20;
    bool isStacked() const;

    explicit PhotoDepthEditorView(SaveCallback onSave = {}, QWidget* parent = nullptr);
    // With a model made by the caller (the screen takes it over).
    PhotoDepthEditorView(SaveCallback onSave, PhotoDepthEditorViewModel* model, QWidget* parent = nullptr);
    ~PhotoDepthEditorView() override;

    // Presents a new editor over the main window, as the camera screen's depth-editor button
    // does, under the name "PhotoDepthEditorView".
    static PhotoDepthEditorView* present(Navigator& navigator);

    PhotoDepthEditorViewModel& viewModel() const { return *viewModel_; }
    // Kept, never called (the camera screen passes none).
    // Closes the screen: by default the navigator presenting it dismisses it (or it closes).
    std::function<void()> dismiss;
    // By default the photo picker dialog.
    PickerPresenter presentPicker;

    // --- screen state ---
    Published<bool> showingImagePicker{false};
    const std::optional<QString>& selectedPhoto() const { return selectedPhoto_; }
    // As the picker sets it: a change starts the pick task (the model loads it, then the tap
    // hint comes back).
    void setSelectedPhoto(const std::optional<QString>& photo);
    QPointF dragOffset() const { return dragOffset_; }
    double scale() const { return scale_; }
    double lastScale() const { return lastScale_; }
    bool showingOriginal() const { return showingOriginal_; }
    const std::optional<QPointF>& focusPoint() const { return focusPoint_; }
    bool showFocusIndicator() const { return showFocusIndicator_; }
    bool showTapHint() const { return showTapHint_; }

    // The original while comparing, otherwise the model's display image.
    gpu::PlatformImage shownImage() const;
    // The picture's size (w × h) and the fitted image's frame in it.
    QSizeF pictureSize() const;
    QRectF pictureFrame() const;

    // --- gestures, as the input drives them (locations in the picture's coordinates) ---
    void tap(QPointF location);
    void doubleTap();
    void pinchChanged(double magnification);
    void pinchEnded();
    void dragChanged(QPointF translation);
    void dragEnded(QPointF translation);
    void longPressEnded();
    void handleImageTap(QPointF location, const QRectF& frame);
    void setFocus(QPointF location, const QRectF& frame);
    // The compare button's action.
    void toggleCompare();

    // --- parts (shown or not as the state says) ---
    QWidget* loadingCard() const;
    QWidget* pictureView() const;
    QWidget* tapHintView() const;
    QWidget* busyBadge() const;
    QAbstractButton* compareButton() const;
    QAbstractButton* chooseButton() const;
    PhotoDepthEditorSidePanel* sidePanel() const { return sidePanel_; }
    // The model's notice ("Notice", its message, OK) over the screen while it shows: inside the
    // window, so it goes with the window and never keeps a window close from ending the
    // application.
    AlertOverlay* alert() const;
    QString compareButtonText() const;
    // Where the picture is drawn now (scale and offset animations included).
    QRectF drawnImageRect() const;
    double focusRingProgress() const { return ring_.value(); }
    double tapHintOpacity() const;
    // The curves of the latest animations (none before the first).
    struct Animations {
        std::optional<AnimationCurve> scale, offset, ring, tapHint, compare;
    };
    Animations lastAnimations() const;

    // Applies pending state changes now (normally done once per turn of the event loop).
    void refresh();
    void finishAnimations();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class depth_editor::PictureView;
    void build();
    void layoutParts();
    void scheduleRefresh();
    void setScale(double scale);
    void setDragOffset(QPointF offset);
    void setShowingOriginal(bool showing);
    void setShowTapHint(bool show, const AnimationCurve& curve);
    void blinkTapHint();
    void showFocusRing(bool show, const AnimationCurve& curve);
    void presentPickerNow();
    void refreshAlert();

    PhotoDepthEditorViewModel* viewModel_;
    SaveCallback onSave_;

    std::optional<QString> selectedPhoto_;
    QPointF dragOffset_;
    double scale_ = 1.0;
    double lastScale_ = 1.0;
    bool showingOriginal_ = false;
    std::optional<QPointF> focusPoint_;
    bool showFocusIndicator_ = false;
    std::shared_ptr<Timer> focusIndicatorTimer_;
    bool showTapHint_ = true;

    // What the last refresh showed.
    bool hintPresent_ = false;
    bool blinking_ = false;
    bool pickerOpen_ = false;
    bool refreshScheduled_ = false;
    Lifetime lifetime_;

    AnimatedValue shownScale_;
    AnimatedValue shownOffsetX_;
    AnimatedValue shownOffsetY_;
    AnimatedValue ring_;
    AnimatedValue compareFade_;

    ProgressOverlay* loadingCard_ = nullptr;
    depth_editor::PictureView* picture_ = nullptr;
    depth_editor::TapHint* tapHint_ = nullptr;
    depth_editor::BusyBadge* busy_ = nullptr;
    depth_editor::CapsuleButton* compare_ = nullptr;
    depth_editor::CapsuleButton* choose_ = nullptr;
    QWidget* divider_ = nullptr;
    PhotoDepthEditorSidePanel* sidePanel_ = nullptr;
    QPointer<AlertOverlay> alert_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
