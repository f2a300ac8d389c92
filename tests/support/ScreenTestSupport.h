#pragma once
// Permission states set through the platform's test hooks, a configuration file in the test's
// home, and a screen shown at phone size.

#include "platform/Configuration.h"
#include "platform/Permissions.h"

#include <QFile>
#include <QWidget>
#include <string>

namespace kiplo::testing {

inline void setPermissionStates(int camera, int microphone, int photo)
{
    auto& p = Permissions::shared();
    p.setStatusForTesting(PermissionKind::camera, camera);
    p.setStatusForTesting(PermissionKind::microphone, microphone);
    p.setStatusForTesting(PermissionKind::photoLibrary, photo);
}

inline void grantAll(int photo = PermissionStatus::authorized)
{
    setPermissionStates(PermissionStatus::authorized, PermissionStatus::authorized, photo);
}

// Writes a configuration file into the test's home and makes it current.
inline void writeConfiguration(const std::string& json)
{
    QFile f(Configuration::filePath());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(json.c_str());
    f.close();
    Configuration::reload();
}

inline void showAtPhoneSize(QWidget* w, QSize size = QSize(390, 844))
{
    w->resize(size);
    w->show();
}

} // namespace kiplo::testing
