#pragma once
// Files of the user's alone for what the pipeline keeps on disk (pending library saves, capture
// recovery entries): folders 0700, files 0600, each file written whole or not at all.

#include <QString>

#include <optional>

class QByteArray;

namespace kiplo::capture {

// Creates the folder (and its parents) when missing and makes it private; the reason on failure.
std::optional<QString> makePrivateFolder(const QString& folder);
// Writes the file through a temporary one renamed into place; the reason on failure.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data);
// An empty private file (a mark); false when it cannot be made (its folder is gone).
bool touchPrivateFile(const QString& path);

} // namespace kiplo::capture
