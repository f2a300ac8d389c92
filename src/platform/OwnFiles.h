#pragma once
// The files Kiplo makes in folders of its own (recovery entries, pending saves, leftovers of cut
// saves, temporary exports), examined the way recovery and clean-up sweeps must: an entry is
// looked at itself (lstat), never through a link, and only regular files are read or removed.
// A link planted among them (to a folder elsewhere) is never followed: what it points to is
// neither read, nor emptied, nor removed.

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDevice;
class QSaveFile;

namespace kiplo {

class OwnFiles {
public:
    enum class Kind {
        missing,
        file,   // a regular file
        folder, // a folder (not a link to one)
        other,  // a link, a device, a pipe, a socket
    };

    // What `path` names, its last part not followed.
    static Kind kindOf(const QString& path);
    // The names in `folder` (hidden ones included, "." and ".." not), sorted; none when the folder
    // is missing or is itself a link.
    static QStringList entries(const QString& folder);

    // The bytes of a regular file, never read through a link; at most `limit` bytes. The reason
    // otherwise ("… is not a regular file", the system's reason, "… is larger than …").
    static Expected<QByteArray, QString> readFile(const QString& path, qint64 limit);

    // Removes `path` when it is a regular file; a link or anything else stays. True when no
    // regular file is left there.
    static bool removeFile(const QString& path);
    // Removes a folder Kiplo made: the regular files in it, its folders the same way, then the
    // folder. Links and other entries stay, and so do the folders holding them; a link in place
    // of the folder itself stays too. True when the folder is gone.
    static bool removeFolder(const QString& path);

    // Moves the entry `path` (a file, folder or link, never followed) into the folder `aside`
    // (made, private, when missing) under its own name, or that name with " 2", " 3"… when it is
    // taken. The moved entry's path, or the reason it stays.
    static Expected<QString, QString> moveAside(const QString& path, const QString& aside);

    // Renames the file `from` to `to` unless something is at `to`, which is never replaced: true
    // when renamed, false when `to` is taken, the system's reason otherwise.
    static Expected<bool, QString> renameUnlessTaken(const QString& from, const QString& to);

    // Writes the new file `path` (never one that is there) through `writeFile` and syncs it: on
    // disk whole before anything names it. Nothing is left on failure; the reason, with the
    // system's.
    static std::optional<QString> writeSyncedFile(const QString& path, const std::function<bool(QFileDevice&)>& writeFile);

    // Writes a new file in `folder` (made when missing) through `writeFile`: under the hidden name
    // `temporaryName`, synced, then renamed to the first free name of nameOf(1), nameOf(2)… (at
    // most `attempts`), never replacing a file. The folder never shows an empty or partly written
    // file: a write cut short by a kill leaves only the hidden file, for its owner's sweep at the
    // next start. The new path, or why not (with the system's reason).
    static Expected<QString, QString> writeNewFile(const QString& folder, const QString& temporaryName,
                                                   const std::function<QString(int attempt)>& nameOf, int attempts,
                                                   const std::function<bool(QFileDevice&)>& writeFile);

    // Writes `data` as the file `path`, whole or not at all (a temporary file renamed into place).
    // A new file is the user's alone (0600); a file already there keeps its mode. The system's
    // reason on failure.
    static std::optional<QString> saveFile(const QString& path, const QByteArray& data);
    // Makes `path` an empty file of the user's alone (0600) when nothing is there, before a
    // library that makes files with open modes (SQLite) opens it; anything there is left alone.
    // The system's reason when no file is there and none can be made ("Read-only file system"):
    // the library's own report may name a later, lesser cause.
    static std::optional<QString> makePrivateFile(const QString& path);

    // Writes all of `data` to an open file (a QSaveFile too); the system's reason when it cannot
    // ("No space left on device", "Read-only file system"). A write that stops part way is
    // tried again for the rest, so its reason is the system's, not "Unknown error".
    static std::optional<QString> writeAll(QFileDevice& file, const QByteArray& data);
    // Puts what was written to `file` in place of the file it replaces, or leaves that file as it
    // was and gives the system's reason. Bytes still buffered meet a full disk only here, and
    // QSaveFile::commit alone would then put a cut or empty file in place and report success.
    static std::optional<QString> commit(QSaveFile& file);
};

} // namespace kiplo
