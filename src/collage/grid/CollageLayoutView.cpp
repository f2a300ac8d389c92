/*
 * Draws the slots of a collage, keeps their scaled photo copies and spinners, and reports taps.
 * Changes of items, layout, configuration or size end in refresh(), which requests copies from
 * workers, places spinners and schedules a repaint; paintEvent draws the copies that have arrived.
 * Slot frames are computed on demand, while copies are keyed by the bitmap's cache key, so slots
 * with the same bitmap share one. During an animated layout change the blended frames serve
 * painting only: taps, spinners and copies already follow the new layout.
 */
#include "collage/grid/CollageLayoutView.h"

#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CollageRenderer.h"
#include "gpu/AreaScaler.h"
#include "platform/Bundle.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ProgressOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kiplo {

namespace {

// The stroke of a rectangle, centred on its edge.
void strokeRect(QPainter& p, const QRectF& frame, const QColor& colour, double width)
{
    // Qt's default join is bevelled and would cut the corners of a wide stroke; the mitre keeps
    // them square.
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

// An image that is present but null counts as no photo.
bool hasPhoto(const CollageItem& item) { return item.image && !item.image->isNull(); }

} // namespace

// ImageSlot

ImageSlot::ImageSlot(std::optional<CollageItem> item, int index, std::function<void(int)> onTap)
    : item_(std::move(item)), index_(index), onTap_(std::move(onTap))
{
}

ImageSlot::Content ImageSlot::content() const
{
    // A photo comes before loading, so a slot whose photo is being replaced keeps showing the old
    // one without a spinner.
    if (item_ && hasPhoto(*item_))
        return Content::photo;
    if (item_ && item_->isLoading)
        return Content::loading;
    return Content::empty;
}

void ImageSlot::tap() const
{
    if (onTap_)
        onTap_(index_);
}

void ImageSlot::paint(QPainter& p, const QRectF& frame, const QImage* displayCopy, const QImage* plus) const
{
    if (frame.isEmpty())
        return;
    p.save();
    // This black stays visible while a photo's copy is not ready yet.
    p.fillRect(frame, Qt::black);
    strokeRect(p, frame, frameColour(), kFrameWidth);
    switch (content()) {
    case Content::photo:
        if (displayCopy && !displayCopy->isNull()) {
            // The filling photo overhangs the frame on one axis unless the proportions match.
            // Intersecting, rather than replacing, keeps the rounded canvas clip that paintEvent
            // has set.
            p.setClipRect(frame, Qt::IntersectClip);
            p.drawImage(collage::aspectFillRect(QSizeF(displayCopy->size()), frame), *displayCopy);
        }
        break;
    case Content::loading:
        break; // the layout view's spinner
    case Content::empty: {
        const QRectF tile(frame.center() - QPointF(kTileSize / 2, kTileSize / 2), QSizeF(kTileSize, kTileSize));
        p.setPen(QPen(tileOutline(), kTileOutlineWidth));
        p.setBrush(tileFill());
        p.drawRoundedRect(tile, kTileCorner, kTileCorner);
        if (plus && !plus->isNull()) {
            // The symbol is rendered at the screen's pixel ratio, so its size in points is needed:
            // 40 pixels at ratio 2 are drawn 20 points wide.
            const QSizeF size = plus->deviceIndependentSize();
            p.drawImage(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), *plus);
        } else {
            drawSymbol(p, QStringLiteral("plus"), kPlusSize, plusColour(), frame.center());
        }
        break;
    }
    }
    p.restore();
}

// CollageLayoutView

CollageLayoutView::CollageLayoutView(std::vector<CollageItem> items, CollageLayout layout,
                                     CollageConfiguration configuration, std::function<void(int)> onItemTapped,
                                     QWidget* parent)
    : QWidget(parent), items_(std::move(items)), layout_(layout), configuration_(std::move(configuration)),
      onItemTapped_(std::move(onItemTapped)), move_(std::make_unique<ClockValue>(1, [this] { update(); }))
{
    setObjectName(QStringLiteral("CollageLayoutView"));
    // The view is still hidden here, so no copies are requested until showEvent.
    refresh();
}

CollageLayoutView::~CollageLayoutView() = default;

void CollageLayoutView::setItems(std::vector<CollageItem> items)
{
    items_ = std::move(items);
    refresh();
}

void CollageLayoutView::setCollageLayout(CollageLayout layout, std::optional<AnimationCurve> animation)
{
    if (animation) {
        // Must be read before move_ and layout_ change. If a move is still running, this gives the
        // blended frames on screen, so a second change starts from there without a jump.
        movedFrom_ = shownSlotFrames();
        move_->set(0);
        move_->animateTo(1, *animation);
    } else {
        move_->set(1);
    }
    layout_ = layout;
    refresh();
}

std::vector<QRectF> CollageLayoutView::shownSlotFrames() const
{
    std::vector<QRectF> frames = slotFrames();
    if (!move_->isAnimating())
        return frames;
    const double t = move_->value();
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRectF to = frames[i];
        // A slot the old layout did not have grows from the centre of its new frame: going from
        // two slots to four, slots 2 and 3 do so. Frames of slots that no longer exist vanish at
        // once.
        const QRectF from = i < movedFrom_.size() ? movedFrom_[i] : QRectF(to.center(), QSizeF(0, 0));
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        // A value of t above 1 could turn a shrinking side negative: from 100 to 20 at t = 1.3
        // gives −4, which becomes 0.
        frames[i] = QRectF(mix(from.left(), to.left()), mix(from.top(), to.top()), std::max(0.0, mix(from.width(), to.width())),
                           std::max(0.0, mix(from.height(), to.height())));
    }
    return frames;
}

void CollageLayoutView::setConfiguration(const CollageConfiguration& configuration)
{
    configuration_ = configuration;
    refresh();
}

void CollageLayoutView::setCanvasStyle(const CollageCanvasStyle& style)
{
    style_ = style;
    update();
}

std::vector<QRectF> CollageLayoutView::slotFrames() const
{
    return collage::collageScreenCells(layout_, width(), height(), configuration_.spacing);
}

std::optional<int> CollageLayoutView::slotAt(QPointF point) const
{
    // A point in a gap belongs to no slot. QRectF counts its edges as inside, so with spacing 0 a
    // point on a shared edge goes to the lower index.
    const std::vector<QRectF> frames = slotFrames();
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].contains(point))
            return int(i);
    return std::nullopt;
}

ImageSlot CollageLayoutView::slot(int index) const
{
    // An index beyond the items gives a slot without an item, which paints as empty and still
    // reports its index when tapped.
    std::optional<CollageItem> item;
    if (index >= 0 && size_t(index) < items_.size())
        item = items_[size_t(index)];
    return ImageSlot(std::move(item), index, onItemTapped_);
}

ActivityIndicator* CollageLayoutView::spinner(int index) const
{
    return index >= 0 && size_t(index) < spinners_.size() ? spinners_[size_t(index)] : nullptr;
}

const CollageLayoutView::Copy* CollageLayoutView::copyOf(const gpu::PlatformImage& photo) const
{
    const auto it = copies_.find(photo.bitmap().cacheKey());
    return it == copies_.end() ? nullptr : &it->second;
}

const QImage* CollageLayoutView::displayCopy(int index) const
{
    if (index < 0 || size_t(index) >= items_.size() || !hasPhoto(items_[size_t(index)]))
        return nullptr;
    const Copy* copy = copyOf(*items_[size_t(index)].image);
    // Null until the first copy arrives; while a larger one is being made, the earlier pixels are
    // still returned.
    return copy && !copy->pixels.isNull() ? &copy->pixels : nullptr;
}

bool CollageLayoutView::displayCopiesReady() const
{
    const std::vector<QRectF> frames = slotFrames();
    for (size_t i = 0; i < std::min(items_.size(), frames.size()); ++i) {
        // Slots without a photo or without area have nothing to wait for.
        if (!hasPhoto(items_[i]) || frames[i].isEmpty())
            continue;
        const Copy* copy = copyOf(*items_[i].image);
        // A pending larger copy counts as not ready, even though the earlier one can be drawn.
        if (!copy || copy->pixels.isNull() || copy->pending)
            return false;
    }
    return true;
}

void CollageLayoutView::refresh()
{
    // A hidden view's size is not yet the one it will show at (its resize waits for the show).
    if (isVisible())
        requestCopies();
    placeSpinners();
    update();
}

void CollageLayoutView::requestCopies()
{
    const std::vector<QRectF> frames = slotFrames();
    const double dpr = devicePixelRatioF();
    std::unordered_set<std::int64_t> shown;
    for (size_t i = 0; i < std::min(items_.size(), frames.size()); ++i) {
        if (!hasPhoto(items_[i]))
            continue;
        const gpu::PlatformImage& photo = *items_[i].image;
        const std::int64_t key = photo.bitmap().cacheKey();
        const QSize full = photo.pixelSize();
        // The size of the whole photo scaled to fill the slot, not only of its visible part. A 4:3
        // photo in a slot of 300 × 300 points fills 400 × 300, which is 800 × 600 device pixels at
        // ratio 2.
        const QSizeF drawn = collage::aspectFillRect(photo.size(), frames[i]).size() * dpr;
        // A photo drawn below one device pixel gets no copy, and as its key is not noted as shown,
        // an existing copy is dropped at the end unless another slot uses it.
        if (!(drawn.width() >= 1 && drawn.height() >= 1))
            continue;
        shown.insert(key);
        // The copy must cover the slot's device pixels; it is made at twice them (at most the
        // photo's own).
        const QSize need(std::min(full.width(), int(std::ceil(drawn.width()))),
                         std::min(full.height(), int(std::ceil(drawn.height()))));
        Copy& copy = copies_[key];
        const auto covers = [&need](QSize size) { return size.width() >= need.width() && size.height() >= need.height(); };
        // Because copies are made at twice the need, resizing does not start a job at each step: a
        // copy of 1600 × 1200 made for 800 × 600 serves until the slot needs more than 1600 ×
        // 1200. A request already under way counts if its target covers the need.
        if ((!copy.pixels.isNull() && covers(copy.pixels.size())) || (copy.pending && covers(copy.wanted)))
            continue;
        const QSize target(std::min(full.width(), int(std::ceil(2 * drawn.width()))),
                           std::min(full.height(), int(std::ceil(2 * drawn.height()))));
        // Recorded before the job starts, since the completion compares its own target with this
        // to recognise a superseded result.
        copy.wanted = target;
        copy.pending = true;
        // The worker holds its own copy of the photo object, so items_ may change while it scales.
        runOnWorker(
            this, [photo, target] { return gpu::scaledByArea(photo.uprightBitmap(), QRect(QPoint(0, 0), photo.pixelSize()), target); },
            [this, key, target](QImage pixels) {
                const auto it = copies_.find(key);
                if (it == copies_.end() || it->second.wanted != target)
                    return; // the photo went, or a larger copy was asked for meanwhile
                // Cleared even when scaling gave nothing: earlier pixels then stay, and a later
                // refresh can ask again.
                it->second.pending = false;
                if (!pixels.isNull())
                    it->second.pixels = std::move(pixels);
                update();
            });
    }
    // Drops the copies of photos that are no longer shown, which keeps the map from growing as
    // photos are exchanged.
    std::erase_if(copies_, [&shown](const auto& entry) { return !shown.contains(entry.first); });
}

void CollageLayoutView::placeSpinners()
{
    const std::vector<QRectF> frames = slotFrames();
    // Deleted before the resize, which would otherwise discard the only pointers kept here to the
    // surplus spinners.
    for (size_t i = frames.size(); i < spinners_.size(); ++i)
        delete spinners_[i];
    spinners_.resize(frames.size(), nullptr);
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool loading = slot(int(i)).content() == ImageSlot::Content::loading && !frames[i].isEmpty();
        ActivityIndicator*& spinner = spinners_[i];
        if (!loading) {
            delete std::exchange(spinner, nullptr);
            continue;
        }
        if (!spinner) {
            // The view is the spinner's parent, so Qt deletes those still there along with the
            // view.
            spinner = new ActivityIndicator(Qt::white, ImageSlot::kSpinnerScale, this);
            spinner->setObjectName(QStringLiteral("CollageSlotSpinner"));
        }
        const QPointF centre = frames[i].center();
        spinner->move(int(std::lround(centre.x() - spinner->width() / 2.0)),
                      int(std::lround(centre.y() - spinner->height() / 2.0)));
        // A child created after its parent was shown stays hidden until it is shown itself.
        spinner->show();
    }
}

void CollageLayoutView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    // The clip rounds the background and the slots alike.
    if (style_.cornerRadius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, style_.cornerRadius, style_.cornerRadius);
        p.setClipPath(shape);
    }
    const QColor background = configuration_.backgroundColor;
    if (background.isValid()) {
        if (style_.colourBehind)
            p.fillRect(bounds, background);
        QColor shown = background;
        // The colour's own alpha and the opacity multiply: 0.5 and 0.5 give 0.25. An opacity
        // outside 0 … 1 is clamped first.
        shown.setAlphaF(float(background.alphaF() * std::clamp(configuration_.backgroundOpacity, 0.0, 1.0)));
        p.fillRect(bounds, shown);
    }
    // Rendered once and kept, then made again when the pixel ratio changes, as when the window
    // moves to another screen.
    if (plus_.isNull() || plus_.devicePixelRatio() != devicePixelRatioF())
        plus_ = Bundle::symbol(QStringLiteral("plus"), ImageSlot::kPlusSize, ImageSlot::plusColour(), devicePixelRatioF());
    const std::vector<QRectF> frames = shownSlotFrames();
    for (size_t i = 0; i < frames.size(); ++i)
        slot(int(i)).paint(p, frames[i], displayCopy(int(i)), &plus_);
    // The outline is centred on the edge, so the rounded clip would cut off the outer half of its
    // stroke at the corners.
    p.setClipping(false);
    if (style_.outlineWidth > 0 && style_.outline.alpha() > 0) {
        p.setPen(QPen(style_.outline, style_.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bounds, style_.cornerRadius, style_.cornerRadius);
    }
}

void CollageLayoutView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void CollageLayoutView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Copies skipped while the view was hidden are requested here.
    refresh();
}

void CollageLayoutView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Nothing is stored for a press in a gap, so its release does nothing wherever it lands.
    pressedSlot_ = slotAt(event->position());
    event->accept();
}

void CollageLayoutView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The press is forgotten before the tap is reported. A tap needs press and release in the same
    // slot; sliding to another slot or into a gap cancels it.
    const std::optional<int> pressed = std::exchange(pressedSlot_, std::nullopt);
    if (pressed && slotAt(event->position()) == pressed)
        slot(*pressed).tap();
    event->accept();
}

} // namespace kiplo
