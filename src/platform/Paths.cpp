#include "platform/Paths.h"

#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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
    makePrivateFolder(dir);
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

void Paths::anchorFolders()
{
    for (const char* name : {"KIPLO_HOME", "KIPLO_PICTURES", "KIPLO_BUNDLE", "KIPLO_FONT_DIR", "KIPLO_HAARCASCADES"}) {
        const QString given = qEnvironmentVariable(name);
        if (!given.isEmpty() && QDir::isRelativePath(given))
            qputenv(name, QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(given))));
    }
}

bool Paths::ensureDir(const QString& dir) { return createFolder(dir).isEmpty(); }

namespace {

// A link found where a folder of Kiplo's own should be is renamed beside it ("<name> (link)",
// then "(link 2)"…), what it points to left as it is, so that a fresh folder takes its place.
// One line says so.
// Only a link is ever renamed: another thread, or another process, may have set the same link
// aside and made the folder anew since this one saw it. The guards of this process share one
// lock, and every guard, in any process, takes the lock (flock) of the folder holding the link;
// under both, what is there is looked at again right before it is renamed.
struct LinkGuard {
    std::mutex mutex;
    std::atomic<Paths::LinkSeen> seen{nullptr};
};

SharedInstance<LinkGuard>& linkGuard()
{
    // The settings stores make their folder in their last write as the process ends: never
    // destroyed.
    static SharedInstance<LinkGuard>* const instance = new SharedInstance<LinkGuard>();
    return *instance;
}

// None where the folder cannot be opened or its file system has no such locks: the lock of
// this process still holds.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

struct SetAside {
    QString name; // what the link is called now; empty when nothing was renamed
    QString target;
    QString why; // why it stays
};

// With both locks held.
SetAside renameLinkAside(const QString& path)
{
    struct stat st {};
    // Gone, or a folder stands there now: nothing is left to set aside.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    const QString target = QFile::symLinkTarget(path);
    for (int n = 1; n < 100; ++n) {
        const QString aside = path + (n == 1 ? QStringLiteral(" (link)") : QStringLiteral(" (link %1)").arg(n));
        const auto renamed = OwnFiles::renameUnlessTaken(path, aside);
        if (!renamed)
            return {{}, {}, OwnFiles::kindOf(path) == OwnFiles::Kind::other ? renamed.error() : QString()};
        if (*renamed)
            return {aside, target, {}};
    }
    return {{}, {}, path + QStringLiteral(" is a link and no name beside it is free to set it aside")};
}

// Empty when it is out of the way (also when another guard moved it first); else the reason.
QString setLinkAside(const QString& path)
{
    const auto guard = linkGuard().pin();
    if (const auto seen = guard->seen.load())
        seen(path);
    SetAside done;
    {
        std::lock_guard lock(guard->mutex);
        const FolderLock folderLock(QFileInfo(path).absolutePath());
        done = renameLinkAside(path);
    }
    if (!done.name.isEmpty())
        log(QStringLiteral("⚠️ [Paths] %1 was a link to %2; Kiplo does not write through links into its own folders: "
                           "the link is now %3 and a new folder takes its place")
                .arg(path, done.target.isEmpty() ? QStringLiteral("nothing") : done.target, QFileInfo(done.name).fileName()));
    return done.why;
}

} // namespace

void Paths::setLinkSeenForTesting(LinkSeen seen) { linkGuard().get().seen = seen; }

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
    // The folders Kiplo makes inside them are never links: what is written there would land
    // wherever the link leads. The documents and caches folders themselves may be, with
    // KIPLO_HOME or without (the caches folder is inside the documents one then): that is where
    // the person chose to keep Kiplo's files.
    const auto isInside = [&](const QString& path) {
        if (std::find(std::begin(privateRoots), std::end(privateRoots), path) != std::end(privateRoots))
            return false;
        for (const QString& root : privateRoots)
            if (path.startsWith(root + u'/'))
                return true;
        return false;
    };
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        const bool own = isInside(path);
        // A few turns at most: another thread may make the folder, or move a link aside, meanwhile.
        for (int turn = 0;; ++turn) {
            struct stat st {};
            if ((own ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st)) == 0) {
                if (S_ISDIR(st.st_mode))
                    break;
                if (!S_ISLNK(st.st_mode) || turn >= 3)
                    return "cannot create " + clean + ": " + path + " is not a folder";
                if (const QString why = setLinkAside(path); !why.isEmpty())
                    return "cannot create " + clean + ": " + why;
                continue;
            }
            if (::mkdir(native.constData(), isPrivate(path) ? 0700 : 0777) == 0)
                break;
            if (errno != EEXIST)
                return "cannot create " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
            if (!own || turn >= 3)
                break;
        }
    }
    return {};
}

QString Paths::makePrivateFolder(const QString& dir)
{
    if (const QString why = createFolder(dir); !why.isEmpty())
        return why;
    // The folder itself, never what a link put in its place meanwhile leads to.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(dir).absolutePath()));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "cannot use " + dir + ": " + QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0700)
        ::fchmod(fd, 0700);
    ::close(fd);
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
    // The settings stores ask it in their last write as the process ends, in whatever order the
    // statics holding them go: it is never destroyed.
    static SharedInstance<StoresState>* const instance = new SharedInstance<StoresState>();
    return instance->get();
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
