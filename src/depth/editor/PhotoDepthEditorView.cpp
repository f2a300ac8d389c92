/*
 * Shows the photo depth editor: a zoomable picture with a focus ring and gestures, a compare
 * button, hints and notices, and the side panel. Changes in the view model only schedule a
 * refresh, and refresh() then works out from the model and the screen's flags what is visible,
 * which image is drawn and where each part lies. Gestures enter through the picture view, which
 * hands them to the screen; the screen changes its plain state and starts animated values that the
 * picture reads back when it paints. A tap that yields a focus point is stored in the model before
 * processing is started. Delayed and asynchronous callbacks hang on one lifetime object, which the
 * destructor ends first.
 */
#include "depth/editor/PhotoDepthEditorView.h"

#include "depth/editor/DepthEditorLayout.h"
#include "depth/editor/PhotoDepthEditorSidePanel.h"
#include "depth/editor/PhotoDepthEditorViewModel.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace kiplo {

namespace {

constexpr double kDragThreshold = 10;      // points before a press becomes a drag
constexpr double kLongPressDuration = 0.5; // seconds
constexpr double kPinchThreshold = 0.01;   // smallest change of magnification that starts a pinch

using style::black;
using style::white;

// A tracking of 0 leaves the font's own letter spacing alone; any other value is added between
// letters in absolute units, not as a percentage.
QFont editorFont(double size, double tracking = 0)
{
    QFont font = KiploViewTheme::font(size);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void impact(ImpactStyle style)
{
    ImpactFeedbackGenerator(style).impactOccurred();
}

// The zoom spring follows pinches and drags, which restart it with each new value; the reset
// spring serves jumps to a fixed zoom or back to the centre.
const AnimationCurve kZoomSpring = AnimationCurve::spring(0.15, 0.85, 0.25);
const AnimationCurve kResetSpring = AnimationCurve::spring(0.5, 1.0, 0);
const AnimationCurve kCompare = AnimationCurve::easeInOut(0.2);

// A symbol and a text in a row, centred in `rect`.
void drawSymbolRow(QPainter& p, const QRectF& rect, const QImage& symbol, const QString& text, const QFont& font,
                   const QColor& colour, double spacing)
{
    const QFontMetricsF metrics(font);
    // Image sizes are in device pixels, while the layout is in logical points: a symbol 32 pixels
    // wide at a ratio of 2 takes 16 points.
    const double symbolWidth = symbol.isNull() ? 0 : symbol.width() / symbol.devicePixelRatio();
    const double symbolHeight = symbol.isNull() ? 0 : symbol.height() / symbol.devicePixelRatio();
    const double textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    // The spacing counts only when both parts are there, so a symbol or a text alone is centred by
    // itself.
    const double gap = (symbolWidth > 0 && textWidth > 0) ? spacing : 0;
    // With a symbol of 16, a gap of 8 and a text of 76, the row is 100 wide; around a centre of
    // 200 it starts at 150 and the text at 174.
    double x = rect.center().x() - (symbolWidth + gap + textWidth) / 2;
    if (!symbol.isNull()) {
        p.drawImage(QRectF(x, rect.center().y() - symbolHeight / 2, symbolWidth, symbolHeight), symbol);
        x += symbolWidth + gap;
    }
    if (!text.isEmpty()) {
        p.setFont(font);
        p.setPen(colour);
        // The extra point keeps rounding of the measured advance from cutting the end of the text.
        p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

// Measures the row that drawSymbolRow() paints. Both must use the same font, spacing and gap rule,
// or a button sized here no longer fits its content.
QSizeF symbolRowSize(const QImage& symbol, const QString& text, const QFont& font, double spacing)
{
    const QFontMetricsF metrics(font);
    const double sw = symbol.isNull() ? 0 : symbol.width() / symbol.devicePixelRatio();
    const double sh = symbol.isNull() ? 0 : symbol.height() / symbol.devicePixelRatio();
    const double tw = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    return {sw + tw + ((sw > 0 && tw > 0) ? spacing : 0), std::max(sh, metrics.height())};
}

} // namespace

namespace depth_editor {

// The busy badge: the activity indicator at 0.8 of its size, padded 12, on a black circle at 0.7.
class BusyBadge : public QWidget {
public:
    // The 24 is the padding of 12 on both sides of the scaled indicator. The constructor rounds
    // the side up to whole points, so the circle is never smaller than this.
    static constexpr double kSide = ActivityIndicator::kBaseSize * 0.8 + 24;
    explicit BusyBadge(QWidget* parent) : QWidget(parent), indicator_(new ActivityIndicator(Qt::white, 0.8, this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(std::ceil(kSide)), int(std::ceil(kSide)));
        indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.7));
        p.drawEllipse(QRectF(rect()));
    }

private:
    ActivityIndicator* indicator_;
};

// A capsule button with a symbol and a text. The symbol is drawn once per content: the
// button's size is measured on it.
class CapsuleButton : public PaintedButton {
public:
    // build() fills this by position, so reordering or inserting a field silently shifts the
    // numbers given there.
    struct Style {
        QColor fill;
        QColor stroke; // none when transparent
        QColor content;
        double paddingX, paddingY, cornerRadius; // a negative radius draws a capsule
        double fontSize, tracking, symbolSize, spacing;
    };
    // The painting function is handed to the base before style_ and symbol_ exist. That works
    // because it captures only the button's pointer and reads the members when the button paints,
    // after construction.
    CapsuleButton(Style style, QWidget* parent)
        : PaintedButton(
              [this](QPainter& p, const QRectF& frame) {
                  // A line of width 1 is centred on its path, so the half-point inset keeps the
                  // whole outline inside the button.
                  const QRectF r = frame.adjusted(0.5, 0.5, -0.5, -0.5);
                  const double radius = style_.cornerRadius < 0 ? r.height() / 2 : style_.cornerRadius;
                  QPainterPath path;
                  path.addRoundedRect(r, radius, radius);
                  p.fillPath(path, style_.fill);
                  if (style_.stroke.alpha() > 0) {
                      p.setPen(QPen(style_.stroke, 1));
                      p.drawPath(path);
                  }
                  drawSymbolRow(p, frame, symbol_, text(), font(), style_.content, style_.spacing);
              },
              parent),
          style_(style)
    {
    }
    // Changes what sizeHint() reports but not the button's size: the caller has to resize it
    // afterwards, as layoutParts() does. An empty symbol name leaves a text-only button.
    void setContent(const QString& symbol, const QString& text)
    {
        setText(text);
        // The symbol is rendered in the content colour and at the widget's present pixel ratio, so
        // painting needs no further tinting or scaling.
        symbol_ = symbol.isEmpty() ? QImage()
                                   : Bundle::symbol(symbol, style_.symbolSize, style_.content, devicePixelRatioF());
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QSizeF row = symbolRowSize(symbol_, text(), font(), style_.spacing);
        return QSize(int(std::ceil(row.width() + 2 * style_.paddingX)), int(std::ceil(row.height() + 2 * style_.paddingY)));
    }
    // Hides the widget's own font, so that measuring in sizeHint() and painting in the
    // constructor's function use the same one.
    QFont font() const { return editorFont(style_.fontSize, style_.tracking); }

private:
    Style style_;
    QImage symbol_;
};

// The "TAP TO FOCUS" hint.
class TapHint : public QWidget {
public:
    // Starts fully transparent; the screen drives the opacity through opacity(), and each change
    // repaints the hint.
    explicit TapHint(QWidget* parent) : QWidget(parent), opacity_(0, this)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        symbol_ = Bundle::symbol(QStringLiteral("hand.tap"), 16, Qt::white, devicePixelRatioF());
        connect(&opacity_, &AnimatedValue::changed, this, [this] { update(); });
    }
    static QString text() { return QStringLiteral("TAP TO FOCUS"); }
    QSize sizeHint() const override
    {
        // Adds 16 at each side and 10 above and below. The font and spacing have to match those in
        // paintEvent().
        const QSizeF row = symbolRowSize(symbol_, text(), editorFont(11, 1), 8);
        return QSize(int(std::ceil(row.width() + 32)), int(std::ceil(row.height() + 20)));
    }
    AnimatedValue& opacity() { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity_.value());
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, black(0.7));
        p.setPen(QPen(white(0.3), 1));
        p.drawPath(path);
        drawSymbolRow(p, rect(), symbol_, text(), editorFont(11, 1), Qt::white, 8);
    }

private:
    QImage symbol_;
    AnimatedValue opacity_;
};

// The picture: the shown image fitted, zoomed and moved, the focus ring, and the gestures.
class PictureView : public QWidget {
public:
    // Holds no zoom, offset or focus state: the gestures go to the screen, and paintEvent() asks
    // the screen for the resulting rectangle and ring.
    explicit PictureView(PhotoDepthEditorView& screen, QWidget* parent) : QWidget(parent), screen_(screen)
    {
        setAttribute(Qt::WA_AcceptTouchEvents, false);
        grabGesture(Qt::PinchGesture);
        DragTrackerOptions drag;
        drag.threshold = kDragThreshold;
        drag.axis = DragAxis::free;
        drag.longPressDuration = kLongPressDuration;
        DragHandlers h;
        h.translated = [this](QPointF translation) { screen_.dragChanged(translation); };
        h.translationEnded = [this](QPointF translation) { screen_.dragEnded(translation); };
        h.tapped = [this](QPointF at) { screen_.tap(at); };
        h.doubleTapped = [this](QPointF) { screen_.doubleTap(); };
        h.longPressed = [this](QPointF) { screen_.longPressEnded(); };
        GestureWatcher::of(this).trackDrags(drag, std::move(h));
        GestureWatcher::of(this).trackPinches({.threshold = kPinchThreshold},
                         {[this](double m) { screen_.pinchChanged(m); }, [this](double) { screen_.pinchEnded(); }});
    }

    // Draws `image` from now on (a screen-sized copy is made off the interface thread).
    void setImage(const gpu::PlatformImage& image)
    {
        // refresh() calls this each time, mostly with the same picture. Comparing the bitmap's
        // cache key avoids scaling it again and repainting for nothing.
        if (image.bitmap().cacheKey() == image_.bitmap().cacheKey() && image.isNull() == image_.isNull())
            return;
        image_ = image;
        // The old copy belongs to the former picture and would be drawn in place of the new one,
        // since paintEvent() prefers the copy.
        screenCopy_ = QImage();
        if (!image.isNull())
            prepareScreenCopy();
        update();
    }
    const gpu::PlatformImage& image() const { return image_; }
    void setPrevious(QImage previous) { previous_ = std::move(previous); }
    // The picture as a plain image for the cross-fade: the scaled copy if it is ready, otherwise
    // the upright full bitmap. The caller checks first that there is an image.
    QImage currentPicture() const { return screenCopy_.isNull() ? image_.uprightBitmap() : screenCopy_; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The copy's resolution depends on the widget's size. Until a new one arrives the existing
        // copy is still drawn, stretched to the current rectangle.
        if (!image_.isNull())
            prepareScreenCopy();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF drawn = screen_.drawnImageRect();
        const double fade = screen_.compareFade_.value();
        // During a change of picture the former one is drawn at 1 − fade and the new one over it
        // at fade: at 0.25 that is 0.75 and 0.25. Without a former picture the new one is fully
        // opaque, whatever the fade says.
        if (!previous_.isNull() && fade < 1) {
            p.setOpacity(1 - fade);
            p.drawImage(drawn, previous_);
        }
        if (!image_.isNull()) {
            p.setOpacity(previous_.isNull() ? 1.0 : fade);
            if (!screenCopy_.isNull())
                p.drawImage(drawn, screenCopy_);
            else
                image_.draw(p, drawn);
        }
        p.setOpacity(1);
        const double ring = screen_.ring_.value();
        // The ring's value drives both size and opacity. At 0.5 the scale is 0.75, so the circle
        // of radius 30 is drawn at 22.5 with an opacity of 0.4; at 0 nothing is drawn, though the
        // focus point is still stored.
        if (screen_.focusPoint_ && ring > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(*screen_.focusPoint_);
            p.scale(0.5 + 0.5 * ring, 0.5 + 0.5 * ring);
            p.setOpacity(0.8 * ring);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), 30, 30);
            p.setOpacity(ring);
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.3));
            p.drawEllipse(QPointF(0, 0), 4, 4);
        }
    }

private:
    // A copy at twice the picture's size (for zooming), made on a worker; the full image is
    // drawn until it arrives.
    void prepareScreenCopy()
    {
        const QSizeF fitted = fittedImageFrame(image_.size(), size()).size();
        const double dpr = devicePixelRatioF();
        // For a picture fitted to 600 × 400 at a pixel ratio of 2 the target is 2400 × 1600. A
        // copy is made only if the image is wider than 3600 pixels; below that the gain is small
        // and the full image is drawn. An empty target, as before the first layout, also ends
        // here.
        const QSize target = (fitted * 2 * dpr).toSize();
        if (target.isEmpty() || image_.pixelSize().width() <= target.width() * 1.5)
            return;
        // The worker gets its own image object, because image_ may be replaced on the interface
        // thread while the scaling runs.
        const gpu::PlatformImage image = image_;
        const qint64 key = image.bitmap().cacheKey();
        runOnWorker(this,
            [image, target] { return image.uprightBitmap().scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation); },
            [this, key](const QImage& copy) {
                // The picture may have changed while the copy was being made; a late copy of the
                // former picture is dropped.
                if (image_.bitmap().cacheKey() == key) {
                    screenCopy_ = copy;
                    update();
                }
            });
    }

    PhotoDepthEditorView& screen_;
    gpu::PlatformImage image_;
    QImage screenCopy_;
    QImage previous_;
};

} // namespace depth_editor

using namespace depth_editor;

PhotoDepthEditorView::PhotoDepthEditorView(SaveCallback onSave, QWidget* parent)
    : PhotoDepthEditorView(std::move(onSave), new PhotoDepthEditorViewModel(), parent)
{
}

PhotoDepthEditorView::PhotoDepthEditorView(SaveCallback onSave, PhotoDepthEditorViewModel* model, QWidget* parent)
    : QWidget(parent), viewModel_(model), onSave_(std::move(onSave)), shownScale_(1.0, this), shownOffsetX_(0, this),
      shownOffsetY_(0, this), ring_(0, this), compareFade_(1, this)
{
    // The screen takes over the model it is given, which must not be null. The destructor deletes
    // it explicitly instead of leaving it to the order in which children are destroyed.
    viewModel_->setParent(this);
    setObjectName(QStringLiteral("PhotoDepthEditorView"));
    // Tells Qt not to clear the background, which obliges paintEvent() to fill the whole rectangle
    // on each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A replaceable default: a screen presented by the main navigator is dismissed through it, any
    // other is closed as an ordinary widget.
    dismiss = [this] {
        Navigator* navigator = Navigator::main();
        if (navigator && navigator->isPresented(this))
            navigator->dismiss(this);
        else
            close();
    };
    // Also replaceable. An empty result list, as when the picker is cancelled, is passed on as no
    // value; otherwise the limit of one makes the first result the choice.
    presentPicker = [](QWidget* parent, std::function<void(std::optional<QString>)> chosen) {
        media::PickerConfiguration configuration;
        configuration.filter = media::PickerFilter::images;
        configuration.selectionLimit = 1;
        media::PhotoPickerDialog::present(parent, configuration,
                                          [chosen = std::move(chosen)](std::vector<media::PickerResult> results) {
                                              chosen(results.empty() ? std::nullopt
                                                                     : std::optional<QString>(results.front().filePath));
                                          });
    };
    // The parts must exist before the connections below, which use picture_ as their receiver.
    build();
    for (AnimatedValue* v : {&shownScale_, &shownOffsetX_, &shownOffsetY_, &ring_, &compareFade_})
        connect(v, &AnimatedValue::changed, picture_, [this] { picture_->update(); });
    // Model values are not handled one by one: whichever changes, the same deferred refresh reads
    // them all again.
    auto refreshLater = [this](const auto&) { scheduleRefresh(); };
    PhotoDepthEditorViewModel& m = *viewModel_;
    subscriptions_.push_back(m.isModelLoaded.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.modelLoadFailed.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.originalImage.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.processedImage.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.displayImage.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.isProcessing.subscribeDropFirst(refreshLater));
    subscriptions_.push_back(m.showAlert.subscribeDropFirst(refreshLater));
    // Setting this flag is the request to open the picker, so whoever sets it needs no other call.
    // The flag goes back to false when the picker answers or cannot open.
    subscriptions_.push_back(showingImagePicker.subscribeDropFirst([this](bool showing) {
        if (showing)
            presentPickerNow();
    }));
    // Sets up the first state at once, without waiting for a value to change.
    refresh();
}

PhotoDepthEditorView::~PhotoDepthEditorView()
{
    // Ended before anything is torn down, so that guarded timers, picker answers and animation
    // callbacks no longer reach a screen that is being destroyed.
    lifetime_.end();
    if (focusIndicatorTimer_)
        focusIndicatorTimer_->invalidate();
    // Dropped while the model is still alive, so that nothing it publishes on its way out reaches
    // this screen.
    subscriptions_.clear();
    // The panel binds the model's values: it goes first, then the model (the first child).
    delete sidePanel_;
    sidePanel_ = nullptr;
    delete viewModel_;
}

PhotoDepthEditorView* PhotoDepthEditorView::present(Navigator& navigator)
{
    auto* screen = new PhotoDepthEditorView();
    navigator.present(screen, QStringLiteral("PhotoDepthEditorView"));
    return screen;
}

void PhotoDepthEditorView::build()
{
    // While the depth model loads: a spinner at 1.5 times its size over "Loading Effect...", on
    // a card of black at 0.8 with corners of 20, 40 around its content.
    ProgressOverlayStyle loading;
    loading.veil = Qt::transparent;
    loading.spinnerScale = 1.5;
    loading.font = editorFont(16);
    loading.textColor = white(0.8);
    loading.cardFill = black(0.8);
    loading.cornerRadius = 20;
    loading.outlineWidth = 0;
    loading.padding = 40;
    loading.spacing = 20;
    loadingCard_ = new ProgressOverlay(QStringLiteral("Loading Effect..."), loading, this);
    picture_ = new PictureView(*this, this);
    tapHint_ = new TapHint(this);
    busy_ = new BusyBadge(this);
    // In the order of Style: padding 16 and 8, a negative radius for a capsule, text of 10 with
    // tracking 1, a symbol of 14 and a spacing of 8.
    compare_ = new CapsuleButton({black(0.6), white(0.2), white(0.9), 16, 8, -1, 10, 1, 14, 8}, this);
    connect(compare_, &QAbstractButton::clicked, this, [this] { toggleCompare(); });
    // A child of the picture, unlike the compare button, so it moves and hides with it and its
    // position is relative to the picture. The fully transparent stroke means no outline.
    choose_ = new CapsuleButton({Qt::white, QColor(0, 0, 0, 0), Qt::black, 20, 12, 25, 14, 0, 16, 8}, picture_);
    choose_->setContent(QStringLiteral("photo.stack"), QStringLiteral("Choose photo"));
    connect(choose_, &QAbstractButton::clicked, this, [this] {
        showingImagePicker = true;
        impact(ImpactStyle::light);
    });
    divider_ = new QWidget(this);
    divider_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sidePanel_ = new PhotoDepthEditorSidePanel(*this, *viewModel_, this);
}

// Collects changes made in the same turn of the event loop: if the processed image, the shown
// image and the busy flag change together, one refresh follows. A direct refresh() in between
// clears the flag, and the pending timer then does nothing.
void PhotoDepthEditorView::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshScheduled_)
            refresh();
    });
}

// Derives the whole screen from the present state, so it can be called at any time and repeatedly.
// What must happen once per change, such as starting the hint's timer, is held back by flags.
void PhotoDepthEditorView::refresh()
{
    refreshScheduled_ = false;
    const PhotoDepthEditorViewModel& m = *viewModel_;
    // A failed load opens the editor as well; otherwise the loading card would stay for good.
    const bool editing = m.isModelLoaded() || m.modelLoadFailed();
    loadingCard_->setVisible(!editing);
    for (QWidget* w : std::initializer_list<QWidget*>{picture_, divider_, sidePanel_})
        w->setVisible(editing);

    const gpu::PlatformImage shown = shownImage();
    picture_->setImage(shown);
    choose_->setVisible(editing && shown.isNull());
    busy_->setVisible(editing && m.isProcessing());
    compare_->setVisible(editing && !m.processedImage().isNull());
    compare_->setContent(showingOriginal_ ? QString() : QStringLiteral("wand.and.stars"), compareButtonText());

    const bool hint = editing && showTapHint_ && !m.originalImage().isNull() && !m.isProcessing();
    // Only the step from absent to present starts the timer. Without hintPresent_ each refresh
    // during the hint would add another one.
    if (hint && !hintPresent_) {
        // The hint hides itself 3 s after it appears.
        runOnMainAfter(lifetime_, 3.0, [this] { setShowTapHint(false, AnimationCurve::easeOut(0.5)); });
    }
    hintPresent_ = hint;
    AnimatedValue& opacity = tapHint_->opacity();
    // The blink's middle leg heads for 0, so the target alone would make a refresh in that phase
    // start the blink again; blinking_ prevents it.
    if (hint && opacity.target() < 1 && !blinking_) {
        blinkTapHint();
    } else if (!hint && showTapHint_) {
        // Gone with the photo or while busy: removed at once.
        blinking_ = false;
        // blinking_ is already false here, so a callback of the interrupted blink returns without
        // starting its next leg.
        opacity.set(0);
    } else if (!hint && opacity.target() > 0) {
        // Reached when the hint was switched off but nothing has sent its opacity towards 0 yet. A
        // fade begun by setShowTapHint() already has that target and keeps its own curve.
        opacity.animateTo(0, AnimationCurve::easeOut(0.3), [this](bool) { scheduleRefresh(); });
    }
    // The widget stays while it fades out. The refresh scheduled at the end of the fade finds both
    // values at 0 and hides it.
    tapHint_->setVisible(hint || opacity.value() > 0 || opacity.target() > 0);
    refreshAlert();
    // Comes after the contents are set, because the compare button's size depends on its text and
    // symbol.
    layoutParts();
    update();
}

void PhotoDepthEditorView::refreshAlert()
{
    PhotoDepthEditorViewModel& m = *viewModel_;
    const QString message = QString::fromStdString(m.alertMessage());
    if (alert_ && (!m.showAlert() || alert_->message() != message)) {
        // Taken back, or its words changed: the card goes without answering for the person.
        AlertOverlay* gone = std::exchange(alert_, nullptr);
        // The handler would set showAlert to false, and with it lose the model's new notice when
        // only the words changed. With alert_ already null, the block below can present that
        // notice in the same call.
        gone->onClosed = nullptr;
        gone->trigger(QStringLiteral("OK"));
    }
    if (m.showAlert() && !alert_) {
        // A window-modal notice would keep the window system's close of the main window from
        // reaching it, and the application running: the notice covers the screen instead.
        alert_ = AlertOverlay::present(this, QStringLiteral("Notice"), message,
                                       {{QStringLiteral("OK"), AlertOverlay::Role::cancel, {}}});
        // Runs when the person closes the notice: the pointer is cleared first, then the model is
        // told, so the refresh that follows finds no notice to take back.
        alert_->onClosed = [this] {
            alert_ = nullptr;
            viewModel_->showAlert = false;
        };
    }
}

// True when the column left beside the panel would be narrower than the screen is high. With a
// panel 240 wide, 900 × 700 stacks (660 < 700) and 1000 × 700 does not (760).
bool PhotoDepthEditorView::isStacked() const { return width() - kSidePanelWidth < height(); }

// Places the parts by hand, as there is no Qt layout. Runs after each refresh and resize;
// positions are relative to the screen, except for the choose button inside the picture.
void PhotoDepthEditorView::layoutParts()
{
    const double W = width(), H = height();
    const bool stacked = isStacked();
    // Stacked, the panel is a band as high as its controls need, as wide as the screen.
    const double band = stacked ? std::min(H, double(sidePanel_->minimumSizeHint().height() + kBandPadding)) : 0;
    const double column = stacked ? W : std::max(0.0, W - kSidePanelWidth);
    const double pictureHeight = stacked ? std::max(0.0, H - band) : H;
    // The picture stack is 20 wider than its column, centred on it; the panel covers its right
    // overhang (stacked, the window's edge clips both).
    picture_->setGeometry(int(std::lround(-10.0)), 0, int(std::lround(column + 20)), int(pictureHeight));
    if (stacked) {
        divider_->setGeometry(0, int(pictureHeight), int(W), 1);
        // The fixed width has to change before the geometry is set: Qt keeps a widget within its
        // size limits, so the width of the other arrangement would win after a switch.
        sidePanel_->setFixedWidth(int(W));
        sidePanel_->setGeometry(0, int(pictureHeight) + 1, int(W), std::max(0, int(H - pictureHeight) - 1));
    } else {
        divider_->setGeometry(int(column) - 1, 0, 1, int(H));
        sidePanel_->setFixedWidth(int(kSidePanelWidth));
        sidePanel_->setGeometry(int(column), 0, int(kSidePanelWidth), int(H));
    }
    // Read only after picture_ has its new geometry, since the positions below are counted from
    // it.
    const QSizeF picture = pictureSize();
    choose_->resize(choose_->sizeHint());
    // The empty state: the symbol, 40, the button, centred together.
    const double emptyHeight = 60 + 40 + choose_->height();
    // With a button 44 high the group is 144; in a picture 744 high it starts at 300, which puts
    // the button at 400. paintEvent() finds the symbol's place from the button, here 300 to 360.
    choose_->move(int((picture.width() - choose_->width()) / 2), int((picture.height() - emptyHeight) / 2 + 100));
    // The picture overhangs its column by 10, so 20 from the picture's right edge is 10 from the
    // edge of the column.
    busy_->move(int(picture_->x() + picture.width() - 20 - busy_->width()), 20);
    compare_->resize(compare_->sizeHint());
    compare_->move(int(picture_->x() + (picture.width() - compare_->width()) / 2),
                   int(pictureHeight - 30 - compare_->height()));
    tapHint_->resize(tapHint_->sizeHint());
    tapHint_->move(int((column - tapHint_->width()) / 2), 50);
    // The order matters, as each raise puts a part above those before it: the panel covers the
    // picture's overhang, and the loading card ends up above the controls.
    sidePanel_->raise();
    divider_->raise();
    compare_->raise();
    busy_->raise();
    tapHint_->raise();
    loadingCard_->raise();
    // The notice covers them all.
    if (alert_)
        alert_->raise();
}

void PhotoDepthEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void PhotoDepthEditorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The divider is hidden while the effect loads, and then the black ground is all there is to
    // paint.
    if (!divider_->isVisible())
        return;
    // The divider: a soft white line fading out at both ends over a faint blurred line.
    const QRectF line = divider_->geometry();
    // The divider widget paints nothing; its geometry says where the line goes, and its longer
    // side whether it lies across (stacked) or upright.
    const bool across = line.width() > line.height();
    p.fillRect(across ? line.adjusted(0, -1, 0, 1) : line.adjusted(-1, 0, 1, 0), white(0.1 / 3));
    p.fillRect(line, white(0.1));
    QLinearGradient gradient(line.topLeft(), across ? line.topRight() : line.bottomLeft());
    gradient.setColorAt(0, white(0));
    gradient.setColorAt(0.5, white(0.15));
    gradient.setColorAt(1, white(0));
    p.fillRect(line, gradient);
    // The empty state's symbol.
    if (choose_->isVisible()) {
        // 60 points high, its bottom 40 above the button.
        const QPointF centre(picture_->x() + choose_->x() + choose_->width() / 2.0, choose_->y() - 40 - 60 / 2.0);
        drawSymbol(p, QStringLiteral("photo.on.rectangle.angled"), 60, white(0.3), centre);
    }
}

gpu::PlatformImage PhotoDepthEditorView::shownImage() const
{
    return showingOriginal_ ? viewModel_->originalImage() : viewModel_->displayImage();
}

QSizeF PhotoDepthEditorView::pictureSize() const
{
    return QSizeF(picture_->size());
}

// The fitted frame in the picture's coordinates, without zoom or offset; empty if there is no
// image. Taps are measured against this frame.
QRectF PhotoDepthEditorView::pictureFrame() const
{
    const gpu::PlatformImage shown = shownImage();
    return shown.isNull() ? QRectF() : fittedImageFrame(shown.size(), pictureSize());
}

// Scales the fitted frame about the picture's centre and then moves it; the offset itself is not
// scaled. For a picture of 820 × 600 with a frame of 800 × 600, a scale of 2 and an offset of (50,
// 0), the centre moves to (460, 300) and the result is 1600 × 1200 at (−340, −300).
QRectF PhotoDepthEditorView::drawnImageRect() const
{
    const QRectF frame = pictureFrame();
    const double s = shownScale_.value();
    const QPointF centre = QRectF(QPointF(0, 0), pictureSize()).center() + QPointF(shownOffsetX_.value(), shownOffsetY_.value());
    const QPointF fromCentre = frame.center() - QRectF(QPointF(0, 0), pictureSize()).center();
    const QSizeF size = frame.size() * s;
    return QRectF(centre + fromCentre * s - QPointF(size.width() / 2, size.height() / 2), size);
}

QString PhotoDepthEditorView::compareButtonText() const
{
    return showingOriginal_ ? QStringLiteral("ORIGINAL") : QStringLiteral("EDITED");
}

AlertOverlay* PhotoDepthEditorView::alert() const { return alert_; }
QWidget* PhotoDepthEditorView::loadingCard() const { return loadingCard_; }
QWidget* PhotoDepthEditorView::pictureView() const { return picture_; }
QWidget* PhotoDepthEditorView::tapHintView() const { return tapHint_; }
QWidget* PhotoDepthEditorView::busyBadge() const { return busy_; }
QAbstractButton* PhotoDepthEditorView::compareButton() const { return compare_; }
QAbstractButton* PhotoDepthEditorView::chooseButton() const { return choose_; }

// The horizontal offset speaks for both directions, as the two are started with the same curve
// throughout.
PhotoDepthEditorView::Animations PhotoDepthEditorView::lastAnimations() const
{
    return {shownScale_.lastStyle(), shownOffsetX_.lastStyle(), ring_.lastStyle(), tapHint_->opacity().lastStyle(),
            compareFade_.lastStyle()};
}

double PhotoDepthEditorView::tapHintOpacity() const
{
    return tapHint_->isVisible() ? tapHint_->opacity().value() : 0.0;
}

void PhotoDepthEditorView::finishAnimations()
{
    for (AnimatedValue* v : {&shownScale_, &shownOffsetX_, &shownOffsetY_, &ring_, &compareFade_})
        v->finish();
    // Finishing one leg lets its callback start the next, so a single call would leave the blink
    // under way.
    for (int step = 0; step < 3; ++step) // the blink's three legs
        tapHint_->opacity().finish();
    sidePanel_->finishAnimations();
}

// --- state changes ---

void PhotoDepthEditorView::setSelectedPhoto(const std::optional<QString>& photo)
{
    selectedPhoto_ = photo;
    // The hint is asked for from the load's callback, not at the moment of choosing, and the guard
    // covers a screen closed in the meantime.
    viewModel_->loadImage(photo, OwnerGuard(lifetime_).guard([this] { setShowTapHint(true, AnimationCurve::easeInOut(0.5)); }));
}

void PhotoDepthEditorView::presentPickerNow()
{
    // A request while the picker is open, or with no way to present one, is taken back, so that
    // the flag can be set again later.
    if (pickerOpen_ || !presentPicker) {
        showingImagePicker = false;
        return;
    }
    pickerOpen_ = true;
    // The answer may come long after this call returns, hence the guard. Both flags are cleared
    // before the choice is looked at, so cancelling also makes the picker available again.
    presentPicker(this, OwnerGuard(lifetime_).guard([this](std::optional<QString> chosen) {
        pickerOpen_ = false;
        showingImagePicker = false;
        // A cancelled picker leaves the selection as it was.
        if (chosen)
            setSelectedPhoto(chosen);
    }));
}

// scale_ is the value the gestures reckon with, shownScale_ the one on screen, which trails behind
// on the spring. Reckoning from the shown value would build that lag into the next pinch step.
void PhotoDepthEditorView::setScale(double scale)
{
    scale_ = scale;
    shownScale_.animateTo(scale, kZoomSpring);
}

void PhotoDepthEditorView::setDragOffset(QPointF offset)
{
    dragOffset_ = offset;
    shownOffsetX_.animateTo(offset.x(), kZoomSpring);
    shownOffsetY_.animateTo(offset.y(), kZoomSpring);
}

void PhotoDepthEditorView::setShowingOriginal(bool showing)
{
    if (showing == showingOriginal_)
        return;
    // Taken before the flag changes, while the picture view still holds the image that is to fade
    // out.
    const QImage before = picture_->image().isNull() ? QImage() : picture_->currentPicture();
    showingOriginal_ = showing;
    picture_->setPrevious(before);
    compareFade_.set(0);
    compareFade_.animateTo(1, kCompare, [this](bool) { picture_->setPrevious({}); });
    // Called directly instead of being scheduled, so the new picture is in place when the fade
    // starts.
    refresh();
}

// Showing only records the wish; refresh() decides whether the hint can appear and starts the
// blink, so the curve counts only when hiding. Hiding stops the blink before the fade begins, so
// that its callback starts no further leg.
void PhotoDepthEditorView::setShowTapHint(bool show, const AnimationCurve& curve)
{
    showTapHint_ = show;
    if (!show)
        blinking_ = false;
    if (!show && tapHint_->opacity().target() > 0)
        tapHint_->opacity().animateTo(0, curve, [this](bool finished) {
            // A fade cut short by another animation schedules nothing here; only a completed one
            // asks for the refresh that hides the widget.
            if (finished)
                scheduleRefresh();
        });
    scheduleRefresh();
}

// The hint comes in eased in and out over 0.5 s three times, reversing each time (in, out, in).
void PhotoDepthEditorView::blinkTapHint()
{
    const AnimationCurve curve = AnimationCurve::easeInOut(0.5);
    const OwnerGuard owner(lifetime_);
    blinking_ = true;
    // Each leg is started by the end of the one before, 1.5 s in all. A callback that finds
    // blinking_ cleared leaves the opacity to whoever cleared it; an interrupted leg clears it
    // itself, so that a later refresh may blink again.
    tapHint_->opacity().animateTo(1, curve, owner.guard([this, owner, curve](bool finished) {
        if (!blinking_)
            return;
        if (!finished) {
            blinking_ = false;
            return;
        }
        tapHint_->opacity().animateTo(0, curve, owner.guard([this, owner, curve](bool finished) {
            if (!blinking_)
                return;
            if (finished)
                tapHint_->opacity().animateTo(1, curve, owner.guard([this](bool) { blinking_ = false; }));
            else
                blinking_ = false;
        }));
    }));
}

void PhotoDepthEditorView::showFocusRing(bool show, const AnimationCurve& curve)
{
    showFocusIndicator_ = show;
    ring_.animateTo(show ? 1 : 0, curve);
}

void PhotoDepthEditorView::toggleCompare()
{
    setShowingOriginal(!showingOriginal_);
    impact(ImpactStyle::light);
}

// --- gestures ---

void PhotoDepthEditorView::tap(QPointF location)
{
    handleImageTap(location, pictureFrame());
}

void PhotoDepthEditorView::doubleTap()
{
    // Any zoom above 1 goes back to 1 and to the centre; otherwise the zoom goes to 2. The plain
    // state is set along with the animation, so a gesture that follows at once sees the final
    // values.
    if (scale_ > 1) {
        scale_ = 1.0;
        dragOffset_ = QPointF();
        shownScale_.animateTo(1.0, kResetSpring);
        shownOffsetX_.animateTo(0, kResetSpring);
        shownOffsetY_.animateTo(0, kResetSpring);
    } else {
        scale_ = 2.0;
        shownScale_.animateTo(2.0, kResetSpring);
    }
}

void PhotoDepthEditorView::pinchChanged(double magnification)
{
    // Written as a negated test so that NaN is turned away along with zero and negative values.
    if (!(magnification > 0))
        return;
    // The step is worked out from the previous magnification and the present one, so lastScale_
    // must be updated after the call, not before.
    const double next = pinchedScale(scale_, lastScale_, magnification);
    lastScale_ = magnification;
    setScale(next);
}

void PhotoDepthEditorView::pinchEnded()
{
    // Each pinch starts counting from 1 again; a value left over from the last one would make the
    // first step of the next jump.
    lastScale_ = 1.0;
}

void PhotoDepthEditorView::dragChanged(QPointF translation)
{
    // At normal size a drag does not move the picture. When zoomed, the drag's translation becomes
    // the offset as it stands.
    if (scale_ > 1)
        setDragOffset(translation);
}

void PhotoDepthEditorView::dragEnded(QPointF)
{
    // A zoomed picture stays where it was dragged; one at normal size or smaller returns to the
    // centre.
    if (scale_ <= 1) {
        dragOffset_ = QPointF();
        shownOffsetX_.animateTo(0, kResetSpring);
        shownOffsetY_.animateTo(0, kResetSpring);
    }
}

void PhotoDepthEditorView::longPressEnded()
{
    // Without a processed image there is nothing to compare, so a long press neither switches nor
    // taps back.
    if (viewModel_->processedImage().isNull())
        return;
    setShowingOriginal(!showingOriginal_);
    impact(ImpactStyle::light);
}

void PhotoDepthEditorView::handleImageTap(QPointF location, const QRectF& frame)
{
    const ImageTapState state{scale_, showingOriginal_, !viewModel_->processedImage().isNull(),
                              !viewModel_->originalImage().isNull()};
    // The decision is made by a free function of the same name from the state alone; without the
    // namespace the member function would hide it.
    switch (kiplo::handleImageTap(state)) {
    case ImageTapAction::unzoomThenFocus: {
        scale_ = 1.0;
        dragOffset_ = QPointF();
        shownScale_.animateTo(1.0, kResetSpring);
        shownOffsetX_.animateTo(0, kResetSpring);
        shownOffsetY_.animateTo(0, kResetSpring);
        // Focus is set 0.3 s after the zoom starts to go back. The frame passed in leaves zoom and
        // offset out, so it also fits the picture once it has returned to normal size.
        runOnMainAfter(lifetime_, 0.3, [this, location, frame] { setFocus(location, frame); });
        break;
    }
    case ImageTapAction::leaveComparing:
        setShowingOriginal(false);
        impact(ImpactStyle::light);
        break;
    case ImageTapAction::focus: setFocus(location, frame); break;
    case ImageTapAction::none: break;
    }
}

void PhotoDepthEditorView::setFocus(QPointF location, const QRectF& frame)
{
    // No point means the tap sets no focus, and the ring, the timer and the model stay untouched.
    const std::optional<QPointF> point = kiplo::setFocus(location, frame);
    if (!point)
        return;
    // The timer of an earlier tap would hide the new ring too soon: after taps at 0 s and 1 s it
    // would fire at 1.5 s, only half a second into the second ring.
    if (focusIndicatorTimer_)
        focusIndicatorTimer_->invalidate();
    // The screen keeps the tapped place in the picture's coordinates for drawing the ring; the
    // model gets the point worked out from the frame.
    focusPoint_ = location;
    showFocusRing(true, AnimationCurve::easeOut(0.2));
    // processImage() takes no arguments, so the point has to be in the model before the call.
    viewModel_->currentFocusPoint = *point;
    viewModel_->processImage();
    if (showTapHint_)
        setShowTapHint(false, AnimationCurve::easeOut(0.3));
    focusIndicatorTimer_ = Timer::scheduled(1.5, false, OwnerGuard(lifetime_).guard([this](Timer&) {
        showFocusRing(false, AnimationCurve::easeOut(0.3));
    }));
    impact(ImpactStyle::medium);
}

} // namespace kiplo
