#pragma once
// kiplo-lab person-mask and segmentation, callable from tests.

#include <QString>

namespace kiplo::lab {

// The composite screen on PHOTO; with OUT the screen is written once the composite shows. 0 when
// it showed, 1 with the reason in `error` as soon as the photo cannot be read or holds no person.
int showSegmentation(const QString& photo, const QString& out, QString* error);
// The mask screen on PHOTO, the same way (a photo without a person shows a black mask).
int showPersonMask(const QString& photo, const QString& out, QString* error);

} // namespace kiplo::lab
