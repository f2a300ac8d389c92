/*
 * Turns drags, wheel notches and double taps into one number, the content offset, and lays the
 * ticks out from it. Each change signalled by offset_ places the bars and then runs didScroll(),
 * which acts only with live scrolling on. A drag sets the offset directly; its release and the
 * wheel go through settleOn(), which reports the chosen tick and glides there. Both paths share
 * previousClosestIndex_, so one tick is not reported twice in a row. The scroll view must exist
 * before buildBars() runs, since the inset comes from its width.
 */
#include "ui/controls/FilmRoll_ScrollView.h"

#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kTopHeight = 20;
constexpr double kScrollHeight = 35;
constexpr double kIndicatorWidth = 2;
constexpr double kDragThreshold = 10;
// The finger's speed is measured over its last moves within this time.
constexpr double kVelocityWindow = 0.1;
// How long a release glides to its tick.
constexpr double kGlideSeconds = 0.3;
// Past either end the row follows the finger at this rate.
constexpr double kRubberBand = 0.5;

// Records where and when the finger moved, for its speed at the release (the events' own
// timestamps, as the platform measures it).
class FingerRecorder : public QObject {
public:
    FingerRecorder(QWidget* widget, std::vector<std::pair<double, double>>& samples)
        : QObject(widget), samples_(samples)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress)
            samples_.clear();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            samples_.emplace_back(mouse.globalPosition().x(), double(mouse.timestamp()) / 1000.0);
        }
        // False lets the event go on to the tracker; the recorder only watches.
        return false;
    }

private:
    std::vector<std::pair<double, double>>& samples_;
};

// Walks back from the last sample while earlier ones lie within the window, then divides travel by
// time. With x = 0, 10, 45 at 0, 0.05 and 0.12 s, the first is too old: 35 / 0.07 = 500 points per
// second. A finger held still for longer than the window leaves only the release itself, so dt is
// 0 and so is the speed.
double fingerVelocity(const std::vector<std::pair<double, double>>& samples)
{
    if (samples.size() < 2)
        return 0;
    const auto& last = samples.back();
    auto first = samples.end() - 1;
    while (first != samples.begin() && last.second - (first - 1)->second <= kVelocityWindow)
        --first;
    const double dt = last.second - first->second;
    return dt > 0 ? (last.first - first->first) / dt : 0;
}
} // namespace

// ---- BarView

BarView::BarView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double length = isHighlighted ? 20 : 15;
    const QPointF c = QRectF(rect()).center();
    QPen pen(QColor::fromRgbF(1, 1, 1, isHighlighted ? 1.0f : 0.4f), isHighlighted ? 1.2 : 0.4);
    p.setPen(pen);
    p.drawLine(QPointF(c.x(), c.y() - length / 2), QPointF(c.x(), c.y() + length / 2));
}

// ---- FilmRoll_ScrollView

FilmRoll_ScrollView::FilmRoll_ScrollView(QWidget* parent) : QWidget(parent)
{
    connect(&offset_, &AnimatedValue::changed, this, [this] {
        placeBars();
        didScroll();
    });
    setupTopLabel();
    setupScrollView();
    buildBars();
    setupCenterIndicator();
    haptic_.prepare();
    maskEdges();

    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = DragAxis::horizontal;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.changed = [this](double t) {
        if (!dragging_) {
            dragging_ = true;
            gliding_ = false;
            dragStartOffset_ = contentOffset();
            if (delegate)
                delegate->scrollWillBegin();
        }
        double x = dragStartOffset_ - t;
        // lo puts tick 0 under the line and hi the last tick. Without values offsetFor(-1) would
        // lie left of lo, so max() folds both limits into one.
        const double lo = -contentInset(), hi = std::max(lo, offsetFor(int(sliderValues_.size()) - 1));
        if (x < lo)
            x = lo - (lo - x) * kRubberBand;
        else if (x > hi)
            x = hi + (x - hi) * kRubberBand;
        setContentOffset(x);
    };
    handlers.ended = [this](double) {
        dragging_ = false;
        endDrag(fingerVelocity(recent_));
    };
    handlers.doubleTapped = [this](QPointF) { handleDoubleTap(); };
    drag_ = GestureWatcher::of(this).trackDrags(options, handlers);
    // Installed after the tracker, so it sees each move before the tracker takes it.
    new FingerRecorder(this, recent_);
}

FilmRoll_ScrollView::~FilmRoll_ScrollView() = default;

void FilmRoll_ScrollView::setupTopLabel()
{
    topView_ = new QWidget(this);
    // The layers over the dial let the mouse through, so presses land on the dial itself, where
    // the tracker and the recorder listen.
    topView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    topLabel_ = new QLabel(topView_);
    topLabel_->setAlignment(Qt::AlignCenter);
    topLabel_->setFont(KiploViewTheme::font(12));
    QPalette palette = topLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    topLabel_->setPalette(palette);
}

void FilmRoll_ScrollView::setupScrollView()
{
    scrollView_ = new QWidget(this);
    scrollView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FilmRoll_ScrollView::setupCenterIndicator()
{
    centerIndicator_ = new QWidget(this);
    centerIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    centerIndicator_->setAutoFillBackground(true);
    QPalette palette = centerIndicator_->palette();
    palette.setColor(QPalette::Window, Qt::red);
    centerIndicator_->setPalette(palette);
    centerIndicator_->raise();
}

void FilmRoll_ScrollView::maskEdges()
{
    gradientMask_ = new QGraphicsOpacityEffect(this);
    QLinearGradient mask(QPointF(0, 0.5), QPointF(1, 0.5));
    // Coordinates run from 0 to 1 across the widget, so the fade keeps its proportions at any
    // width. Only alpha counts: 51 / 255 = 0.2 at the edges, full from 40 % to 60 %.
    mask.setCoordinateMode(QGradient::ObjectBoundingMode);
    mask.setColorAt(0, QColor(0, 0, 0, 51));
    mask.setColorAt(0.4, Qt::black);
    mask.setColorAt(0.6, Qt::black);
    mask.setColorAt(1, QColor(0, 0, 0, 51));
    // The effect's default opacity is 0.7, which would dim the middle too.
    gradientMask_->setOpacity(1);
    gradientMask_->setOpacityMask(mask);
    setGraphicsEffect(gradientMask_);
}

void FilmRoll_ScrollView::resizeEvent(QResizeEvent* event)
{
    // Read before the geometry changes, because closestIndex() depends on the old width. From 300
    // to 400 wide the inset grows from 147.5 to 197.5, so tick 2 moves from offset -117.5 to
    // -167.5.
    const int closest = previousClosestIndex_ >= 0 ? previousClosestIndex_ : closestIndex(contentOffset());
    QWidget::resizeEvent(event);
    topView_->setGeometry(0, 0, width(), int(kTopHeight));
    topLabel_->setGeometry(0, -5, width(), int(kTopHeight));
    scrollView_->setGeometry(0, height() - int(kScrollHeight), width(), int(kScrollHeight));
    centerIndicator_->setGeometry(int(std::lround(width() / 2.0 - kIndicatorWidth / 2)), scrollView_->y(),
                                  int(kIndicatorWidth), int(kScrollHeight));
    // The insets follow the width: the tick under the line stays there.
    if (!sliderValues_.empty())
        offset_.set(offsetFor(closest));
    placeBars();
}

void FilmRoll_ScrollView::setSliderValues(std::vector<float> values)
{
    sliderValues_ = std::move(values);
    buildBars();
}

double FilmRoll_ScrollView::contentInset() const
{
    return scrollView_->width() / 2.0 - barWidth / 2;
}

void FilmRoll_ScrollView::buildBars()
{
    // The bars are deleted here, so pointers taken from bars() do not outlive a rebuild.
    for (BarView* bar : bars_)
        delete bar;
    bars_.clear();
    shownHeights_.clear();
    for (std::size_t i = 0; i < sliderValues_.size(); ++i) {
        auto* bar = new BarView(scrollView_);
        bar->isHighlighted = i % 4 == 0;
        // A child added to a parent already on screen stays hidden until shown.
        bar->show();
        bars_.push_back(bar);
    }
    // Tick 0 starts under the line.
    offset_.set(-contentInset());
    placeBars();
}

void FilmRoll_ScrollView::placeBars()
{
    const double scrollHeight = scrollView_->height();
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        BarView* bar = bars_[i];
        const double h = i < shownHeights_.size() ? shownHeights_[i] : barHeight;
        const double x = (barWidth + barSpacing) * double(i) - contentOffset();
        // A 40 high tick in the 35 high row starts at -2.5 and is cut by the row's edges.
        bar->setGeometry(QRectF(x, (scrollHeight - h) / 2, barWidth, h).toAlignedRect());
    }
}

// Inverts offsetFor(): at 300 wide with ticks 15 apart, -110 gives (-110 + 147.5) / 15 = 2.5,
// which rounds to 3. Offsets past either end give the end tick. The clamp comes before the cast,
// as a huge double would not fit an int; a zero tick pitch makes k infinite or NaN and gives 0.
int FilmRoll_ScrollView::closestIndex(double x) const
{
    if (sliderValues_.empty())
        return 0;
    const double k = std::round((x + scrollView_->width() / 2.0 - barWidth / 2) / (barWidth + barSpacing));
    if (!std::isfinite(k))
        return 0;
    return int(std::clamp(k, 0.0, double(sliderValues_.size() - 1)));
}

double FilmRoll_ScrollView::offsetFor(int index) const
{
    return (barWidth + barSpacing) * double(index) - contentInset();
}

void FilmRoll_ScrollView::setContentOffset(double x)
{
    gliding_ = false;
    offset_.set(x);
}

void FilmRoll_ScrollView::didScroll()
{
    if (!isScrollEnable)
        return;
    isScrolling_ = true;
    const int closest = closestIndex(contentOffset());
    // Moves within the same tick change nothing here, so haptic and report come once for each new
    // tick.
    if (closest != previousClosestIndex_) {
        haptic_.impactOccurred();
        haptic_.prepare();
        previousClosestIndex_ = closest;
        report(closest);
        updateLabel(closest);
    }
    resizeBars();
}

void FilmRoll_ScrollView::resizeBars()
{
    const double half = scrollView_->width() / 2.0;
    const double c = contentOffset() + half;
    shownHeights_.resize(bars_.size(), barHeight);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double centre = (barWidth + barSpacing) * double(i) + barWidth / 2;
        // Falls from 1 at the line to a floor of 0.2: at 300 wide a tick 30 from the centre gets 1
        // - 30 / 150 = 0.8, or 32 of 40. A row with no width keeps full height instead of dividing
        // by zero.
        const double scale = half > 0 ? std::max(1 - std::abs(centre - c) / half, 0.2) : 1;
        shownHeights_[i] = barHeight * scale;
    }
    placeBars();
}

void FilmRoll_ScrollView::report(int index)
{
    if (index >= 0 && std::size_t(index) < sliderValues_.size() && delegate)
        delegate->valueChanged(sliderValues_[std::size_t(index)]);
}

void FilmRoll_ScrollView::updateLabel(int index)
{
    if (isCustomLabel || index < 0 || std::size_t(index) >= sliderValues_.size())
        return;
    topLabel_->setText(labelPrefix + QString::asprintf("%.2f", double(sliderValues_[std::size_t(index)])) + labelSuffix);
}

void FilmRoll_ScrollView::settleOn(int index)
{
    // The value is reported when the tick is chosen, before the glide arrives; scrollDidEnd
    // follows on arrival.
    if (index != previousClosestIndex_) {
        haptic_.impactOccurred();
        haptic_.prepare();
        previousClosestIndex_ = index;
        report(index);
        updateLabel(index);
    }
    glideTo(offsetFor(index));
}

void FilmRoll_ScrollView::glideTo(double x)
{
    gliding_ = true;
    offset_.animateTo(x, AnimationCurve::easeOut(kGlideSeconds), [this](bool finished) {
        // Only a glide that arrives reports the end: a new drag or setContentOffset() clears
        // gliding_, so a glide they cut off stays silent.
        if (!finished || !gliding_)
            return;
        gliding_ = false;
        isScrolling_ = false;
        if (delegate)
            delegate->scrollDidEnd();
    });
}

void FilmRoll_ScrollView::endDrag(double velocity)
{
    if (sliderValues_.empty())
        return;
    // The finger moving left carries the row on to the right.
    const double target = contentOffset() - velocity * kProjection;
    // At 300 wide, on tick 2 (-117.5), a release at -500 points per second aims at -117.5 + 49.5 =
    // -68, or 5.3 ticks, and settles on tick 5. closestIndex() clamps, so a fling past the end
    // stops on the last tick and a stretched row comes back.
    settleOn(closestIndex(target));
}

// Unlike settleOn(), reports no value itself, and takes the index as given, without clamping.
void FilmRoll_ScrollView::scrollToBar(int index, bool animated, bool notify)
{
    const double x = (barWidth + barSpacing) * double(index) - contentInset();
    if (animated)
        offset_.animateTo(x, AnimationCurve::easeOut(kGlideSeconds));
    else
        offset_.set(x);
    if (notify && delegate)
        delegate->scrollDidEnd();
}

void FilmRoll_ScrollView::handleDoubleTap()
{
    if (sliderValues_.empty())
        return;
    const auto nearest = std::min_element(sliderValues_.begin(), sliderValues_.end(), [this](float a, float b) {
        return std::abs(a - defaultValue) < std::abs(b - defaultValue);
    });
    // Both searches keep the first match, so a tie goes to the earlier tick: for 0, 0.5, 1 and a
    // default of 0.75, 0.5 wins.
    const int index = int(std::find(sliderValues_.begin(), sliderValues_.end(), *nearest) - sliderValues_.begin());
    scrollToBar(index, false, false);
    // With live scrolling off nothing else would refresh the label.
    updateLabel(index);
}

void FilmRoll_ScrollView::wheelEvent(QWheelEvent* event)
{
    if (sliderValues_.empty()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint delta = event->angleDelta();
    // One notch is 120 units; finer wheels send less, so the rest is kept: two events of 80 make
    // one notch and leave 40.
    wheelRemainder_ += delta.x() != 0 ? delta.x() : delta.y();
    const int notches = wheelRemainder_ / 120;
    if (notches == 0)
        return;
    wheelRemainder_ -= notches * 120;
    // A notch away from the user brings the earlier ticks to the line.
    const int from = closestIndex(offsetTarget());
    // from is the tick of the glide's target, not of the current offset, so quick notches add up:
    // a second notch during a glide from 5 to 4 goes on to 3.
    const int to = std::clamp(from - notches, 0, int(sliderValues_.size()) - 1);
    if (delegate)
        delegate->scrollWillBegin();
    settleOn(to);
}

} // namespace kiplo
