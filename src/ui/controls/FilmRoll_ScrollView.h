#pragma once
// A horizontal dial of thin ticks scrolling under a fixed red centre line: every fourth tick is
// longer and brighter, the edges fade, and the value of the tick under the line is shown above
// the row. A released drag glides on (fast deceleration: the release speed times 0.099 s) and
// comes to rest exactly on the tick nearest to where it would stop; each new tick plays a light
// haptic tick and is reported. A wheel notch moves one tick; a double tap jumps to the value
// nearest to the default. With live scrolling on, the ticks met while scrolling are reported
// too and the ticks shrink with their distance from the centre.
//
// The values are given with setSliderValues(), which builds the ticks.

#include "ui/controls/Animation.h"
#include "ui/controls/FeedbackGenerators.h"

#include <QString>
#include <QWidget>

#include <vector>

class QGraphicsOpacityEffect;
class QLabel;

namespace kiplo {

class DragTracker;

class FilmRoll_ScrollView_Delegate {
public:
    virtual ~FilmRoll_ScrollView_Delegate() = default;
    virtual void valueChanged(float value) = 0;
    virtual void scrollWillBegin() = 0;
    virtual void scrollDidEnd() = 0;
};

// One tick: a vertical line through its middle, 20 long and 1.2 wide in white when highlighted,
// else 15 long and 0.4 wide at 40 %; what falls outside its frame is not drawn.
class BarView : public QWidget {
    Q_OBJECT
public:
    explicit BarView(QWidget* parent = nullptr);
    bool isHighlighted = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FilmRoll_ScrollView : public QWidget {
    Q_OBJECT
public:
    // Seconds of travel a release projects at its speed (the platform's fast deceleration).
    static constexpr double kProjection = 0.099;

    explicit FilmRoll_ScrollView(QWidget* parent = nullptr);
    ~FilmRoll_ScrollView() override;

    FilmRoll_ScrollView_Delegate* delegate = nullptr; // not owned
    bool isCustomLabel = false;
    double barWidth = 5;
    double barHeight = 40;
    double barSpacing = 10;
    QString labelPrefix;
    QString labelSuffix;
    float defaultValue = 0;
    bool isScrollEnable = false;

    const std::vector<float>& sliderValues() const { return sliderValues_; }
    // Sets the values and builds the ticks again.
    void setSliderValues(std::vector<float> values);
    // Builds the ticks for the current values (and the current width).
    void buildBars();

    QLabel* topLabel() const { return topLabel_; }
    const std::vector<BarView*>& bars() const { return bars_; }
    bool isScrolling() const { return isScrolling_; }

    // The scroll: the content's horizontal offset, its left inset and its width.
    double contentOffset() const { return offset_.value(); }
    // Moves the row at once (a scroll in code: live scrolling reports it as any other).
    void setContentOffset(double x);
    double contentInset() const;
    // Where a glide is going.
    double offsetTarget() const { return offset_.target(); }
    void finishAnimations() { offset_.finish(); }

    // The tick nearest to the centre line at content offset `x` (0 without values).
    int closestIndex(double x) const;
    // The offset that puts tick `index` under the centre line.
    double offsetFor(int index) const;
    // Moves tick `index` under the line; `notify` tells the delegate scrollDidEnd.
    void scrollToBar(int index, bool animated, bool notify);
    // The double tap: the tick of the value nearest to the default, without animation.
    void handleDoubleTap();
    // What the release of a drag at `fingerVelocity` (points per second, along x) does.
    void endDrag(double fingerVelocity);

protected:
    virtual void setupTopLabel();
    virtual void setupScrollView();
    virtual void setupCenterIndicator();
    virtual void updateLabel(int index);

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void didScroll();
    // A tick chosen where the scroll will rest (a release, a wheel notch).
    void settleOn(int index);
    void glideTo(double x);
    void report(int index);
    void resizeBars();
    void placeBars();
    void maskEdges();

    std::vector<float> sliderValues_;
    QWidget* topView_ = nullptr;
    QLabel* topLabel_ = nullptr;
    QWidget* scrollView_ = nullptr;
    QWidget* centerIndicator_ = nullptr;
    std::vector<BarView*> bars_;
    // The ticks' heights as live scrolling sizes them (the full height until then).
    std::vector<double> shownHeights_;
    QGraphicsOpacityEffect* gradientMask_ = nullptr;
    ImpactFeedbackGenerator haptic_{ImpactStyle::light};
    int previousClosestIndex_ = -1;
    bool isScrolling_ = false;
    AnimatedValue offset_{0};
    DragTracker* drag_ = nullptr;
    double dragStartOffset_ = 0;
    bool dragging_ = false;
    bool gliding_ = false;
    int wheelRemainder_ = 0;
    // The finger's last positions (x, seconds) for its speed at the release.
    std::vector<std::pair<double, double>> recent_;
};

} // namespace kiplo
