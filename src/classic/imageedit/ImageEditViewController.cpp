/*
 * Runs the photo editor's screen: it holds the photo and the effect values, renders them in the
 * background and shows the result beside the tab panels. A change of value, film, frame or overlay
 * ends in applyEffectChange, which snapshots the settings into one pending job; startRender sends
 * it to a serial queue, and its completion shows the picture and starts the next job. A photo
 * number travels with each job so that results for a replaced photo are dropped. Gestures only
 * alter how the result view draws its picture, and a delayed reset undoes that. The result view
 * and editView exist only after the first layout with a real size, hence the null checks.
 */
#include "classic/imageedit/ImageEditViewController.h"

#include "classic/controls/ResultGestures.h"
#include "classic/imageedit/EffectEditView.h"
#include "classic/imageedit/FrameSelectView.h"
#include "classic/imageedit/ImageEffectPreset.h"
#include "classic/imageedit/TextureSelectView.h"
#include "effects/print/BasicEffectClass.h"
#include "effectview/photo/Kiplo_Photo_EffectView.h"
#include "film/EditorFilmPanel.h"
#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/KeyObserver.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QBuffer>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace kiplo {

// ---- the result picture

ResultImageView::ResultImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ResultImageView::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void ResultImageView::setTransform(const QTransform& transform)
{
    transform_ = transform;
    update();
}

// Fits the picture into the view at its own proportions and centres it: a 1920 × 1080 picture in a
// 600 × 800 view becomes 600 × 337.5, starting 231.25 from the top. The rectangle is empty when
// there is no picture or no room.
QRectF ResultImageView::pictureRect() const
{
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void ResultImageView::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The anchor is a fraction of the view's size, so (0.5, 0.5) is its centre. Moving it to the
    // origin, transforming and moving back makes scaling and turning happen about that point.
    const QPointF a(anchor_.x() * width(), anchor_.y() * height());
    p.translate(a);
    // The second argument combines the transform with the translation already set; without it the
    // translation would be replaced.
    p.setTransform(transform_, true);
    p.translate(-a);
    p.drawImage(pictureRect(), picture_);
}

// ---- the editor

struct ImageEditViewController::Job {
    gpu::Image image;
    ImageEditSettings settings;
    // Compared with photoId_ when the run comes back, to tell whether the photo has changed
    // meanwhile.
    int photoId = 0;
    bool withPlain = false; // the photo without effects is rendered too (once per photo)
};

// What a run brings back to the interface. A null image means that nothing was rendered for it,
// and the picture already held is then kept.
struct ImageEditViewController::Rendered {
    int photoId = 0;
    QImage edited;
    QImage plain;
};

// The renderer is shared so that a queued run can keep it alive after the editor is gone. The
// queue is serial because previews and share renders use that same renderer, which must not run on
// two threads at once.
ImageEditViewController::ImageEditViewController(QWidget* parent)
    : QWidget(parent), renderer_(std::make_shared<ImageEditRenderer>()),
      renderQueue_(std::make_unique<DispatchQueue>("ImageEditRender", DispatchQueue::Kind::serial, 1,
                                                   QoS::userInitiated))
{
    setObjectName("ImageEditViewController");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // Each panel sits in a wrapper widget of the same size, and switching tabs changes the
    // wrapper's alpha, not the panel's.
    rightMenuWrapper = new QWidget(this);
    centerView = new QWidget(this);
    filterView = new QWidget(centerView);
    frameView = new QWidget(centerView);
    effectView = new QWidget(centerView);
    textureView = new QWidget(centerView);
    filterPanel_ = new FilterViewControllerEdit(filterView, /*inImageEditor*/ true);
    framePanel_ = new FrameSelectView(this, frameView);
    effectPanel_ = new EffectEditView(this, effectView);
    texturePanel_ = new TextureSelectView(this, textureView);

    const auto tab = [this](const char* title, void (ImageEditViewController::*action)()) {
        auto* button = new EditMenuButton2(QString::fromUtf8(title), rightMenuWrapper);
        // "OVERLAY" fits the 52-point column.
        button->setTitleFont(KiploViewTheme::font(10));
        connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        return button;
    };
    filter_btn = tab("FILM", &ImageEditViewController::touch_filterBtn);
    frame_btn = tab("FRAME", &ImageEditViewController::touch_frameBtn);
    effect_btn = tab("EFFECT", &ImageEditViewController::touch_effectBtn);
    overlay_btn = tab("OVERLAY", &ImageEditViewController::touch_overlaytBtn);
    edit_btn = tab("EDIT", &ImageEditViewController::touch_editBtn);

    // Published at load: the panels reach the editor through it.
    LiveInstance<ImageEditViewController>::set(this);
    // The editor's film, whoever chooses it (after the panel's load has settled the keys).
    for (const char* key : {FilterViewControllerEdit::filterNameKey, FilterViewControllerEdit::filterOpacityKey})
        filmObservations_.push_back(observeKey(this, key, [this] { applyEffectChange(); }));
}

ImageEditViewController::~ImageEditViewController()
{
    // Runs still queued finish against the renderer they hold; none comes back here.
    resetToken_.reset();
    // Dropped while the editor is still whole, so that a film change can no longer call into it.
    filmObservations_.clear();
    // Another editor may have been published since; only this one's own entry is cleared.
    if (instance() == this)
        clearInstance();
    renderQueue_.reset();
}

ImageEditViewController* ImageEditViewController::instance() { return LiveInstance<ImageEditViewController>::get(); }

void ImageEditViewController::clearInstance() { LiveInstance<ImageEditViewController>::set(nullptr); }

// Places the tab column at the right edge with the panels next to it: in a view 844 wide, the
// column starts at 784 and the panels at 844 − 60 − 4 − 280 = 500.
void ImageEditViewController::layoutFrames()
{
    const int w = width(), h = height();
    rightMenuWrapper->setGeometry(w - 60, 4, 60, h - 8);
    centerView->setGeometry(w - 60 - 4 - 280, 4, 280, h - 8);
    for (QWidget* panel : {filterView, frameView, effectView, textureView})
        panel->setGeometry(0, 0, centerView->width(), centerView->height());
    for (QWidget* panel : {static_cast<QWidget*>(filterPanel_), static_cast<QWidget*>(framePanel_),
                           static_cast<QWidget*>(effectPanel_), static_cast<QWidget*>(texturePanel_)})
        panel->setGeometry(0, 0, centerView->width(), centerView->height());
    if (editView)
        editView->setGeometry(centerView->geometry());
    // The tab buttons down the column.
    const double buttonHeight = std::min(60.0, (rightMenuWrapper->height() - 4 * 6.0) / 5);
    // Five buttons share the height left by four gaps of 6, up to 60 each: a column 292 high gives
    // (292 − 24) / 5 = 53.6, so the buttons are 53 high and start at 0, 60, 119 and so on.
    int i = 0;
    for (EditMenuButton2* b : {filter_btn, frame_btn, effect_btn, overlay_btn, edit_btn})
        b->setGeometry(4, int(std::round(i++ * (buttonHeight + 6))), 52, int(buttonHeight));
}

void ImageEditViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFrames();
    // Keeps the result's present width and lets only its height follow the window. The call after
    // it matters when this resize is the first to give the view a real size.
    if (isLayoutSubview && resultImageView)
        placeResultView(resultImageView->width());
    viewDidLayoutSubviews();
}

void ImageEditViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidLayoutSubviews();
}

// Does the one-time set-up that needs a real size. Both the show and the resize handlers call it,
// since either may come first, and the flag makes later calls return at once.
void ImageEditViewController::viewDidLayoutSubviews()
{
    if (isLayoutSubview || width() <= 0 || height() <= 0)
        return;
    isLayoutSubview = true;
    layoutFrames();
    resultImageView = new ResultImageView(this);
    resultImageView->show();
    setResultViewMaximized(true, false);
    // setResultViewMaximized places the view only after a delay, so it is also placed at once to
    // have its full width from the start.
    placeResultView(centerView->x() + centerView->width());
    editView = new QWidget(this);
    editView->setAutoFillBackground(true);
    QPalette pal = editView->palette();
    pal.setColor(QPalette::Window, Qt::black);
    editView->setPalette(pal);
    editView->setGeometry(centerView->geometry());
    editView->show();
    addResultGestures();
    // A photo set before this layout may already have been rendered with no view to show it, so it
    // is rendered again here. Without a photo the call does nothing.
    applyEffectChange();
    hideAllPanels();
}

// ---- photo and render

void ImageEditViewController::changeImage(const gpu::Image& image)
{
    if (resultImageView) {
        // A fresh, untransformed view in place of the old one.
        resultImageView->deleteLater();
        // deleteLater leaves the old view alive until control returns to the event loop, so it is
        // hidden now to keep it from showing beside the new one.
        resultImageView->hide();
        resultImageView = new ResultImageView(this);
        // The width of 0 differs from either target width, so setResultViewMaximized below is sure
        // to schedule the placement.
        resultImageView->setGeometry(4, 4, 0, centerView->height() - 8);
        resultImageView->show();
        resultImageView->lower();
        setResultViewMaximized(resultViewIsMax, false);
        // The earlier gestures were attached to the view being deleted, so the new one needs its
        // own.
        addResultGestures();
    }
    // The image is kept as given for sharing, while the previews work from the resized one.
    originalEditImage = image;
    Kiplo_GpuContextHelper::shared();
    resizedImage = resizeRenderImage(image, 1920);
    // Results still on their way carry the old number and are dropped when they arrive.
    ++photoId_;
    renderImage.reset();
    // An empty plainPicture_ also makes the next job render the photo without effects.
    plainPicture_ = editedPicture_ = QImage();
    log("ImageEdit changeImage : " + std::to_string(int(image.width())) + "x" + std::to_string(int(image.height())));
    applyEffectChange();
}

// Copies the values at the time of the call, so later changes do not reach a job already made. The
// film comes from the film panel's stored values and the date is the current time, so each
// snapshot moves a printed date forward.
ImageEditSettings ImageEditViewController::settings() const
{
    ImageEditSettings s;
    s.grainValue = grainValue;
    s.bloomValue = bloomValue;
    s.glitchValue = glitchValue;
    s.blendValue = blendValue;
    s.brightValue = brightValue;
    s.blurValue = blurValue;
    s.toneValue = toneValue;
    s.vintage = vintage;
    s.preset = selectedEffectPreset;
    s.filmName = FilterViewControllerEdit::filterName();
    s.filmOpacity = float(FilterViewControllerEdit::filterOpacity());
    s.overlay = effect_overray;
    s.frame = effect_frame;
    s.date = QDateTime::currentDateTime();
    return s;
}

gpu::Image ImageEditViewController::renderEffects(const gpu::Image& image)
{
    const ImageEditSettings s = settings();
    // Goes through the render queue so as not to meet a preview run in the same renderer. The
    // caller is blocked until the result is there, which is why capturing locals by reference
    // works.
    return renderQueue_->syncResult([&] { return renderer_->renderEffects(image, s); });
}

void ImageEditViewController::setFrameEffect(std::shared_ptr<BasicEffectClass> effect)
{
    // A null effect makes the renderer skip the frame step.
    effect_frame = std::move(effect);
    applyEffectChange();
}

void ImageEditViewController::setOverlayEffect(std::shared_ptr<BasicEffectClass> effect)
{
    effect_overray = std::move(effect);
    applyEffectChange();
}

ImageEffectValues ImageEditViewController::effectValues() const
{
    // Filled by position, so the order here must stay that of the fields of ImageEffectValues.
    return {grainValue, bloomValue, glitchValue, blendValue, brightValue, blurValue, toneValue, vintage};
}

void ImageEditViewController::setEffectValues(const ImageEffectValues& values)
{
    grainValue = values.grain;
    bloomValue = values.bloom;
    glitchValue = values.glitch;
    blendValue = values.blend;
    brightValue = values.bright;
    blurValue = values.blur;
    toneValue = values.tone;
    vintage = values.vintage;
    applyEffectChange();
}

void ImageEditViewController::setEffectValues(const ImageEffectValues& values, std::shared_ptr<ImageEffectPreset> preset)
{
    // Set before the values, whose setter starts the render, so that one render sees both the
    // preset and its values.
    selectedEffectPreset = std::move(preset);
    setEffectValues(values);
}

void ImageEditViewController::applyEffectChange()
{
    log("EffectChange");
    if (!resizedImage)
        return;
    // Replaces a job that is still waiting, so quick changes do not pile up: three changes during
    // one run lead to a single further run with the last values. The plain photo is asked for only
    // while none is held.
    pending_ = std::make_unique<Job>(Job{*resizedImage, settings(), photoId_, plainPicture_.isNull()});
    if (!inFlight_)
        startRender();
}

// Starts the pending job, if there is one. It is called for a change when no run is under way and
// again at the end of each run, so at most one preview is in flight.
void ImageEditViewController::startRender()
{
    if (!pending_)
        return;
    inFlight_ = true;
    ++rendersStarted_;
    // Taking the job out empties pending_, which leaves room for the next change while this one
    // renders.
    std::shared_ptr<Job> job(pending_.release());
    runOnWorker(
        *renderQueue_, OwnerGuard(this),
        [renderer = renderer_, job]() {
            const gpu::Image chain = renderer->renderEffects(job->image, job->settings);
            Rendered out;
            out.photoId = job->photoId;
            // renderEffects only builds the chain; the pixels are worked out by renderQImage. With
            // no context both pictures stay null and the view keeps what it shows.
            if (const auto context = Kiplo_GpuContextHelper::shared().context()) {
                out.edited = context->renderQImage(chain);
                if (job->withPlain)
                    out.plain = context->renderQImage(job->image);
            }
            return out;
        },
        [this](Rendered result) {
            // Cleared before the photo check, since a dropped result must also let the next run
            // start.
            inFlight_ = false;
            // A run for an earlier photo is dropped.
            if (result.photoId == photoId_) {
                if (!result.plain.isNull())
                    plainPicture_ = result.plain;
                if (!result.edited.isNull())
                    showRender(result.edited);
            }
            // Picks up the change that came in during the run; with none pending it returns at
            // once.
            startRender();
        });
}

void ImageEditViewController::showRender(const QImage& picture)
{
    editedPicture_ = picture;
    renderImage = gpu::Image::fromQImage(picture);
    if (resultImageView)
        resultImageView->setPicture(picture);
    ++previewsShown_;
    emit previewShown(picture.size());
}

// Waits for the queue only. A job still in pending_ is not on it yet, because the completion of
// the run before it is what puts it there.
void ImageEditViewController::waitForRenders() { renderQueue_->waitIdle(); }

// Renders the original image, not the resized one, with the settings at the time of the call and
// hands the JPEG data and its pixel size to `done`. With no photo, `done` is called at once with
// empty values; a render that yields no picture gives empty values too.
void ImageEditViewController::renderShareJpeg(std::function<void(QByteArray, QSize)> done)
{
    if (!originalEditImage) {
        done({}, {});
        return;
    }
    runOnWorker(
        *renderQueue_, OwnerGuard(this),
        [renderer = renderer_, image = *originalEditImage, s = settings()]() -> std::pair<QByteArray, QSize> {
            const gpu::Image chain = renderer->renderEffects(image, s);
            Kiplo_GpuContextHelper& helper = Kiplo_GpuContextHelper::shared();
            std::optional<gpu::PlatformImage> picture = helper.uiImage(chain);
            std::pair<QByteArray, QSize> out;
            if (picture) {
                out.first = picture->jpegData(0.99);
                out.second = picture->bitmap().size();
            }
            // Release what the full-size render cached.
            helper.resetContext();
            return out;
        },
        [done = std::move(done)](std::pair<QByteArray, QSize> result) { done(result.first, result.second); });
}

void ImageEditViewController::releaseImages()
{
    // Acts on the published editor when there is one, even if called on another object, and on
    // this one otherwise.
    ImageEditViewController* editor = instance() ? instance() : this;
    editor->resizedImage.reset();
    editor->originalEditImage.reset();
    editor->phAsset.reset();
    editor->renderImage.reset();
    // A run in flight and a job still pending carry the old number, so neither can bring the
    // released photo back on screen.
    ++editor->photoId_;
    editor->plainPicture_ = editor->editedPicture_ = QImage();
    if (editor->resultImageView) {
        editor->resultImageView->setPicture({});
        editor->resultImageView->hide();
    }
}

// ---- tabs

void ImageEditViewController::setPanelAlpha(QWidget* panel, double a)
{
    // editView is null until the first layout, while hideAllPanels may be called before it.
    if (panel)
        setAlpha(panel, a);
}

void ImageEditViewController::hideAllPanels()
{
    for (EditMenuButton2* b : {filter_btn, frame_btn, effect_btn, overlay_btn, edit_btn})
        b->applySelectedStyle(false);
    for (QWidget* panel : {effectView, textureView, filterView, frameView, editView})
        setPanelAlpha(panel, 0);
}

void ImageEditViewController::showPanel(QWidget* panel, EditMenuButton2* button)
{
    // Everything is hidden first, so one panel at most is visible and one button at most is
    // highlighted.
    hideAllPanels();
    setPanelAlpha(panel, 1);
    setResultViewMaximized(false, false);
    button->applySelectedStyle(true);
}

void ImageEditViewController::touch_filterBtn() { showPanel(filterView, filter_btn); }
void ImageEditViewController::touch_frameBtn() { showPanel(frameView, frame_btn); }
void ImageEditViewController::touch_effectBtn() { showPanel(effectView, effect_btn); }
void ImageEditViewController::touch_overlaytBtn() { showPanel(textureView, overlay_btn); }

void ImageEditViewController::touch_editBtn()
{
    hideAllPanels();
    setPanelAlpha(editView, 1);
    if (editView)
        editView->raise();
    setResultViewMaximized(false, false);
    edit_btn->applySelectedStyle(true);
    // Made on the first tap and kept for later ones.
    if (!photoEffectView) {
        photoEffectView = new Kiplo_Photo_EffectView(this);
        photoEffectView->hide();
        photoEffectView->showSaveButton = false;
        photoEffectView->closeAutoDeinit = false;
        photoEffectView->saveKeyUse = false;
        photoEffectView->usePreView = false;
        photoEffectView->uiViewMode = true;
    }
}

// ---- result placement

void ImageEditViewController::setResultViewMaximized(bool isMax, bool skipFade)
{
    if (!resultImageView || !centerView)
        return;
    // The target is worked out now, not when the timer fires. With the panels at 500 and 280 wide,
    // it is 780 when maximized, and otherwise 488, which stops 12 short of them.
    const double target = isMax ? centerView->x() + centerView->width() : centerView->x() - 12;
    resultViewIsMax = isMax;
    const bool differs = resultImageView->width() != int(target);
    // A view that already has the target width is left alone unless skipFade is set;
    // resetResultTransform sets it to have the placement run in any case.
    if (differs || skipFade)
        runOnMainAfter(this, 0.1, [this, target] { placeResultView(target); });
}

void ImageEditViewController::placeResultView(double width)
{
    if (!resultImageView || !centerView)
        return;
    resultImageView->setGeometry(4, 4, int(width), centerView->height() - 8);
    originalTransform = resultImageView->transform();
    originalCenter = QRectF(resultImageView->geometry()).center();
}

void ImageEditViewController::resetResultTransform()
{
    if (!resultImageView)
        return;
    resultImageView->setTransform(QTransform());
    resultImageView->setAnchorPoint({0.5, 0.5});
    setResultViewMaximized(resultViewIsMax, true);
}

// ---- gestures

void ImageEditViewController::addResultGestures()
{
    // Must be called for each new result view, as the gestures are bound to the view they are made
    // with. The handlers find the view through resultImageView at the time of the gesture.
    if (!resultImageView)
        return;
    ResultGestureHandlers handlers;
    handlers.tap = [this] { handleTap(); };
    handlers.pinch = [this](GestureState state, double step) { handlePinch(state, step); };
    handlers.rotation = [this](GestureState state, double step, QPointF anchor) { handleRotation(state, step, anchor); };
    handlers.pan = [this](GestureState state, QPointF step) { handlePan(state, step); };
    handlers.longPress = [this](GestureState state) { handleLongTab(state); };
    handlers.swipe = [this](bool left) { handleGesture(left); };
    gestures_ = new ResultGestures(resultImageView, std::move(handlers));
}

void ImageEditViewController::setChromeAlpha(double a)
{
    setAlpha(centerView, a);
    setAlpha(rightMenuWrapper, a);
}

void ImageEditViewController::handleTap() { log("handleTap"); }

// The spring back 1.0 s after a gesture ends; a newer gesture's end restarts the wait.
static void scheduleReset(ImageEditViewController* editor, std::shared_ptr<int>& token)
{
    // The new token replaces the old one, whose weak pointer then expires and turns the earlier
    // timer into a no-op. With gestures ending at 0 s and 0.6 s, the timer at 1.0 s does nothing
    // and the one at 1.6 s resets the view.
    token = std::make_shared<int>(0);
    std::weak_ptr<int> mine = token;
    runOnMainAfter(editor, 1.0, [editor, mine] {
        if (!mine.expired())
            editor->resetResultTransform();
    });
}

void ImageEditViewController::handlePinch(GestureState state, double scaleStep)
{
    if (!resultImageView)
        return;
    if (state == GestureState::began || state == GestureState::changed) {
        // Cancels a reset still waiting, so the picture does not spring back under the fingers.
        resetToken_.reset();
        setChromeAlpha(0);
        isPinching = true;
        // Each step is a factor on top of what is there: two steps of 1.1 give 1.21. In Qt the
        // left factor applies first, so the scaling happens before any earlier move.
        resultImageView->setTransform(QTransform::fromScale(scaleStep, scaleStep) * resultImageView->transform());
    } else if (state == GestureState::ended || state == GestureState::cancelled) {
        isPinching = false;
        setChromeAlpha(1);
        scheduleReset(this, resetToken_);
    }
}

void ImageEditViewController::handleRotation(GestureState state, double rotationStep, QPointF anchor)
{
    if (!resultImageView)
        return;
    // Both sizes must be above zero because the new anchor is stored as a fraction of them.
    if (state == GestureState::began && resultImageView->width() > 0 && resultImageView->height() > 0) {
        // Turns about the fingers: the anchor moves there, the picture stays put.
        const QPointF oldAnchor(resultImageView->anchorPoint().x() * resultImageView->width(),
                                resultImageView->anchorPoint().y() * resultImageView->height());
        const QTransform t = resultImageView->transform();
        const QPointF shift = (anchor - oldAnchor) - t.map(anchor - oldAnchor);
        resultImageView->setAnchorPoint({anchor.x() / resultImageView->width(), anchor.y() / resultImageView->height()});
        resultImageView->setTransform(t * QTransform::fromTranslate(-shift.x(), -shift.y()));
    }
    // A beginning gesture passes through here as well, so its first step is not lost.
    if (state == GestureState::began || state == GestureState::changed) {
        resetToken_.reset();
        setChromeAlpha(0);
        QTransform r;
        r.rotateRadians(rotationStep);
        resultImageView->setTransform(r * resultImageView->transform());
    } else if (state == GestureState::ended || state == GestureState::cancelled) {
        setChromeAlpha(1);
        scheduleReset(this, resetToken_);
    }
}

void ImageEditViewController::handlePan(GestureState state, QPointF step)
{
    // Panning counts only during a pinch. It schedules no reset of its own, since the end of the
    // pinch does that.
    if (!resultImageView || !isPinching)
        return;
    if (state == GestureState::began || state == GestureState::changed) {
        setChromeAlpha(0);
        // The move is the right factor and so applies last: a step of 10 shifts the picture by 10
        // in the view, whatever its scale.
        resultImageView->setTransform(resultImageView->transform() * QTransform::fromTranslate(step.x(), step.y()));
    }
}

void ImageEditViewController::handleLongTab(GestureState state)
{
    log(std::string("handleLongTab : ") + std::to_string(int(state)));
    runOnMain(this, [this, state] {
        if (!resultImageView)
            return;
        // Held: the photo without effects; released, cancelled or failed: the edit again.
        const bool holding = state == GestureState::began || state == GestureState::changed;
        const QImage& shown = holding ? plainPicture_ : editedPicture_;
        // Before the first run has come back both pictures are null, and the view is then left as
        // it is.
        if (!shown.isNull())
            resultImageView->setPicture(shown);
    });
}

void ImageEditViewController::handleGesture(bool left)
{
    log(left ? "Swipe Left" : "Swipe Right");
    if (!filterPanel_)
        return;
    // No render is started here: the constructor observes the film's name and opacity keys, and a
    // change to either calls applyEffectChange.
    if (left)
        filterPanel_->selectNextFilm();
    else
        filterPanel_->selectPreviousFilm();
}

} // namespace kiplo
