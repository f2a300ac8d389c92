/*
 * Draws one stored photo in a widget with zoom and pan, and cross-fades between pictures. A load
 * reads the file on a background queue and posts it to the main queue, where the shared state
 * publishes it; the view's subscription then has a worker make an upright bitmap and a
 * screen-sized copy for painting. Gestures keep a settled ("final") and a live ("current") part of
 * scale and offset, whose product and sum form the target placement. Load numbers in the state and
 * job numbers in the view let late results be dropped.
 */
#include "gallery/preview/PhotoPreviewView.h"

#include "gallery/store/ImageFileManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/PinchTracker.h"
#include "ui/style/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

const AnimationCurve kSpring = AnimationCurve::spring(0.5, 1.0, 0);
const AnimationCurve kFade = AnimationCurve::easeInOut(0.2);

constexpr double kBadgeFontSize = 12;
constexpr double kBadgeTracking = 1.2;
constexpr double kBadgeTop = 20;
constexpr double kBadgePadX = 12;
constexpr double kBadgePadY = 6;

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

// The picture scaled to fit `bounds` (aspect kept), never larger than the picture itself.
QImage screenCopy(const QImage& full, QSize bounds)
{
    if (full.isNull() || bounds.isEmpty())
        return {};
    // A 4000×3000 picture in bounds of 1200×1000 gives 1200×900. That size already has the right
    // aspect, so the scaling below takes it exactly as it is.
    const QSize fitted = full.size().scaled(bounds, Qt::KeepAspectRatio);
    // A picture that would have to grow is returned unscaled; the two QImages then share their
    // pixels.
    if (fitted.width() >= full.width())
        return full;
    return full.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

bool PhotoPreviewState::completeLoad(std::uint64_t load, gpu::PlatformImage image,
                                     std::optional<AnimationCurve> transition)
{
    // With loads 7 and 8 under way, 7 is refused even if it finishes first, because 8 has already
    // been scheduled.
    if (load != latestLoad_.load())
        return false;
    // Must be set before the assignment: subscribers run while loadedImage is being assigned, and
    // imageChanged() reads the transition there. It is cleared afterwards so that a later
    // assignment made directly to loadedImage does not inherit it.
    transition_ = transition;
    loadedImage = std::move(image);
    transition_.reset();
    return true;
}

// The animated values are created before the subscriptions because the handlers subscribed here,
// identityChanged and imageChanged(), drive them.
PhotoPreviewView::PhotoPreviewView(std::shared_ptr<Photo> photo, std::shared_ptr<PhotoPreviewState> previewState,
                                   QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)), state_(std::move(previewState))
{
    motion_ = new AnimatedValue(1, this);
    fade_ = new AnimatedValue(1, this);
    connect(motion_, &AnimatedValue::changed, this, [this] { update(); });
    DragTrackerOptions drag;
    drag.threshold = kDragThreshold;
    drag.axis = DragAxis::free;
    DragHandlers dragged;
    // A new press forgets the overflow of the previous pan, so a value read during this drag is
    // not left over from the last one.
    dragged.pressed = [this](QPointF) { lastPanOverflow_ = {}; };
    dragged.translated = [this](QPointF translation) { dragChanged(translation); };
    dragged.translationEnded = [this](QPointF translation) { dragEnded(translation); };
    dragged.doubleTapped = [this](QPointF) { doubleTap(); };
    GestureWatcher::of(this).trackDrags(drag, std::move(dragged));
    GestureWatcher::of(this).trackPinches({.threshold = kPinchThreshold},
                     {[this](double m) { pinchChanged(m); }, [this](double m) { pinchEnded(m); }});
    connect(fade_, &AnimatedValue::changed, this, [this](double v) {
        // Once the fade is complete the old picture has opacity 0, so its bitmaps, which may be
        // full size, are released.
        if (v >= 1) {
            previousFull_ = {};
            previousScreen_ = {};
        }
        update();
    });

    // The picture's identity is the photo and the compare state: a change of either cross-fades
    // to a new picture and resets the zoom.
    auto identityChanged = [this] {
        // Repaints even when no picture is there to fade, because the badge text depends on the
        // compare state.
        update();
        if (full_.isNull() && state_->loadedImage.value().isNull())
            return;
        // The new image has usually not arrived yet, so for the moment the old picture is both the
        // outgoing and the incoming one. When imageChanged() later replaces full_ without a
        // transition of its own, the fade started here carries on with the new picture coming in.
        previousFull_ = full_;
        previousScreen_ = screen_;
        fade_->set(0);
        fade_->animateTo(1, kFade);
        resetZoom();
    };
    // Skips the value present at construction, so opening the view does not count as a change of
    // identity.
    state_->showingOriginal.subscribeDropFirst([identityChanged](const bool&) { identityChanged(); })
        .store(subscriptions_);
    // Changes of other photo properties, such as its file names, leave the zoom and the fade
    // alone.
    if (photo_)
        photo_->observe([identityChanged](Photo::Property p) {
                  if (p == Photo::Property::id)
                      identityChanged();
              })
            .store(subscriptions_);
    state_->loadedImage.subscribe([this](const gpu::PlatformImage& image) { imageChanged(image); }).store(subscriptions_);
}

PhotoPreviewView::~PhotoPreviewView() = default;

QString PhotoPreviewView::badgeText() const
{
    if (!photo_ || !photo_->originalFileName())
        return {};
    return state_->showingOriginal.value() ? QStringLiteral("ORIGIN") : QStringLiteral("KIPLO");
}

// Within this class it runs from showEvent() alone; a change of the compare state does not reload
// by itself, and the new image then has to come through the shared state.
void PhotoPreviewView::loadPreviewImage()
{
    if (!photo_)
        return;
    const bool original = state_->showingOriginal.value();
    const std::optional<std::string> name = original ? photo_->originalFileName() : photo_->imageFileName();
    // The number is taken here and not on the background queue, so overlapping loads rank by when
    // they were asked for, not by when they were read.
    const std::uint64_t load = state_->scheduleLoad();
    // A weak pointer, so a slow read does not keep the state alive after its screens have gone;
    // the result is then dropped.
    std::weak_ptr<PhotoPreviewState> weakState = state_;
    DispatchQueue::global(QoS::userInitiated).async([weakState, original, name, load] {
        auto& files = ImageFileManager::shared();
        // A photo without an original gives an empty image, which is still published and clears
        // the picture.
        gpu::PlatformImage image = original ? (name ? files.loadOriginal(name) : gpu::PlatformImage())
                                            : files.loadImage(name);
        MainQueue::async([weakState, load, image] {
            if (auto state = weakState.lock())
                state->completeLoad(load, image);
        });
    });
}

void PhotoPreviewView::imageChanged(const gpu::PlatformImage& image)
{
    // Every change of image takes a new number, so a worker still busy with an earlier image finds
    // its own number outdated when it returns.
    const std::uint64_t job = ++screenJob_;
    const std::optional<AnimationCurve> transition = state_->transition();
    // An empty image needs no worker and takes effect at once.
    if (image.isNull()) {
        if (!full_.isNull()) {
            previousFull_ = full_;
            previousScreen_ = screen_;
            fade_->set(0);
            fade_->animateTo(1, transition.value_or(kFade));
        }
        full_ = {};
        screen_ = {};
        update();
        return;
    }
    // Turning a large picture upright and scaling it for the screen run on a worker.
    const QSize bounds = (size() * devicePixelRatioF()).expandedTo(QSize(1, 1));
    // Both bitmaps come back together, so full_ and screen_ are replaced in one step and belong to
    // the same picture.
    struct Copies {
        QImage full, screen;
    };
    runOnWorker(this,
        [image, bounds] {
            QImage full = image.uprightBitmap();
            return Copies{full, screenCopy(full, bounds)};
        },
        [this, job, transition](const Copies& copies) {
            if (job != screenJob_)
                return;
            // Three cases follow. A first picture always fades in, with no old one beneath it; a
            // replacement with a transition cross-fades; a replacement without one is swapped in
            // place and leaves a fade that is already running untouched.
            const bool appearing = full_.isNull();
            if (appearing) {
                previousFull_ = {};
                previousScreen_ = {};
            } else if (transition) {
                previousFull_ = full_;
                previousScreen_ = screen_;
            }
            full_ = copies.full;
            screen_ = copies.screen;
            if (appearing || transition) {
                fade_->set(0);
                fade_->animateTo(1, transition.value_or(kFade));
            }
            update();
        });
}

// Renews the screen copy when the widget has outgrown it. The old copy stays in use until the
// worker delivers the new one.
void PhotoPreviewView::prepareScreenCopy()
{
    if (full_.isNull())
        return;
    // In device pixels: 400×800 points at a ratio of 2 make 800×1600. The floor of 1×1 matters
    // because screenCopy() returns a null image for empty bounds.
    const QSize bounds = (size() * devicePixelRatioF()).expandedTo(QSize(1, 1));
    // A copy that is too large is kept: 1200×900 still serves bounds of 800×600. Taking the
    // smaller of picture and bounds stops a small picture, which cannot give more pixels, from
    // being copied again at each resize.
    if (!screen_.isNull() && screen_.width() >= std::min(full_.width(), bounds.width())
        && screen_.height() >= std::min(full_.height(), bounds.height()))
        return;
    const std::uint64_t job = ++screenJob_;
    runOnWorker(this, [full = full_, bounds] { return screenCopy(full, bounds); },
        [this, job](const QImage& screen) {
            if (job == screenJob_) {
                screen_ = screen;
                update();
            }
        });
}

// The placement at this moment of the animation. Halfway from 2.5× to 1× the scale is 1.75. The
// target is computed afresh on each call, so a gesture that alters it needs no extra bookkeeping.
PhotoPreviewView::Placement PhotoPreviewView::shown() const
{
    const Placement to = target();
    const double t = motion_->value();
    if (t >= 1)
        return to;
    return {from_.scale + (to.scale - from_.scale) * t, lerp(from_.offset, to.offset, t)};
}

void PhotoPreviewView::settle(bool animated)
{
    if (!animated) {
        // At 1 shown() returns the target itself, which also cuts short a spring still under way.
        motion_->set(1);
    } else {
        from_ = shown();
        motion_->set(0);
        motion_->animateTo(1, kSpring);
    }
    update();
}

void PhotoPreviewView::finishAnimations()
{
    motion_->finish();
    fade_->finish();
}

std::optional<AnimationCurve> PhotoPreviewView::lastMotionCurve() const { return motion_->lastStyle(); }
std::optional<AnimationCurve> PhotoPreviewView::lastFadeCurve() const { return fade_->lastStyle(); }

void PhotoPreviewView::resetZoom()
{
    finalScale_ = 1.0;
    currentScale_ = 1.0;
    finalOffset_ = {};
    currentOffset_ = {};
    settle(true);
}

void PhotoPreviewView::pinchChanged(double magnification)
{
    // Not clamped while the fingers move, so the picture can go past 1× or 5× until pinchEnded()
    // brings the scale back into range.
    currentScale_ = magnification;
    settle(false);
}

void PhotoPreviewView::pinchEnded(double magnification)
{
    // The scale settles at once; a return to 1× brings the picture back to the centre with the
    // spring.
    const Placement before = shown();
    // From 2×, a pinch of 0.3 gives 0.6 and is clamped to 1. The clamp returns the limit itself,
    // which is why the exact comparison with 1.0 below works.
    finalScale_ = std::clamp(finalScale_ * magnification, kMinimumScale, kMaximumScale);
    currentScale_ = 1.0;
    if (finalScale_ == 1.0) {
        finalOffset_ = {};
        currentOffset_ = {};
        // Starts at the new scale but the old offset, so the spring moves the position alone. The
        // offset was read before the fields changed, since shown() depends on them.
        from_ = {target().scale, before.offset};
        motion_->set(0);
        motion_->animateTo(1, kSpring);
        update();
        return;
    }
    settle(false);
}

void PhotoPreviewView::dragChanged(QPointF translation)
{
    if (finalScale_ <= 1.0)
        return;
    // The picture follows the pointer without a bound during the drag; dragEnded() applies the
    // bound.
    currentOffset_ = translation;
    settle(false);
}

void PhotoPreviewView::dragEnded(QPointF translation)
{
    lastPanOverflow_ = {};
    if (finalScale_ <= 1.0)
        return;
    const QPointF wanted = finalOffset_ + translation;
    currentOffset_ = {};
    // Half of what the zoom adds to the widget's width. At 400 points and 2.5× the bound is 300,
    // so a pan to x = 350 settles at 300 and leaves an overflow of 50.
    const double bound = (finalScale_ - 1) * width() * 0.5;
    finalOffset_ = QPointF(std::clamp(wanted.x(), -bound, bound), std::clamp(wanted.y(), -bound, bound));
    lastPanOverflow_ = wanted - finalOffset_;
    settle(false);
}

void PhotoPreviewView::doubleTap()
{
    // Any zoom counts, so 1.3× goes back to 1× and not on to 2.5×.
    if (finalScale_ > 1.0) {
        finalScale_ = 1.0;
        finalOffset_ = {};
        currentOffset_ = {};
    } else {
        // The settled offset is already zero at 1×, so the zoom is about the centre wherever the
        // tap fell.
        finalScale_ = kDoubleTapScale;
    }
    settle(true);
}

QRectF PhotoPreviewView::fittedRect() const
{
    const gpu::PlatformImage image = state_->loadedImage.value();
    QSizeF size = image.isNull() ? QSizeF(full_.size()) : QSizeF(image.pixelSize());
    if (size.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    // A 4000×3000 picture in a 400×800 widget becomes 400×300 and is centred at y = 250.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

QRectF PhotoPreviewView::pictureRect() const
{
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty())
        return {};
    const Placement p = shown();
    const QSizeF size = fitted.size() * p.scale;
    // Scaling is about the centre and the offset is added unscaled, in points. The 400×300
    // rectangle at (0, 250), at 2× with an offset of (50, 0), becomes 800×600 at (-150, 100).
    const QPointF centre = fitted.center() + p.offset;
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void PhotoPreviewView::drawPicture(QPainter& painter, const QImage& full, const QImage& screen, const QRectF& rect,
                                   double opacity) const
{
    if (full.isNull() || rect.isEmpty() || opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    // The screen copy may be stretched by up to 5 %: one 800 pixels wide serves up to 840 device
    // pixels. Beyond that the full picture is used to keep detail.
    if (!screen.isNull() && rect.width() * dpr <= screen.width() * 1.05) {
        painter.drawImage(rect, screen);
    } else {
        // Zoomed in: only the visible part of the full picture.
        const QRectF visible = rect.intersected(QRectF(this->rect()));
        if (!visible.isEmpty()) {
            // Maps the visible part back to picture pixels. With a picture 4000 pixels wide drawn
            // 1000 points wide from x = -300 in a 400-point widget, sx is 4 and the source starts
            // at 1200 and is 1600 wide.
            const double sx = full.width() / rect.width(), sy = full.height() / rect.height();
            const QRectF source((visible.x() - rect.x()) * sx, (visible.y() - rect.y()) * sy, visible.width() * sx,
                                visible.height() * sy);
            painter.drawImage(visible, full, source);
        }
    }
    painter.restore();
}

namespace {
QFont badgeFont() { return style::tracked(Bundle::font(QStringLiteral("nn1050"), kBadgeFontSize), kBadgeTracking); }
} // namespace

QRectF PhotoPreviewView::badgeRect() const
{
    const QString text = badgeText();
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(badgeFont());
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    // Text of 60×15 in a 400-point widget gives a capsule of 84×27 at x = 158, with equal space on
    // both sides.
    return {(width() - textSize.width()) / 2 - kBadgePadX, kBadgeTop, textSize.width() + 2 * kBadgePadX,
            textSize.height() + 2 * kBadgePadY};
}

void PhotoPreviewView::drawBadge(QPainter& painter) const
{
    const QString text = badgeText();
    if (text.isEmpty())
        return;
    const QFont font = badgeFont();
    const QRectF capsule = badgeRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, QColor(0, 0, 0, 153));
    painter.setPen(QPen(style::white(0.15), 0.5));
    painter.drawPath(path);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, text);
    painter.restore();
}

void PhotoPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF rect = pictureRect();
    const double f = fade_->value();
    // Both pictures use the same rectangle, so zoom and pan move them together during a
    // cross-fade. At f = 1 drawPicture() skips the old one.
    drawPicture(painter, previousFull_, previousScreen_, rect, 1 - f);
    drawPicture(painter, full_, screen_, rect, f);
    drawBadge(painter);
}

void PhotoPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not read the file again.
    if (!event->spontaneous())
        loadPreviewImage();
}

void PhotoPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    prepareScreenCopy();
}

} // namespace kiplo
