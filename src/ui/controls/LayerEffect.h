#pragma once
// What a layer adds to a widget: opacity, a transform about the widget's centre and a mask
// rectangle, drawn through a graphics effect. One per widget, made on first use.

#include <QGraphicsEffect>
#include <QRectF>
#include <QTransform>
#include <optional>

namespace kiplo {

class LayerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The widget's layer effect, installed when it has none.
    static LayerEffect* of(QWidget* widget);

    void setOpacity(double opacity);
    // Applied about the centre of the widget's rectangle.
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    // Only the part inside the mask is drawn (widget coordinates); none draws everything.
    std::optional<QRectF> mask() const { return mask_; }
    void setMask(std::optional<QRectF> mask);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    explicit LayerEffect(QObject* parent = nullptr);
    QTransform aboutCentre(const QRectF& rect) const;

    double opacity_ = 1;
    QTransform transform_;
    std::optional<QRectF> mask_;
};

} // namespace kiplo
