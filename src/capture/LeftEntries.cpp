/*
 * Decides what becomes of a leftover entry by asking, under the photo's id, who else holds that
 * photo: the waiting presses, the recovery folders of the queue and the lane, the gallery, and the
 * library writer. settleLeftEntry() drives it: leftPhotoState() gathers the answers,
 * leftEntryFate() turns them into a fate, and the folder is then removed or passed to
 * setEntryAside(). Nothing is remembered between calls. A gallery or description that cannot be
 * read counts as not holding the photo, so doubt leads to setting aside, not to removal.
 */
#include "capture/LeftEntries.h"

#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PressedShots.h"
#include "capture/RecoveryRecords.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/Photo.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kiplo::capture {

LeftEntryFate leftEntryFate(const LeftPhotoState& state)
{
    if (state.onItsRoad)
        return LeftEntryFate::remove;
    // A photo in the gallery but not in the album is set aside while automatic saving is on, and
    // removed when it is off.
    if (state.inGallery && (state.inAlbum || !state.albumWanted))
        return LeftEntryFate::remove;
    return LeftEntryFate::setAside;
}

bool galleryHolds(const QUuid& id)
{
    if (id.isNull())
        return false;
    auto store = GalleryStore::open();
    if (!store)
        return false;
    // A fetch can succeed and still find nothing, so both the outer result and what it wraps are
    // tested.
    const auto found = (*store)->makeContext()->fetch(id);
    return found && *found;
}

bool heldByARoad(const QUuid& id, const QString& except)
{
    if (id.isNull())
        return false;
    const QString text = QString::fromStdString(uuidText(id));
    // `except` is compared as text, so it must be spelled as filePath() joins folder and name.
    const QDir queue(CaptureProcessingQueue::defaultRecoveryFolder());
    // Only a whole entry holds the photo: its record is written last. Its name carries its id.
    for (const QString& name : queue.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.contains(text, Qt::CaseInsensitive) && queue.filePath(name) != except
            && OwnFiles::kindOf(queue.filePath(name + "/record.json")) == OwnFiles::Kind::file)
            return true;
    // The lane's description says its id (entries of earlier versions have other names).
    const QDir lane(InPlaceLane::defaultRecoveryFolder());
    for (const QString& name : lane.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (lane.filePath(name) == except)
            continue;
        const auto text = readEntryText(lane.filePath(name), "job.json", "description");
        // A description that cannot be read or parsed proves nothing; the search goes on with the
        // next entry.
        if (!text)
            continue;
        const auto job = readInPlaceJob(std::string_view(text->constData(), size_t(text->size())));
        if (job && job->id == id)
            return true;
    }
    return false;
}

bool onItsRoad(const QUuid& id, const QString& except)
{
    if (id.isNull())
        return false;
    return PressedShots::shared().waits(id) || heldByARoad(id, except);
}

LeftPhotoState leftPhotoState(const QUuid& id, bool raw, const QString& except)
{
    LeftPhotoState state;
    if (id.isNull())
        return state;
    state.albumWanted = camera_settings::autoSave();
    state.onItsRoad = onItsRoad(id, except);
    // The two flags below stay false here because nobody asked, which is harmless: leftEntryFate()
    // tests the road first.
    if (state.onItsRoad)
        return state;
    state.inGallery = galleryHolds(id);
    const PhotoLibraryWriter& writer = PhotoLibraryWriter::shared();
    const QString key = PhotoLibraryWriter::pairKey(id);
    // With `raw`, a JPEG without its DNG does not count as in the album.
    state.inAlbum = writer.holdsFileOf(key, QStringLiteral("jpg")) && (!raw || writer.holdsFileOf(key, QStringLiteral("dng")));
    return state;
}

void settleLeftEntry(const QString& root, const QString& path, const EntryOwner& owner, const std::string& why,
                     const QUuid& id, bool raw)
{
    // The entry's own path is the exception; otherwise a whole entry would vouch for itself and be
    // removed.
    const LeftPhotoState state = leftPhotoState(id, raw, path);
    if (id.isNull() || leftEntryFate(state) == LeftEntryFate::setAside)
        return setEntryAside(root, path, owner, why);
    // Off its road, a photo that gets here is in the gallery, so the last wording means the album
    // was not wanted.
    const std::string where = state.onItsRoad ? "its photo is on its way again"
                                              : state.inAlbum ? "its photo is in the gallery and the album"
                                                              : "its photo is in the gallery";
    const std::string name = QFileInfo(path).fileName().toStdString();
    // A failed removal falls back to setting aside, unless the folder is gone anyway.
    if (!OwnFiles::removeFolder(path) && OwnFiles::kindOf(path) != OwnFiles::Kind::missing)
        return setEntryAside(root, path, owner, why);
    log(std::string("🧹 [") + owner.name + "] Removed what an earlier run left of photo " + uuidText(id) + " (" + why
        + "); " + where + ": " + name);
}

} // namespace kiplo::capture
