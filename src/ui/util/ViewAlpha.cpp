/*
 * Gives a widget an alpha through a dynamic property, an opacity effect and the mouse-transparency
 * attribute. setAlpha() records the value, switches input, then adds, updates or removes the
 * effect; alpha() reads only the recorded property. An effect whose opacity is changed directly
 * therefore does not show up in alpha().
 */
#include "ui/util/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr const char* kAlphaProperty = "kiploAlpha";
// Set while alpha 0 is what makes the view transparent for input (and not its owner).
constexpr const char* kInputOffProperty = "kiploAlphaInputOff";

void passInputThrough(QWidget* view, bool through)
{
    const bool ours = view->property(kInputOffProperty).toBool();
    // Takes the attribute over only if the owner has not set it. At alpha 0 it is set and flagged
    // as ours; at 0.5 the flag lets it be cleared. Without the flag, fading in would also clear an
    // owner's own setting.
    if (through && !ours && !view->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        view->setProperty(kInputOffProperty, true);
    } else if (!through && ours) {
        view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        view->setProperty(kInputOffProperty, false);
    }
}
} // namespace

void setAlpha(QWidget* view, double value)
{
    if (!view)
        return;
    // NaN is handled apart because it fails every comparison and would pass through clamp
    // unchanged.
    const double a = std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
    view->setProperty(kAlphaProperty, a);
    passInputThrough(view, a == 0.0);
    if (a == 1.0) {
        // Plain drawing: no effect in the way of the view's own painting.
        if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
            view->setGraphicsEffect(nullptr);
        view->update();
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(a);
}

double alpha(const QWidget* view)
{
    if (!view)
        return 1.0;
    const QVariant v = view->property(kAlphaProperty);
    return v.isValid() ? v.toDouble() : 1.0;
}

} // namespace kiplo
