#pragma once
// A split handle drawn over an image: a full-height vertical handle, 2 points wide, dragged
// sideways, drawn as a 1-point line fading in and out from top to bottom (white, transparent at
// both ends) with the "ratioSliderIcon" grip (40 × 30) at its middle, or a plain round grip when
// that image is missing. It tells its delegate where the handle stands as a fraction of its
// travel, which is the whole width less the handle's own, so the split a delegate draws at
// ratio × width lies under the line.
//
// A drag that starts anywhere on the view moves the handle by the drag's own movement and
// reports after every move; its release lays the view out once, in 0.2 s. A press that does not
// become a drag (10 points) reaches the view below as well, so a hold on the picture under the
// slider keeps working.

#include "ui/controls/Animation.h"
#include "ui/controls/WeakDelegate.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kiplo {

class DragTracker;

class RatioSliderViewDelegate {
public:
    virtual ~RatioSliderViewDelegate() = default;
    // 0 = handle at the left edge, 1 = at the right edge.
    virtual void sliderPositionDidChange(double ratio) = 0;
};

class RatioSliderView : public QWidget {
    Q_OBJECT
public:
    static constexpr double handleWidth = 2;
    static constexpr double lineWidth = 1;
    static constexpr double iconWidth = 40;
    static constexpr double iconHeight = 30;
    // The plain grip drawn without the image.
    static constexpr double gripSize = 36;
    // Points a press travels before it is a drag.
    static constexpr double dragThreshold = 10;
    static constexpr double releaseLayoutSeconds = 0.2;

    explicit RatioSliderView(QWidget* parent = nullptr);
    ~RatioSliderView() override;

    // Held weakly when the delegate is a QObject (it may go away first).
    RatioSliderViewDelegate* delegate() const;
    void setDelegate(RatioSliderViewDelegate* delegate);

    // The line's centre position as a fraction of its travel.
    double ratio() const { return ratio_; }
    // Moves the handle without telling the delegate.
    void setRatio(double ratio);
    double handleCenterX() const;
    // Where the handle is drawn now (its centre), which the release's layout animates to.
    double shownHandleCenterX() const;

    // The pan, also callable directly: a horizontal move of the handle by dx points, then its end.
    void panChanged(double dx);
    void panEnded();
    // The layout animations run so far (one per release) and the last one's curve.
    int layoutAnimations() const { return layoutAnimations_; }
    std::optional<AnimationCurve> layoutAnimation() const { return shown_.lastStyle(); }
    void finishAnimations() { shown_.finish(); }

    // The grip's image (null: the plain grip is drawn).
    const QImage& icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double travel() const;
    double centerFor(double ratio) const;
    // The press handed to the view under the slider until it becomes a drag.
    void forwardPress(QPointF point);
    void forwardRelease(QPointF point);

    double ratio_ = 0.5;
    WeakDelegate<RatioSliderViewDelegate> delegate_;
    AnimatedValue shown_{0.5};
    int layoutAnimations_ = 0;
    QImage icon_;
    DragTracker* drag_ = nullptr;
    double lastTranslation_ = 0;
    QPointer<QWidget> below_;
};

} // namespace kiplo
