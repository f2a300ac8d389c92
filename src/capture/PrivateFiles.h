#pragma once
// Files of the user's alone for what the pipeline keeps on disk (pending library saves, capture
// recovery entries): folders 0700, files 0600, each file written whole or not at all. And the
// entries an earlier run left, looked at without following links (platform/OwnFiles.h): what
// cannot be used is set aside in the folder's "Unreadable", never deleted.

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiplo::capture {

// Creates the folder (and its parents) when missing and makes it private, never through a link
// (Paths::makePrivateFolder: a link in its place is set aside); the reason on failure.
std::optional<QString> makePrivateFolder(const QString& folder);
// Writes the file through a temporary one renamed into place; the reason on failure.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data);
// An empty private file (a mark); false when it cannot be made (its folder is gone).
bool touchPrivateFile(const QString& path);

// The bytes of a regular file (never through a link) mapped, not read: they take no memory of
// their own, whatever the file's size, and stay valid while `mapping` lives. Only for files of
// the pipeline's own private folders, which nothing else changes.
struct MappedFile {
    QByteArray bytes;
    std::shared_ptr<const void> mapping;
};
// At most `limit` bytes (checked before anything is read); the reason otherwise.
Expected<MappedFile, QString> mapPrivateFile(const QString& path, qint64 limit);

// Where the entries of `root` that cannot be used are set aside.
inline constexpr const char* kUnreadableFolder = "Unreadable";

// Who looks at a folder of entries, for its log lines: "CaptureProcessingQueue" and what an
// entry holds, "A capture".
struct EntryOwner {
    const char* name;
    const char* entry;
};

// The entry folders an earlier run left in `root`, oldest first: its folders, save "Unreadable"
// and those in `skip`. Anything else there (a file, a link) is set aside with a line. A link in
// the place of `root` itself is set aside too, and the folder made anew (nothing is left then).
std::vector<QString> leftEntryFolders(const QString& root, const std::set<QString>& skip, const EntryOwner& owner);
// Moves the entry `path` of `root` into root/Unreadable with one line saying why it cannot be
// used ("⚠️ [<owner>] A capture left by an earlier run cannot be recovered (<why>); set aside in
// Unreadable: <name>"); an empty folder is removed instead. Never fatal: an entry that cannot be
// moved stays where it is, with the reason in the line.
void setEntryAside(const QString& root, const QString& path, const EntryOwner& owner, const std::string& why);

} // namespace kiplo::capture
