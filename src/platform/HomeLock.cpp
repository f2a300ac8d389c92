#include "platform/HomeLock.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QLockFile>

namespace kiplo {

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
        problem_ = "cannot create " + path_ + ": Permission denied";
        break;
    default:
        problem_ = "cannot create " + path_ + (QFileInfo(path_).isDir() ? ": it is a folder" : QString());
        break;
    }
    lock_.reset();
}

HomeLock::~HomeLock() = default;

} // namespace kiplo
