#pragma once
// The alpha of a view as the phone's view framework has it: 1 draws the view as it is, 0 draws
// nothing and lets input pass through to what lies beneath, values between draw it faded. The
// view stays "visible" to the widget tree either way, so layouts and children keep their places.

class QWidget;

namespace kiplo {

// Clamped to 0…1; a value that is not a number counts as 1.
void setAlpha(QWidget* view, double alpha);
// 1 for a view whose alpha was never set.
double alpha(const QWidget* view);

} // namespace kiplo
