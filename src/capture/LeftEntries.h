#pragma once
// What a start does with an entry an earlier run left that it cannot take up (cut short by a
// kill, damaged, a photo too large): the entry's photo decides, looked up by its press's id. A
// photo kept elsewhere (in the gallery and the album, or still on its road) loses nothing when
// the entry goes: it is removed with one plain line. Only an entry whose photo is nowhere else is
// set aside in its folder's "Unreadable", with the warning that it cannot be recovered.

#include "capture/PrivateFiles.h"

#include <QString>
#include <QUuid>

#include <string>

namespace kiplo::capture {

// Where the photo of a left entry stands.
struct LeftPhotoState {
    bool inGallery = false;   // the gallery holds a record of its id
    bool inAlbum = false;     // the album holds its picture (and its DNG, when it has one), or the
                              // library writer holds them for a retry
    bool albumWanted = true;  // automatic saving is on: the photo belongs in the album too
    bool onItsRoad = false;   // its press waits to be taken again, or another road's whole entry
                              // holds it
};

enum class LeftEntryFate { remove, setAside };

// The table: on its road, or in the gallery and (where wanted) the album: removed; else set aside.
LeftEntryFate leftEntryFate(const LeftPhotoState& state);

// Whether the gallery holds a record under `id`. Blocking: a worker.
bool galleryHolds(const QUuid& id);
// Whether a whole entry of the post-capture queue or the in-place lane holds the photo of `id`
// (its record or description written), other than `except`. Blocking: a worker.
bool heldByARoad(const QUuid& id, const QString& except = {});
// Whether the photo of `id` is still on its road: its press waits to be taken again, or a road's
// whole entry other than `except` holds it. Blocking: a worker.
bool onItsRoad(const QUuid& id, const QString& except = {});
// Where the photo of `id` stands; `raw`: it has a DNG for the album. `except`: the entry being
// decided, which does not count as a road's. Blocking: a worker.
LeftPhotoState leftPhotoState(const QUuid& id, bool raw, const QString& except = {});

// An entry of `root` that cannot be taken up: removed with one line when its photo (`id`, null
// when the entry does not say) is kept elsewhere, else set aside as setEntryAside does. Blocking:
// a worker.
void settleLeftEntry(const QString& root, const QString& path, const EntryOwner& owner, const std::string& why,
                     const QUuid& id, bool raw);

} // namespace kiplo::capture
