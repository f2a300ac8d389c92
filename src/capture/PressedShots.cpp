/*
 * Keeps the description of a pressed photo on disk until it is released, so that a later start can
 * take the photo again. Writes and releases go through one queue, in the order they were asked
 * for, while the reading of leftovers and their removal run on the caller's thread. A description
 * that could not be written stays in a shared map, is tried again on request and gets a last try
 * as the process ends. Two locks are in play: the object's own guards the ids of this run, the
 * map's guards the unwritten descriptions.
 */
#include "capture/PressedShots.h"

#include "capture/LeftEntries.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PrivateFiles.h"
#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace kiplo::capture {

namespace {

constexpr const char* kShotFile = "shot.json";
constexpr EntryOwner kOwner{"PressedShots", "A pressed photo"};
// A shot's description is a few kilobytes; anything far larger is not one.
constexpr qint64 kLargestShot = 1 << 20;

DispatchQueue& writer()
{
    // Its writes end before the process does.
    static SharedInstance<DispatchQueue> queue([] { return DispatchQueue::holdingProcessEnd("com.kiplo.capture.pressed"); });
    return queue.get();
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// The shot's entry, its description written last; the reason on failure (nothing is left then).
std::optional<QString> writeEntry(const QString& root, const QString& entry, const std::string& json)
{
    // The root comes first because the entry lies inside it. Each step runs only while no reason
    // has been recorded, so the first failure is the one returned.
    std::optional<QString> why = makePrivateFolder(root);
    if (!why)
        why = makePrivateFolder(entry);
    if (!why)
        why = writePrivateFile(QDir(entry).filePath(kShotFile), QByteArray::fromStdString(json));
    // Removes the entry even when only the description failed, so that no folder without one is
    // left behind.
    if (why)
        OwnFiles::removeFolder(entry);
    return why;
}

// Whether anything on disk holds the photo of `id` but its press: a road's entry, its gallery
// record, or a file of it in the album or on its way there. Blocking.
bool keptElsewhere(const QUuid& id)
{
    // The entry and gallery checks come first; the library is asked for the three file types only
    // when neither holds the photo.
    if (heldByARoad(id) || galleryHolds(id))
        return true;
    const PhotoLibraryWriter& library = PhotoLibraryWriter::shared();
    const QString key = PhotoLibraryWriter::pairKey(id);
    for (const char* type : {"jpg", "dng", "tif"})
        if (library.holdsFileOf(key, QString::fromLatin1(type)))
            return true;
    return false;
}

} // namespace

PressedShots& PressedShots::shared()
{
    static SharedInstance<PressedShots> instance;
    return instance.get();
}

QString PressedShots::defaultFolder() { return QDir(Paths::documents()).filePath("PendingShots"); }

PressedShots::PressedShots(QString folder) : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
    // A press that nothing else holds is kept as the process ends, when there is room for it then.
    atTheEnd_ = BackgroundWork::whenEnding([unwritten = unwritten_, root = folder_] {
        {
            // The lock covers only the look at the map and is given up before the work is queued,
            // as keepUnwrittenNow takes the same mutex. The block captures the shared map and the
            // folder, not this object.
            std::lock_guard lock(unwritten->mutex);
            if (unwritten->shots.empty())
                return;
        }
        writer().async([unwritten, root] { keepUnwrittenNow(unwritten, root); });
    });
}

QString PressedShots::entryOf(const QUuid& id) const { return QDir(folder_).filePath(idText(id)); }

void PressedShots::keep(const Shot& shot)
{
    {
        // Must come before the write is queued: left() skips the ids of this run, and would
        // otherwise take a folder whose description is still being written for a cut press and
        // remove it.
        std::lock_guard lock(mutex_);
        thisRun_.insert(shot.id);
    }
    // Counted on the caller's side, so a write still waiting in the queue counts as well; the
    // block takes it off at its end.
    ++*work_;
    QElapsedTimer since;
    since.start();
    // The block holds copies and shared state instead of this object. The clock was started before
    // queueing, so the logged time includes the wait in the queue.
    writer().async([work = work_, unwritten = unwritten_, root = folder_, entry = entryOf(shot.id), shot, since,
                    token = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin())] {
        if (const std::optional<QString> why = writeEntry(root, entry, shot.json)) {
            // Remembered until its road keeps the photo, and written again meanwhile.
            {
                std::lock_guard lock(unwritten->mutex);
                unwritten->shots[shot.id] = shot.json;
            }
            log("⚠️ [PressedShots] Photo " + idText(shot.id).toStdString() + " could not be kept at its press: "
                + why->toStdString());
        } else {
            log("💾 [PressedShots] Photo " + idText(shot.id).toStdString() + " kept at its press in "
                + std::to_string(since.elapsed()) + " ms");
        }
        --*work;
    });
}

void PressedShots::release(const QUuid& id)
{
    ++*work_;
    // Queued behind the write of the same photo, so the folder is removed after it was written and
    // not before. Dropping the map's copy as well keeps a later retry from writing the photo back.
    writer().async([work = work_, unwritten = unwritten_, id, entry = entryOf(id)] {
        {
            std::lock_guard lock(unwritten->mutex);
            unwritten->shots.erase(id);
        }
        OwnFiles::removeFolder(entry);
        --*work;
    });
}

void PressedShots::keepAgain(const QUuid& id)
{
    {
        // A quick look that spares the queue when the photo was written at its press. The block
        // looks again, because a release queued earlier may have emptied the entry by then.
        std::lock_guard lock(unwritten_->mutex);
        if (!unwritten_->shots.count(id))
            return;
    }
    ++*work_;
    writer().async([work = work_, unwritten = unwritten_, root = folder_, id, entry = entryOf(id)] {
        std::string json;
        {
            std::lock_guard lock(unwritten->mutex);
            const auto it = unwritten->shots.find(id);
            if (it != unwritten->shots.end())
                json = it->second;
        }
        // Released or written meanwhile; a write that fails again was said at the press.
        if (!json.empty() && !writeEntry(root, entry, json)) {
            {
                // Forgotten only after the write succeeded; after a failure the description stays
                // in the map for the next try.
                std::lock_guard lock(unwritten->mutex);
                unwritten->shots.erase(id);
            }
            log("💾 [PressedShots] Photo " + idText(id).toStdString()
                + " kept as pressed now, as its photo is tried again for room");
        }
        --*work;
    });
}

std::vector<QUuid> PressedShots::keepUnwritten()
{
    std::vector<QUuid> lost;
    // Waits for the writer, which is why the block may capture locals by reference. Called from a
    // block on the writer itself, it would wait for its own end.
    writer().sync([&] { lost = keepUnwrittenNow(unwritten_, folder_); });
    return lost;
}

// Runs on the writer, both from keepUnwritten and as the process ends. Returns the ids whose write
// failed and which nothing else on disk holds.
std::vector<QUuid> PressedShots::keepUnwrittenNow(const std::shared_ptr<Unwritten>& unwritten, const QString& root)
{
    std::map<QUuid, std::string> shots;
    {
        // Works on a copy, so the mutex is not held during the disk writes.
        std::lock_guard lock(unwritten->mutex);
        shots = unwritten->shots;
    }
    std::vector<QUuid> lost;
    for (const auto& [id, json] : shots) {
        const std::string name = idText(id).toStdString();
        const std::optional<QString> why = writeEntry(root, QDir(root).filePath(idText(id)), json);
        if (!why) {
            log("💾 [PressedShots] Photo " + name + " kept as pressed as the process ends; the next start takes it");
        } else if (keptElsewhere(id)) {
            log("⚠️ [PressedShots] Photo " + name + " could not be kept as pressed (" + why->toStdString()
                + "); what its road wrote holds it");
        } else {
            log("❌ [PressedShots] Photo " + name + " is lost: its press could not be kept (" + why->toStdString()
                + ") and nothing else on disk holds it as the process ends");
            lost.push_back(id);
        }
        // Erased whatever the outcome, so a second pass neither writes the photo nor reports it
        // lost again.
        std::lock_guard lock(unwritten->mutex);
        unwritten->shots.erase(id);
    }
    return lost;
}

std::size_t PressedShots::unwritten() const
{
    std::lock_guard lock(unwritten_->mutex);
    return unwritten_->shots.size();
}

void PressedShots::leave(const QUuid& id)
{
    // Ends the skip in left(), so an entry still on disk can be returned there within this run;
    // the files are not touched.
    std::lock_guard lock(mutex_);
    thisRun_.erase(id);
}

void PressedShots::flush()
{
    // An empty block is enough: it runs once the work queued before it is done.
    writer().sync([] {});
}

std::vector<PressedShots::Shot> PressedShots::left()
{
    std::set<QString> skip;
    {
        std::lock_guard lock(mutex_);
        // Turned into folder paths because leftEntryFolders compares entries by path.
        for (const QUuid& id : thisRun_)
            skip.insert(entryOf(id));
    }
    struct Found {
        qint64 written;
        Shot shot;
    };
    std::vector<Found> found;
    for (const QString& folder : leftEntryFolders(folder_, skip, kOwner)) {
        const QUuid id = QUuid::fromString(QDir(folder).dirName());
        const QString file = QDir(folder).filePath(kShotFile);
        // Without an id from its name the entry could not be matched to a photo, so it is set
        // aside and not deleted.
        if (id.isNull()) {
            setEntryAside(folder_, folder, kOwner, "its name is no photo's id");
            continue;
        }
        if (OwnFiles::kindOf(file) == OwnFiles::Kind::missing) {
            // A press cut before its description was whole: nothing of the photo is in it.
            OwnFiles::removeFolder(folder);
            continue;
        }
        // Reads at most 1 << 20 = 1,048,576 bytes; an entry that is refused is set aside with the
        // reason.
        auto text = OwnFiles::readFile(file, kLargestShot);
        if (!text) {
            setEntryAside(folder_, folder, kOwner, text.error().toStdString());
            continue;
        }
        found.push_back({QFileInfo(file).lastModified().toMSecsSinceEpoch(), Shot{id, text->toStdString()}});
    }
    // Oldest description first: files changed at 2000 and 1000 come back as 1000, 2000. Equal
    // times keep the order of the listing.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
    std::vector<Shot> shots;
    for (Found& f : found)
        shots.push_back(std::move(f.shot));
    return shots;
}

bool PressedShots::waits(const QUuid& id) const
{
    // Asks for the description and not the folder, since a folder alone holds nothing to take the
    // photo from.
    return OwnFiles::kindOf(QDir(entryOf(id)).filePath(kShotFile)) == OwnFiles::Kind::file;
}

void PressedShots::forget(const Shot& shot) { OwnFiles::removeFolder(entryOf(shot.id)); }

void PressedShots::setAside(const Shot& shot, const std::string& why) { setEntryAside(folder_, entryOf(shot.id), kOwner, why); }

} // namespace kiplo::capture
