#pragma once
// One Kiplo per home: a lock file in the documents folder ("Kiplo.lock"), held while the object
// lives. Two copies on one home would each write their whole settings over the other's. A lock
// left by a process that no longer runs (killed, crashed) is taken over.
//
// As the holder's last step begins (BackgroundWork::whenEnding) its lock file is marked as
// ending: a line "ending" after the lines QLockFile writes, which its readers pass over. A start
// that may wait (WaitForEnding) and finds the home held by a Kiplo that is ending waits for it to
// let go; a holder that is not ending refuses it at once.

#include "platform/Cancellable.h"

#include <QString>
#include <functional>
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

    // How a start waits for a Kiplo that is ending.
    struct WaitForEnding {
        double seconds = 0; // at most
        // Called once, with the holder's process id (0 when unknown), as the wait begins.
        std::function<void(qint64 pid)> waiting;
    };

    // Tries once, at once.
    HomeLock();
    // Tries at once; a home held by a Kiplo that is ending is waited for, at most
    // `wait.seconds`, until it lets go.
    explicit HomeLock(const WaitForEnding& wait);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    State state() const { return state_; }
    QString path() const { return path_; }
    // For heldByAnother: the holder's process id (0 when unknown).
    qint64 ownerPid() const { return ownerPid_; }
    // For heldByAnother: whether the holder was ending (it had not let go when the wait ended).
    bool ownerEnding() const { return ownerEnding_; }
    // For unavailable: why.
    QString problem() const { return problem_; }

    // Marks the held lock as ending (done as the process's last step begins); false when it is
    // not held or the mark could not be written.
    bool markEnding();

    // Whether a HomeLock of this process holds the current home (Paths::documents()): work
    // that must run in one process per home (finishing what an earlier run left) asks this.
    static bool heldByThisProcess();

private:
    void tryOnce();
    void waitForHolder(const WaitForEnding& wait);

    QString path_;
    State state_ = State::unavailable;
    qint64 ownerPid_ = 0;
    bool ownerEnding_ = false;
    bool marked_ = false;
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
    Cancellable markAtEnd_;
};

} // namespace kiplo
