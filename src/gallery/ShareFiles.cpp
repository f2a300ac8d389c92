/*
 * Writes share files for their owner alone and sweeps leftovers of earlier runs by name pattern.
 */
#include "gallery/ShareFiles.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace kiplo {

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // NewOnly makes open fail when the path exists, so nothing is overwritten, and this early
    // return leaves the existing file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(data) != data.size() || !file.flush()) {
        // Read before close(), which resets the error string.
        const QString error = file.errorString();
        file.close();
        OwnFiles::removeFile(path);
        return error;
    }
    file.close();
    return std::nullopt;
}

void removeLeftoverShareFiles()
{
    // Only what sharing made: regular files and folders, never through a link.
    const QDir temporary(Paths::temporary());
    for (const QString& name : temporary.entryList({QStringLiteral("Kiplo_*.jpg")}, QDir::Files | QDir::Hidden))
        OwnFiles::removeFile(temporary.filePath(name));
    for (const QString& name : temporary.entryList({QStringLiteral("KiploShare_*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        OwnFiles::removeFolder(temporary.filePath(name));
}

} // namespace kiplo
