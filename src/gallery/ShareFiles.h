#pragma once
// Files handed to the share sheet: JPEG files in Kiplo's private temporary folder, readable by
// the user only, removed when the sheet closes; whatever a run leaves behind goes at the next
// start.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kiplo {

// Writes `data` as a new file (mode 0600) at `path`; the reason on failure (nothing is left).
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data);

// Removes Kiplo's share files left in the private temporary folder by an earlier run: single
// files "Kiplo_*.jpg" and folders "KiploShare_*". Called at start-up.
void removeLeftoverShareFiles();

} // namespace kiplo
