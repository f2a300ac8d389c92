#pragma once
// The frame editor panel: a strip of ratio, margin or corner options, four mode buttons (ratio,
// margin, corner, background colour) and, in the portrait layout, a live framed preview. It holds
// the frame choices (nothing is stored) and frames images with them. The photo and video editors
// place FrameMakerView_Landscape over their controls, become its delegate, frame their own images
// with makeFramedImage and follow the delegate calls. GUI thread only.

#include "effects/frame/FrameMaker.h"
#include "effects/frame/FrameOptionCell.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;

namespace kiplo {

class FrameMakerView;
class PreviewTurnOverlay;
class FrameOptionStrip;
namespace gpu {
class ImageView;
}

class FrameMakerViewDelegate {
public:
    virtual ~FrameMakerViewDelegate() = default;
    // A frame option or the background colour changed.
    virtual void frameMakerViewDidChangeFrame(FrameMakerView& view) = 0;
    // The close button was pressed.
    virtual void frameMakerViewDidClose(FrameMakerView& view) = 0;
};

// A mode button: a white symbol at 16 points that can be turned (degrees) and dimmed.
class FrameModeButton : public PaintedButton {
    Q_OBJECT
public:
    FrameModeButton(const QString& symbol, QWidget* parent = nullptr);
    ~FrameModeButton() override;
    double rotation() const;
    // Animates the turn over 0.3 s.
    void turnTo(double degrees);
    void finishTurning();
    // The curve of the last animated turn (none before the first).
    std::optional<AnimationCurve> turnCurve() const;
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    QSize sizeHint() const override { return {50, 50}; }

private:
    QString symbol_;
    double alpha_ = 1.0;
    std::unique_ptr<AnimatedValue> rotation_;
};

class FrameMakerView : public QWidget {
    Q_OBJECT
public:
    enum class DisplayMode { ratio, padding, corner };

    // Builds the portrait layout and follows the device orientation.
    explicit FrameMakerView(QWidget* parent = nullptr);
    // Stops following the orientation, logs "frameMakerView deinit" and lets go of the images.
    ~FrameMakerView() override;

    FrameMaker frameMaker;
    gpu::ImageView* imageView = nullptr;
    FrameOptionStrip* collectionView = nullptr;
    QWidget* bottomBgView = nullptr;
    QWidget* buttonStack = nullptr;
    // Not owned; the owner outlives the panel or clears this first.
    FrameMakerViewDelegate* delegate = nullptr;
    std::optional<gpu::Image> originalImage;
    FrameModeButton* ratioButton = nullptr;
    FrameModeButton* paddingButton = nullptr;
    FrameModeButton* cornerButton = nullptr;
    FrameModeButton* backgroundColorButton = nullptr;
    FrameModeButton* closeButton = nullptr;
    FrameSizeRatio selectedRatio{1, 1, true};
    FramePaddingLevel::PaddingLevel selectedPaddingLevel = FramePaddingLevel::PaddingLevel::none;
    QColor selectedBackgroundColor = Qt::white;
    FrameCorner selectedCorner{0};
    int selectedRatioIndex = 8;
    int selectedPaddingIndex = 5;
    int selectedCornerIndex = 5;
    std::vector<FrameSizeRatio> ratioOptions = frameRatioOptions();
    std::vector<FramePaddingLevel::PaddingLevel> paddingOptions = framePaddingOptions();
    std::vector<FrameCorner> cornerOptions = frameCornerOptions();
    bool devicePortrait = true;
    DisplayMode currentMode = DisplayMode::ratio;

    virtual void setupView();
    // Logs "closeButtonTapped" and tells the delegate (no control is wired to it).
    virtual void closeButtonTapped();
    virtual void buttonTapped(QAbstractButton* sender);
    // Centres the strip on `index` (animated); an index outside the strip logs
    // "Error: Invalid index …" and does nothing else.
    virtual void scrollToOption(int index);
    // The four mode buttons to alpha 0.5, `button` to 1.
    virtual void highlightModeButton(QAbstractButton* button);
    // Slides in from the right over 0.3 s, fading in.
    virtual void showAnimated();
    // Slides out to the right over 0.3 s, fading out, then hides.
    virtual void hideAnimated();
    // Frames `image` into the preview (the Origin entry takes its size); "Failed to create framed
    // image." keeps the previous preview.
    virtual void updateImageWithFrame(const gpu::Image& image);
    // `image` framed with the current choices; the image itself when framing yields nothing.
    virtual gpu::Image makeFramedImage(const gpu::Image& image);
    virtual void configureCell(FrameOptionCell& cell, int item);
    virtual void selectOption(int item);
    virtual void adjustLayoutForOrientation();

    // Qt's colour dialog (asked for 300 × 400) shown from the screen on top of the key window,
    // below the preview; every colour chosen in it is applied at once, Cancel restores the colour
    // the panel had. Nothing happens without a key window.
    void presentColorPicker();
    void colorPickerViewControllerDidSelectColor(const QColor& color);
    void colorPickerViewControllerDidFinish();
    // The step run 0.3 s after set-up on the main queue.
    void finishInitialLayout();

    // Presentation state: the panel's alpha and its slide to the right, in points.
    double alpha() const;
    double translationX() const;
    // The preview's turn in degrees; while it turns, the picture it showed is drawn turning over it.
    double previewRotation() const;
    bool isTurningPreview() const;
    // Plays every running animation of the panel to its end (tests, demos).
    void finishAnimations();
    // The curves of the last slide (show or hide) and of the preview's last animated turn.
    std::optional<AnimationCurve> slideCurve() const;
    std::optional<AnimationCurve> previewTurnCurve() const;
    // The strip's item count for the current mode.
    int numberOfItems() const;
    // The modes' selected index.
    int selectedIndex(DisplayMode mode) const;
    std::vector<FrameModeButton*> modeButtons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Lays the children out for the current layout.
    virtual void layoutPanel();
    void connectStrip();
    void turnPreview(double degrees, bool animated);
    void showPreviewImage();
    void beginTurnOverlay(double degrees);
    void endTurnOverlay();
    void applyPresentation();

    FrameModeButton* makeOptionButton(const QString& symbol);

    // The portrait layout's preview sits 10 above the strip once the orientation was applied.
    bool previewAboveStrip_ = false;
    // The preview of the landscape layout, not in the panel.
    std::unique_ptr<gpu::ImageView> detachedPreview_;
    std::optional<gpu::Image> framedPreview_;
    std::unique_ptr<AnimatedValue> previewRotation_;
    // Shows the preview's picture turning smoothly while the preview itself already holds the
    // turned picture.
    PreviewTurnOverlay* turnOverlay_ = nullptr;
    int renderedAtTurn_ = 0;
    std::unique_ptr<AnimatedValue> alpha_;
    std::unique_ptr<AnimatedValue> translation_;
    // Where the owner placed the panel, and where its slide put it last.
    QPoint homePos_;
    QPoint placedPos_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    Cancellable orientationObserver_;
};

class FrameMakerView_Landscape : public FrameMakerView {
    Q_OBJECT
public:
    explicit FrameMakerView_Landscape(QWidget* parent = nullptr);

    // A vertical strip 60 wide at 25, a vertical button stack, a close button at the trailing
    // edge; no preview in the panel.
    virtual void setupLandscapeLayout();
    void scrollToOption(int index) override;
    void adjustLayoutForOrientation() override;

protected:
    void layoutPanel() override;
};

} // namespace kiplo
