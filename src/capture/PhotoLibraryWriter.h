#pragma once
// The one writer of captures into the photo library: the processed JPEG of the capture queue,
// the JPEG of the in-place save and the DNG of RAW shots all go through save().
//
// A save first keeps the bytes in a private pending folder of the documents folder
// ("PendingLibrarySaves", mode 0700, files 0600), asks for photo-library access when it was
// never asked, finds or creates the album "KIPLO" (one per title, also when saves race), and adds
// the bytes as they are (the library types them by content: JPEG, TIFF, DNG, each whole), with
// the location only when one is given. The pending copy goes once the library holds the bytes;
// bytes the library cannot read are set aside in the pending folder's "Unreadable" with a warning,
// never deleted. Every other failure (no access, no album, a full disk) keeps them for
// retryPending(), which a later start runs; where not even the pending folder has room they wait
// in memory and are tried again every few seconds until one of the two holds them (a caller that
// has an entry of its own keeps it meanwhile). A caller that holds the bytes safe itself meanwhile
// may have them kept only when the save fails. A photo the album already holds (an asset of its
// press; without one, the same bytes) is not written twice. The outcome is reported once, on the
// main queue.

#include "platform/Expected.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {
class PhotoLibrary;
}

namespace kiplo::capture {

struct LibrarySaveError {
    enum class Code {
        encodingFailed,   // the image gave no JPEG data
        accessDenied,     // no photo-library access
        albumUnavailable, // "KIPLO" could not be found or created
        unreadable,       // the library cannot read the bytes
        storageFailed,    // the library could not store them
    };
    Code code = Code::storageFailed;
    std::string description;
    // Whether the bytes wait in the pending folder for a later retry.
    bool kept = false;
    // The library cannot read the bytes: they are in the pending folder's Unreadable, with the
    // warning, and nothing more comes of them.
    bool setAside = false;
    // The bytes are on disk (kept or set aside): otherwise they wait in memory for room, and a
    // caller with an entry of its own keeps it for a later start.
    bool onDisk() const { return kept || setAside; }
};
std::string describe(const LibrarySaveError& error);

class PhotoLibraryWriter {
public:
    using Result = Expected<void, LibrarySaveError>;
    using Completion = std::function<void(Result)>;
    static constexpr const char* kAlbumTitle = "KIPLO";

    // The writer of the current home over the shared photo library.
    static PhotoLibraryWriter& shared();
    // <documents>/PendingLibrarySaves
    static QString defaultPendingFolder();

    // `library` null: PhotoLibrary::shared() at each use.
    explicit PhotoLibraryWriter(QString pendingFolder = defaultPendingFolder(), media::PhotoLibrary* library = nullptr);
    // Finishes writing what it was given to the pending folder; changes under way end without it.
    ~PhotoLibraryWriter();
    PhotoLibraryWriter(const PhotoLibraryWriter&) = delete;
    PhotoLibraryWriter& operator=(const PhotoLibraryWriter&) = delete;

    const QString& pendingFolder() const;

    // When the bytes go to the pending folder: before anything else, or only once the save has
    // failed (for a caller that keeps them itself until it hears the outcome).
    enum class Keeping { first, onFailure };

    // Saves the bytes as described above. Any thread; the completion runs on the main queue.
    // `taken`: the asset's creation date (default: the moment of the save). Given, it names the
    // photo: an asset of the album with that very date (to the millisecond) is taken for it, so a
    // caller that may have saved the photo in a run that ended before it heard the outcome, and
    // whose bytes may differ since, never adds it twice.
    // `name`: the pending entry's name (default: a new one), for a caller that keeps the bytes in
    // an entry of its own and may hand them over again after a kill: the same name is one entry.
    // `pair`: the key the files of one shot share, its press's id (pairKey): a RAW shot's DNG and
    // its picture, given the same `taken`, take one name stem in the album, whichever is saved
    // first, also when one of them is retried by a later run (media::AssetCreationOptions::pairKey).
    // It is kept with the pending bytes and with the asset: an asset of the album with that key
    // and the bytes' file type is this photo, whatever its bytes or date, so no road, retry or
    // shot taken again adds it twice.
    void save(QByteArray bytes, std::optional<Location> location, Completion completion = {},
              Keeping keeping = Keeping::first, std::optional<QDateTime> taken = std::nullopt, QString name = {},
              QString pair = {});
    // The key of the files of the press `press` (empty for a null id).
    static QString pairKey(const QUuid& press);
    // Whether the file of type `type` ("jpg", "dng": media::PhotoLibrary::imageExtension) of the
    // shot `pair` is in the album, or here on its way there: a save under way or bytes kept in
    // the pending folder. Blocking: a worker.
    bool holdsFileOf(const QString& pair, const QString& type) const;
    // A moment to name a photo by (`taken`): the moment it was taken (none: now), moved on by a
    // millisecond at a time past every one this process gave, so no two photos share one (the
    // files of one shot share its moment and their pair key). Any thread.
    static QDateTime nextPhotoMoment(std::optional<QDateTime> taken = std::nullopt);
    // Whether the pending entry `name` holds its bytes on disk or is being saved now.
    bool holdsPending(const QString& name) const;
    // Adds, one after another and oldest first, what earlier runs left in the pending folder
    // (not the saves of this run still under way). Only in the process that holds the home's
    // lock; elsewhere nothing happens. A side file whose bytes were never written (a save cut
    // short) is set aside with a line. Returns the number of entries taken up. Main thread.
    int retryPending();

    // No save under way, nor a retry of what an earlier run left. Bytes waiting in memory for room
    // do not count, between their tries or during one: waitingForRoom() counts them.
    bool isIdle() const;
    // Photos whose bytes neither the pending folder nor the album could take: they wait in memory
    // and are tried again every few seconds; a process that ends meanwhile loses them here (their
    // callers' entries still hold them).
    int waitingForRoom() const;

private:
    struct Impl;
    struct Job;
    std::shared_ptr<Impl> d_;
};

} // namespace kiplo::capture
