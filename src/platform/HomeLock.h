#pragma once
// One Kiplo per home: a lock file in the documents folder ("Kiplo.lock"), held while the object
// lives. Two copies on one home would each write their whole settings over the other's. A lock
// left by a process that no longer runs (killed, crashed) is taken over.

#include <QString>
#include <memory>

class QLockFile;

namespace kiplo {

class HomeLock {
public:
    enum class State {
        held,          // this process holds the home
        heldByAnother, // another running Kiplo holds it
        unavailable,   // the lock file cannot be made (problem() says why); nothing holds the home
    };

    // Tries once, at once.
    HomeLock();
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    State state() const { return state_; }
    QString path() const { return path_; }
    // For heldByAnother: the holder's process id (0 when unknown).
    qint64 ownerPid() const { return ownerPid_; }
    // For unavailable: why.
    QString problem() const { return problem_; }

    // Whether a HomeLock of this process holds the current home (Paths::documents()): work
    // that must run in one process per home (finishing what an earlier run left) asks this.
    static bool heldByThisProcess();

private:
    QString path_;
    State state_ = State::unavailable;
    qint64 ownerPid_ = 0;
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace kiplo
