#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

bool Paths::ensureDir(const QString& dir) { return createFolder(dir).isEmpty(); }

QString Paths::createFolder(const QString& dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return "cannot create " + clean + ": " + path + " is not a folder";
            continue;
        }
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return "cannot create " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

} // namespace kiplo
