#include "collage/grid/CollageFile.h"

#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageViewModel.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <memory>

namespace kiplo::collage {

namespace {

// How many names of one second are tried before giving up.
constexpr int kMostAttempts = 10000;

void saveFailed(const QString& reason) { log("❌ Error saving collage to file: " + reason); }

// Reserves the first free name of `seconds` in `folder` by creating it exclusively.
std::optional<QString> reserveName(const QString& folder, std::int64_t seconds)
{
    for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
        const QString path = QDir(folder).filePath(collageFileName(seconds, attempt));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path)) {
            saveFailed(file.errorString());
            return std::nullopt;
        }
    }
    saveFailed(QStringLiteral("no free name for collage_%1 in %2").arg(seconds).arg(folder));
    return std::nullopt;
}

// Writes all of `data`. A short write (a disk filling up) is followed by another, whose failure
// carries the system's reason.
bool writeAll(QIODevice& out, const QByteArray& data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = out.write(data.constData() + written, data.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

QString collagesFolder() { return QDir(Paths::documents()).filePath(QStringLiteral("Collages")); }

QString collageFileName(std::int64_t seconds, int attempt)
{
    if (attempt <= 1)
        return QStringLiteral("collage_%1.jpg").arg(seconds);
    return QStringLiteral("collage_%1-%2.jpg").arg(seconds).arg(attempt);
}

std::optional<QString> saveImageToFile(const gpu::PlatformImage& image)
{
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return saveImageToFile(image, std::chrono::duration_cast<std::chrono::seconds>(since1970).count());
}

std::optional<QString> saveImageToFile(const gpu::PlatformImage& image, std::int64_t secondsSince1970)
{
    if (Paths::documents().isEmpty()) {
        log("❌ Failed to access documents directory");
        return std::nullopt;
    }
    const QString folder = collagesFolder();
    if (const QString why = Paths::createFolder(folder); !why.isEmpty()) {
        saveFailed(why);
        return std::nullopt;
    }
    const QByteArray data = image.jpegData(0.95);
    if (data.isEmpty()) {
        log("❌ Failed to convert image to JPEG data");
        return std::nullopt;
    }
    const std::optional<QString> path = reserveName(folder, secondsSince1970);
    if (!path)
        return std::nullopt;
    QSaveFile out(*path);
    if (!out.open(QIODevice::WriteOnly) || !writeAll(out, data) || !out.commit()) {
        const QString why = out.errorString();
        out.cancelWriting();
        QFile::remove(*path);
        saveFailed(why);
        return std::nullopt;
    }
    log("✅ Collage saved to: " + *path);
    log("📊 File size: " + QString::number(data.size() / 1024) + " KB");
    return path;
}

void exportAndShare(CollageViewModel& viewModel, std::function<void(const QString& path)> onShare)
{
    if (viewModel.isSharing.value())
        return;
    if (!viewModel.hasAnyImage()) {
        log("❌ Export failed: No images to export");
        return;
    }
    struct Outcome {
        bool rendered = false;
        std::optional<QString> path;
    };
    viewModel.isSharing = true;
    // The process lets a started save finish before it ends.
    auto running = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin());
    runOnWorker(
        OwnerGuard(viewModel.lifetime()),
        [snapshot = viewModel.snapshot(), running] {
            Outcome outcome;
            const std::optional<gpu::PlatformImage> image = renderCollage(snapshot);
            outcome.rendered = image.has_value();
            if (image)
                outcome.path = saveImageToFile(*image);
            return outcome;
        },
        [model = &viewModel, onShare = std::move(onShare)](Outcome outcome) {
            model->isSharing = false;
            if (!outcome.rendered)
                return;
            if (!outcome.path) {
                log("❌ Failed to save collage image to file");
                return;
            }
            if (onShare)
                onShare(*outcome.path);
        });
}

} // namespace kiplo::collage
