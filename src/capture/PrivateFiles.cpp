/*
 * Makes private folders, writes, marks and maps files in them, and sorts the entries found at a
 * later start. leftEntryFolders walks a root once and returns its folders; whatever else it meets
 * goes to setEntryAside, which moves it under the root's Unreadable folder and logs the outcome.
 * No state is kept between calls, and a failure comes back as a reason, a false or a log line.
 */
#include "capture/PrivateFiles.h"

#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiplo::capture {

std::optional<QString> makePrivateFolder(const QString& folder)
{
    // Paths answers with an empty string on success; here success becomes nullopt, so holding a
    // value means failure.
    if (const QString why = Paths::makePrivateFolder(folder); !why.isEmpty())
        return why;
    return std::nullopt;
}

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data)
{
    // Entries are written once, so each file is new: the user's alone.
    return OwnFiles::saveFile(path, data);
}

bool touchPrivateFile(const QString& path)
{
    // Never through a link put in the mark's place: it would create or touch a file elsewhere.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
    // Without O_TRUNC or O_EXCL, a mark that already exists is opened untouched and counts as
    // made, so marking twice succeeds.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

Expected<MappedFile, QString> mapPrivateFile(const QString& path, qint64 limit)
{
    // O_NONBLOCK keeps the open from hanging on a pipe nobody writes to; fstat then refuses it as
    // not regular.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unexpected(errno == ELOOP ? path + QStringLiteral(" is not a regular file")
                                         : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A file of exactly `limit` bytes passes. An empty one is refused here because mmap fails for
    // a length of 0.
    if (!regular || st.st_size > limit || st.st_size == 0) {
        ::close(fd);
        return unexpected(!regular        ? path + QStringLiteral(" is not a regular file")
                          : st.st_size == 0 ? path + QStringLiteral(" is empty")
                                            : path + QStringLiteral(" is larger than %1 bytes").arg(limit));
    }
    const size_t size = size_t(st.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // close may overwrite errno, so it is saved first; the mapping itself outlives the descriptor.
    const int mapError = errno;
    ::close(fd);
    if (at == MAP_FAILED)
        return unexpected(QString::fromLocal8Bit(std::strerror(mapError)));
    MappedFile mapped;
    // The last copy of `mapping` unmaps the pages; the deleter carries the size because munmap
    // needs it.
    mapped.mapping = std::shared_ptr<const void>(at, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    mapped.bytes = QByteArray::fromRawData(static_cast<const char*>(at), qsizetype(size));
    return mapped;
}

std::vector<QString> leftEntryFolders(const QString& root, const std::set<QString>& skip, const EntryOwner& owner)
{
    // A link in the folder's own place is not looked through: it is set aside with its line now,
    // and the folder made anew, rather than at the first photo.
    if (OwnFiles::kindOf(root) == OwnFiles::Kind::other)
        if (const auto why = makePrivateFolder(root))
            log(std::string("⚠️ [") + owner.name + "] " + why->toStdString());
    std::vector<QString> folders;
    const QDir dir(root);
    for (const QString& name : OwnFiles::entries(root)) {
        const QString path = dir.filePath(name);
        // `skip` is matched against the path as QDir builds it from `root`, so its members must be
        // spelled the same way.
        if (name == QLatin1String(kUnreadableFolder) || skip.count(path))
            continue;
        if (OwnFiles::kindOf(path) == OwnFiles::Kind::folder)
            folders.push_back(path);
        else
            setEntryAside(root, path, owner, "it is not a folder");
    }
    return folders;
}

void setEntryAside(const QString& root, const QString& path, const EntryOwner& owner, const std::string& why)
{
    const std::string name = QFileInfo(path).fileName().toStdString();
    const std::string head =
        std::string("⚠️ [") + owner.name + "] " + owner.entry + " left by an earlier run cannot be recovered (" + why + "); ";
    // rmdir removes nothing that has contents; should it fail, the entry is moved aside like the
    // others.
    if (OwnFiles::kindOf(path) == OwnFiles::Kind::folder && OwnFiles::entries(path).isEmpty()
        && QDir(root).rmdir(QFileInfo(path).fileName())) {
        log(head + "removed, it held nothing: " + name);
        return;
    }
    const auto moved = OwnFiles::moveAside(path, QDir(root).filePath(QLatin1String(kUnreadableFolder)));
    if (moved)
        log(head + "set aside in " + kUnreadableFolder + ": " + name);
    else
        log(head + "it stays, it cannot be set aside: " + moved.error().toStdString());
}

} // namespace kiplo::capture
