#pragma once
// A split handle drawn over an image: a vertical line with a round handle that is dragged
// sideways. It tells its delegate where the handle stands as a fraction of its travel.

#include "app/controls/Animation.h"

#include <QPointer>
#include <QWidget>

namespace kiplo {

class RatioSliderViewDelegate {
public:
    virtual ~RatioSliderViewDelegate() = default;
    // 0 = handle at the left edge, 1 = at the right edge.
    virtual void sliderPositionDidChange(double ratio) = 0;
};

class RatioSliderView : public QWidget {
    Q_OBJECT
public:
    static constexpr double handleSize = 36;

    explicit RatioSliderView(QWidget* parent = nullptr);
    ~RatioSliderView() override;

    // Held weakly when the delegate is a QObject (it may go away first).
    RatioSliderViewDelegate* delegate() const;
    void setDelegate(RatioSliderViewDelegate* delegate);

    // The handle's centre position as a fraction of its travel.
    double ratio() const { return ratio_; }
    // Moves the handle without telling the delegate.
    void setRatio(double ratio);
    double handleCenterX() const;

    // The pan, also callable directly: a horizontal move of the handle by dx points.
    void panChanged(double dx);
    void panEnded();
    double handleEmphasis() const { return emphasis_.value(); }
    void finishAnimations() { emphasis_.finish(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double travel() const;

    double ratio_ = 0.5;
    RatioSliderViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
    AnimatedValue emphasis_;
    bool panning_ = false;
    double lastX_ = 0;
};

} // namespace kiplo
