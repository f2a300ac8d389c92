#pragma once
// The person-segmentation prototype's detector: keeps the people of a photo, lays them on plain
// green ("CIBlendWithMask" with the person mask), writes the composite as a JPEG file into the
// documents folder and returns it.

#include "gpu/CIFilter.h"
#include "gpu/Image.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <string>

namespace kiplo {

namespace gpu {
class Context;
}
namespace media::vision {
class PersonSegmenter;
}

enum class DetectorError { filterError, processingError };
std::string describe(DetectorError error);

class MLDetector {
public:
    virtual ~MLDetector() = default;
    virtual Expected<gpu::Image, DetectorError> process(const gpu::Image& image) = 0;
};

class HumanDetector : public MLDetector {
public:
    // `filter` may be null (then every process fails with filterError).
    HumanDetector(std::shared_ptr<gpu::Context> context, ci::Filter filter);
    ~HumanDetector() override;

    Expected<gpu::Image, DetectorError> process(const gpu::Image& image) override;

    gpu::Size originalSize;

private:
    std::shared_ptr<gpu::Context> context_;
    ci::Filter filter_;
    std::unique_ptr<media::vision::PersonSegmenter> segmenter_;
};

class KFileManager {
public:
    enum Type { photo = 0, video = 1 };
    // A new file in the documents folder named by the time, "yyyyMMdd-HHmmss" and ".jpg" (photo)
    // or ".mov" (video); "-2", "-3" … before the extension while the name is taken. The file is
    // created empty, so the name is this caller's; nothing existing is touched. Empty (with
    // "documentDir Error") when the folder cannot be had.
    static QString makeFilename(Type type, const QDateTime& now = QDateTime::currentDateTime());
};

} // namespace kiplo
