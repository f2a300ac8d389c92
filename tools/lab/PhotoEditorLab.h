#pragma once
// kiplo-lab photo-editor, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

namespace kiplo::lab {

int photoEditor(const QStringList& args);

} // namespace kiplo::lab
