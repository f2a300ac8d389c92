#include "classic/portrait/PortraitEditView.h"

#include "classic/controls/ResultGestures.h"
#include "core/film/EditorFilmChoices.h"
#include "effects/portrait/PortaitEffect.h"
#include "gpu/Context.h"
#include "gpu/ImageView.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Bundle.h"
#include "platform/KeyObserver.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ClockValue.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// The notice's highlight: the product's red.
const QColor kHighlight = QColor(226, 9, 19);

// The notice box: its colour, corners of 4.
class NoticeBox : public QWidget {
public:
    explicit NoticeBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    QColor color_ = Qt::black;
};

struct Prepared {
    gpu::Image origin;
    gpu::Image preview;
    std::optional<gpu::Image> previewMask;
};

// `image` rendered once into a bitmap of `size` (so every preview starts from its pixels).
gpu::Image renderedAt(gpu::Context& context, const gpu::Image& image, gpu::Size size)
{
    gpu::PixelBuffer buffer(gpu::pixelsFor(size.width), gpu::pixelsFor(size.height), gpu::PixelFormat::RGBA8);
    if (buffer.isNull() || !context.renderInto(image.resized(size), buffer))
        return image.resized(size);
    return gpu::Image::fromBuffer(buffer, true);
}

} // namespace

std::optional<gpu::Rect> portraitPreviewCrop(int screenSize, bool landscape)
{
    switch (screenSize) {
    case 1: // 16:9
        return landscape ? gpu::Rect{0, 0.125, 1, 0.75} : gpu::Rect{0.125, 0, 0.75, 1};
    case 3: // 3:2
        return landscape ? gpu::Rect{0, 0.056, 1, 0.89} : gpu::Rect{0.056, 0, 0.89, 1};
    case 2: // 1:1
        return landscape ? gpu::Rect{0.125, 0, 0.75, 1} : gpu::Rect{0, 0.125, 1, 0.75};
    default:
        return std::nullopt;
    }
}

int noticePercent(float value)
{
    // In single precision as the dials report it: 7 × 0.05 shows 35, not the 34 a double gives.
    const float percent = value * 100.0f;
    return std::isfinite(percent) ? int(std::trunc(percent)) : 0;
}

PortraitEditView::PortraitEditView(std::shared_ptr<PortraitCamera> camera, QWidget* parent)
    : QWidget(parent), camera_(std::move(camera)), context_(gpu::Context::create())
{
    setObjectName(QStringLiteral("PortraitEditView"));
    mainWrapper = new QWidget(this);
    mainWrapper->setObjectName(QStringLiteral("mainWrapper"));
    mainWrapper->setAutoFillBackground(true);
    QPalette pal = mainWrapper->palette();
    pal.setColor(QPalette::Window, Qt::black);
    mainWrapper->setPalette(pal);
    renderImageView = new gpu::ImageView(mainWrapper);
    renderImageView->setContext(context_);
    renderImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* box = new NoticeBox(mainWrapper);
    noticeView = box;
    noticeLabel = new QLabel(noticeView);
    noticeLabel->setAlignment(Qt::AlignCenter);
    noticeLabel->setFont(Bundle::font("DINAlternate-Bold", 14));
    QPalette labelPal = noticeLabel->palette();
    labelPal.setColor(QPalette::WindowText, Qt::white);
    noticeLabel->setPalette(labelPal);
    dialArea = new QWidget(this);
    dialArea->setObjectName(QStringLiteral("dialArea"));
    apetureSlider = new ApertureSlider(dialArea);
    blendSlider = new PortraitEffectSlider(dialArea);
    beautySlider = new PortraitEffectSlider(dialArea);
    noticeFade_ = std::make_unique<ClockValue>(0, [this] {
        if (noticeView)
            setAlpha(noticeView, noticeFade_->value());
    });
    layoutViews();
}

PortraitEditView::~PortraitEditView()
{
    lifetime_.end();
    if (noticeTimer)
        noticeTimer->invalidate();
    noticeFade_->setFrame({});
    LiveInstance<PortraitEditView>::clear(this);
}

PortraitEditView* PortraitEditView::instance() { return LiveInstance<PortraitEditView>::get(); }

void PortraitEditView::layoutViews()
{
    const int w = width(), h = height();
    const int column = int(kColumnWidth);
    mainWrapper->setGeometry(0, 0, std::max(0, w - column), h);
    renderImageView->setGeometry(mainWrapper->rect());
    if (originImageView)
        originImageView->setGeometry(mainWrapper->rect());
    noticeView->setGeometry((mainWrapper->width() - 200) / 2, 16, 200, 32);
    noticeLabel->setGeometry(noticeView->rect());
    // The column's middle: below the tabs, above the switch and the buttons.
    dialArea->setGeometry(w - column + 8, 56, column - 16, std::max(0, h - 56 - 124));
    const int gap = 6;
    const int dialWidth = std::max(0, (dialArea->width() - 2 * gap) / 3);
    int x = 0;
    for (PortraitDial* dial : {static_cast<PortraitDial*>(apetureSlider), static_cast<PortraitDial*>(blendSlider),
                               static_cast<PortraitDial*>(beautySlider)}) {
        if (dial)
            dial->setGeometry(x, 0, dialWidth, dialArea->height());
        x += dialWidth + gap;
    }
}

void PortraitEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

float PortraitEditView::readIntensity(const char* key) const
{
    // Anything but a finite number reads as the default (and stays stored until a dial writes).
    const std::optional<Value> stored = UserDefaults::standard().object(key);
    const std::optional<double> value = stored && stored->isNumber() ? stored->toDouble() : std::nullopt;
    if (!value || !std::isfinite(*value))
        return kDefaultIntensity;
    return std::clamp(float(*value), 0.0f, 1.0f);
}

void PortraitEditView::setup()
{
    LiveInstance<PortraitEditView>::set(this);
    // The portrait film, whoever chooses it (its panel's grid, series and slider, the swipes).
    for (const char* key : {FilterViewControllerPortrait::filterNameKey, FilterViewControllerPortrait::filterOpacityKey})
        filmObservations_.push_back(observeKey(lifetime_, key, [this] { renderPreview(); }));
    UserDefaults& defaults = UserDefaults::standard();
    for (const char* key : {saveKey_apeture, saveKey_blend, saveKey_beauty})
        if (!defaults.contains(key))
            defaults.set(key, Value(double(kDefaultIntensity)));
    effectIntensity = readIntensity(saveKey_apeture);
    blendIntensity = readIntensity(saveKey_blend);
    beautyIntensity = readIntensity(saveKey_beauty);
    apetureSlider->delegate = this;
    blendSlider->delegate = this;
    beautySlider->delegate = this;
    beautySlider->sliderMode = "beauty";
    renderImageView->setContentMode(gpu::ContentMode::AspectFit);
    ResultGestureHandlers handlers;
    handlers.longPress = [this](GestureState state) { handleTap(state); };
    handlers.swipe = [this](bool left) { handleGesture(left); };
    gestures_ = new ResultGestures(mainWrapper, std::move(handlers));
    gestures_->setLongPressSeconds(kPressSeconds);
    noticeFade_->set(0);
    setAlpha(noticeView, 0);
}

// ---- the photo

void PortraitEditView::setPortraitImage(const gpu::PlatformImage& photo, const gpu::Image& mask)
{
    image = photo;
    const int ticket = ++handOver_;
    preparing_ = true;
    // The photo as pixels and its 1200-wide preview (with the matte at the preview's size),
    // prepared off the interface thread.
    runOnWorker(
        lifetime_,
        [photo, mask, context = context_] {
            Prepared p;
            p.origin = gpu::imageFromPlatformImage(photo, false).unpremultiplied();
            if (p.origin.isEmpty())
                return p;
            const gpu::Size size{kPreviewWidth, kPreviewWidth * p.origin.height() / p.origin.width()};
            p.preview = renderedAt(*context, p.origin, size);
            if (!mask.isEmpty())
                p.previewMask = renderedAt(*context, mask, size);
            return p;
        },
        [this, ticket, mask](Prepared p) {
            if (ticket != handOver_)
                return;
            preparing_ = false;
            if (p.origin.isEmpty()) {
                log("portrainEditView: the photo has no pixels");
                return;
            }
            originImage = p.origin;
            previewPortraitImage = p.preview;
            if (!mask.isEmpty())
                maskImage = mask;
            previewMask_ = p.previewMask;
            renderPreview();
            runOnMainAfter(lifetime_, kHandOverSettle, [this, ticket] {
                if (ticket == handOver_)
                    afterHandOver();
            });
        });
}

void PortraitEditView::afterHandOver()
{
    if (!image || !originImage)
        return;
    originImageView = new gpu::ImageView(mainWrapper);
    originImageView->setObjectName(QStringLiteral("originImageView"));
    originImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    originImageView->setContext(context_);
    originImageView->setContentMode(gpu::ContentMode::AspectFit);
    originImageView->setGeometry(mainWrapper->rect());
    originImageView->setImage(*originImage);
    setAlpha(originImageView, 0);
    originImageView->show();
    originImageView->raise();
    noticeView->raise();
    apetureSlider->changeFromValue(effectIntensity);
    beautySlider->changeFromValue(beautyIntensity);
    blendSlider->changeFromValue(blendIntensity);
}

void PortraitEditView::renderPreview()
{
    if (!originImage) {
        log("portrainEditView originImage == nil");
        return;
    }
    if (!previewPortraitImage) {
        log("portrainEditView previewPortraitImage == nil");
        return;
    }
    if (!maskImage || !renderImageView)
        return;
    gpu::Image result = PortaitEffect::apply(*previewPortraitImage, previewMask_ ? *previewMask_ : *maskImage,
                                             effectIntensity, beautyIntensity, blendIntensity);
    const bool landscape = previewPortraitImage->height() < previewPortraitImage->width();
    if (const auto crop = portraitPreviewCrop(camera_ ? camera_->screenSize() : 0, landscape))
        result = result.croppedFractions(*crop);
    lastPreview_ = result;
    ++previewsRequested_;
    renderImageView->setImage(result);
}

// ---- the dials

void PortraitEditView::apertureValueChanged(float value)
{
    effectIntensity = value;
    UserDefaults::standard().set(saveKey_apeture, Value(value));
    showNotice(QStringLiteral("LENS EFFECT %1%").arg(noticePercent(value)), false);
    renderPreview();
}

void PortraitEditView::blendValueChanged(float value)
{
    blendIntensity = value;
    UserDefaults::standard().set(saveKey_blend, Value(value));
    renderPreview();
    showNotice(QStringLiteral("FILM EFFECT %1%").arg(noticePercent(value)), false);
}

void PortraitEditView::beautyValueChanged(float value)
{
    beautyIntensity = value;
    UserDefaults::standard().set(saveKey_beauty, Value(value));
    renderPreview();
    showNotice(QStringLiteral("BEAUTY %1%").arg(noticePercent(value)), false);
}

// ---- gestures

void PortraitEditView::handleGesture(bool left)
{
    FilterViewControllerPortrait::Panel* panel = FilterViewControllerPortrait::instance();
    if (!panel)
        return;
    // The preview follows the film the panel stores.
    left ? panel->selectNextFilm() : panel->selectPreviousFilm();
    const std::string name = FilterViewControllerPortrait::filterName();
    const std::string shown = name.substr(0, name.find('.'));
    if (!shown.empty())
        showNotice(QString::fromStdString(shown), false);
}

void PortraitEditView::handleTap(GestureState state)
{
    if (!originImageView || !renderImageView)
        return;
    // Held: the untouched photo. Released, cancelled or failed: the render again.
    const bool holding = state == GestureState::began || state == GestureState::changed;
    setAlpha(originImageView, holding ? 1 : 0);
    setAlpha(renderImageView, holding ? 0 : 1);
}

// ---- notices

void PortraitEditView::showNotice(const QString& text, bool highlight)
{
    noticeFade_->set(0);
    setAlpha(noticeView, 0);
    noticeHighlighted_ = highlight;
    static_cast<NoticeBox*>(noticeView)->setColor(highlight ? kHighlight : QColor(Qt::black));
    noticeText_ = text;
    noticeLabel->setText(text);
    noticeFade_->animateTo(1, AnimationCurve::easeInOut(kNoticeFadeIn));
    if (noticeTimer)
        noticeTimer->invalidate();
    noticeTimer = Timer::scheduled(kNoticeSeconds, false, [this, owner = OwnerGuard(lifetime_)](Timer&) {
        if (owner.alive())
            timerCallback();
    });
    if (noticeShown)
        noticeShown(text, highlight);
}

void PortraitEditView::timerCallback() { noticeFade_->animateTo(0, AnimationCurve::easeInOut(kNoticeFadeOut)); }

QString PortraitEditView::noticeText() const { return noticeText_; }

double PortraitEditView::noticeAlpha() const { return noticeFade_->value(); }

// ---- save and clear

bool PortraitEditView::saveImage()
{
    if (!originImage || !maskImage) {
        log("portrainEditView saveImage: no photo or matte to save");
        return false;
    }
    // Built here as a lazy graph; the save path's worker renders it.
    const gpu::Image result = PortaitEffect::apply(*originImage, *maskImage, effectIntensity, beautyIntensity, blendIntensity);
    if (!camera_) {
        saveFinished({PortraitSaveOutcome::Kind::failed, "No camera screen to save the photo through"});
        return true;
    }
    const OwnerGuard owner(lifetime_);
    camera_->saveEditedPortrait(result, camera_->deviceOrientation(), [this, owner](PortraitSaveOutcome outcome) {
        if (owner.alive())
            saveFinished(outcome);
    });
    return true;
}

void PortraitEditView::saveFinished(const PortraitSaveOutcome& outcome)
{
    switch (outcome.kind) {
    case PortraitSaveOutcome::Kind::saved:
        // The text is spelt so throughout the product.
        showNotice(QStringLiteral("SAVE COMPLEATE"), true);
        break;
    case PortraitSaveOutcome::Kind::previewed:
        break; // the save preview reports itself
    case PortraitSaveOutcome::Kind::failed:
        AlertOverlay::present(window(), QStringLiteral("Save failed"), QString::fromStdString(outcome.reason),
                              {{QStringLiteral("OK"), AlertOverlay::Role::cancel, {}}});
        break;
    }
    if (saveAnswered)
        saveAnswered(outcome);
}

void PortraitEditView::clear()
{
    ++handOver_;
    preparing_ = false;
    image.reset();
    originImage.reset();
    previewPortraitImage.reset();
    maskImage.reset();
    previewMask_.reset();
    lastPreview_.reset();
    if (renderImageView) {
        renderImageView->setImage({});
        renderImageView->hide();
        renderImageView->deleteLater();
        renderImageView = nullptr;
    }
    if (originImageView) {
        originImageView->setImage({});
        originImageView->hide();
        originImageView->deleteLater();
        originImageView = nullptr;
    }
    for (PortraitDial* dial : {static_cast<PortraitDial*>(apetureSlider), static_cast<PortraitDial*>(blendSlider),
                               static_cast<PortraitDial*>(beautySlider)})
        if (dial) {
            dial->hide();
            dial->deleteLater();
        }
    apetureSlider = nullptr;
    blendSlider = nullptr;
    beautySlider = nullptr;
    // No render follows a film chosen from now on.
    filmObservations_.clear();
    LiveInstance<PortraitEditView>::clear(this);
}

} // namespace kiplo
