#pragma once
// A view's layer border: a line of a width (points) and a colour drawn just inside the view's
// edge, over what the view draws. It is an overlay child that lets every input through and keeps
// to the view's size. Main thread.

#include <QColor>
#include <QWidget>

namespace kiplo::collage {

class LayerBorder : public QWidget {
    Q_OBJECT
public:
    // The border of `view`, made (width 0: none drawn) on first use.
    static LayerBorder* of(QWidget* view);

    double borderWidth() const { return width_; }
    QColor borderColor() const { return color_; }
    void set(double width, const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit LayerBorder(QWidget* view);

    double width_ = 0;
    QColor color_ = Qt::black;
};

} // namespace kiplo::collage
