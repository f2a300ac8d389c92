/*
 * Examines, reads, moves, removes and writes files, mixing POSIX calls that can refuse to follow a
 * link with Qt's file classes for buffered writing. New content is complete in a temporary file
 * before a rename gives it its name: writeNewFile goes through writeSyncedFile and
 * renameUnlessTaken, saveFile through writeAll and commit on a QSaveFile. The functions share no
 * state of their own. Results of system calls travel through errno, so it has to be read before
 * another call can change it.
 */
#include "platform/OwnFiles.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiplo {

namespace {

// Folders nest no deeper than this in what Kiplo makes; deeper ones are left alone.
constexpr int kDeepestFolder = 8;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes the folder `name` in the folder open as `parent`: see OwnFiles::removeFolder.
bool removeFolderAt(int parent, const char* name, int depth)
{
    // Working from the parent's descriptor keeps the walk in the folder that was opened, even if a
    // path above it is renamed meanwhile. A link under `name` makes the open fail with something
    // other than ENOENT, so it is reported as not removed.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    // From here the descriptor belongs to `dir` and closedir closes it; only when fdopendir fails
    // must it be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Turns false at the first entry that stays and never back to true, but the loop goes on, so
    // as much as possible is removed.
    bool emptied = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished after readdir named it is as good as removed.
            emptied = emptied && errno == ENOENT;
            continue;
        }
        // The removal stands left of && so that it runs even when `emptied` is already false. With
        // the top folder at depth 0, folders down to depth 8 are emptied, and a folder found
        // inside one at depth 8 stays and keeps its parents.
        if (S_ISREG(st.st_mode))
            emptied = (::unlinkat(fd, child, 0) == 0 || errno == ENOENT) && emptied;
        else if (S_ISDIR(st.st_mode) && depth < kDeepestFolder)
            emptied = removeFolderAt(fd, child, depth + 1) && emptied;
        else
            emptied = false;
    }
    ::closedir(dir);
    return emptied && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Renames without replacing anything at `to`: false with errno EEXIST when something is there.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These three mean the call or its flag is not supported here; any other error, EEXIST
    // included, is the real answer and is left in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the flag: look first (a race here only risks a failed move).
    struct stat st {};
    // lstat also finds a link that leads nowhere, which counts as taken. It succeeded, so errno
    // has to be set by hand for renameUnlessTaken to read.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

OwnFiles::Kind OwnFiles::kindOf(const QString& path)
{
    struct stat st {};
    // Every lstat failure ends here, not only ENOENT: an entry in a folder that may not be
    // searched is reported as missing too.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::missing;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    if (S_ISDIR(st.st_mode))
        return Kind::folder;
    return Kind::other;
}

QStringList OwnFiles::entries(const QString& folder)
{
    if (kindOf(folder) != Kind::folder)
        return {};
    // QDir::System is needed to list pipes, sockets and links that lead nowhere, which QDir
    // otherwise leaves out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

Expected<QByteArray, QString> OwnFiles::readFile(const QString& path, qint64 limit)
{
    // Not blocking on a pipe put in the file's place; not through a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unexpected(errno == ELOOP ? path + QStringLiteral(" is not a regular file") : systemReason(errno));
    QFile file;
    struct stat st {};
    // Asked of the open descriptor, not the path, so what is checked is the very file that is read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(path + QStringLiteral(" is not a regular file"));
    }
    if (st.st_size > limit) {
        ::close(fd);
        return unexpected(path + QStringLiteral(" is larger than %1 bytes").arg(limit));
    }
    // AutoCloseHandle hands the descriptor to `file`, so the returns after this one need no close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unexpected(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unexpected(file.errorString());
    // The file may have grown since fstat: with a limit of 100, one that measured 90 bytes and
    // then gave 120 is refused here.
    if (bytes.size() > limit)
        return unexpected(path + QStringLiteral(" is larger than %1 bytes").arg(limit));
    return bytes;
}

bool OwnFiles::removeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return true; // no regular file there: nothing of ours to remove
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

bool OwnFiles::removeFolder(const QString& path)
{
    const QFileInfo info(path);
    const int parent =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Links in the parent's path are followed; only the last part is guarded, by removeFolderAt.
    if (parent < 0)
        return errno == ENOENT;
    const bool removed = removeFolderAt(parent, QFile::encodeName(info.fileName()).constData(), 0);
    ::close(parent);
    return removed;
}

Expected<QString, QString> OwnFiles::moveAside(const QString& path, const QString& aside)
{
    const QByteArray folder = QFile::encodeName(aside);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return unexpected(QStringLiteral("cannot create %1: %2").arg(aside, systemReason(errno)));
    // mkdir reports EEXIST for a file or a link as well, so what stands there still has to be a
    // real folder.
    if (kindOf(aside) != Kind::folder)
        return unexpected(aside + QStringLiteral(" is not a folder"));
    const QString name = QFileInfo(path).fileName();
    // For "a.txt" the names tried are "a.txt", "a.txt 2" and so on up to "a.txt 999", the number
    // coming after the extension. The rename itself tells whether a name is taken.
    for (int n = 1; n < 1000; ++n) {
        const QString to = QDir(aside).filePath(n == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(n));
        const auto renamed = renameUnlessTaken(path, to);
        if (!renamed)
            return unexpected(renamed.error());
        if (*renamed)
            return to;
    }
    return unexpected(QStringLiteral("no free name for %1 in %2").arg(name, aside));
}

Expected<bool, QString> OwnFiles::renameUnlessTaken(const QString& from, const QString& to)
{
    if (renameNoReplace(QFile::encodeName(from), QFile::encodeName(to)))
        return true;
    // A rename onto a folder that has entries may report ENOTEMPTY instead of EEXIST; both mean
    // that the name is taken, which callers answer by trying another.
    if (errno == EEXIST || errno == ENOTEMPTY)
        return false;
    return unexpected(QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, systemReason(errno)));
}

std::optional<QString> OwnFiles::writeSyncedFile(const QString& path, const std::function<bool(QFileDevice&)>& writeFile)
{
    QFile out(path);
    // NewOnly fails when the path exists, so the removeFile at the end can only concern a file
    // this call created.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("cannot create %1: %2").arg(path, out.errorString());
    bool written = writeFile(out) && out.flush();
    QString why = out.error() != QFileDevice::NoError ? out.errorString() : QStringLiteral("nothing to write");
    // flush has passed Qt's buffer to the system, and only then can fsync bring all of it to the
    // disk. `why` was taken before, as fsync's error is not known to `out`.
    if (written && ::fsync(out.handle()) != 0) {
        written = false;
        why = systemReason(errno);
    }
    out.close();
    if (written)
        return std::nullopt;
    removeFile(path);
    return QStringLiteral("cannot write %1: %2").arg(path, why);
}

Expected<QString, QString> OwnFiles::writeNewFile(const QString& folder, const QString& temporaryName,
                                                  const std::function<QString(int attempt)>& nameOf, int attempts,
                                                  const std::function<bool(QFileDevice&)>& writeFile)
{
    if (const QString why = Paths::createFolder(folder); !why.isEmpty())
        return unexpected(why);
    // In the same folder as the final name, so the rename stays within one file system. A leftover
    // under this name makes writeSyncedFile fail.
    const QString temporary = QDir(folder).filePath(temporaryName);
    // On disk before it takes its name: a crash then leaves the whole file or none.
    if (const auto why = writeSyncedFile(temporary, writeFile))
        return unexpected(*why);
    // The content is written once and only the rename is repeated: if nameOf(1) and nameOf(2) are
    // taken, the same temporary file becomes nameOf(3). A real error ends the loop at once, since
    // another name would not help.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const QString path = QDir(folder).filePath(nameOf(attempt));
        const auto placed = renameUnlessTaken(temporary, path);
        if (placed && *placed)
            return path;
        if (!placed) {
            removeFile(temporary);
            return unexpected(placed.error());
        }
    }
    removeFile(temporary);
    return unexpected(QStringLiteral("no free file name for %1 in %2").arg(nameOf(1), folder));
}

std::optional<QString> OwnFiles::saveFile(const QString& path, const QByteArray& data)
{
    // Asked before anything is written, because after the commit the path exists in either case.
    const bool isNew = kindOf(path) == Kind::missing;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (const auto error = writeAll(out, data)) {
        out.cancelWriting();
        return error;
    }
    if (isNew)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return commit(out);
}

std::optional<QString> OwnFiles::commit(QSaveFile& file)
{
    if (!file.flush()) {
        // Read first, since cancelling and committing may change the error.
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit(); // drops the temporary file
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> OwnFiles::makePrivateFile(const QString& path)
{
    // O_EXCL makes the check and the creation one step, and the mode is given at creation, so the
    // file is at no moment open to others.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno == EEXIST)
        return std::nullopt;
    return systemReason(errno);
}

std::optional<QString> OwnFiles::writeAll(QFileDevice& file, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        // Zero counts as a stop too, or the loop would never end. When 6 of 10 bytes are taken,
        // the next turn offers the other 4, and that write brings out the actual error. Empty data
        // skips the loop and succeeds.
        if (n <= 0) {
            if (file.error() != QFileDevice::NoError)
                return file.errorString();
            return QStringLiteral("the file took only %1 of %2 bytes").arg(done).arg(data.size());
        }
        done += n;
    }
    return std::nullopt;
}

} // namespace kiplo
