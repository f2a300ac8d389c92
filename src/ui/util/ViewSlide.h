#pragma once
// A view that fades and slides sideways from the place its layout gave it, as a side panel
// opens and closes: the alpha (ui/util/ViewAlpha.h) and the offset take their new values at once,
// so a caller deciding by alpha() sees where the view is going; what is painted follows the
// curve. The place without offset is taken the first time the view slides.

#include "ui/controls/Animation.h"

#include <functional>
#include <optional>

class QWidget;

namespace kiplo {

// Moves `view` at once to `offset` points right of its place (negative: left), without touching
// its alpha; a slide under way stops where it is.
void setSlideOffset(QWidget* view, double offset);
// Animates `view` to `toAlpha` and `toOffset` from where it shows now; `done` is told whether the
// slide reached its end (false when another slide or a jump replaced it).
void slideView(QWidget* view, double toAlpha, double toOffset, const AnimationCurve& curve,
               std::function<void(bool finished)> done = {});
// The offset the view rests at (or is going to), 0 before it ever slid.
double slideOffset(const QWidget* view);
// The opacity painted now (the alpha once nothing runs).
double presentedAlpha(const QWidget* view);
bool isSliding(const QWidget* view);
// The curve of the latest slide (none before the first).
std::optional<AnimationCurve> slideCurve(const QWidget* view);
// Plays a slide under way to its end at once.
void finishSlide(QWidget* view);

} // namespace kiplo
