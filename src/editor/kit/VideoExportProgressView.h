#pragma once
// The video editor's overlay while it exports and right after: a ring filling from the top,
// clockwise, blue to purple, around the percentage (truncated) over "Exporting ..."; once the
// export is complete a large check mark instead. Below it one red capsule button reading
// "Cancel" while exporting and "Done" afterwards; every click calls onCancel once. The overlay
// only shows what it is given and never hides itself.

#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"

#include <QWidget>

#include <functional>

namespace kiplo {

// The export button's press style: the label at 95 % while held, eased over 0.2 s.
struct VideoExportScaleButtonStyle {
    static double scale(bool isPressed) { return isPressed ? 0.95 : 1.0; }
    static AnimationCurve animation() { return AnimationCurve::easeInOut(0.2); }
};

class VideoExportButton : public PaintedButton {
    Q_OBJECT
public:
    explicit VideoExportButton(QWidget* parent = nullptr);

    void setCompleted(bool completed);
    QString symbolName() const;
    QString caption() const;
    double shownScale() const { return scale_.value(); }
    void finishAnimations() { scale_.finish(); }

    // The capsule's size for the caption, with room around it for the shadow.
    QSize naturalSize() const;

private:
    void paintFace(QPainter& painter) const;
    QRectF capsule() const;

    bool completed_ = false;
    AnimatedValue scale_;
};

class VideoExportProgressView_UI : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRing = 200;
    static constexpr double kLineWidth = 8;
    static QColor startColor() { return QColor(0, 122, 255); } // blue
    static QColor endColor() { return QColor(175, 82, 222); }  // purple

    // Covers `parent` and follows its size.
    VideoExportProgressView_UI(double progress, std::function<void()> onCancel, bool isCompleted, QWidget* parent);

    void setProgress(double progress);
    void setCompleted(bool completed);
    double progress() const { return progress_; }
    bool isCompleted() const { return completed_; }

    // The percentage as shown: the whole part of progress × 100 and a per-cent sign; not a
    // number or below 0 reads 0, above 1 reads 100.
    static QString percentText(double progress);
    // The fraction of the ring drawn (0 … 1; none for a progress that is not a number or below 0).
    static double arcFraction(double progress);

    QRectF ringFrame() const;
    VideoExportButton* button() const { return button_; }
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void layoutButton();

    double progress_;
    bool completed_;
    VideoExportButton* button_;
    AnimatedValue completion_; // 0 the ring … 1 the check mark
};

} // namespace kiplo
