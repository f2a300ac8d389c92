/*
 * Fills the left pane of a feature screen with one of three things, the result first, then the
 * demo comparison, then a placeholder card. refreshPane decides among them whenever the result
 * changes or the screen appears; the comparison is a child widget, while the other two are painted
 * by the pane itself. A request wrapped by withPreview leaves a reduced copy of its image in a
 * block shared with the screen, and painting picks that copy up through previewOf. The worker
 * writes the block and the interface thread reads it, so both take its mutex.
 */
#include "ai/screens/features/DemoFeatureScreen.h"

#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/FilledPhoto.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <mutex>

namespace kiplo::ai {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The longer side of the pane's copy of a result, in pixels.
constexpr int kPreviewSide = 1600;

// The flexible spacers' least height above and below the demo and the placeholder.
constexpr int kSpacerMinimum = 8;

gpu::PlatformImage bundleImage(const QString& name)
{
    return gpu::PlatformImage(Bundle::image(name));
}

} // namespace

// Held by shared_ptr from both the screen and the running request, so a request that outlives the
// screen still has somewhere to write.
struct DemoFeatureScreen::Preview {
    std::mutex mutex;
    qint64 key = 0; // the result's bitmap
    gpu::PlatformImage image;
};

// The left pane: result, demo comparison or placeholder.
class DemoFeatureScreen::Pane : public QWidget {
public:
    explicit Pane(DemoFeatureScreen& screen) : screen_(screen) {}

    // Becomes null by itself when the view is deleted, which is how refreshPane knows to build
    // another.
    QPointer<AiEdit_BeforeAfterView> comparison;
    bool placeholder = false;

    QRect contentRect() const { return rect().adjusted(0, kSpacerMinimum, 0, -kSpacerMinimum); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (comparison)
            comparison->setGeometry(contentRect());
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A result wins over the placeholder. With neither, nothing is painted and the comparison,
        // a child widget, covers the area.
        if (const auto result = screen_.resultImage.value())
            paintResult(p, *result);
        else if (placeholder)
            paintPlaceholder(p);
    }

private:
    // Fits the result into the padded pane, enlarging small ones too. In a pane of 880 x 680 the
    // room is 800 x 600, so a 2000 x 1000 result is drawn 800 x 400 with its top left at (40,
    // 140).
    void paintResult(QPainter& p, const gpu::PlatformImage& result)
    {
        const QRectF room = QRectF(rect()).adjusted(kResultPadding, kResultPadding, -kResultPadding, -kResultPadding);
        QSizeF fitted = result.size();
        // A pane narrower or lower than twice the padding gives a room of negative size, which
        // counts as empty.
        if (fitted.isEmpty() || room.isEmpty())
            return;
        fitted.scale(room.size(), Qt::KeepAspectRatio);
        const QRectF frame(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // Black at 30 %, radius 15, no offset: rings fading outwards.
        constexpr int kShadowRadius = 15;
        p.setPen(Qt::NoPen);
        // Five filled shapes, the largest first, with alpha 0.06 * (1 - r / 18): 0.01 at r = 15 up
        // to 0.05 at r = 3. They overlap, so the darkness adds up towards the picture.
        for (int r = kShadowRadius; r > 0; r -= 3) {
            QPainterPath ring;
            ring.addRoundedRect(frame.adjusted(-r, -r, r, r), kResultCorner + r, kResultCorner + r);
            p.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(0.3 * 3 / kShadowRadius * (1.0 - double(r) / (kShadowRadius + 3)))));
        }
        const double dpr = devicePixelRatioF();
        // The picture is prepared in device pixels and drawn into the logical frame: at a ratio of
        // 2, a frame of 800 x 400 asks for 1600 x 800 and a corner of 32.
        const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
        const QImage& picture = fitted_.get(screen_.previewOf(result), pixels, kResultCorner * dpr);
        if (!picture.isNull())
            p.drawImage(frame, picture);
    }

    void paintPlaceholder(QPainter& p)
    {
        // Half a unit inwards, so the outline of width 1 drawn last stays inside the pane and
        // falls on whole pixels.
        const QRectF card = QRectF(contentRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(card, kPlaceholderCorner, kPlaceholderCorner);
        QLinearGradient fill(card.topLeft(), card.bottomRight());
        fill.setColorAt(0, white(0.05));
        fill.setColorAt(1, white(0.02));
        p.fillPath(shape, fill);
        // Symbol 48, title (headline), description (subheadline), spacing 16, centred.
        const DemoTexts& texts = screen_.demoTexts();
        const QFont title = style::systemFont(17, QFont::DemiBold);
        const QFont description = style::systemFont(15);
        const double width = std::max(0.0, card.width() - 32);
        const QString descriptionText = Bundle::localizedString(texts.description);
        // The height of 10000 leaves the wrapped text unclipped, so the box returns the height it
        // really needs at this width.
        const QRectF descriptionBox = QFontMetricsF(description).boundingRect(
            QRectF(0, 0, width, 10000), Qt::AlignHCenter | Qt::TextWordWrap, descriptionText);
        const QImage symbol = Bundle::symbol(texts.symbol, 48, Qt::white);
        // A missing symbol still reserves its 48, so the texts keep their places.
        const double symbolHeight = symbol.isNull() ? 48 : symbol.height();
        const double titleHeight = QFontMetricsF(title).height();
        // Centres the whole stack. With a symbol of 48, a title of 21 and a description of 18, the
        // stack is 119 high and starts 59.5 above the card's centre.
        double top = card.center().y() - (symbolHeight + 16 + titleHeight + 16 + descriptionBox.height()) / 2;
        drawSymbol(p, texts.symbol, 48, white(0.3), QPointF(card.center().x(), top + symbolHeight / 2));
        top += symbolHeight + 16;
        p.setFont(title);
        p.setPen(white(0.8));
        p.drawText(QRectF(card.left() + 16, top, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   Bundle::localizedString(texts.title));
        top += titleHeight + 16;
        p.setFont(description);
        p.setPen(white(0.5));
        p.drawText(QRectF(card.left() + 16, top, width, descriptionBox.height()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, descriptionText);
        p.setPen(QPen(white(0.1), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

    DemoFeatureScreen& screen_;
    FilledPhotoCache fitted_;
};

DemoFeatureScreen::DemoFeatureScreen(std::string source, FeatureTexts texts, DemoTexts demo, QWidget* parent)
    : AiFeatureScreen(std::move(source), std::move(texts), parent), demo_(std::move(demo)),
      preview_(std::make_shared<Preview>())
{
    // The current value is not delivered; makeFeatureContent does the first refresh once there is
    // a pane.
    watches_.push_back(resultImage.subscribeDropFirst([this](const auto&) { refreshPane(); }));
}

QWidget* DemoFeatureScreen::makeFeatureContent()
{
    pane_ = new Pane(*this);
    pane_->setObjectName(QStringLiteral("demoPane"));
    refreshPane();
    return pane_;
}

// Visibility is asked relative to the pane, so the answer holds even while the screen itself is
// hidden.
QWidget* DemoFeatureScreen::demoComparison() const
{
    return pane_ && pane_->comparison && pane_->comparison->isVisibleTo(pane_) ? pane_->comparison.data() : nullptr;
}

bool DemoFeatureScreen::showsPlaceholder() const { return pane_ && pane_->placeholder; }

void DemoFeatureScreen::appeared()
{
    // A picture that cannot be loaded becomes nullopt, so refreshPane only has to test whether
    // both are there.
    demoBeforeImage = [&]() -> std::optional<gpu::PlatformImage> {
        auto image = bundleImage(demo_.beforeImageName);
        return image.isNull() ? std::nullopt : std::optional(image);
    }();
    demoAfterImage = [&]() -> std::optional<gpu::PlatformImage> {
        auto image = bundleImage(demo_.afterImageName);
        return image.isNull() ? std::nullopt : std::optional(image);
    }();
    // Must be set before refreshPane below, or failed pictures would leave the pane empty instead
    // of showing the placeholder.
    demoLoaded_ = true;
    demoImagesLoaded();
    // Reloaded pictures make a fresh comparison.
    if (pane_ && pane_->comparison) {
        // Deleted at once rather than later: refreshPane must already find the pointer null to
        // build a view from the new pictures.
        delete pane_->comparison.data();
    }
    refreshPane();
}

// With a result, both the comparison and the placeholder are off. Without one, two pictures give
// the comparison and a missing one gives the placeholder. A result only hides the comparison, so
// it comes back when the result is cleared.
void DemoFeatureScreen::refreshPane()
{
    if (!pane_)
        return;
    const bool result = resultImage.value().has_value();
    const bool demo = demoBeforeImage.value() && demoAfterImage.value();
    if (!result && demo && !pane_->comparison) {
        auto* comparison = new AiEdit_BeforeAfterView(demoBeforeImage.value(), demoAfterImage.value(), pane_);
        comparison->setObjectName(QStringLiteral("demo-before-after"));
        comparison->setGeometry(pane_->contentRect());
        pane_->comparison = comparison;
    }
    if (pane_->comparison)
        pane_->comparison->setVisible(!result && demo);
    const bool placeholder = demoLoaded_ && !result && !demo;
    // Only the change from off to on is reported; showing the screen again with the card still up
    // does not call placeholderShown a second time.
    const bool newlyShown = placeholder && !pane_->placeholder;
    pane_->placeholder = placeholder;
    pane_->update();
    if (newlyShown)
        placeholderShown();
}

web::ServiceTask::Call DemoFeatureScreen::withPreview(web::ServiceTask::Call call)
{
    // Captures the shared block and not the screen, because this runs on the worker and may finish
    // after the screen is gone.
    return [call = std::move(call), preview = preview_](std::stop_token stop) {
        auto result = call(stop);
        // Errors and images without pixels pass through untouched for requestEnded to judge.
        if (!result || result->isNull())
            return result;
        const QImage upright = result->uprightBitmap();
        if (std::max(upright.width(), upright.height()) <= kPreviewSide)
            return result;
        // The same size in points, fewer pixels.
        QImage small = upright.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Pixels per point of the copy: a result of 2000 x 1500 points with 4000 x 3000 pixels
        // shrinks to 1600 x 1200, giving 1600 / 2000 = 0.8.
        const double scale = double(small.width()) / result->size().width();
        // Locked only after the slow scaling, so painting is not held up by it.
        std::lock_guard lock(preview->mutex);
        // The key comes from the result's own bitmap, not the upright one, since previewOf
        // compares with that. Copies of a QImage sharing their data share the key, so it survives
        // the hand-over to the screen.
        preview->key = result->bitmap().cacheKey();
        preview->image = gpu::PlatformImage(std::move(small), scale);
        return result;
    };
}

// There is room for one copy only. A result that was small enough, or whose copy has been
// replaced, has no matching key and is drawn from its own pixels.
gpu::PlatformImage DemoFeatureScreen::previewOf(const gpu::PlatformImage& result) const
{
    std::lock_guard lock(preview_->mutex);
    return preview_->key == result.bitmap().cacheKey() && !preview_->image.isNull() ? preview_->image : result;
}

QWidget* DemoFeatureScreen::makeBeforeAfterContent()
{
    const auto photo = originalImage.value();
    const auto result = resultImage.value();
    // Null tells presentBeforeAfter to open nothing and to take its flag back.
    if (!photo || !result)
        return nullptr;
    auto* view = new AiEdit_BeforeAfterView(photo, result);
    view->setFixedSize(360, 270);
    return view;
}

std::string pointSizeText(QSizeF size) { return toText(size.width()) + "x" + toText(size.height()); }

} // namespace kiplo::ai
