#pragma once
// The classic image editor: one photo, a fixed chain of effects whose strengths come from its
// tabs (film, frame, effect, overlay, edit), rendered again after every change. Laid out in
// code: the tab column (`rightMenuWrapper`, 60 wide) at the right edge, the panel area
// (`centerView`, 280 wide) 4 points left of it, the result picture to their left (over the panel
// area too until a tab opens).
//
// Rendering: applyEffectChange snapshots the values on the interface thread; one serial render
// worker builds the chain and renders it (one run in flight, the newest change pending, a run
// for an earlier photo dropped); the result is shown on the main thread. The film and its
// opacity are the editor film's keys, which the editor observes: it renders again whoever
// changed them (its film panel's grid or series, its swipes).

#include "classic/imageedit/ImageEditRender.h"
#include "effectview/photo/Delegate_Kiplo_Photo_EffectView.h"
#include "gpu/Image.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Cancellable.h"

#include <QImage>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class BasicEffectClass;
class DispatchQueue;
class EditMenuButton2;
class EffectEditView;
class FilterViewControllerEdit;
class FrameSelectView;
class ImageEffectPreset;
class Kiplo_Photo_EffectView;
class ResultGestures;
class TextureSelectView;
enum class GestureState;

// The result picture: the last render drawn aspect-fit, under a transform about its anchor point
// (the gestures' zoom, turn and move).
// The eight values of the effect tab, as the render takes them.
struct ImageEffectValues {
    float grain = 0, bloom = 0, glitch = 0, blend = 0, bright = 0, blur = 0, tone = 0, vintage = 0;
};

class ResultImageView : public QWidget {
    Q_OBJECT
public:
    explicit ResultImageView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    // The point the transform turns and scales about, as a fraction of the size ((0.5, 0.5)).
    QPointF anchorPoint() const { return anchor_; }
    void setAnchorPoint(QPointF anchor) { anchor_ = anchor; }
    // Where the picture is drawn before the transform.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QTransform transform_;
    QPointF anchor_{0.5, 0.5};
};

class ImageEditViewController : public QWidget, public Delegate_Kiplo_Photo_EffectView {
    Q_OBJECT
public:
    explicit ImageEditViewController(QWidget* parent = nullptr);
    ~ImageEditViewController() override;

    // The editor on screen (set at load; cleared by the hub's close and when the editor goes).
    static ImageEditViewController* instance();
    static void clearInstance();

    std::optional<media::Asset> phAsset;
    std::optional<gpu::Image> originalEditImage;
    std::optional<gpu::Image> resizedImage; // longer side 1920: the preview's input
    std::optional<gpu::Image> renderImage;  // the last preview shown
    std::string locationText;

    QWidget* textureView = nullptr;
    QWidget* filterView = nullptr;
    QWidget* effectView = nullptr;
    QWidget* frameView = nullptr;
    QWidget* editView = nullptr;
    // Made by the edit tab, headless; shown nowhere and given no photo.
    Kiplo_Photo_EffectView* photoEffectView = nullptr;
    ResultImageView* resultImageView = nullptr;
    QWidget* centerView = nullptr;
    QWidget* rightMenuWrapper = nullptr;
    EditMenuButton2* filter_btn = nullptr;
    EditMenuButton2* frame_btn = nullptr;
    EditMenuButton2* effect_btn = nullptr;
    EditMenuButton2* overlay_btn = nullptr;
    EditMenuButton2* edit_btn = nullptr;

    float grainValue = 0;
    float bloomValue = 0;
    float glitchValue = 0;
    float blendValue = 0;
    float brightValue = 0;
    float blurValue = 0;
    float toneValue = 0;
    float vintage = 0;
    bool resultViewIsMax = false;
    std::optional<QTransform> originalTransform;
    std::optional<QPointF> originalCenter;
    bool isPinching = false;
    std::shared_ptr<BasicEffectClass> effect_frame;
    std::shared_ptr<BasicEffectClass> effect_overray;
    std::shared_ptr<ImageEffectPreset> selectedEffectPreset;
    bool isLayoutSubview = false;

    // The panels inside the panel area.
    FilterViewControllerEdit* filterPanel() const { return filterPanel_; }
    FrameSelectView* framePanel() const { return framePanel_; }
    EffectEditView* effectPanel() const { return effectPanel_; }
    TextureSelectView* texturePanel() const { return texturePanel_; }

    // Replaces the photo (a fresh result view) and renders it.
    void changeImage(const gpu::Image& image);

    // What the tabs hand over, each rendered again at once: the print frame, the texture print,
    // the effect values (with the preset they came from, or keeping the one chosen).
    void setFrameEffect(std::shared_ptr<BasicEffectClass> effect);
    void setOverlayEffect(std::shared_ptr<BasicEffectClass> effect);
    ImageEffectValues effectValues() const;
    void setEffectValues(const ImageEffectValues& values);
    void setEffectValues(const ImageEffectValues& values, std::shared_ptr<ImageEffectPreset> preset);
    // Renders the preview again with the values of now.
    void applyEffectChange();
    // The values, preset, film, overlay and frame of now (interface thread).
    ImageEditSettings settings() const;
    // The chain over `image` with the values of now, built on the calling thread (which must not
    // race the render worker: tests and the worker itself).
    gpu::Image renderEffects(const gpu::Image& image);
    // The full-size photo through the chain, made into JPEG 0.99 on the render worker; `done`
    // on the main thread with the data and the size (empty data when there is no photo or the
    // render failed). The shared context is reset after.
    void renderShareJpeg(std::function<void(QByteArray jpeg, QSize size)> done);
    void releaseImages();

    // Tabs.
    void touch_filterBtn();
    void touch_frameBtn();
    void touch_effectBtn();
    void touch_overlaytBtn();
    void touch_editBtn();

    // Gestures (the recognisers' steps).
    void handleTap();
    void handlePinch(GestureState state, double scaleStep);
    void handleRotation(GestureState state, double rotationStep, QPointF anchor);
    void handlePan(GestureState state, QPointF translationStep);
    void handleLongTab(GestureState state);
    // true: swipe left (the next film), false: right (the previous one).
    void handleGesture(bool left);

    // Layout.
    void setResultViewMaximized(bool isMax, bool skipFade);
    void placeResultView(double width);
    void resetResultTransform();
    void hideAllPanels();
    void showPanel(QWidget* panel, EditMenuButton2* button);
    void addResultGestures();

    // The render worker's state, for tests and the lab.
    int previewsShown() const { return previewsShown_; }
    int rendersStarted() const { return rendersStarted_; }
    bool isRendering() const { return inFlight_; }
    // Blocks until the worker is idle (tests, the lab's exit).
    void waitForRenders();

    // Delegate_Kiplo_Photo_EffectView: only the render does work here.
    void saveImage(const gpu::PlatformImage&, const std::string&) override {}
    void photoEffectViewDidClose() override {}
    void photoEffectViewDidCrop(const gpu::Image&) override {}
    void photoEffectViewDidRender(const gpu::Image&) override { applyEffectChange(); }

signals:
    // A preview was shown (its size in pixels).
    void previewShown(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Job;
    struct Rendered;
    void viewDidLayoutSubviews();
    void layoutFrames();
    void startRender();
    void showRender(const QImage& picture);
    void setPanelAlpha(QWidget* panel, double alpha);
    void setChromeAlpha(double alpha);

    FilterViewControllerEdit* filterPanel_ = nullptr;
    FrameSelectView* framePanel_ = nullptr;
    EffectEditView* effectPanel_ = nullptr;
    TextureSelectView* texturePanel_ = nullptr;
    ResultGestures* gestures_ = nullptr;
    std::shared_ptr<ImageEditRenderer> renderer_;
    std::unique_ptr<DispatchQueue> renderQueue_;
    std::unique_ptr<Job> pending_;
    bool inFlight_ = false;
    int photoId_ = 0;
    int previewsShown_ = 0;
    int rendersStarted_ = 0;
    std::shared_ptr<int> resetToken_;
    std::vector<Cancellable> filmObservations_;
    QImage editedPicture_; // the last preview shown
    QImage plainPicture_;  // the photo without effects, for the long press
};

} // namespace kiplo
