#pragma once
// A home folder of a command's own (KIPLO_HOME), for demos that run code which writes settings:
// the user's settings stay out of it. The previous home is restored when it goes.

#include <QTemporaryDir>

namespace kiplo::lab {

class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    // False when no temporary folder could be made (the home is then left as it was).
    bool isValid() const { return dir_.isValid(); }
    // Why it could not be made (for !isValid()).
    QString problem() const { return dir_.errorString(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadHome_;
};

} // namespace kiplo::lab
