#include "platform/HomeLock.h"

#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <unistd.h>

namespace kiplo {

namespace {

// The lock files this process holds.
struct HeldLocks {
    std::mutex mutex;
    std::multiset<QString> paths;
};

HeldLocks& heldLocks()
{
    static SharedInstance<HeldLocks> instance;
    return instance.get();
}

} // namespace

HomeLock::HomeLock() : path_(Paths::documents() + "/Kiplo.lock")
{
    if (const QString why = Paths::createFolder(Paths::documents()); !why.isEmpty()) {
        problem_ = why;
        return;
    }
    lock_ = std::make_unique<QLockFile>(path_);
    // Held for as long as Kiplo runs: only an owner that no longer runs makes the lock stale.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        state_ = State::held;
        std::lock_guard guard(heldLocks().mutex);
        heldLocks().paths.insert(path_);
        return;
    }
    switch (lock_->error()) {
    case QLockFile::LockFailedError: {
        state_ = State::heldByAnother;
        QString host, app;
        if (!lock_->getLockInfo(&ownerPid_, &host, &app))
            ownerPid_ = 0;
        break;
    }
    case QLockFile::PermissionError:
        // The system's own reason: a read-only file system is not a matter of permissions.
        problem_ = "cannot create " + path_ + ": " +
                   (::access(QFile::encodeName(Paths::documents()).constData(), W_OK) != 0
                        ? QString::fromLocal8Bit(std::strerror(errno))
                        : QStringLiteral("Permission denied"));
        break;
    default:
        problem_ = "cannot create " + path_ + (QFileInfo(path_).isDir() ? ": it is a folder" : QString());
        break;
    }
    lock_.reset();
}

HomeLock::~HomeLock()
{
    if (state_ != State::held)
        return;
    auto& held = heldLocks();
    std::lock_guard guard(held.mutex);
    if (auto it = held.paths.find(path_); it != held.paths.end())
        held.paths.erase(it);
}

bool HomeLock::heldByThisProcess()
{
    const QString path = Paths::documents() + "/Kiplo.lock";
    auto& held = heldLocks();
    std::lock_guard guard(held.mutex);
    return held.paths.count(path) > 0;
}

} // namespace kiplo
