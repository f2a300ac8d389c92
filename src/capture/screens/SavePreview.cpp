/*
 * Shows an edited photo beside a column of buttons that save it, open it in an editor, compare it
 * with the original, or close the screen. The edited GPU image is drawn by a GPU view until a
 * worker has rendered it to a bitmap; from then on the bitmap is painted, and saving reuses it.
 * Three animated values hold the pinch scale, the edited/original mix and the screen's fade, and
 * their change signals drive the repaints. A save counts down one or two asynchronous answers and
 * ends in a single alert. Closing fades the screen out first, then dismisses it, and only
 * afterwards tells the opener.
 */
#include "capture/screens/SavePreview.h"

#include "capture/CaptureScreenHooks.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/SizeText.h"
#include "core/settings/CameraSettings.h"
#include "effects/util/ImageUtilities.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/Context.h"
#include "gpu/ImageView.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/Animation.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo {

using capture::sizeText;
using style::black;
using style::white;

namespace {

// The rectangle of `size` fitted whole into `area`, scaled by `scale` about the area's centre.
QRectF fitted(QSizeF size, const QRectF& area, double scale)
{
    // An empty photo or area gives a null rectangle, so callers get nothing to draw into rather
    // than a division by a zero side.
    if (size.isEmpty() || area.isEmpty())
        return {};
    // A 4000x3000 photo in a 1000x600 area fits at 800x600. With a scale of 1.5 it becomes
    // 1200x900 about the centre (500, 300), so its top left lies at (-100, -150) and the widget
    // clips the overhang.
    const QSizeF fit = size.scaled(area.size(), Qt::KeepAspectRatio) * scale;
    return QRectF(area.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
}

// One control of the column: icon, text and a flexible space on a faint rounded plate.
class ControlButton : public PaintedButton {
public:
    // The base class is built before icon_, text_ and iconSize_, so the paint closure only
    // captures `this` here and reads those fields when it is called, which has to be after
    // construction.
    ControlButton(QString icon, QString text, double iconSize, QWidget* parent)
        : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
          icon_(std::move(icon)), text_(std::move(text)), iconSize_(iconSize)
    {
        setAccessibleName(text_);
    }
    // Changes the face of a live button. The accessible name has to follow the text, and the
    // repaint is asked for because the face is drawn from these fields.
    void setContent(QString icon, QString text)
    {
        icon_ = std::move(icon);
        text_ = std::move(text);
        setAccessibleName(text_);
        update();
    }

private:
    void paintFace(QPainter& p, const QRectF& frame) const
    {
        // A disabled control is drawn dimmed.
        p.setOpacity(isEnabled() ? 1.0 : 0.4);
        // The half-pixel inset keeps the outline inside the frame: a pen 1 wide centred on 0.5
        // covers 0 to 1, while on the frame's edge half of it would be cut off.
        const QRectF plate = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(plate, 10, 10);
        p.fillPath(path, white(0.06));
        p.setPen(QPen(white(0.08), 1));
        p.drawPath(path);
        const QColor foreground = white(isDown() ? 0.6 : 0.85);
        const double iconBox = 24;
        // The icon is centred in a fixed 24-wide box whatever its own size, so the texts of the
        // rows start at the same x for the 20 and the 18 point icons.
        const QPointF iconCentre(SavePreview::kSidePadding + iconBox / 2, frame.height() / 2);
        drawSymbol(p, icon_, iconSize_, foreground, iconCentre);
        QFont font = KiploViewTheme::font(12);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(font);
        p.setPen(foreground);
        const double textLeft = SavePreview::kSidePadding + iconBox + 12;
        p.drawText(QRectF(textLeft, 0, frame.width() - textLeft - SavePreview::kSidePadding, frame.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

    QString icon_;
    QString text_;
    double iconSize_;
};

// The "Original" badge over the picture.
class Badge : public QWidget {
public:
    // Sized once from its own text and font, with 12 of room at each side and 6 above and below;
    // the layout later only moves it. It lets mouse events through, so the picture beneath still
    // receives them.
    explicit Badge(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        f.setPointSizeF(12);
        f.setWeight(QFont::Medium);
        setFont(f);
        const QSize text = fontMetrics().size(Qt::TextSingleLine, text_);
        resize(text.width() + 24, text.height() + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, black(0.8));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_ = QStringLiteral("Original");
};

// The default for `parts_.render`, called on a worker. A missing context and a null bitmap both
// come back as nullopt, so callers have one failure to test.
std::optional<gpu::PlatformImage> renderBitmap(const gpu::Image& image)
{
    // A context of its own for every render.
    const std::shared_ptr<gpu::Context> context = gpu::Context::create();
    if (!context)
        return std::nullopt;
    gpu::PlatformImage bitmap = gpu::renderPlatformImage(*context, image);
    if (bitmap.isNull())
        return std::nullopt;
    return bitmap;
}

ProgressOverlayStyle savingStyle()
{
    ProgressOverlayStyle style;
    style.veil = black(0.7);
    style.spinnerScale = 1.8;
    QFont font;
    font.setPointSizeF(18);
    font.setWeight(QFont::Medium);
    style.font = font;
    style.cardFill = black(0.9);
    style.cornerRadius = 16;
    style.outline = white(0.1);
    style.outlineWidth = 1;
    style.padding = 40;
    style.spacing = 20;
    return style;
}

// Waits for several steps and reports the first failure once all have answered.
struct Join {
    // `waiting` must be set before the first step starts, since a step may answer at once. With
    // waiting = 2, a failure "A" followed by a success gives 1 and then 0, and `done` gets "A"; of
    // two failures the earlier one is kept. Each step must answer exactly once: a missing answer
    // means `done` is not called. There is no lock, so the answers have to come on one thread.
    int waiting = 0;
    std::optional<std::string> error;
    std::function<void(std::optional<std::string>)> done;
    void answer(std::optional<std::string> failure)
    {
        if (failure && !error)
            error = std::move(failure);
        if (--waiting == 0 && done)
            done(error);
    }
};

} // namespace

// ---- the picture

class SavePreview::Picture : public QWidget {
public:
    // A child of the preview that reads the preview's bitmaps and animated values directly, so
    // those values must exist before it first paints.
    explicit Picture(SavePreview& preview) : QWidget(&preview), preview_(preview) {}

    // The picture drawn now is a bitmap (the pinch acts only on those).
    bool showsBitmap() const
    {
        // Follows `showingOriginal_`, which flips as soon as Compare is pressed, not the mix that
        // is still fading.
        return preview_.showingOriginal_ ? preview_.originalUIImage_.has_value() : preview_.loadedImage_.has_value();
    }

    // Copies of the bitmaps at twice the size they are shown at, made on a worker: a full-size
    // photo scaled at every paint would hold the interface thread.
    void prepareDisplayCopies()
    {
        // In device pixels: a picture of 800x600 at a pixel ratio of 2 gives 3200x2400. The factor
        // of 2 leaves enough pixels for a pinch to double size. Before the first layout the size
        // is empty and nothing is made.
        const QSize target = size() * devicePixelRatioF() * 2;
        if (target.isEmpty())
            return;
        // `slot` points at a field of this widget. The widget is the preview's child, and the hop
        // is given the preview's lifetime, so the field is there for as long as that lifetime
        // runs.
        const auto make = [this, target](const std::optional<gpu::PlatformImage>& bitmap, QImage* slot) {
            if (!bitmap)
                return;
            runOnWorker(
                preview_.lifetime_,
                [image = *bitmap, target] {
                    // A photo that already fits is kept as it is and not enlarged. One that
                    // exceeds either side is reduced: 6000x4000 into 3200x2400 becomes 3200x2133.
                    const QImage upright = image.uprightBitmap();
                    if (upright.width() <= target.width() && upright.height() <= target.height())
                        return upright;
                    return upright.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                },
                [this, slot](QImage copy) {
                    *slot = std::move(copy);
                    update();
                });
        };
        // A missing bitmap is skipped, so a resize before the render is done prepares only the
        // original. The finished render calls this again for the edited side.
        make(preview_.loadedImage_, &edited_);
        make(preview_.originalUIImage_, &original_);
    }

protected:
    // Cross-fades the two bitmaps: at a mix of 0.25 the edited one is drawn at 0.75 and the
    // original over it at 0.25. A side at zero opacity, or one without a bitmap, costs nothing.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double mix = preview_.originalMix_->value();
        const double scale = preview_.shownScale_->value();
        const auto draw = [&](const std::optional<gpu::PlatformImage>& bitmap, const QImage& copy, double opacity) {
            if (!bitmap || opacity <= 0)
                return;
            // The target comes from the bitmap's size, not the copy's, so the picture doesn't
            // shift when a reduced copy takes over. Until the copy is there the full bitmap is
            // drawn.
            const QRectF target = fitted(bitmap->size(), rect(), scale);
            if (copy.isNull())
                return bitmap->draw(p, target, opacity);
            p.setOpacity(opacity);
            p.drawImage(target, copy);
            p.setOpacity(1);
        };
        draw(preview_.loadedImage_, edited_, 1 - mix);
        draw(preview_.originalUIImage_, original_, mix);
    }
    void resizeEvent(QResizeEvent*) override { prepareDisplayCopies(); }

private:
    SavePreview& preview_;
    QImage edited_;
    QImage original_;
};

// ---- the screen

SavePreview::SavePreview(std::optional<gpu::PlatformImage> original, gpu::Image edited, SavePreviewActions actions,
                         Parts parts, QWidget* parent)
    : QWidget(parent),
      originalUIImage_(original && !original->isNull() ? std::move(original) : std::nullopt),
      editedImage_(std::move(edited)),
      actions_(std::move(actions)),
      parts_(std::move(parts))
{
    setObjectName(QStringLiteral("SavePreview"));
    // Empty hooks are replaced here once, so the later code can call both without testing them.
    if (!parts_.render)
        parts_.render = renderBitmap;
    if (!parts_.convertToJpeg)
        parts_.convertToJpeg = ImageConverter::convertToJpeg;

    // Made before the picture and the first `updatePictureViews()`, which read them through these
    // pointers.
    shownScale_ = new AnimatedValue(1.0, this);
    originalMix_ = new AnimatedValue(0.0, this);
    fade_ = new AnimatedValue(1.0, this);

    picture_ = new Picture(*this);
    // The GPU views stand in while no bitmap is there; they draw on the display cycle.
    previewView_ = new gpu::ImageView(picture_);
    MetalImageViewRepresentable(previewView_).makeView();
    previewView_->setImage(editedImage_);
    originalPreviewView_ = new gpu::ImageView(picture_);
    MetalImageViewRepresentable(originalPreviewView_).makeView();
    // The original's GPU view shows only while there is no original (then it has nothing to
    // show): an original is drawn from its bitmap, never converted for that view.
    if (originalUIImage_) {
        log("📸 [SavePreview init] Original image set: " + sizeText(originalUIImage_->size()));
    } else {
        log("⚠️ [SavePreview init] No original image available");
    }
    auto* badge = new Badge(picture_);
    badge->setObjectName(QStringLiteral("originalBadge"));

    save_ = new ControlButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"), 20, this);
    edit_ = new ControlButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Edit"), 20, this);
    // Without an original there is nothing to compare, so the button isn't made. The connection,
    // the layout and `compare()` each test for it.
    if (originalUIImage_)
        compare_ = new ControlButton(QStringLiteral("sparkles"), QStringLiteral("Edited"), 20, this);
    close_ = new ControlButton(QStringLiteral("xmark"), QStringLiteral("Close"), 18, this);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(edit_, &QAbstractButton::clicked, this, [this] { edit(); });
    if (compare_)
        connect(compare_, &QAbstractButton::clicked, this, [this] { compare(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { close(); });

    // The scale matters only to the painted bitmaps, so a repaint is enough. The mix also decides
    // the visibility and alpha of the GPU views and the badge, so it goes through
    // `updatePictureViews()`.
    connect(shownScale_, &AnimatedValue::changed, picture_, [this] { picture_->update(); });
    connect(originalMix_, &AnimatedValue::changed, this, [this] { updatePictureViews(); });
    connect(fade_, &AnimatedValue::changed, this, [this](double v) { setAlpha(this, v); });

    PinchTrackerOptions options;
    // The pinch is a temporary look: whatever it reached, letting go animates back to 1. It is
    // watched on the picture, not on the whole screen.
    options.threshold = 0.01;
    PinchHandlers handlers;
    handlers.changed = [this](double magnification) { setScale(magnification, false); };
    handlers.ended = [this](double) { setScale(1.0, true); };
    pinch_ = GestureWatcher::of(picture_).trackPinches(options, handlers);

    // No animated value has changed yet, so the starting state, with the badge hidden, is set by
    // hand.
    updatePictureViews();
}

SavePreview::~SavePreview()
{
    // Ended first, while the object is still whole, because worker results and save answers are
    // bound to this lifetime and use members. An editor handed to the navigator need not be a
    // child of the preview, so it is asked to go explicitly.
    lifetime_.end();
    if (editor_)
        editor_->deleteLater();
}

double SavePreview::shownScale() const { return shownScale_->value(); }
QWidget* SavePreview::imageArea() const { return picture_; }
AlertOverlay* SavePreview::alert() const { return alert_; }
ProgressOverlay* SavePreview::savingOverlay() const { return overlay_; }
bool SavePreview::showSaveAlert() const { return !alert_.isNull(); }

// Names the side on show now, not the one a press would bring; the icon follows the same rule.
QString SavePreview::compareText() const
{
    return showingOriginal_ ? QStringLiteral("Original") : QStringLiteral("Edited");
}

QString SavePreview::compareIcon() const { return showingOriginal_ ? QStringLiteral("photo") : QStringLiteral("sparkles"); }

void SavePreview::screenDidAppear()
{
    // The jump to 0 comes first so that the fade starts from nothing. A screen already closing is
    // left alone, as this would fade it back in. With no duration the alpha stays at its initial
    // 1.
    if (parts_.fadeDuration > 0 && !closing_) {
        fade_->set(0);
        fade_->animateTo(1, AnimationCurve::easeInOut(parts_.fadeDuration));
    }
    renderForDisplay();
}

void SavePreview::renderForDisplay()
{
    // The render function and the image are copied into the closure, so the worker touches no
    // member of the screen.
    runOnWorker(
        lifetime_, [render = parts_.render, image = editedImage_] { return render(image); },
        [this](std::optional<gpu::PlatformImage> bitmap) {
            // A failed render leaves the GPU view in place.
            if (!bitmap)
                return;
            // Stored before the two calls below, since both read it: one makes the reduced copy,
            // the other hides the GPU view.
            loadedImage_ = std::move(bitmap);
            picture_->prepareDisplayCopies();
            updatePictureViews();
        });
}

// ---- Save

void SavePreview::save()
{
    // Only `finishSave()` clears this flag, so every way through a save has to end there;
    // otherwise the button stays disabled and the overlay stays up.
    if (isSaving_)
        return;
    setSaving(true);
    Haptics::impact(ImpactStyle::medium);
    // The bitmap shown is the photo rendered already; only before it is there does the save render.
    if (loadedImage_)
        return saveRendered(loadedImage_);
    // This render is used for the save alone and isn't kept for display. A failed one arrives as
    // nullopt, which `saveRendered()` turns into the error alert.
    runOnWorker(
        lifetime_, [render = parts_.render, image = editedImage_] { return render(image); },
        [this](std::optional<gpu::PlatformImage> bitmap) { saveRendered(std::move(bitmap)); });
}

void SavePreview::saveRendered(std::optional<gpu::PlatformImage> image)
{
    if (!image)
        return finishSave(std::string(kConvertFailed));
    if (originalUIImage_)
        log("📸 [SavePreview] Set original image for saving: " + sizeText(originalUIImage_->size()));
    // The guard ties the final step to the screen's lifetime, since it touches members. The join
    // itself is shared by the copies of `answer`, so it lives until the last step lets go of it.
    const OwnerGuard owner(lifetime_);
    auto join = std::make_shared<Join>();
    join->done = owner.guard([this](std::optional<std::string> error) { finishSave(std::move(error)); });
    // The in-place save, and with automatic saving off the preview's own library copy, run side
    // by side; the alert waits for both.
    const bool ownCopy = !camera_settings::autoSave();
    // Set before either step starts: a hook that answered at once with the count still at 0 would
    // take it to -1, and the alert would not come.
    join->waiting = ownCopy ? 2 : 1;
    const auto answer = [join](std::optional<std::string> error) { join->answer(std::move(error)); };
    // A missing hook counts as a success, so that the count still reaches zero.
    if (actions_.processResultImage)
        actions_.processResultImage(*image, originalUIImage_, answer);
    else
        answer(std::nullopt);
    if (!ownCopy)
        return;
    // The closure takes copies of the album hook and of `answer` rather than `this`, so writing
    // the library copy doesn't depend on the screen still being there. Each of its ways out
    // answers once.
    parts_.convertToJpeg(*image, kJpegQuality, [savePhotoToAlbum = actions_.savePhotoToAlbum, answer](std::optional<QByteArray> data) {
        if (!data || data->isEmpty())
            return answer(std::string(kConvertFailed));
        log("📸 [SavePreview] Saving to Photos album");
        if (!savePhotoToAlbum)
            return answer(std::nullopt);
        savePhotoToAlbum(std::move(*data), answer);
    });
}

// Ends the saving state before the alert goes up. A success also clears the error left by an
// earlier save.
void SavePreview::finishSave(std::optional<std::string> error)
{
    setSaving(false);
    saveError_ = std::move(error);
    const QString title = saveError_ ? QStringLiteral("Error") : QStringLiteral("Saved");
    const QString message =
        saveError_ ? QString::fromStdString(*saveError_) : QStringLiteral("Photo saved to library");
    alert_ = AlertOverlay::present(this, title, message, {{QStringLiteral("OK"), AlertOverlay::Role::normal, {}}});
}

void SavePreview::setSaving(bool saving)
{
    isSaving_ = saving;
    save_->setEnabled(!saving);
    if (saving) {
        if (overlay_)
            overlay_->deleteLater();
        overlay_ = new ProgressOverlay(QStringLiteral("Saving..."), savingStyle(), this);
        // The hidden state is set before presenting, so the overlay doesn't flash at full strength
        // before its fade begins.
        overlay_->setVeilOpacity(0);
        overlay_->setCardTransition(0.00001, 0);
        overlay_->present();
        // Owned by the overlay, so the animation goes when the overlay does.
        auto* enter = new AnimatedValue(0, overlay_);
        connect(enter, &AnimatedValue::changed, overlay_, [overlay = overlay_.data()](double t) {
            overlay->setVeilOpacity(t);
            overlay->setCardTransition(std::max(t, 0.00001), t);
        });
        enter->animateTo(1, AnimationCurve::easeInOut(0.25));
        return;
    }
    if (!overlay_)
        return;
    // The member is cleared before the fade, so `savingOverlay()` is null at once and a save
    // started within that quarter second gets an overlay of its own. The old one is held only by
    // the local pointer.
    ProgressOverlay* overlay = overlay_;
    overlay_ = nullptr;
    // It no longer takes touches while it fades away.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* leave = new AnimatedValue(1, overlay);
    connect(leave, &AnimatedValue::changed, overlay, [overlay](double t) {
        overlay->setVeilOpacity(t);
        overlay->setCardTransition(std::max(t, 0.00001), t);
    });
    // Deleted later rather than directly, because this callback comes from an animation that the
    // overlay owns.
    leave->animateTo(0, AnimationCurve::easeInOut(0.25), [overlay](bool) { overlay->deleteLater(); });
}

// ---- Edit, Compare, pinch

void SavePreview::edit()
{
    // One editor at a time; the closure below clears the pointer when the editor is dismissed, and
    // Edit works again.
    if (editor_)
        return;
    QWidget* editor = capture::camera_hooks::savePreviewEditor(editedImage_, actions_.origin, OwnerGuard(this).guard([this] {
        // An editor covering the preview as its child goes with its dismissal.
        if (editor_ && editor_->parent() == this)
            editor_->deleteLater();
        editor_ = nullptr;
    }));
    // No editor to be had: the press does nothing, without a tap of feedback.
    if (!editor)
        return;
    editor_ = editor;
    Haptics::impact(ImpactStyle::light);
    Navigator* navigator = Navigator::main();
    if (navigator && navigator->isPresented(this)) {
        navigator->present(editor, QStringLiteral("VRX_UI"));
    } else {
        // Not on a navigator: the editor covers the preview itself.
        editor->setParent(this);
        // Reparenting hides a Qt widget, so it has to be shown again, and raised above the picture
        // and the buttons.
        editor->setGeometry(rect());
        editor->show();
        editor->raise();
    }
}

void SavePreview::compare()
{
    // The flag flips at once and the mix follows over kCompareDuration; the label and the pinch go
    // by the flag, the painting by the mix.
    showingOriginal_ = !showingOriginal_;
    originalMix_->animateTo(showingOriginal_ ? 1 : 0, AnimationCurve::easeInOut(kCompareDuration));
    // The cast holds because the constructor only ever puts a ControlButton in `compare_`; the
    // test covers a screen without an original.
    if (auto* button = static_cast<ControlButton*>(compare_))
        button->setContent(compareIcon(), compareText());
    updatePictureViews();
    Haptics::impact(ImpactStyle::light);
}

// The magnification is taken as it is, not multiplied onto the last one, since every pinch starts
// from 1. A release gets past the test below, so a pinch begun on a bitmap still returns to 1 if
// the side showing has none by then.
void SavePreview::setScale(double scale, bool released)
{
    // The pinch scales only a bitmap, not the GPU views.
    if (!picture_->showsBitmap() && !released)
        return;
    // `scale_` holds the goal at once, while `shownScale_` moves towards it and is what gets
    // painted.
    scale_ = scale;
    shownScale_->animateTo(scale, released ? AnimationCurve::spring(0.5, 1.0, 0) : AnimationCurve::spring(0.15, 0.85, 0.25));
}

// Brings the GPU views and the badge into line with the bitmaps and the mix. It runs at each step
// of the mix animation and when a bitmap arrives. With no edited bitmap and a mix of 0.25, the
// edited GPU view shows at 0.75; at a mix of 1 it is hidden altogether.
void SavePreview::updatePictureViews()
{
    const double mix = originalMix_->value();
    // The GPU views show while their side has no bitmap.
    previewView_->setVisible(!loadedImage_ && mix < 1);
    setAlpha(previewView_, 1 - mix);
    originalPreviewView_->setVisible(!originalUIImage_ && mix > 0);
    setAlpha(originalPreviewView_, mix);
    if (auto* badge = picture_->findChild<QWidget*>(QStringLiteral("originalBadge"))) {
        // Either condition is enough, so the badge is there from the press on and, on the way
        // back, stays until its fade has ended.
        badge->setVisible(showingOriginal_ || mix > 0);
        setAlpha(badge, mix);
        badge->raise();
    }
    picture_->update();
}

// ---- Close

void SavePreview::close()
{
    // The flag isn't reset, so a second press during the fade can't dismiss twice.
    if (closing_)
        return;
    closing_ = true;
    const auto dismiss = [this] {
        // Copied out first, because the dismissal may destroy the screen and `actions_` with it.
        std::function<void()> closed = actions_.closed;
        Navigator* navigator = Navigator::main();
        if (navigator && navigator->isPresented(this)) {
            navigator->dismiss(this);
        } else {
            hide();
            deleteLater();
        }
        // The camera takes over in the next turn.
        if (closed)
            MainQueue::async(std::move(closed));
    };
    if (parts_.fadeDuration <= 0)
        return dismiss();
    fade_->animateTo(0, AnimationCurve::easeInOut(parts_.fadeDuration), [this, dismiss](bool) { dismiss(); });
}

// ---- layout and painting

void SavePreview::resizeEvent(QResizeEvent*) { layoutViews(); }

// Puts the picture at the left, two thin lines beside it and the column at the right edge. The
// picture's width uses the same sum as the lines in `paintEvent()`, so the two must change
// together.
void SavePreview::layoutViews()
{
    const int w = width();
    const int h = height();
    const int imageWidth = std::max(0, w - kColumnWidth - 2 * kLineWidth);
    picture_->setGeometry(0, 0, imageWidth, h);
    previewView_->setGeometry(picture_->rect());
    originalPreviewView_->setGeometry(picture_->rect());
    if (auto* badge = picture_->findChild<QWidget*>(QStringLiteral("originalBadge")))
        badge->move((imageWidth - badge->width()) / 2, 16);

    // The column: its controls stacked and centred in its height less the padding.
    std::vector<std::pair<QAbstractButton*, int>> rows; // the control and the space before it
    // The space before each control is part of its row. Close follows Compare closely, but without
    // Compare it takes over the wide gap, so the second group stays apart from Save and Edit.
    rows.push_back({save_, kTopSpacer});
    rows.push_back({edit_, kRowSpacing});
    const int groupGap = kRowSpacing + kGroupGap + kRowSpacing;
    if (compare_) {
        rows.push_back({compare_, groupGap});
        rows.push_back({close_, kRowSpacing});
    } else {
        rows.push_back({close_, groupGap});
    }
    int content = kBottomPadding;
    for (const auto& [button, before] : rows)
        content += before + kRowHeight;
    const int columnTop = kColumnPadding;
    const int columnHeight = std::max(0, h - 2 * kColumnPadding);
    // If kColumnPadding were 20, a height of 500 would leave 460; rows of 300 then start at 20 +
    // 80 = 100. Rows taller than the column start at the padding and run over at the bottom, so
    // Save stays in view.
    int y = columnTop + std::max(0, (columnHeight - content) / 2);
    const int x = w - kColumnWidth + kSidePadding;
    const int buttonWidth = kColumnWidth - 2 * kSidePadding;
    for (const auto& [button, before] : rows) {
        y += before;
        button->setGeometry(x, y, buttonWidth, kRowHeight);
        y += kRowHeight;
    }
}

// Fills the background and draws the two lines between picture and column. The first fades from
// clear at the top to 0.15 in the middle and back, so it is at 0.075 a quarter of the way down;
// the second is an even 0.1.
void SavePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int lineX = width() - kColumnWidth - 2 * kLineWidth;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, white(0));
    gradient.setColorAt(0.5, white(0.15));
    gradient.setColorAt(1, white(0));
    p.fillRect(QRectF(lineX, 0, kLineWidth, height()), gradient);
    p.fillRect(QRectF(lineX + kLineWidth, 0, kLineWidth, height()), white(0.1));
}

// ---- presenting

bool SavePreviewHosting::present(const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited,
                                 SavePreviewActions actions, SavePreview::Parts parts)
{
    // Checked before anything is built: with no navigator or host the result is false, no screen
    // is made and `closed` isn't called, so the caller has to carry on by itself.
    Navigator* navigator = Navigator::main();
    if (!navigator || !navigator->host()) {
        log("Failed to find root view controller");
        return false;
    }
    // Made without a parent and handed to the navigator, which `close()` later asks to dismiss it.
    auto* preview = new SavePreview(original, edited, std::move(actions), std::move(parts));
    navigator->present(preview, QStringLiteral("SavePreview"));
    return true;
}

} // namespace kiplo
