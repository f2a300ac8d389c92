/*
 * Cuts the people out of a photo, lays them on green and leaves a JPEG copy in the documents
 * folder. The photo goes through a chain: rendered to a bitmap, searched for person rectangles,
 * turned into a mask, then blended by the filter, and a step that yields nothing ends the run with
 * an error before a file name is claimed. The name comes from KFileManager, which reserves it with
 * an empty file that the detector then replaces. The filter is member state that each blend
 * rewrites, so runs of one detector must follow one another.
 */
#include "depth/segmentation/HumanDetector.h"

#include "gpu/Context.h"
#include "gpu/PlatformImage.h"
#include "media/vision/PersonSegmenter.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kiplo {

namespace {

// Larger photos are refused rather than cut (the mask work grows with the photo).
constexpr double kMaxPixels = 100e6;

} // namespace

std::string describe(DetectorError error)
{
    switch (error) {
    case DetectorError::filterError: return "The blend filter is missing";
    case DetectorError::processingError: return "No person could be separated from the background";
    }
    // Reached only by a value outside the enum.
    return {};
}

HumanDetector::HumanDetector(std::shared_ptr<gpu::Context> context, ci::Filter filter)
    : context_(std::move(context)), filter_(std::move(filter)),
      segmenter_(std::make_unique<media::vision::PersonSegmenter>())
{
}

// Defined here because the header only forward-declares PersonSegmenter, and unique_ptr needs the
// full type to delete it.
HumanDetector::~HumanDetector() = default;

Expected<gpu::Image, DetectorError> HumanDetector::process(const gpu::Image& image)
{
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // The product is taken in double since 50000 × 50000 would overflow an int; 12000 × 8000 (96
    // million) passes, 12000 × 9000 (108 million) is refused.
    if (image.isEmpty() || w <= 0 || h <= 0 || double(w) * h > kMaxPixels || !context_)
        return unexpected(DetectorError::processingError);
    const QImage bitmap = context_->renderQImage(image);
    if (bitmap.isNull())
        return unexpected(DetectorError::processingError);
    const media::vision::PersonRectangles people = segmenter_->humanRectangles(bitmap);
    if (people.people.empty())
        return unexpected(DetectorError::processingError);
    const QImage mask = segmenter_->personMask(bitmap, people);
    if (mask.isNull())
        return unexpected(DetectorError::processingError);
    const gpu::Image maskImage = gpu::Image::fromQImage(mask, true).resized(image.size());
    const gpu::Image green = gpu::Image::solid({0, 1, 0, 1}, image.size());
    // A null filter is noticed only here, so a photo without people still gives processingError.
    if (!filter_)
        return unexpected(DetectorError::filterError);
    filter_.setValue("inputBackgroundImage", green);
    filter_.setValue("inputImage", image);
    filter_.setValue("inputMaskImage", maskImage);
    const gpu::Image output = filter_.outputImage();
    if (output.isEmpty())
        return unexpected(DetectorError::processingError);

    // The composite as a JPEG of quality 1 in the documents folder; a failed write is ignored.
    const QString path = KFileManager::makeFilename(KFileManager::photo);
    if (!path.isEmpty()) {
        auto writer = gpu::Context::create();
        const QImage rendered = writer ? writer->renderQImage(output) : QImage();
        const QByteArray jpeg = gpu::PlatformImage(rendered).jpegData(1.0);
        // QSaveFile writes to a temporary file and replaces the target on commit, so a short write
        // leaves the empty reserved file and no partial JPEG.
        QSaveFile file(path);
        if (!jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size())
            OwnFiles::commit(file);
    }
    return output;
}

QString KFileManager::makeFilename(Type type, const QDateTime& now)
{
    const QString folder = Paths::documents();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        log("documentDir Error");
        return {};
    }
    // 24-hour time, and a new name rather than an overwrite: two composites in one second, or
    // twelve hours apart, both stay.
    const QString stem = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString extension = type == video ? QStringLiteral(".mov") : QStringLiteral(".jpg");
    // With the first two names taken, n = 3 tries the stem plus "-3"; after n = 9999 the result is
    // empty.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? stem + extension : stem + "-" + QString::number(n) + extension;
        QFile file(QDir(folder).filePath(name));
        // NewOnly checks and creates in one step, so two callers cannot both get the same name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        // A failed open on an existing file means the name is taken, so the next one is tried;
        // without such a file the folder itself refuses, and further numbers would not help.
        if (!file.exists()) {
            log("documentDir Error");
            return {};
        }
    }
    return {};
}

} // namespace kiplo
