#pragma once
// A size in the form the capture log lines print it: "(4032, 3024)".

#include "platform/Log.h"

#include <QSizeF>

#include <string>

namespace kiplo::capture {

inline std::string sizeText(const QSizeF& size)
{
    return "(" + toText(size.width()) + ", " + toText(size.height()) + ")";
}

} // namespace kiplo::capture
