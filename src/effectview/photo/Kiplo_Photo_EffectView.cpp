/*
 * Runs a photo editing screen: a control column opens effect panels, and their present choices are
 * gathered into a chain of steps applied to the photo. The chain is built on the main thread and
 * run on photoEffectRenderQueue(), and its result comes back to the main thread for the preview
 * and the delegate. Previews start from the reduced resizedImage, while saving and cropping start
 * from the full originalImage. The flags inFlight_ and pending_ hold previews to one run at a
 * time, and generation_ drops results that belong to a replaced photo. Options must be set before
 * the first layout, which builds the controls once.
 */
#include "effectview/photo/Kiplo_Photo_EffectView.h"

#include "effects/frame/FrameMaker.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/ImageCropView.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/ShareSheet.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewUtils.h"

#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <utility>
#include <numbers>

namespace kiplo {

// ---- the preview

class PhotoEffectPreview : public gpu::ImageView {
public:
    explicit PhotoEffectPreview(QWidget* parent) : gpu::ImageView(parent) {}

    // The picture turned by `turn` (a multiple of π/2) before it is fitted.
    void setTurn(double turn)
    {
        // An unchanged angle costs nothing. Otherwise the picture is turned afresh from the
        // unturned copy in shown_, so successive turns do not add up: going from π/2 to π shows a
        // half turn, not three quarters.
        if (turn == turn_)
            return;
        turn_ = turn;
        if (shown_)
            gpu::ImageView::setImage(turned(*shown_));
    }
    void showImage(const gpu::Image& image)
    {
        // The unturned picture is kept, because setTurn() must start from it when the device is
        // turned later.
        shown_ = image;
        gpu::ImageView::setImage(turned(image));
    }
    void clear()
    {
        // Without dropping the kept picture, the next setTurn() would bring the cleared photo
        // back.
        shown_.reset();
        gpu::ImageView::setImage(gpu::Image());
    }

    // The pinch zoom and shift, about the view's centre.
    QTransform zoom;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // With no zoom the base class paints. The drawing below stands in for it only during a
        // pinch, so it has to repeat the background fill and the aspect fit itself.
        if (zoom.isIdentity()) {
            gpu::ImageView::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), backgroundColor());
        const QImage picture = displayedImage();
        if (picture.isNull())
            return;
        const QSizeF box = size();
        // The smaller ratio fits the whole picture: 4000 × 3000 in a box of 800 × 800 gives
        // min(0.2, 0.267) = 0.2, so it is drawn 800 × 600 with bars above and below.
        const double s = std::min(box.width() / picture.width(), box.height() / picture.height());
        const QSizeF fitted(picture.width() * s, picture.height() * s);
        const QPointF centre(box.width() / 2, box.height() / 2);
        p.translate(centre);
        // Combining with `true` keeps the translation just set, so the zoom acts first, about the
        // origin, and the result is then moved to the centre. That is why the picture is drawn
        // around (0, 0); replacing the transform would zoom about the top left corner.
        p.setTransform(zoom, true);
        p.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), picture);
    }

private:
    gpu::Image turned(const gpu::Image& image) const
    {
        // A quarter turn counter-clockwise is orientation 8, clockwise 6, a half turn 3.
        const int quarters = int(std::lround(turn_ / (std::numbers::pi / 2))) & 3;
        // The mask brings negative turns into 0 to 3: −π/2 rounds to −1, and −1 & 3 is 3, the
        // counter-clockwise case. Rounding first absorbs the small error of dividing by a
        // floating-point π.
        switch (quarters) {
        case 1: return image.oriented(6);
        case 2: return image.oriented(3);
        case 3: return image.oriented(8);
        default: return image;
        }
    }

    double turn_ = 0;
    std::optional<gpu::Image> shown_;
};

namespace {

QAbstractButton* symbolButton(const QString& symbol, double symbolSize, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = symbolSize;
    style.size = QSize(50, 50);
    style.pressedFill = QColor(255, 255, 255, 40);
    style.cornerRadius = 8;
    return new RoundSymbolButton(style, parent);
}

ProgressOverlayStyle savingStyle()
{
    ProgressOverlayStyle s;
    s.veil = QColor(0, 0, 0, 153);
    s.spinnerScale = 1.5;
    s.cardFill = QColor::fromRgbF(0, 0, 0, 0.7f);
    s.cornerRadius = 20;
    s.spacing = 20;
    return s;
}

void retire(QWidget* panel)
{
    if (!panel)
        return;
    // The panel is taken out of its parent so that the screen's destruction does not delete it as
    // a child. Chain steps hold bare panel pointers, so deletion has to wait for the render work
    // that may still use them.
    panel->hide();
    panel->setParent(nullptr);
    deleteAfterRenderWork(panel);
}

} // namespace

// ---- making and presenting

Kiplo_Photo_EffectView::Kiplo_Photo_EffectView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Kiplo_Photo_EffectView"));
    setAutoFillBackground(true);
    // A screen shown through the navigator must leave through it; one embedded elsewhere hides and
    // deletes itself. The presenter can replace this function before closing.
    dismiss = [this] {
        Navigator* navigator = Navigator::main();
        if (navigator && navigator->isPresented(this)) {
            navigator->dismiss(this);
            return;
        }
        hide();
        deleteLater();
    };
}

Kiplo_Photo_EffectView::~Kiplo_Photo_EffectView()
{
    // The lifetime ends first, so that callbacks guarded by it do not reach a half-destroyed
    // screen. deInit() follows, and the panels it leaves alone are retired below.
    lifetime_.end();
    deInit();
    // The panels whose steps a queued chain may still call go after that work.
    retire(filterView_);
    retire(cinemaView_);
    retire(effectView_);
    retire(filmFrameControl_);
}

Kiplo_Photo_EffectView* Kiplo_Photo_EffectView::present(const std::function<void(Kiplo_Photo_EffectView&)>& configure,
                                                        Navigator* navigator)
{
    if (!navigator)
        navigator = Navigator::main();
    if (!navigator)
        return nullptr;
    auto* screen = new Kiplo_Photo_EffectView;
    // The options are filled in before the screen is presented, because showing it can trigger the
    // one-time set-up, which reads usePreView and useAlbum.
    if (configure)
        configure(*screen);
    navigator->present(screen, QStringLiteral("Kiplo_Photo_EffectView"));
    return screen;
}

gpu::ImageView* Kiplo_Photo_EffectView::preview() const { return previewView_; }
ImageCropView* Kiplo_Photo_EffectView::cropViewController() const { return cropView_; }
ProgressOverlay* Kiplo_Photo_EffectView::saveProgress() const { return saveProgress_; }

// ---- layout

void Kiplo_Photo_EffectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing and resizing can come in either order. Whichever first finds the screen visible with
    // a real size runs the set-up, and the flag keeps the other from repeating it.
    if (!isViewDidLayoutSubviews && !size().isEmpty())
        viewDidLayoutSubviews();
}

void Kiplo_Photo_EffectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The geometry is worked out from the current size, so a hidden or empty screen waits for a
    // later event.
    if (!isVisible() || size().isEmpty())
        return;
    if (!isViewDidLayoutSubviews) {
        viewDidLayoutSubviews();
        return;
    }
    log("Kiplo_Photo_EffectView isViewDidLayoutSubviews true");
    // The window changed size: the column and the preview follow it.
    if (controlView_)
        controlView_->setGeometry(width() - kControlWidth, 0, kControlWidth, height());
    deviceOrientationDidChange();
}

void Kiplo_Photo_EffectView::viewDidLayoutSubviews()
{
    // Set before any building, so that a resize arriving during the set-up does not build the
    // controls twice.
    isViewDidLayoutSubviews = true;
    setupControlView();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, usePreView ? KiploTheme::surfaceDark() : QColor(Qt::transparent));
    setPalette(palette);
    setAutoFillBackground(usePreView);
    deviceOrientationDidChange();
    // The panels and the first render come after a delay, tied to lifetime_ so that a screen
    // destroyed in the meantime is not touched.
    runOnMainAfter(lifetime_, kStartDelay, [this] { delayedStart(); });
}

void Kiplo_Photo_EffectView::setupControlView()
{
    log("setupControlView");
    controlView_ = new QWidget(this);
    controlView_->setObjectName(QStringLiteral("controlView"));
    controlView_->setGeometry(width() - kControlWidth, 0, kControlWidth, height());
    controlView_->show();

    if (usePreView) {
        previewView_ = new PhotoEffectPreview(this);
        previewView_->setObjectName(QStringLiteral("preview"));
        previewView_->setContext(Kiplo_GpuContextHelper::shared().context());
        previewView_->setBackgroundColor(QColor(23, 23, 23));
        previewView_->setContentMode(gpu::ContentMode::AspectFit);
        previewView_->hide(); // alpha 0 until the orientation layout fades it in
        previewView_->lower();
        DragTrackerOptions options;
        options.axis = DragAxis::free;
        options.threshold = 4;
        options.longPressDuration = kLongPressDuration;
        // The tracker reports the whole shift since the press, while handlePan() wants steps. The
        // last shift is therefore remembered in a shared value, which outlives this method and is
        // seen by both the press and the move handler.
        auto lastShift = std::make_shared<QPointF>();
        DragHandlers handlers;
        handlers.pressed = [lastShift](QPointF) { *lastShift = {}; };
        handlers.tapped = [this](QPointF) { handleTap(); };
        handlers.longPressed = [this](QPointF) { longPressedWithGesture(GestureState::began); };
        handlers.translated = [this, lastShift](QPointF shift) {
            // Shifts of (5, 0) and then (12, 3) give steps of (5, 0) and (7, 3). Passing the whole
            // shift on would count the first movement again with every later one.
            QPointF step = shift - *lastShift;
            *lastShift = shift;
            if (pressing_)
                longPressedWithGesture(GestureState::changed);
            handlePan(GestureState::changed, step);
        };
        handlers.released = [this](QPointF) {
            // A release also ends a plain drag; only one that began as a long press has the edited
            // photo to bring back.
            if (pressing_)
                longPressedWithGesture(GestureState::ended);
        };
        GestureWatcher::of(previewView_).trackDrags(options, handlers);
        auto lastMagnification = std::make_shared<double>(1.0);
        PinchHandlers pinch;
        pinch.changed = [this, lastMagnification](double magnification) {
            // The magnification is likewise counted from the start of the pinch, and the ratio of
            // neighbours gives the step: 1.2 and then 1.5 give 1.2 and 1.25, whose product is
            // again 1.5. The end handler puts the remembered value back to 1 for the next pinch.
            double scale = magnification / *lastMagnification;
            *lastMagnification = magnification;
            handlePinch(GestureState::changed, scale);
        };
        pinch.ended = [this, lastMagnification](double) {
            *lastMagnification = 1.0;
            double scale = 1.0;
            handlePinch(GestureState::ended, scale);
        };
        GestureWatcher::of(previewView_).trackPinches({}, pinch);
    }

    menu_ = new Kiplo_EditMenuView(controlView_);
    menu_->setGeometry(0, 10, kControlWidth - 50, height() - 20);
    struct Entry {
        const char* title;
        const char* symbol;
        void (Kiplo_Photo_EffectView::*action)();
    };
    // Each row ties a menu entry to the method it calls, in the order in which the entries are
    // added. A new entry needs a row here and a method without arguments.
    static constexpr Entry kEntries[] = {
        {"Filter", "camera.filters", &Kiplo_Photo_EffectView::filterBtnTapped},
        {"Cinema", "film", &Kiplo_Photo_EffectView::cinemaBtnTapped},
        {"Effect", "wand.and.stars", &Kiplo_Photo_EffectView::effectBtnTapped},
        {"Print", "film", &Kiplo_Photo_EffectView::filmBtnTapped},
        {"Edit", "slider.vertical.3", &Kiplo_Photo_EffectView::colorEditorTapped},
        {"Frame", "square.on.circle", &Kiplo_Photo_EffectView::frameBtnTapped},
        {"Overlay", "square.stack.3d.up", &Kiplo_Photo_EffectView::overlayBtnTapped},
        {"Save", "square.and.arrow.down", &Kiplo_Photo_EffectView::saveButtonTapped},
    };
    const OwnerGuard owner(this);
    for (const Entry& entry : kEntries) {
        auto item = std::make_shared<Kiplo_EditMenuView_MenuItem>();
        item->title = QString::fromUtf8(entry.title);
        item->icon = BundlePicture::symbol(QString::fromUtf8(entry.symbol));
        // The handler is held by the menu item, which is shared and so may outlive the screen;
        // hence the guard around a call that uses `this`.
        item->actionHandler = owner.guard([this, action = entry.action] { (this->*action)(); });
        menu_->addMenuItem(item);
    }
    menu_->show();

    auto* close = new FrameModeButton(QStringLiteral("chevron.compact.down"), controlView_);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });
    closeButton_ = close;
    const int buttonX = kControlWidth - 5 - 50;
    const int h = height();
    // With the album button at the top, this button sits 45 above the bottom edge; without it, it
    // is centred. For a height of 400 that is y = 305 or y = 175.
    closeButton_->setGeometry(buttonX, useAlbum ? h - 45 - 50 : (h - 50) / 2, 50, 50);
    closeButton_->show();
    if (useAlbum) {
        auto* select = new FrameModeButton(QStringLiteral("photo.circle"), controlView_);
        select->setObjectName(QStringLiteral("photoSelectBtn"));
        connect(select, &QAbstractButton::clicked, this, [this] { photoSelectBtnTapped(); });
        photoSelectBtn_ = select;
        photoSelectBtn_->setGeometry(buttonX, 45, 50, 50);
        photoSelectBtn_->show();
    }
    cropButton_ = symbolButton(QStringLiteral("crop"), 13, controlView_);
    cropButton_->setObjectName(QStringLiteral("cropButton"));
    connect(cropButton_, &QAbstractButton::clicked, this, [this] { cropBtnTapped(); });
    // Below the album button, which ends at 45 + 50 = 95, this leaves a gap of 20. Without that
    // button the crop button takes its place at 45.
    cropButton_->setGeometry(buttonX, useAlbum ? 115 : 45, 50, 50);
    cropButton_->show();

    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { deviceOrientationDidChange(); });
    // The layout is run once more after a delay, besides the call made straight after this set-up,
    // and reads the device orientation again.
    runOnMainAfter(lifetime_, kSecondOrientationLayout, [this] { deviceOrientationDidChange(); });
}

double Kiplo_Photo_EffectView::previewRotation(DeviceOrientation orientation)
{
    // The angle turns both the button symbols and the preview. Portrait's −π/2 becomes −90 degrees
    // for the buttons and orientation 8 for the picture; orientations not named here leave both
    // unturned.
    switch (orientation) {
    case DeviceOrientation::portrait: return -std::numbers::pi / 2;
    case DeviceOrientation::portraitUpsideDown: return std::numbers::pi / 2;
    case DeviceOrientation::landscapeRight: return std::numbers::pi;
    default: return 0;
    }
}

QTransform Kiplo_Photo_EffectView::previewTransform() const
{
    return previewView_ ? previewView_->zoom : QTransform();
}

void Kiplo_Photo_EffectView::deviceOrientationDidChange()
{
    log("deviceOrientationDidChange");
    // The control column exists only between the set-up and deInit(), so a notification or delayed
    // call outside that time ends here.
    if (!controlView_)
        return;
    const double angle = previewRotation(MotionProvider::shared().deviceOrientation());
    const double degrees = angle * 180 / std::numbers::pi;
    for (QAbstractButton* button : {closeButton_, photoSelectBtn_})
        if (auto* turning = dynamic_cast<FrameModeButton*>(button))
            turning->turnTo(degrees);
    if (previewView_) {
        // The zoom is dropped on each call, which is also how the end of a pinch and a window
        // resize return the preview to its fitted state.
        previewView_->zoom = QTransform();
        previewView_->setTurn(angle);
        const QRect frame(0, 0, std::max(0, width() - kControlWidth), height());
        previewView_->setGeometry(frame);
        originalPreviewFrame = frame;
        // The preview stays hidden while its turn and frame change. The delayed call is also what
        // first makes it visible after the set-up, and it checks the pointer again because
        // deInit() may have run in between.
        previewView_->hide();
        runOnMainAfter(lifetime_, 0.2, [this] {
            if (previewView_)
                previewView_->show();
        });
    }
}

// ---- start, menu and panels

QRect Kiplo_Photo_EffectView::panelFrame() const
{
    return controlView_ ? controlView_->geometry() : QRect(width() - kControlWidth, 0, kControlWidth, height());
}

void Kiplo_Photo_EffectView::delayedStart()
{
    // These panels are made before the first render so that their steps are in its chain. Each is
    // made only if missing, since a menu tap during the start delay may have made it already.
    if (!cinemaView_)
        cinemaView_ = Kiplo_CinemaEffectCellectView::addToView(this, panelFrame());
    if (!filterView_)
        filterView_ = FilterView::addToView(this, panelFrame());
    if (!filmFrameControl_)
        filmFrameControl_ = Kiplo_FilmFrame_Control::addToView(this, effectList, panelFrame());
    renderEffectImage();
    // With no photo supplied, the render above returns without a picture and the user is asked for
    // one. A pick then comes back through setNewOriginal().
    if (!originalImage)
        photoSelectBtnTapped();
}

void Kiplo_Photo_EffectView::filterBtnTapped()
{
    if (filterView_)
        filterView_->showAnimated();
    else
        filterView_ = FilterView::addToView(this, panelFrame());
    // Set on every tap, because a panel made by delayedStart() has not been given its delegate
    // yet.
    filterView_->delegate.set(this);
}

void Kiplo_Photo_EffectView::cinemaBtnTapped()
{
    if (cinemaView_)
        cinemaView_->showAnimated();
    else
        cinemaView_ = Kiplo_CinemaEffectCellectView::addToView(this, panelFrame());
    cinemaView_->delegate.set(this);
}

void Kiplo_Photo_EffectView::filmBtnTapped()
{
    if (filmFrameControl_)
        filmFrameControl_->showAnimated();
    else
        filmFrameControl_ = Kiplo_FilmFrame_Control::addToView(this, effectList, panelFrame());
    filmFrameControl_->delegate.set(this);
}

void Kiplo_Photo_EffectView::overlayBtnTapped()
{
    if (!overlayView_)
        overlayView_ = Kiplo_OverlaySelectView::addToView(this, panelFrame());
    overlayView_->showAnimated();
    overlayView_->delegate.set(this);
}

void Kiplo_Photo_EffectView::effectBtnTapped()
{
    if (!effectView_)
        effectView_ = KiploEffectControlView::addToView(this, panelFrame());
    effectView_->showAnimated();
    effectView_->delegate.set(this);
}

void Kiplo_Photo_EffectView::colorEditorTapped()
{
    // The editor is handed the full photo when it is made, so without a photo it is not opened.
    if (!originalImage)
        return;
    if (editControl_) {
        editControl_->showAnimated();
        return;
    }
    editControl_ = Kiplo_EditControl::addToView(this, this, false, panelFrame());
    editControl_->originalEditImage = originalImage;
}

void Kiplo_Photo_EffectView::frameBtnTapped()
{
    if (frameMakerView_) {
        frameMakerView_->showAnimated();
        return;
    }
    frameMakerView_ = new FrameMakerView_Landscape(this);
    frameMakerView_->delegate = this;
    frameMakerView_->setGeometry(panelFrame());
    frameMakerView_->showAnimated();
}

void Kiplo_Photo_EffectView::handleTap()
{
    log("handleTap");
    // The panels are only hidden, not removed. Their pointers stay set, so currentChain() keeps
    // applying their choices to the photo.
    if (editControl_)
        editControl_->hideAnimated();
    if (filmFrameControl_)
        filmFrameControl_->hideAnimated();
    if (frameMakerView_)
        frameMakerView_->hideAnimated();
    if (filterView_)
        filterView_->hideAnimated();
    if (cinemaView_)
        cinemaView_->hideAnimated();
    if (effectView_)
        effectView_->hideAnimated();
    if (overlayView_)
        overlayView_->hideAnimated();
}

// ---- panel calls

void Kiplo_Photo_EffectView::filterChanged() { renderEffectImage(); }
void Kiplo_Photo_EffectView::cinemaEffectDidChange() { renderEffectImage(); }
void Kiplo_Photo_EffectView::effectChanged() { renderEffectImage(); }
void Kiplo_Photo_EffectView::imageEdited() { renderEffectImage(); }
void Kiplo_Photo_EffectView::overlayChanged() { renderEffectImage(); }
void Kiplo_Photo_EffectView::frameMakerViewDidChangeFrame(FrameMakerView&) { renderEffectImage(); }

void Kiplo_Photo_EffectView::framePresetChanged()
{
    log("Kiplo_FilmFrame_Control_changed");
    renderEffectImage();
}

// ---- gestures

void Kiplo_Photo_EffectView::longPressedWithGesture(GestureState state)
{
    print("videoViewLongPressed : ", int(state));
    switch (state) {
    case GestureState::began:
    case GestureState::changed:
        // The photo without effects, shown once per hold.
        if (!std::exchange(pressing_, true) && resizedImage)
            showInPreview(*resizedImage);
        break;
    case GestureState::ended:
    case GestureState::cancelled:
    case GestureState::failed:
        // However the hold ends, the edited photo comes back.
        pressing_ = false;
        // A fresh render is asked for rather than showing filterImage, so choices changed during
        // the hold are included.
        renderEffectImage();
        break;
    case GestureState::possible: break;
    }
}

void Kiplo_Photo_EffectView::handlePinch(GestureState state, double& scale)
{
    if (!previewView_)
        return;
    if (state == GestureState::began || state == GestureState::changed) {
        isPinching = true;
        // Each step multiplies the zoom so far. The factor is then set to 1 to tell the caller it
        // has been used up, as handlePan() does with its shift.
        previewView_->zoom.scale(scale, scale);
        scale = 1;
        previewView_->update();
    } else if (state == GestureState::ended) {
        isPinching = false;
        // The zoom lasts only as long as the pinch: this call clears it and lays the preview out
        // again.
        deviceOrientationDidChange();
    }
}

void Kiplo_Photo_EffectView::handlePan(GestureState state, QPointF& translation)
{
    // Shifts count only during a pinch. A drag by itself does not move the picture.
    if (!previewView_ || !isPinching)
        return;
    if (state != GestureState::began && state != GestureState::changed)
        return;
    // The shift is applied inside the zoom, so it is scaled with the picture: at a zoom of 2, a
    // step of 10 moves it 20 on screen.
    previewView_->zoom.translate(translation.x(), translation.y());
    translation = {};
    previewView_->update();
}

// ---- rendering

void Kiplo_Photo_EffectView::setStepOverride(PhotoEffectStep step, PhotoEffectStepFn fn)
{
    // Stored per step and looked up when a chain is built, so chains already running keep what
    // they had. An empty function restores the panel's own step.
    overrides_[size_t(step)] = std::move(fn);
}

PhotoEffectChain Kiplo_Photo_EffectView::currentChain() const
{
    PhotoEffectChain chain;
    const auto add = [&](PhotoEffectStep step, PhotoEffectStepFn fn) {
        // An override replaces a step only when the step's panel exists, since a missing panel
        // leads to no call of add(). It is copied rather than moved, so it is still there for
        // later chains.
        chain.add(step, overrides_[size_t(step)] ? overrides_[size_t(step)] : std::move(fn));
    };
    // The steps below hold bare panel pointers and run on the worker. A panel that can be in a
    // chain must therefore go through retire(), never plain deletion.
    if (Kiplo_EditControl* edit = editControl_)
        add(PhotoEffectStep::edit, [edit](const gpu::Image& in) { return edit->editControlRender.render(in); });
    if (FilterView* filter = filterView_) {
        log("Kiplo_Photo_EffectView : makeImage : filterView");
        add(PhotoEffectStep::filter, [filter](const gpu::Image& in) { return filter->applyFilter(in); });
    }
    if (Kiplo_OverlaySelectView* overlay = overlayView_)
        add(PhotoEffectStep::overlay, [overlay](const gpu::Image& in) { return overlay->applyOverlay(in); });
    if (KiploEffectControlView* effect = effectView_)
        add(PhotoEffectStep::effect, [effect](const gpu::Image& in) { return effect->applyEffect(in); });
    if (Kiplo_CinemaEffectCellectView* cinema = cinemaView_) {
        log("Kiplo_Photo_EffectView : makeImage : cinemaView");
        add(PhotoEffectStep::cinema, [cinema](const gpu::Image& in) { return cinema->applyCinema(in); });
    }
    if (Kiplo_FilmFrame_Control* print = filmFrameControl_) {
        // The date of the render; with no print at the chosen index (an empty list) the photo
        // passes unprinted.
        const QDateTime now = QDateTime::currentDateTime();
        add(PhotoEffectStep::print, [print, now](const gpu::Image& in) { return print->applyPrint(in, now); });
    }
    if (FrameMakerView_Landscape* frame = frameMakerView_) {
        // The choices are the panel's (interface thread); the framing runs on the worker.
        add(PhotoEffectStep::frame, [ratio = frame->selectedRatio, padding = frame->selectedPaddingLevel,
                                     background = frame->selectedBackgroundColor,
                                     corner = frame->selectedCorner](const gpu::Image& in) {
            FrameMaker maker;
            // If the framing gives no picture, the photo passes on unframed instead of ending the
            // chain.
            return maker.applyFrame(in, ratio, padding, background, corner).value_or(in);
        });
    }
    return chain;
}

void Kiplo_Photo_EffectView::makeImage(const gpu::Image& image, std::function<void(const gpu::Image&)> completion)
{
    log("Kiplo_Photo_EffectView : makeImage");
    PhotoEffectChain chain = currentChain();
    // This path stands apart from the preview: it runs on the given picture as it is, takes no
    // request number and leaves inFlight_ alone, so its result goes to the completion only.
    runOnWorker(photoEffectRenderQueue(), lifetime_, [chain = std::move(chain), image] { return chain.run(image); },
                [completion = std::move(completion)](gpu::Image result) {
                    if (completion)
                        completion(result);
                });
}

void Kiplo_Photo_EffectView::renderEffectImage()
{
    log("Kiplo_Photo_EffectView : renderEffectImage");
    if (!resizedImage) {
        log("renderImage self.resizedImage nil");
        // The reduced copy is made on first need, for a photo set directly by the presenter.
        // setNewOriginal() makes it itself.
        if (originalImage && !originalImage->isEmpty()) {
            resizedImage = resizeRenderImage(*originalImage, kPreviewLongSide);
            resizedFlattened_ = false;
        }
        if (!resizedImage) {
            log("renderImage self.resizedImage nil");
            return;
        }
    }
    print("Kiplo_Photo_EffectView self.resizedImage : ", resizedImage->width(), "x", resizedImage->height());
    // Until a render lands, filterImage holds the photo without effects, so it is not empty once
    // there is a photo.
    if (!filterImage)
        filterImage = resizedImage;
    // Requests during a run merge into one flag: ten changes while a render is under way lead to
    // one more run, which reads the panels' latest state.
    if (inFlight_) {
        pending_ = true;
        return;
    }
    startPreview();
}

void Kiplo_Photo_EffectView::startPreview()
{
    if (!resizedImage)
        return;
    inFlight_ = true;
    pending_ = false;
    ++previewRuns_;
    log("Kiplo_Photo_EffectView : makeImage");
    // The generation names the photo and the request number names the run. Both travel with the
    // work so that previewLanded() can judge the result against the state at its arrival.
    const std::uint64_t generation = generation_;
    const std::uint64_t request = ++requests_;
    // Copied here so that the worker does not read fields the main thread may change.
    const gpu::Image resized = *resizedImage;
    const bool flattened = resizedFlattened_;
    PhotoEffectChain chain = currentChain();
    const OwnerGuard owner(lifetime_);
    photoEffectRenderQueue().async([=, this, chain = std::move(chain)] {
        Kiplo_GpuContextHelper& helper = Kiplo_GpuContextHelper::shared();
        // The photo's copy becomes pixels once; every later run starts from them.
        const gpu::Image input = flattened ? resized : helper.flattenImage(resized);
        const std::optional<gpu::Image> output = helper.ciImage(chain.run(input));
        runOnMain(owner, [=, this] { previewLanded(generation, request, input, !flattened, output); });
    });
}

void Kiplo_Photo_EffectView::previewLanded(std::uint64_t generation, std::uint64_t request, const gpu::Image& input,
                                           bool inputFlattened, const std::optional<gpu::Image>& output)
{
    // Cleared whatever the outcome. If a stale or failed run left it set, every later request
    // would only be marked pending and the preview would stop.
    inFlight_ = false;
    const bool samePhoto = generation == generation_;
    // If the photo is replaced while generation 3 is rendering, generation_ is 4 when that run
    // lands: its picture is dropped and the new photo is started below.
    if (samePhoto && request > shownRequest_) {
        if (inputFlattened && !resizedFlattened_) {
            // The flattened copy is kept even if the rest of the render failed, so the next run
            // skips that work. It must not be stored for another photo, hence the check above.
            resizedImage = input;
            resizedFlattened_ = true;
        }
        if (output) {
            shownRequest_ = request;
            previewFinish(*output);
        } else {
            // A failed run leaves the last good preview on screen and shownRequest_ unchanged.
            log("Kiplo_Photo_EffectView the preview could not be rendered");
        }
    }
    if (pending_ || (!samePhoto && resizedImage))
        startPreview();
}

void Kiplo_Photo_EffectView::previewFinish(const gpu::Image& image)
{
    // The result is kept and passed to the delegate even when there is no preview or a hold is
    // hiding it.
    filterImage = image;
    if (previewView_) {
        if (!pressing_)
            showInPreview(image);
    } else {
        log("Kiplo_Photo_EffectView preview = nil");
    }
    if (delegate)
        delegate->photoEffectViewDidRender(image);
}

void Kiplo_Photo_EffectView::showInPreview(const gpu::Image& image)
{
    if (previewView_)
        previewView_->showImage(image);
}

void Kiplo_Photo_EffectView::setNewOriginal(const gpu::Image& image)
{
    // Raised before anything else changes, so that a run still under way for the former photo is
    // recognised as stale when it lands.
    ++generation_;
    originalImage = image;
    resizedImage = resizeRenderImage(image, kPreviewLongSide);
    resizedFlattened_ = false;
    renderEffectImage();
}

// ---- save

void Kiplo_Photo_EffectView::saveButtonTapped()
{
    // The flag blocks a second save until finishSave() clears it.
    if (!originalImage || saving_)
        return;
    saving_ = true;
    auto* overlay = new ProgressOverlay(QStringLiteral("Saving"), savingStyle(), this);
    overlay->setObjectName(QStringLiteral("saveProgress"));
    overlay->present();
    saveProgress_ = overlay;
    const gpu::Image original = *originalImage;
    // The option is read here, on the main thread. The worker then encodes a JPEG only when it
    // will be shared, which keeps that work off the interface as well.
    const bool asJpeg = useDefaultSave;
    PhotoEffectChain chain = currentChain();
    const OwnerGuard owner(lifetime_);
    photoEffectRenderQueue().async([=, this, chain = std::move(chain)] {
        Kiplo_GpuContextHelper& helper = Kiplo_GpuContextHelper::shared();
        // The full photo goes through the chain as it stood at the tap; panel changes that swap
        // the frame choices later do not alter this save.
        const std::optional<gpu::PlatformImage> rendered = helper.uiImage(chain.run(original));
        // The full-size render's textures do not stay cached.
        helper.resetContext();
        QByteArray jpeg;
        if (rendered && asJpeg)
            jpeg = rendered->jpegData(kJpegQuality);
        runOnMain(owner, [=, this] { finishSave(rendered, jpeg); });
    });
}

void Kiplo_Photo_EffectView::finishSave(const std::optional<gpu::PlatformImage>& image, const QByteArray& jpeg)
{
    // Cleared before the early returns below, so that a failed render or encoding still lets the
    // user try again.
    saving_ = false;
    if (saveProgress_)
        saveProgress_->deleteLater();
    // The worker reset the shared context after rendering, so the preview is given the helper's
    // context again.
    if (previewView_)
        previewView_->setContext(Kiplo_GpuContextHelper::shared().context());
    if (!image) {
        log("Kiplo_Photo_EffectView save: the photo could not be rendered");
        return;
    }
    // Here the delegate receives the rendered picture itself, and no JPEG is needed; that is why
    // this case comes before the check for empty data.
    if (!useDefaultSave) {
        if (delegate)
            delegate->saveImage(*image, editViewId);
        return;
    }
    if (jpeg.isEmpty()) {
        log("Kiplo_Photo_EffectView save: the photo could not be encoded");
        return;
    }
    QWidget* presenter = topMostViewController(keyWindowRootViewController());
    if (!presenter)
        presenter = window();
    if (!presenter || !ShareSheet::present(presenter, ShareItem::data(jpeg, QStringLiteral("Kiplo.jpg"))))
        log("Kiplo_Photo_EffectView save: no screen to present the share sheet from");
}

// ---- crop

void Kiplo_Photo_EffectView::cropBtnTapped()
{
    if (!originalImage || cropView_)
        return;
    const gpu::Image original = *originalImage;
    photoEffectRenderQueue().async([original, owner = OwnerGuard(lifetime_), this] {
        const std::optional<gpu::PlatformImage> photo = Kiplo_GpuContextHelper::shared().uiImage(original);
        runOnMain(owner, [photo, this] {
            if (!photo || photo->isNull()) {
                log("Kiplo_Photo_EffectView crop: the photo could not be rendered");
                return;
            }
            // The check is repeated because the render takes time: two quick taps can both pass
            // the first one, and the second result must not open another crop view.
            if (cropView_)
                return;
            auto* crop = new ImageCropView(photo->uprightBitmap());
            crop->setObjectName(QStringLiteral("cropViewController"));
            crop->setOnFinish([this](const ImageCropResult& result) { didFinishCrop(result); });
            cropView_ = crop;
            Navigator* navigator = Navigator::main();
            // The crop view follows the way this screen is shown: as a further screen when the
            // navigator presents it, otherwise as a child covering it. dismissCrop() has to undo
            // the matching one.
            if (navigator && navigator->isPresented(this)) {
                navigator->present(crop, QStringLiteral("ImageCropView"));
            } else {
                crop->setParent(this);
                crop->setGeometry(rect());
                crop->show();
                crop->raise();
            }
            crop->setFocus();
        });
    });
}

void Kiplo_Photo_EffectView::didFinishCrop(const ImageCropResult& result)
{
    if (result.outcome == ImageCropResult::Outcome::cropped) {
        const gpu::Image cropped = makeRenderImage(gpu::PlatformImage(result.image));
        if (cropped.isEmpty()) {
            log("Kiplo_Photo_EffectView crop: the cut gave no picture");
        } else {
            // The delegate hears of the crop before its first render. The cut then becomes the new
            // original, so the effects are applied to it afresh and a further crop starts from it.
            if (delegate)
                delegate->photoEffectViewDidCrop(cropped);
            setNewOriginal(cropped);
        }
    } else if (result.outcome == ImageCropResult::Outcome::failed) {
        log("Kiplo_Photo_EffectView crop: the cut gave no picture");
    }
    // Reached for every outcome, including a cancelled crop, which leaves the photo as it was.
    dismissCrop();
}

void Kiplo_Photo_EffectView::dismissCrop()
{
    ImageCropView* crop = cropView_;
    // The pointer is cleared before the view is taken down, so a repeated call finds nothing to do
    // and the crop button can open a new view.
    cropView_ = nullptr;
    if (!crop)
        return;
    Navigator* navigator = Navigator::main();
    if (navigator && navigator->isPresented(crop)) {
        navigator->dismiss(crop);
    } else {
        crop->hide();
        crop->deleteLater();
    }
}

// ---- photo select

void Kiplo_Photo_EffectView::photoSelectBtnTapped()
{
    // The selector's completion may come after the screen is gone, so the guard is asked before
    // `this` is used.
    imageSelectorDefault.completion = [this, owner = OwnerGuard(lifetime_)](std::shared_ptr<ImageAsset> asset) {
        if (owner.alive())
            didPick(asset);
    };
    imageSelectorDefault.present(this);
}

void Kiplo_Photo_EffectView::didPick(const std::shared_ptr<ImageAsset>& asset)
{
    // A missing or empty pick leaves the current photo and its preview in place.
    if (!asset || !asset->originalRenderImage || asset->originalRenderImage->isEmpty())
        return;
    setNewOriginal(*asset->originalRenderImage);
}

// ---- close and clean-up

void Kiplo_Photo_EffectView::closeButtonTapped()
{
    log("closeButtonTapped");
    // The editor is reset first, because deInit() below gives it up.
    if (editControl_)
        editControl_->resetButtonTapped();
    // Told before the pictures are released, so the delegate can still read them from the screen.
    if (delegate)
        delegate->photoEffectViewDidClose();
    if (closeAutoDeinit) {
        log("closeButtonTapped deInit");
        deInit();
    }
    // An embedded screen is only hidden and disabled, and stays alive for its owner. Its pictures
    // are kept unless closeAutoDeinit has just released them.
    if (uiViewMode) {
        hide();
        setEnabled(false);
        return;
    }
    originalImage.reset();
    resizedImage.reset();
    filterImage.reset();
    if (previewView_)
        previewView_->clear();
    Kiplo_GpuContextHelper::shared().resetContext();
    // Last, because dismissing can lead to the screen's deletion; nothing after it may use the
    // members.
    if (dismiss)
        dismiss();
}

void Kiplo_Photo_EffectView::deInit()
{
    if (!deInitDone_)
        log("Kiplo_photo_EffectView deinit");
    orientationObserver_.cancel();
    // This method can run twice, at closing and again from the destructor. The flag limits the
    // release of the pictures and the context reset to the first time, and the null checks below
    // do the same for the views.
    if (!deInitDone_) {
        originalImage.reset();
        resizedImage.reset();
        filterImage.reset();
        Kiplo_GpuContextHelper::shared().resetContext();
    }
    deInitDone_ = true;
    ++generation_; // a run still under way lands on nothing
    if (overlayView_) {
        // The overlay panel's memory is released while the pointer is still held; the panel itself
        // then waits for render work, as its step may be in a queued chain.
        overlayView_->clearMemory();
        retire(overlayView_);
        overlayView_ = nullptr;
        log("overlayView removed nil");
    }
    if (frameMakerView_) {
        frameMakerView_->hide();
        // Deferred deletion is enough here: the frame step carries copies of the panel's choices
        // and not a pointer to it.
        frameMakerView_->deleteLater();
        frameMakerView_ = nullptr;
    }
    if (cropView_)
        dismissCrop();
    if (previewView_) {
        previewView_->clear();
        previewView_->hide();
        previewView_->deleteLater();
        previewView_ = nullptr;
    }
    if (editControl_) {
        retire(editControl_);
        editControl_ = nullptr;
    }
    for (QWidget** part : {&controlView_, &rightView_}) {
        if (*part) {
            (*part)->hide();
            (*part)->deleteLater();
            *part = nullptr;
        }
    }
    // The menu and the buttons are children of the control column and go with it, so their
    // pointers are only cleared.
    menu_ = nullptr;
    closeButton_ = photoSelectBtn_ = cropButton_ = nullptr;
}

} // namespace kiplo
