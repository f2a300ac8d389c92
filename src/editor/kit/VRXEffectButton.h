#pragma once
// The button of one tab in the editors' tool column: the tab's symbol over its title in an
// 80 × 66 frame with a thin outline, and a small red dot while the tab's processor has an
// effect. Selection shows only in heavier weights; size and colours stay. The whole frame takes
// the click.

#include "editor/kit/VRXEffectCategory.h"

#include "ui/controls/PaintedButton.h"

#include <QString>
#include <functional>

namespace kiplo {

class VRXEffectButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr QSize kSize{80, 66};
    static constexpr QPointF kDotCentre{68, 12};
    static constexpr double kDotDiameter = 6;

    VRXEffectButton(VRXEffectCategory effect, bool isSelected, std::function<void()> action, bool hasEffect,
                    QWidget* parent = nullptr);

    VRXEffectCategory effect() const { return effect_; }
    bool isSelected() const { return isSelected_; }
    bool hasEffect() const { return hasEffect_; }
    void setSelected(bool selected);
    void setHasEffect(bool hasEffect);

    // The tab's symbol name ("camera.filters" … "square.2.layers.3d").
    static QString symbolName(VRXEffectCategory effect);
    // The title: the tab's raw value, never translated.
    static QString title(VRXEffectCategory effect);
    // The system red of the dot.
    static QColor dotColor() { return QColor(255, 59, 48); }

    // Where the symbol's 24-point frame and the title sit.
    QRectF iconFrame() const;
    QRectF titleFrame() const;

private:
    void paintFace(QPainter& painter) const;
    QFont titleFont() const;

    VRXEffectCategory effect_;
    bool isSelected_;
    bool hasEffect_;
};

} // namespace kiplo
