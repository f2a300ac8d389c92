// The classic effect recipe's sample photo: a landscape frame of the synthetic camera's test
// scene (people, highlights, gradients, a colour chart), written losslessly; the same frame as
// the print settings page's JPEG preview sample.

#include "ImageWriters.h"
#include "Producers.h"
#include "media/capture/SyntheticCamera.h"
#include "resources/RecipeNames.h"

#include <QImage>

#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of the fingerprint: raise it when the scene or its framing changes.
constexpr const char* kRecipeSampleVersion = "recipe-sample-1";
constexpr int kJpegQuality = 90;

QImage sceneImage()
{
    using namespace kiplo::resources;
    const gpu::PixelBuffer frame = media::SyntheticCamera::renderScene({kRecipeSampleWidth, kRecipeSampleHeight},
                                                                       media::DevicePosition::back, 1.3);
    if (frame.isNull() || frame.format() != gpu::PixelFormat::BGRA8)
        throw std::runtime_error("the test scene could not be rendered");
    QImage image(frame.width(), frame.height(), QImage::Format_RGB888);
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* in = frame.row(y);
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
    }
    return image;
}

class RecipeSampleProducer : public Producer {
public:
    std::string_view name() const override { return "recipe-sample"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        return {{std::string(kiplo::resources::kRecipeSampleImage),
                 [](const std::filesystem::path& dest) { writePng(sceneImage(), dest); }, kRecipeSampleVersion},
                {std::string(kiplo::resources::kDatePrintPreviewSample),
                 [](const std::filesystem::path& dest) { writeJpeg(sceneImage(), dest, kJpegQuality, ChromaSampling::s420); },
                 kRecipeSampleVersion}};
    }
};

} // namespace

std::unique_ptr<Producer> makeRecipeSampleProducer() { return std::make_unique<RecipeSampleProducer>(); }

} // namespace kiplo::resgen
