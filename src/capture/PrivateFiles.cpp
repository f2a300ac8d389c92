#include "capture/PrivateFiles.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

namespace kiplo::capture {

namespace {
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;
} // namespace

std::optional<QString> makePrivateFolder(const QString& folder)
{
    if (const QString why = Paths::createFolder(folder); !why.isEmpty())
        return why;
    QFile::setPermissions(folder, kPrivateFolder);
    return std::nullopt;
}

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return out.errorString();
    QFile::setPermissions(path, kPrivateFile);
    return std::nullopt;
}

bool touchPrivateFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(kPrivateFile);
    return true;
}

} // namespace kiplo::capture
