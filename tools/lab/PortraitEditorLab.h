#pragma once
// kiplo-lab portrait-editor, callable from tests: 0 after the last option, 1 when the photo holds
// no portrait matte ("no portrait matte"), the editor never opens or the save path never answers,
// 2 for bad arguments.

#include <QStringList>

namespace kiplo::lab {

int portraitEditor(const QStringList& args);

} // namespace kiplo::lab
