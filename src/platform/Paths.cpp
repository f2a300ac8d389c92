#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kiplo {

namespace {
QString home() { return qEnvironmentVariable("KIPLO_HOME"); }

QString xdg(const char* var, const QString& fallbackUnderHome)
{
    QString base = qEnvironmentVariable(var);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallbackUnderHome;
    return base;
}
} // namespace

QString Paths::documents()
{
    const QString h = home();
    if (!h.isEmpty())
        return QDir::cleanPath(h);
    return QDir::cleanPath(xdg("XDG_DATA_HOME", "/.local/share") + "/Kiplo");
}

QString Paths::preferences() { return documents() + "/Preferences"; }

QString Paths::caches()
{
    const QString h = home();
    if (!h.isEmpty())
        return QDir::cleanPath(h) + "/Caches";
    return QDir::cleanPath(xdg("XDG_CACHE_HOME", "/.cache") + "/Kiplo");
}

QString Paths::temporary()
{
    const QString dir = caches() + "/tmp";
    ensureDir(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString Paths::bundle()
{
    const QString b = qEnvironmentVariable("KIPLO_BUNDLE");
    if (!b.isEmpty())
        return QDir::cleanPath(b);
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(appDir + "/bundle");
}

bool Paths::ensureDir(const QString& dir) { return QDir().mkpath(dir); }

} // namespace kiplo
