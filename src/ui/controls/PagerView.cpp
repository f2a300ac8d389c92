/*
 * Keeps one fractional position for a strip of items and draws pooled, hidden cells around it.
 * Drags, wheel notches and scroll requests change that position through setPosition(), which first
 * refreshes the cells on show and then tells the delegate. motion_ says which movement owns the
 * strip: a drag writes positions itself, while a glide takes them from the animated clock value
 * and reports its end through glideEnded(). Cells move between visible_ and the reuse pools, and
 * the data source is asked only for items that have just come into view. Nothing is laid out until
 * reloadData() has run, which the first show or gesture triggers if needed.
 */
#include "ui/controls/PagerView.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"

#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
// A press travels this far along the strip before it drags it.
constexpr double kDragThreshold = 6;
// Past either end the strip follows the finger this much.
constexpr double kStretch = 0.35;
// A let-go strip is carried as far as its speed would take it in this time.
constexpr double kProjectionSeconds = 0.3;
// Faster than this (points a second) a let-go is a flick: it goes on at least to the next item.
constexpr double kFlickSpeed = 300;
// Only the last part of a drag decides its speed.
constexpr double kVelocityWindow = 0.1;
constexpr double kScrollAnimation = 0.3;
constexpr double kSettleBase = 0.25;
constexpr double kSettlePerItem = 0.05;
constexpr double kSettleLongest = 0.6;
// Qt reports wheel angles in eighths of a degree, so an ordinary 15 degree notch is 120.
constexpr double kWheelNotch = 120;
const QString kDefaultIdentifier = QStringLiteral("cell");
} // namespace

// ---- the cell

PagerViewCell::PagerViewCell(QWidget* parent) : QWidget(parent), contentView_(new QWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    contentView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

PagerViewCell::~PagerViewCell() = default;

QLabel* PagerViewCell::textLabel()
{
    // The pointer is a QPointer, so a label deleted elsewhere reads as null and is made afresh
    // here.
    if (!textLabel_) {
        auto* label = new QLabel(contentView_);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label->setGeometry(contentView_->rect());
        label->show();
        textLabel_ = label;
    }
    return textLabel_;
}

BundleImageView* PagerViewCell::imageView()
{
    if (!imageView_) {
        auto* view = new BundleImageView(QString(), contentView_);
        view->setGeometry(contentView_->rect());
        view->show();
        imageView_ = view;
    }
    return imageView_;
}

void PagerViewCell::setContentRotation(double radians)
{
    if (std::isfinite(radians))
        contentRotation_ = radians;
}

void PagerViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

// The pager calls this directly as well, because Qt holds back the resize event of a hidden widget
// and the cells stay hidden.
void PagerViewCell::layoutContent()
{
    contentView_->setGeometry(rect());
    if (textLabel_)
        textLabel_->setGeometry(contentView_->rect());
    if (imageView_)
        imageView_->setGeometry(contentView_->rect());
}

// ---- the pager

PagerView::PagerView(QWidget* parent)
    : QWidget(parent), glide_(std::make_unique<ClockValue>(0.0))
{
    setAttribute(Qt::WA_TranslucentBackground);
    registerCell<PagerViewCell>(kDefaultIdentifier);
    // Frames count only while a glide owns the strip; in any other state they must not overwrite
    // the position.
    glide_->setFrame([this] {
        if (motion_ == Motion::decelerating || motion_ == Motion::scrollAnimation)
            setPosition(glide_->value());
    });
    setScrollDirection(PagerScrollDirection::horizontal);
}

PagerView::~PagerView()
{
    // The frame callback captures this, so it goes first, while the members it uses still exist.
    glide_->setFrame({});
    glide_.reset();
}

void PagerView::setScrollDirection(PagerScrollDirection direction)
{
    direction_ = direction;
    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = vertical() ? DragAxis::vertical : DragAxis::horizontal;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { samples_.clear(); };
    handlers.changed = [this](double t) { dragChanged(t); };
    handlers.ended = [this](double t) { dragEnded(t); };
    handlers.tapped = [this](QPointF at) { tap(at); };
    // The handlers do not depend on the direction, so they are installed once; later calls only
    // swap the options, which carry the axis.
    if (drag_)
        drag_->setOptions(std::move(options));
    else
        drag_ = GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
    positionChanged();
}

void PagerView::setItemSize(QSizeF size)
{
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(size.width() > 0 && size.height() > 0))
        return;
    itemSize_ = size;
    // Only cells on show are resized here; pooled ones get the current size when they are
    // dequeued.
    for (auto& [index, cell] : visible_) {
        cell->setGeometry(QRect(QPoint(), itemSize_.toSize()));
        cell->layoutContent();
    }
    positionChanged();
}

void PagerView::setInteritemSpacing(double spacing)
{
    if (!std::isfinite(spacing))
        return;
    spacing_ = spacing;
    positionChanged();
}

void PagerView::setTransformer(std::optional<PagerViewTransformer> transformer)
{
    transformer_ = transformer;
    positionChanged();
}

// Zero is automaticDistance, so a negative value also removes the limit.
void PagerView::setDecelerationDistance(int items) { decelerationDistance_ = std::max(0, items); }

void PagerView::setScrollEnabled(bool on)
{
    scrollEnabled_ = on;
    // Switching off in mid-drag drops the drag without a settling glide. The clamp takes back any
    // stretch past an end: −0.35 becomes 0.
    if (!on && motion_ == Motion::dragging) {
        drag_->cancel();
        motion_ = Motion::none;
        setPosition(std::clamp(position_, 0.0, double(std::max(0, count_ - 1))));
    }
}

// ---- cells

void PagerView::registerCell(const QString& identifier, std::function<PagerViewCell*()> factory)
{
    if (factory)
        factories_[identifier] = std::move(factory);
}

PagerViewCell* PagerView::dequeueReusableCell(const QString& identifier, int index)
{
    PagerViewCell* cell = nullptr;
    // Indexing creates an empty pool for a new identifier, which then leads to the factory.
    auto& pool = reusable_[identifier];
    if (!pool.empty()) {
        cell = pool.back();
        pool.pop_back();
    } else {
        const auto factory = factories_.find(identifier);
        if (factory == factories_.end())
            log("PagerView: no cell registered as \"" + identifier.toStdString() + "\"");
        cell = factory != factories_.end() ? factory->second() : new PagerViewCell;
        // recycle() files the cell under this identifier, so it has to be set before the cell is
        // first given back.
        cell->reuseIdentifier_ = identifier;
        cell->setParent(this);
        cell->hide();
    }
    cell->index_ = index;
    cell->setGeometry(QRect(QPoint(), itemSize_.toSize()));
    cell->layoutContent();
    return cell;
}

PagerViewCell* PagerView::cellForItem(int index) const
{
    const auto it = visible_.find(index);
    return it != visible_.end() ? it->second : nullptr;
}

std::vector<int> PagerView::visibleItems() const
{
    std::vector<int> out;
    for (const auto& [index, cell] : visible_)
        out.push_back(index);
    return out;
}

// Resets the cell and puts it in its pool, still a child of the pager. It does not touch visible_,
// so the caller must remove the entry or the cell would be both on show and free for reuse.
void PagerView::recycle(PagerViewCell* cell)
{
    cell->index_ = -1;
    cell->setSelected(false);
    reusable_[cell->reuseIdentifier_].push_back(cell);
}

void PagerView::requestCell(int index)
{
    PagerViewCell* cell = dataSource ? dataSource->cellForItem(*this, index) : nullptr;
    // Without a cell the index stays out of visible_, so the data source is asked again at the
    // next position change.
    if (!cell)
        return;
    if (cell->parentWidget() != this) {
        cell->setParent(this);
        cell->hide();
    }
    cell->index_ = index;
    // Selection lives in selected_, not in the cells, so a reused cell takes on the state of its
    // new item here.
    cell->setSelected(isSelected(index));
    visible_[index] = cell;
}

// ---- data

void PagerView::reloadData()
{
    count_ = dataSource ? std::max(0, dataSource->numberOfItems(*this)) : 0;
    // Must be set before positionChanged(), since updateVisibleCells() shows nothing while the
    // strip is not loaded.
    loaded_ = true;
    // All cells go back to their pools before new ones are requested, so the data source can
    // dequeue these same cells.
    for (auto& [index, cell] : visible_)
        recycle(cell);
    visible_.clear();
    for (auto it = selected_.begin(); it != selected_.end();)
        it = *it >= count_ ? selected_.erase(it) : std::next(it);
    // A glide whose target still exists runs on; one heading for a removed item stops where it is,
    // and the clamp below brings the strip back among the items.
    if (motion_ != Motion::none && glideTarget_ >= count_)
        stopGlide();
    position_ = std::clamp(position_, 0.0, double(std::max(0, count_ - 1)));
    positionChanged();
}

// ---- position

int PagerView::clampIndex(int index) const { return std::clamp(index, 0, std::max(0, count_ - 1)); }

int PagerView::currentIndex() const { return clampIndex(int(std::lround(scrollPosition()))); }

double PagerView::scrollPosition() const { return position_; }

double PagerView::pitch() const
{
    const double along = vertical() ? itemSize_.height() : itemSize_.width();
    // At least one point, because negative spacing could bring the sum to zero or below and the
    // pitch is used as a divisor.
    return std::max(1.0, along + spacing_);
}

double PagerView::alongLength() const { return vertical() ? height() : width(); }

bool PagerView::isDragging() const { return motion_ == Motion::dragging; }

void PagerView::setPosition(double position)
{
    if (!std::isfinite(position))
        return;
    position_ = position;
    // The cells are brought up to date before the delegate hears of the move, so it can query the
    // items now on show.
    positionChanged();
    if (delegate)
        delegate->didScroll(*this);
}

void PagerView::positionChanged()
{
    updateVisibleCells();
    update();
}

void PagerView::scrollToItem(int index, bool animated)
{
    if (!loaded_)
        reloadData();
    if (count_ == 0)
        return;
    const int target = clampIndex(index);
    if (motion_ == Motion::dragging) {
        drag_->cancel();
        motion_ = Motion::none;
    }
    // Leaves position_ at the place now drawn, so the comparison below and a new glide both start
    // from there. The interrupted glide's end is not told.
    stopGlide();
    if (position_ == double(target))
        return;
    if (!animated) {
        setPosition(target);
        return;
    }
    glideTo(target, kScrollAnimation, Motion::scrollAnimation);
}

void PagerView::glideTo(int index, double duration, Motion motion)
{
    motion_ = motion;
    glideTarget_ = index;
    glide_->set(position_);
    // The completion carries the kind of glide, which decides the delegate call made at the end.
    glide_->animateTo(index, AnimationCurve::easeOut(duration), [this, motion] { glideEnded(motion); });
}

void PagerView::glideEnded(Motion motion)
{
    // Cleared before the delegate is called, so a new scroll started from a callback keeps its own
    // state.
    motion_ = Motion::none;
    setPosition(glideTarget_);
    if (!delegate)
        return;
    if (motion == Motion::scrollAnimation)
        delegate->didEndScrollAnimation(*this);
    else
        delegate->didEndDecelerating(*this);
}

void PagerView::stopGlide()
{
    if (motion_ != Motion::decelerating && motion_ != Motion::scrollAnimation)
        return;
    const double here = glide_->value();
    motion_ = Motion::none;
    glide_->set(here); // stops without its completion
    position_ = here;
}

void PagerView::finishScrolling()
{
    if (motion_ != Motion::decelerating && motion_ != Motion::scrollAnimation)
        return;
    const Motion motion = motion_;
    motion_ = Motion::none;
    // Setting the value drops the pending completion, so glideEnded() is called by hand below and
    // the end is told once.
    glide_->set(glideTarget_);
    glideEnded(motion);
}

// ---- drags

void PagerView::beginDrag()
{
    // Catches a running glide first, so the drag starts from the position on screen and not from
    // the glide's target.
    stopGlide();
    motion_ = Motion::dragging;
    dragStartPosition_ = position_;
    if (delegate)
        delegate->willBeginDragging(*this);
}

double PagerView::stretched(double raw) const
{
    const double last = double(std::max(0, count_ - 1));
    if (raw < 0)
        return bounces_ ? raw * kStretch : 0.0;
    if (raw > last)
        return bounces_ ? last + (raw - last) * kStretch : last;
    return raw;
}

void PagerView::dragChanged(double translation)
{
    if (!loaded_)
        reloadData();
    if (!scrollEnabled_ || count_ == 0 || !std::isfinite(translation))
        return;
    if (motion_ != Motion::dragging)
        beginDrag();
    samples_.push_back({MainQueue::now(), translation});
    // Only the recent samples decide the speed.
    while (samples_.size() > 2 && samples_.back().time - samples_.front().time > kVelocityWindow)
        samples_.erase(samples_.begin());
    // Worked out from the drag's start and its whole translation, so the stretch is not applied
    // twice. With a pitch of 70, pulling 35 points right from item 2 gives 1.5.
    setPosition(stretched(dragStartPosition_ - translation / pitch()));
}

double PagerView::velocity() const
{
    if (samples_.size() < 2)
        return 0;
    const double dt = samples_.back().time - samples_.front().time;
    // Samples taken at the same clock time would divide by zero; they count as no speed.
    if (!(dt > 0))
        return 0;
    // Points a second, in the direction of rising indexes.
    return -(samples_.back().translation - samples_.front().translation) / dt;
}

// Projects the position by the speed, then applies the flick rule and the distance limit. With a
// pitch of 300, letting go at 2.1 at 320 points a second projects to 2.42, nearest item 2; being a
// flick, it goes on to 3.
int PagerView::settleTarget(double speed) const
{
    const double p = position_;
    const int nearest = clampIndex(int(std::lround(p)));
    int target = int(std::lround(p + speed / pitch() * kProjectionSeconds));
    // The tiny tolerance treats a position a rounding error away from an item as on it, so a flick
    // from 2.9999999999 goes to 4, not 3.
    if (std::abs(speed) >= kFlickSpeed)
        target = speed > 0 ? std::max(target, int(std::floor(p + 1e-9)) + 1)
                           : std::min(target, int(std::ceil(p - 1e-9)) - 1);
    if (decelerationDistance_ != automaticDistance)
        target = std::clamp(target, nearest - decelerationDistance_, nearest + decelerationDistance_);
    return clampIndex(target);
}

void PagerView::dragEnded(double translation)
{
    // A drag may end without a change before it. A translation then starts the drag here, unless
    // dragChanged() refuses it because scrolling is off or the strip is empty.
    if (motion_ != Motion::dragging) {
        if (!std::isfinite(translation) || translation == 0)
            return;
        dragChanged(translation);
        if (motion_ != Motion::dragging)
            return;
    } else {
        dragChanged(translation);
    }
    // The speed has to be read before the samples are cleared.
    const int target = settleTarget(velocity());
    samples_.clear();
    if (delegate)
        delegate->willEndDragging(*this, target);
    motion_ = Motion::none;
    const double duration = std::min(kSettleLongest, kSettleBase + kSettlePerItem * std::abs(target - position_));
    glideTo(target, duration, Motion::decelerating);
}

void PagerView::tap(QPointF point)
{
    if (!loaded_)
        reloadData();
    const auto index = itemAt(point);
    if (!index)
        return;
    if (delegate && !delegate->shouldSelectItem(*this, *index))
        return;
    // Only cells on show need telling; others get their state from requestCell() when they come
    // into view.
    for (int other : selected_)
        if (PagerViewCell* cell = cellForItem(other))
            cell->setSelected(false);
    selected_ = {*index};
    if (PagerViewCell* cell = cellForItem(*index))
        cell->setSelected(true);
    update();
    if (delegate)
        delegate->didSelectItem(*this, *index);
}

void PagerView::wheelNotches(int notches)
{
    if (!loaded_)
        reloadData();
    if (!scrollEnabled_ || count_ == 0 || notches == 0 || motion_ == Motion::dragging)
        return;
    // Counting from the target of a running glide lets quick notches add up: during a glide to 3,
    // one more notch forward aims at 4 even if the strip is only at 2.4.
    const int from = motion_ == Motion::decelerating ? glideTarget_ : currentIndex();
    const int target = clampIndex(from - notches);
    if (target == from && motion_ != Motion::decelerating && position_ == double(target))
        return;
    stopGlide();
    if (delegate)
        delegate->willEndDragging(*this, target);
    glideTo(target, kSettleBase, Motion::decelerating);
}

void PagerView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_ || count_ == 0) {
        // An ignored event passes to the parent widget, which may scroll instead.
        event->ignore();
        return;
    }
    event->accept();
    const QPoint delta = event->angleDelta();
    wheelRemainder_ += delta.y() != 0 ? delta.y() : delta.x();
    // Fine-grained wheels send parts of a notch, which add up here: three steps of 50 make 150,
    // one notch with 30 kept. Division truncates towards zero, so both directions behave alike.
    const int notches = wheelRemainder_ / int(kWheelNotch);
    if (notches == 0)
        return;
    wheelRemainder_ -= notches * int(kWheelNotch);
    wheelNotches(notches);
}

// ---- selection

void PagerView::selectItem(int index, bool animated)
{
    // The count is 0 until the data is loaded, so a call before that selects nothing.
    if (index < 0 || index >= count_)
        return;
    for (int other : selected_)
        if (PagerViewCell* cell = cellForItem(other))
            cell->setSelected(false);
    selected_ = {index};
    if (PagerViewCell* cell = cellForItem(index))
        cell->setSelected(true);
    scrollToItem(index, animated);
    update();
}

void PagerView::deselectItem(int index, bool /*animated*/)
{
    selected_.erase(index);
    if (PagerViewCell* cell = cellForItem(index))
        cell->setSelected(false);
    update();
}

// ---- geometry

PagerView::Placement PagerView::placement(int index, double position) const
{
    Placement out;
    const double d = double(index) - position;
    const double half = alongLength() / 2;
    // In a strip 300 long with a pitch of 60 and position 2, item 3 is centred at 150 + 60 = 210.
    double along = half + d * pitch();
    out.depth = std::abs(d);
    if (transformer_) {
        const double minScale = transformer_->minimumScale, minAlpha = transformer_->minimumAlpha;
        if (transformer_->type == PagerViewTransformer::Type::linear) {
            // With a minimum of 0.65, half an item away gives 0.825; from one item on the minimum
            // holds.
            out.scale = std::max(minScale, 1 - (1 - minScale) * out.depth);
            out.alpha = std::max(minAlpha, 1 - (1 - minAlpha) * out.depth);
        } else {
            const double radius = std::max(1.0, half);
            // The distance is taken as arc length on the wheel. With a radius of 150, 60 points
            // make 0.4 radians, which puts the centre about 58.4 points from the middle instead of
            // 60.
            const double angle = d * pitch() / radius;
            if (std::abs(angle) > std::numbers::pi / 2)
                out.shown = false;
            along = half + radius * std::sin(angle);
            const double f = 1 - std::cos(std::min(std::abs(angle), std::numbers::pi / 2));
            out.scale = 1 - (1 - minScale) * f;
            out.alpha = 1 - (1 - minAlpha) * f;
        }
    }
    const double across = (vertical() ? width() : height()) / 2.0;
    out.centre = vertical() ? QPointF(across, along) : QPointF(along, across);
    return out;
}

QRectF PagerView::itemFrame(int index) const
{
    const Placement p = placement(index, position_);
    const QSizeF size = itemSize_ * p.scale;
    return QRectF(p.centre - QPointF(size.width() / 2, size.height() / 2), size);
}

double PagerView::itemScale(int index) const { return placement(index, position_).scale; }

double PagerView::itemAlpha(int index) const { return placement(index, position_).alpha; }

std::optional<int> PagerView::itemAt(QPointF point) const
{
    std::optional<int> best;
    double bestDepth = 0;
    for (const auto& [index, cell] : visible_) {
        const Placement p = placement(index, position_);
        if (!p.shown || !itemFrame(index).contains(point))
            continue;
        // The item nearer the middle wins, as it is painted later; at equal distance the lower
        // index stays.
        if (!best || p.depth < bestDepth) {
            best = index;
            bestDepth = p.depth;
        }
    }
    return best;
}

void PagerView::updateVisibleCells()
{
    if (!loaded_ || count_ == 0 || width() <= 0 || height() <= 0) {
        for (auto& [index, cell] : visible_)
            recycle(cell);
        visible_.clear();
        return;
    }
    // A generous range in items, narrowed by the exact test below. With length 300 and pitch 60 it
    // is 4.5, so position 2 checks items 0 to 7; unscaled 60 point items 0 to 4 pass.
    const double reach = alongLength() / 2 / pitch() + 2;
    const int first = std::max(0, int(std::floor(position_ - reach)));
    const int last = std::min(count_ - 1, int(std::ceil(position_ + reach)));
    std::set<int> wanted;
    const QRectF bounds(rect());
    for (int i = first; i <= last; ++i)
        if (placement(i, position_).shown && itemFrame(i).intersects(bounds))
            wanted.insert(i);
    // Cells leaving the view are pooled before new ones are requested, so a scrolling strip can
    // reuse them at once.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.count(it->first)) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i : wanted)
        if (!visible_.count(i))
            requestCell(i);
}

// ---- drawing

void PagerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    positionChanged();
}

void PagerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_)
        reloadData();
}

void PagerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    std::vector<std::pair<double, int>> order;
    for (const auto& [index, cell] : visible_)
        order.emplace_back(placement(index, position_).depth, index);
    // The farthest first, so the middle item lies on top.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : order) {
        PagerViewCell* cell = visible_.at(index);
        const Placement place = placement(index, position_);
        if (!place.shown || place.alpha <= 0)
            continue;
        p.save();
        // The origin moves to the item's centre, so scaling and turning happen about the middle;
        // the cell is then drawn half its size up and to the left.
        p.translate(place.centre);
        p.scale(place.scale, place.scale);
        p.setOpacity(place.alpha);
        p.rotate(cell->contentRotation() * 180 / std::numbers::pi);
        const QSize size = cell->size();
        // An empty region means the whole cell, and DrawChildren alone leaves out the window
        // background, so the strip stays see-through around the content.
        cell->render(&p, QPoint(-size.width() / 2, -size.height() / 2), QRegion(), QWidget::DrawChildren);
        p.restore();
    }
}

} // namespace kiplo
