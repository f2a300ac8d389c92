#pragma once
// A split handle drawn over an image: a full-height vertical line, 2 points wide, dragged
// sideways, with a round grip drawn on it. It tells its delegate where the line stands as a
// fraction of its travel, which is the whole width less the line's own, so the split a delegate
// draws at ratio × width lies under the line.

#include "ui/controls/Animation.h"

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
    // The dragged handle is the line; the grip is drawn centred on it and may reach past the
    // view's edges when the line stands at one.
    static constexpr double handleWidth = 2;
    static constexpr double gripSize = 36;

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
