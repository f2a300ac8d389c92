/*
 * Saves a rendered collage as a JPEG and runs the share action around it. exportAndShare snapshots
 * the view model on the calling thread, renders and saves on a worker through saveImageToFile, and
 * brings the path back for onShare. The temporary file name carries the process id and a token of
 * this run, and removeCutCollages reads both back to tell a leftover from a save still being
 * written. A change to either name format must be matched in its patterns.
 */
#include "collage/grid/CollageFile.h"

#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageViewModel.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

#include <unistd.h>

namespace kiplo::collage {

namespace {

// How many names of one second are tried before giving up.
constexpr int kMostAttempts = 10000;

void saveFailed(const QString& reason) { log("❌ Error saving collage to file: " + reason); }

// Tells this run's hidden files from those of an earlier run that had the same process id.
struct RunToken {
    // Id128 gives 32 lower-case hex digits without dashes, so the token is eight of them, as the
    // hidden-file pattern in removeCutCollages expects.
    QString value = QUuid::createUuid().toString(QUuid::Id128).left(8);
};

QString runToken()
{
    static SharedInstance<RunToken> instance;
    return instance.get().value;
}

// ".collage_<seconds>.jpg.<process>-<run>.part": hidden, not a photo's extension, and telling
// which run wrote it.
QString temporaryName(std::int64_t seconds)
{
    return QStringLiteral(".%1.%2-%3.part").arg(collageFileName(seconds, 1)).arg(::getpid()).arg(runToken());
}

} // namespace

QString collagesFolder() { return QDir(Paths::documents()).filePath(QStringLiteral("Collages")); }

QString collageFileName(std::int64_t seconds, int attempt)
{
    // There is no "-1": attempt 1 gives "collage_1700000000.jpg", attempt 2
    // "collage_1700000000-2.jpg".
    if (attempt <= 1)
        return QStringLiteral("collage_%1.jpg").arg(seconds);
    return QStringLiteral("collage_%1-%2.jpg").arg(seconds).arg(attempt);
}

std::optional<QString> saveImageToFile(const gpu::PlatformImage& image)
{
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    // The cast drops the fraction, so saves at 1700000000.1 and 1700000000.9 compete for the same
    // name and are told apart by the attempt number.
    return saveImageToFile(image, std::chrono::duration_cast<std::chrono::seconds>(since1970).count());
}

std::optional<QString> saveImageToFile(const gpu::PlatformImage& image, std::int64_t secondsSince1970)
{
    // With an empty base, collagesFolder() would be a path relative to the working directory.
    if (Paths::documents().isEmpty()) {
        log("❌ Failed to access documents directory");
        return std::nullopt;
    }
    const QString folder = collagesFolder();
    // Encoded before the file step, so an image that cannot be encoded leaves nothing on disk.
    const QByteArray data = image.jpegData(0.95);
    if (data.isEmpty()) {
        log("❌ Failed to convert image to JPEG data");
        return std::nullopt;
    }
    const auto path = OwnFiles::writeNewFile(
        folder, temporaryName(secondsSince1970), [&](int attempt) { return collageFileName(secondsSince1970, attempt); },
        kMostAttempts, [&](QFileDevice& out) { return !OwnFiles::writeAll(out, data); });
    if (!path) {
        saveFailed(path.error());
        return std::nullopt;
    }
    log("✅ Collage saved to: " + *path);
    log("📊 File size: " + QString::number(data.size() / 1024) + " KB");
    return *path;
}

void removeCutCollages()
{
    // Group 1 is the process id and group 2 the run token; the optional attempt number is not
    // captured, so the group numbers hold with and without it.
    static const QRegularExpression hidden(
        QStringLiteral(R"(^\.collage_\d+(?:-\d+)?\.jpg\.(\d+)-([0-9a-f]{8})\.part$)"));
    static const QRegularExpression named(QStringLiteral(R"(^collage_\d+(?:-\d+)?\.jpg$)"));
    static const QRegularExpression saveTemporary(QStringLiteral(R"(^collage_\d+(?:-\d+)?\.jpg\.[A-Za-z0-9]{6}$)"));
    const QString folder = collagesFolder();
    for (const QString& name : OwnFiles::entries(folder)) {
        const QString path = QDir(folder).filePath(name);
        if (OwnFiles::kindOf(path) != OwnFiles::Kind::file)
            continue;
        bool cut = false;
        if (const auto m = hidden.match(name); m.hasMatch()) {
            // An id too long for the conversion becomes 0. The pid > 0 test keeps 0 and negative
            // values away from kill, which would take them as process groups.
            const pid_t pid = pid_t(m.captured(1).toLongLong());
            // Signal 0 only asks whether the process exists; EPERM means it does but belongs to
            // another user, so it counts as running.
            const bool running = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
            // A file with this run's token may still be in the middle of a save and stays.
            // Otherwise it goes when its process is gone, or when its id equals ours: with a
            // different token, the id was merely reused.
            cut = m.captured(2) != runToken() && (!running || pid == ::getpid());
        } else if (named.match(name).hasMatch()) {
            cut = QFileInfo(path).size() == 0;
        } else {
            cut = saveTemporary.match(name).hasMatch();
        }
        if (cut && OwnFiles::removeFile(path))
            log("🧹 Removed " + path + ", which a collage save cut short left");
    }
}

void exportAndShare(CollageViewModel& viewModel, std::function<void(const QString& path)> onShare)
{
    if (viewModel.isSharing.value())
        return;
    if (!viewModel.hasAnyImage()) {
        log("❌ Export failed: No images to export");
        return;
    }
    // Keeps the two failures apart: no rendering ends silently in the completion, a rendering
    // without a path logs a line.
    struct Outcome {
        bool rendered = false;
        std::optional<QString> path;
    };
    // Set before the worker starts, so a second call returns at the top; the completion clears it
    // first, whatever the outcome.
    viewModel.isSharing = true;
    // The process lets a started save finish before it ends.
    auto running = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin());
    // The snapshot is taken while the capture is built, so the worker never touches the model. The
    // completion's raw model pointer relies on the guard on the model's lifetime.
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
