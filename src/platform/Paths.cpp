#include "platform/Paths.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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
    // Kiplo's own folders hold positions and photos: other users may not look in.
    const QString privateRoots[] = {QDir::cleanPath(QDir(documents()).absolutePath()),
                                    QDir::cleanPath(QDir(caches()).absolutePath())};
    const auto isPrivate = [&](const QString& path) {
        for (const QString& root : privateRoots)
            if (path == root || path.startsWith(root + u'/'))
                return true;
        return false;
    };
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
        if (::mkdir(native.constData(), isPrivate(path) ? 0700 : 0777) != 0 && errno != EEXIST)
            return "cannot create " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

QString Paths::documentsWriteProblem()
{
    QString folder = QDir::cleanPath(QDir(documents()).absolutePath());
    createFolder(folder);
    // The nearest folder that is there tells: the documents folder itself once it could be made.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return {};
        folder = parent;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

namespace {
struct StoresState {
    std::mutex mutex;
    QString withoutStores;
};

StoresState& storesState()
{
    static SharedInstance<StoresState> instance;
    return instance.get();
}
} // namespace

void Paths::setRunningWithoutStores(const QString& reason)
{
    auto& state = storesState();
    std::lock_guard lock(state.mutex);
    state.withoutStores = reason;
}

QString Paths::runningWithoutStores()
{
    auto& state = storesState();
    std::lock_guard lock(state.mutex);
    return state.withoutStores;
}

void Paths::reportOpenDocuments()
{
    const QString folder = documents();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0)
        return;
    log(QStringLiteral("⚠️ [Paths] The documents folder %1 is open to other users (mode %2); it is left as it is")
            .arg(folder)
            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
}

} // namespace kiplo
