#pragma once
// kiplo-lab person-mask and segmentation, callable from tests.

#include <QString>
#include <QStringList>

namespace kiplo::lab {

// The composite screen on PHOTO; with OUT the screen is written once the composite shows. 0 when
// it showed, 1 with the reason in `error` as soon as the photo cannot be read or holds no person.
int showSegmentation(const QString& photo, const QString& out, QString* error);
// The mask screen on PHOTO, the same way (a photo without a person shows a black mask).
int showPersonMask(const QString& photo, const QString& out, QString* error);
// `segmentation --check [DIR]`: the person masks measured on the check photos (FacesLab.cpp).
int reportSegmentationCheck(const QStringList& args);

} // namespace kiplo::lab
