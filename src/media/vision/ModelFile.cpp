/*
 * Hashes a model file and puts into words why it cannot be used; the missing case is tested before
 * the hash.
 */
#include "media/vision/ModelFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kiplo::media::detail {

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString modelFileProblem(const QString& path, const char* file, const char* sha256, const QString& kind)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("%1 model missing: %2").arg(kind, path.isEmpty() ? QString::fromLatin1(file) : path);
    // The comparison is case-sensitive, so `sha256` must be lower-case hex. A file that exists but
    // cannot be opened is also reported as altered.
    if (sha256OfFile(path) != QLatin1String(sha256))
        return QStringLiteral("%1 model altered (its SHA-256 differs): %2").arg(kind, path);
    return {};
}

} // namespace kiplo::media::detail
