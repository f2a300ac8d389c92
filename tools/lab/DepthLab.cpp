// kiplo-lab depth-map and depth-blur: the depth service and the depth-of-field renderer on
// picture files.

#include "depth/DepthAnything.h"
#include "depth/DepthBlurEffect.h"
#include "lab/Lab.h"

#include <QImage>

#include <cstdio>
#include <future>

namespace kiplo::lab {

namespace {

// Runs two one-shot commands that read pictures, compute on them and write a PNG, returning 0 only
// once the result is saved. The depth map command asks the shared depth service synchronously and
// turns its answer upright. The blur command gives two upright bitmaps to the renderer and blocks
// on a promise that the render callback fulfils. Failed reads, computations and writes print a
// message to stderr and return 1, while bad arguments go to usageError.
void complain(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// The picture as shown (its orientation applied); null with a message when it cannot be read.
gpu::PlatformImage readPicture(const QString& path)
{
    const gpu::PlatformImage image = gpu::PlatformImage::fromFile(path);
    if (image.isNull())
        complain(QStringLiteral("Cannot read the picture %1").arg(path));
    return image;
}

// A null image goes straight to the failure branch without a save attempt, so a render that
// produced nothing is reported as a write failure.
bool writePicture(const QImage& image, const QString& path)
{
    if (!image.isNull() && image.save(path, "PNG"))
        return true;
    complain(QStringLiteral("Cannot write %1").arg(path));
    return false;
}

// Holds the effect by shared ownership and hands it to the renderer through the owner interface.
class LabOwner : public DepthBlurOwner {
public:
    explicit LabOwner(std::shared_ptr<DepthBlurEffect> effect) : effect_(std::move(effect)) {}
    std::shared_ptr<DepthBlurEffect> depthBlurEffect() const override { return effect_; }

private:
    std::shared_ptr<DepthBlurEffect> effect_;
};

} // namespace

KIPLO_LAB_COMMAND(depthMap, "depth-map", "PHOTO OUT.png",
                  "the depth map of a photo from the bundle's depth model (grey, lighter is nearer)")
{
    if (args.size() != 2)
        return usageError("depth-map");
    const gpu::PlatformImage photo = readPicture(args[0]);
    if (photo.isNull())
        return 1;
    // The request waits for the load; a missing or unusable model fails it at once.
    auto depth = DepthAnything::shared().depthImageSync(photo);
    if (!depth) {
        complain(QString::fromStdString(describe(depth.error())));
        return 1;
    }
    // The map follows the stored pixels; written the way the photo is shown.
    const QImage shown = depth->withOrientation(photo.orientation()).uprightBitmap();
    return writePicture(shown, args[1]) ? 0 : 1;
}

KIPLO_LAB_COMMAND(depthBlur, "depth-blur",
                  "PHOTO DEPTH OUT.png [--focus F] [--radius B] [--range R] [--smoothness S] [--dark]",
                  "the depth-of-field blur of a photo with any grey picture as its depth map "
                  "(focus 0…1, default the depth at the centre; radius 5, range 0.75, smoothness 4)")
{
    if (args.size() < 3)
        return usageError("depth-blur");
    // A negative focus stands for "not given", so a negative --focus also falls back to the depth
    // at the centre.
    float focus = -1, radius = 5, range = 0.75f, smoothness = 4;
    bool dark = false;
    for (int i = 3; i < args.size(); ++i) {
        const QString& flag = args[i];
        if (flag == "--dark") {
            dark = true;
            continue;
        }
        bool ok = false;
        // A flag without a following argument leaves ok false, so it is rejected like a value that
        // is no number.
        const float value = i + 1 < args.size() ? args[i + 1].toFloat(&ok) : 0.0f;
        float* target = flag == "--focus"        ? &focus
                        : flag == "--radius"     ? &radius
                        : flag == "--range"      ? &range
                        : flag == "--smoothness" ? &smoothness
                                                 : nullptr;
        if (!target || !ok)
            return usageError("depth-blur");
        *target = value;
        // Steps over the value just read; --dark takes none and has already continued above.
        ++i;
    }
    const gpu::PlatformImage photo = readPicture(args[0]);
    const gpu::PlatformImage depth = readPicture(args[1]);
    if (photo.isNull() || depth.isNull())
        return 1;
    const QImage photoBitmap = photo.uprightBitmap();
    const QImage depthBitmap = depth.uprightBitmap();
    if (focus < 0) {
        // For a 640 x 480 map this samples pixel (320, 240); a red value of 128 gives a focus of
        // about 0.50. Red alone is enough because the map is grey.
        const QPoint centre(depthBitmap.width() / 2, depthBitmap.height() / 2);
        focus = float(qRed(depthBitmap.pixel(centre))) / 255.0f;
    }
    auto effect = DepthBlurEffect::create();
    if (!effect) {
        complain(QStringLiteral("The depth-of-field kernels are missing"));
        return 1;
    }
    auto owner = std::make_shared<LabOwner>(effect);
    // The get() below waits for the callback, which keeps this promise and the owner in scope
    // during the render. The callback stores a copy, so the written image has pixels of its own.
    std::promise<QImage> result;
    effect->renderWithMaskSmoothing(depthBitmap, owner, dark, photoBitmap, smoothness, radius, range, focus,
                                    [&result](QImage image, QImage) { result.set_value(image.copy()); });
    return writePicture(result.get_future().get(), args[2]) ? 0 : 1;
}

} // namespace kiplo::lab
