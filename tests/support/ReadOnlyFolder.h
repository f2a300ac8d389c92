#pragma once
// A folder on a read-only file system, as a home on a read-only disk is: the folder bound onto
// itself read-only, so that every write below it fails with "Read-only file system" whoever
// asks (permissions alone do not stop a test running as root). In this process while a
// ReadOnlyFolder lives (where the process may mount: root), or for a child process alone
// (readOnlyInChild: a mount namespace of its own, in a user namespace of its own when the test
// is not root), the test's own view then unchanged.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kiplo::testing {

namespace detail {

// Binds `path` onto itself read-only; errno on failure.
inline bool bindReadOnly(const char* path)
{
    if (::mount(path, path, nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    if (::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const int error = errno;
        ::umount2(path, MNT_DETACH);
        errno = error;
        return false;
    }
    return true;
}

inline bool writeProcFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto length = ssize_t(std::strlen(text));
    const bool written = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return written;
}

} // namespace detail

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : path_(QFile::encodeName(folder))
    {
        if (detail::bindReadOnly(path_.constData()))
            active_ = true;
        else
            problem_ = std::string("this process cannot mount a read-only folder: ") + std::strerror(errno);
    }
    ~ReadOnlyFolder()
    {
        // Lazily: a file still open below it keeps the mount until it is closed.
        if (active_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return active_; }
    const std::string& problem() const { return problem_; }

private:
    QByteArray path_;
    bool active_ = false;
    std::string problem_;
};

// The exit status of a child that could not make `folder` read-only for itself.
inline constexpr int kNoReadOnlyChild = 97;

// For QProcess::setChildProcessModifier: the child (and what it runs) sees `folder` read-only;
// a child that cannot ends at once with kNoReadOnlyChild.
inline std::function<void()> readOnlyInChild(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // This user as root of the child's user namespace.
    const QByteArray uidMap = "0 " + QByteArray::number(::getuid()) + " 1";
    const QByteArray gidMap = "0 " + QByteArray::number(::getgid()) + " 1";
    return [path, uidMap, gidMap] {
        // Between the fork and the exec: system calls only.
        const bool root = ::geteuid() == 0;
        if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(kNoReadOnlyChild);
        if (!root
            && !(detail::writeProcFile("/proc/self/setgroups", "deny") && detail::writeProcFile("/proc/self/uid_map", uidMap.constData())
                 && detail::writeProcFile("/proc/self/gid_map", gidMap.constData())))
            ::_exit(kNoReadOnlyChild);
        // The parent's mounts stay as they are.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !detail::bindReadOnly(path.constData()))
            ::_exit(kNoReadOnlyChild);
    };
}

} // namespace kiplo::testing
