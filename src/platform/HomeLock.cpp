#include "platform/HomeLock.h"

#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace kiplo {

namespace {

// The line that marks a lock as held by a process that is ending, after the lines QLockFile
// writes (its readers read those lines only).
constexpr char kEndingLine[] = "ending";
// How often a start that waits for an ending holder looks again.
constexpr std::chrono::milliseconds kLook{50};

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

HomeLock::HomeLock() : HomeLock(WaitForEnding{}) {}

HomeLock::HomeLock(const WaitForEnding& wait) : path_(Paths::documents() + "/Kiplo.lock")
{
    if (const QString why = Paths::createFolder(Paths::documents()); !why.isEmpty()) {
        problem_ = why;
        return;
    }
    lock_ = std::make_unique<QLockFile>(path_);
    // Held for as long as Kiplo runs: only an owner that no longer runs makes the lock stale.
    lock_->setStaleLockTime(0);
    tryOnce();
    if (wait.seconds > 0)
        waitForHolder(wait);
    if (state_ != State::held) {
        lock_.reset();
        return;
    }
    {
        std::lock_guard guard(heldLocks().mutex);
        heldLocks().paths.insert(path_);
    }
    markAtEnd_ = BackgroundWork::whenEnding([this] { markEnding(); });
}

void HomeLock::tryOnce()
{
    if (lock_->tryLock(0)) {
        state_ = State::held;
        ownerPid_ = 0;
        ownerEnding_ = false;
        return;
    }
    switch (lock_->error()) {
    case QLockFile::LockFailedError: {
        state_ = State::heldByAnother;
        // The holder's lines: its process id first, the ending mark last. A file that is not
        // there any more (let go since) or not yet written tells nothing.
        ownerPid_ = 0;
        ownerEnding_ = false;
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.read(4096).split('\n');
            ownerPid_ = std::max<qint64>(0, lines.front().toLongLong());
            ownerEnding_ = ownerPid_ > 0 && lines.size() >= 3 && lines.back().isEmpty() &&
                           lines[lines.size() - 2] == kEndingLine;
        }
        break;
    }
    case QLockFile::PermissionError:
        state_ = State::unavailable;
        // The system's own reason: a read-only file system is not a matter of permissions.
        problem_ = "cannot create " + path_ + ": " +
                   (::access(QFile::encodeName(Paths::documents()).constData(), W_OK) != 0
                        ? QString::fromLocal8Bit(std::strerror(errno))
                        : QStringLiteral("Permission denied"));
        break;
    default:
        state_ = State::unavailable;
        problem_ = "cannot create " + path_ + (QFileInfo(path_).isDir() ? ": it is a folder" : QString());
        break;
    }
}

void HomeLock::waitForHolder(const WaitForEnding& wait)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait.seconds));
    bool waiting = false;
    for (;;) {
        if (state_ != State::heldByAnother)
            return;
        if (ownerEnding_) {
            if (!std::exchange(waiting, true) && wait.waiting)
                wait.waiting(ownerPid_);
        } else if (!waiting || ownerPid_ > 0) {
            // A Kiplo that is not ending holds the home. Once waiting, a lock file that tells
            // nothing is the ending one let go, or the next holder's not yet written: looked at
            // again.
            return;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(kLook, deadline - now));
        tryOnce();
    }
}

HomeLock::~HomeLock()
{
    markAtEnd_.cancel();
    if (state_ != State::held)
        return;
    auto& held = heldLocks();
    std::lock_guard guard(held.mutex);
    if (auto it = held.paths.find(path_); it != held.paths.end())
        held.paths.erase(it);
}

bool HomeLock::markEnding()
{
    if (state_ != State::held)
        return false;
    if (marked_)
        return true;
    QFile file(path_);
    const QByteArray line = QByteArray(kEndingLine) + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly) ||
        file.write(line) != line.size() || !file.flush()) {
        log("⚠️ [HomeLock] could not mark " + path_ + " as ending: " + file.errorString());
        return false;
    }
    marked_ = true;
    return true;
}

bool HomeLock::heldByThisProcess()
{
    const QString path = Paths::documents() + "/Kiplo.lock";
    auto& held = heldLocks();
    std::lock_guard guard(held.mutex);
    return held.paths.count(path) > 0;
}

} // namespace kiplo
