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
//
// A shot whose entry could not be written (a full disk) is remembered in memory until its road
// keeps the photo: it is written again each time the photo's road tries again for room
// (keepAgain), and once more as the process's end begins (keepUnwritten, on the same queue,
// which holds the end). One that still cannot be written, whose photo nothing on disk holds, is
// named as lost.

#include <QString>
#include <QUuid>

#include "platform/Cancellable.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
    // Its road tries again for room to keep the photo it holds only in memory: a pressed shot
    // whose entry could not be written is tried again with it. Each time.
    std::function<void()> triesForRoom;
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
    // The shot `id`, if its entry could not be written, is written again now (its photo's road
    // tries again for room). Any thread; returns at once.
    void keepAgain(const QUuid& id);
    // What the process's end does: every shot whose entry could not be written is written once
    // more; each that still cannot be and whose photo nothing on disk holds (no road's entry, no
    // gallery record, nothing in the album or on its way there) is named as lost with one line,
    // forgotten and returned. Blocking: on a worker (the lab's summary asks before the end).
    std::vector<QUuid> keepUnwritten();
    // Shots of this run whose entries could not be written (nor their photos kept by a road).
    std::size_t unwritten() const;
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
    // Waits until everything asked so far is on disk. Not on the main thread.
    void flush();
    const QString& folder() const { return folder_; }

private:
    // The descriptions of the shots whose entries could not be written, by id (shared with the
    // work on the queue, which may outlive the instance).
    struct Unwritten {
        mutable std::mutex mutex;
        std::map<QUuid, std::string> shots;
    };

    QString entryOf(const QUuid& id) const;
    // keepUnwritten's work, on the queue.
    static std::vector<QUuid> keepUnwrittenNow(const std::shared_ptr<Unwritten>& unwritten, const QString& root);

    QString folder_;
    std::shared_ptr<std::atomic<int>> work_ = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex_;
    std::set<QUuid> thisRun_;
    std::shared_ptr<Unwritten> unwritten_ = std::make_shared<Unwritten>();
    Cancellable atTheEnd_;
};

} // namespace kiplo::capture
