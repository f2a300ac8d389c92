#pragma once
// The photos pressed and not yet kept by their road. At the press each shot (its id, the camera's
// moment, its photo settings and the shot's choices, as JSON) is written to a private entry of
// <documents>/PendingShots in a few milliseconds, off the interface thread; the entry goes once
// the photo's road has kept the photo under the same id (the post-capture queue's or the in-place
// lane's entry), or once the camera has refused it for good. A run that ends before that leaves
// the entry, and the next start takes the photo again from its moment.
//
// Entries are written and removed on one serial queue, in the order asked; each holds a
// background-work token until it is on disk, so a normal quit waits for it.

#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <functional>

namespace kiplo::capture {

// A pressed photo handed to its road: its id (the road's entry and gallery record take it; null:
// a new one) and what to do once the road holds it (its entry on disk; or, when none could be
// written, its gallery record and its album copy).
struct PhotoHandoff {
    QUuid id;
    std::function<void()> kept;
    // Pressed in an earlier run and taken again: the gallery may hold its record already.
    bool retaken = false;
    // Nothing on disk holds the photo (no entry, no gallery record): it waits in memory for room,
    // or is lost. Once at most, and never after `kept`.
    std::function<void()> notKept;
    // Its album copy waits in the library writer's memory for room (its entry, or without one its
    // pressed shot, keeps the photo for a later start). Once at most.
    std::function<void()> copyWaits;
};

class PressedShots {
public:
    struct Shot {
        QUuid id;
        std::string json; // the shot's description (the still capture's)
    };

    static PressedShots& shared();
    // <documents>/PendingShots
    static QString defaultFolder();

    explicit PressedShots(QString folder = {});
    PressedShots(const PressedShots&) = delete;
    PressedShots& operator=(const PressedShots&) = delete;

    // Any thread; returns at once.
    void keep(const Shot& shot);
    void release(const QUuid& id);
    // The camera could not take the shot in this run: its entry is left for a start to take.
    void leave(const QUuid& id);
    // What earlier runs left, oldest first (never a shot of this run); an entry that cannot be
    // read is set aside in PendingShots/Unreadable with a line. Blocking: on a worker.
    std::vector<Shot> left();
    // The entry of a shot of an earlier run is done with (its photo is on its road, or cannot be
    // made again). Blocking: on a worker.
    void forget(const Shot& shot);
    // Whether the shot `id` waits to be taken again (its description is on disk). Blocking: a worker.
    bool waits(const QUuid& id) const;
    // A shot of an earlier run that cannot be taken again: set aside in Unreadable with a line.
    void setAside(const Shot& shot, const std::string& why);
    // Nothing is being written or removed.
    // Waits until everything asked so far is on disk. Not on the main thread.
    void flush();
    const QString& folder() const { return folder_; }

private:
    QString entryOf(const QUuid& id) const;

    QString folder_;
    std::shared_ptr<std::atomic<int>> work_ = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex_;
    std::set<QUuid> thisRun_;
};

} // namespace kiplo::capture
