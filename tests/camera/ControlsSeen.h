#pragma once
// A control of the camera screen as a person sees it in the window: where it lies and whether it
// is drawn at all.

#include "controls/InsetControl.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QRect>
#include <QWidget>

namespace kiplo::camera::testing {

// A widget's frame in the window (an inset control's: the frame it was given).
inline QRect inWindow(const QWidget* view, const QWidget* window)
{
    QRect local = view->rect();
    if (const auto* inset = qobject_cast<const controls::InsetControl*>(view))
        local = inset->frame().translated(-view->pos());
    return local.translated(view->mapTo(window, QPoint(0, 0)));
}

// Drawn at all: shown in the tree and not faded out by it or any view around it; a label with
// text.
inline bool drawn(const QWidget* view, const QWidget* window)
{
    if (!view->isVisibleTo(window))
        return false;
    for (const QWidget* v = view; v && v != window; v = v->parentWidget())
        if (alpha(v) <= 0)
            return false;
    if (const auto* label = qobject_cast<const QLabel*>(view))
        return !label->text().isEmpty();
    return true;
}

} // namespace kiplo::camera::testing
