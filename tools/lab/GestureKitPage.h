#pragma once
// The controls gallery's page of the interaction kit: a pad to pinch (Ctrl + wheel or the
// touchpad), drag, long-press and double-tap with a readout of what the trackers report, and the
// painted buttons.

#include <QPointF>
#include <QWidget>

class QLabel;

namespace kiplo {

class GesturePad;

class GestureKitPage : public QWidget {
    Q_OBJECT
public:
    explicit GestureKitPage(QWidget* parent = nullptr);

    GesturePad* pad() const { return pad_; }
    // The latest thing the trackers or buttons reported.
    QString readout() const;

private:
    void report(const QString& text);

    GesturePad* pad_;
    QLabel* readout_;
};

// A picture on a grid: pinches scale it (1× … 4×), drags move it, a long press marks it until the
// release, a double tap puts it back.
class GesturePad : public QWidget {
    Q_OBJECT
public:
    explicit GesturePad(QWidget* parent = nullptr);

    double scale() const { return scale_ * pinch_; }
    QPointF offset() const { return offset_ + drag_; }
    bool isMarked() const { return marked_; }
    // The picture's frame now.
    QRectF pictureRect() const;

signals:
    void reported(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scale_ = 1;
    double pinch_ = 1;
    QPointF offset_;
    QPointF drag_;
    bool marked_ = false;
};

} // namespace kiplo
