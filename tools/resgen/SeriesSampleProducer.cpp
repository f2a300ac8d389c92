// Sample photos of the film series: a frame of the synthetic camera's test scene rendered through
// the series film the sample stands for (src/resources/FilmNames.h, recipes of assets/luts.json).

#include "ImageWriters.h"
#include "LutRecipe.h"
#include "Producers.h"
#include "media/capture/SyntheticCamera.h"
#include "resources/FilmNames.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of every sample's fingerprint: raise it when the scene or the rendering changes.
constexpr const char* kSampleCodeVersion = "series-samples-1";
// Neither size is part of the fingerprint, so raise kSampleCodeVersion along with a change here.
constexpr int kSampleWidth = 1200;
constexpr int kSampleHeight = 900;

// Frame `index` of the test scene (each sample shows a different moment, so no two are equal).
QImage sceneFrame(int index)
{
    // Samples 2, 5, 8 and so on use the front camera. Index 4, for example, gives the back camera
    // and a third argument of 1.48.
    const auto position = index % 3 == 2 ? media::DevicePosition::front : media::DevicePosition::back;
    const gpu::PixelBuffer frame =
        media::SyntheticCamera::renderScene({kSampleWidth, kSampleHeight}, position, 0.37 * index);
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

// Recolours the image in place, pixel by pixel, through the cube. It expects three bytes per
// pixel, as sceneFrame() delivers, and asks for the row start anew because QImage may pad its
// rows.
void applyTable(QImage& image, const LutCube& cube)
{
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* px = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, px += 3) {
            const Rgb out = cube.apply({px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f}, 1.0f);
            // The clamp comes before the cast because uint8_t wraps: an output of 1.01 would round
            // to 258 and be stored as 2, a dark dot in a highlight.
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(std::lround(std::clamp(out[size_t(c)], 0.0f, 1.0f) * 255.0f));
        }
    }
}

class SeriesSampleProducer : public Producer {
public:
    std::string_view name() const override { return "series-samples"; }

    std::vector<Job> jobs(const GenContext& ctx) const override
    {
        const auto path = lutRecipesPath(ctx.assets);
        const nlohmann::json tables = readLutRecipes(ctx.assets);
        std::vector<Job> list;
        // The position in kSeriesSamplePhotos picks the frame. Inserting an entry shifts the ones
        // after it to other frames, and since the index is in the fingerprint those files are made
        // again.
        int index = 0;
        for (const auto& sample : resources::kSeriesSamplePhotos) {
            const std::string file(sample.file), table(sample.table);
            if (!tables.contains(table))
                throw std::runtime_error(path.string() + ": no recipe for \"" + table + "\"");
            // Parsed here rather than in the job, so that a malformed recipe stops the listing
            // before any file of this producer is written.
            const LutRecipe recipe = LutRecipe::fromJson(tables[table]);
            list.push_back({file,
                            [recipe, index](const std::filesystem::path& dest) {
                                QImage image = sceneFrame(index);
                                // The cube is built inside the job, which leaves that work to the
                                // parallel run; the lambda carries its own copy of the recipe.
                                applyTable(image, LutCube::build(recipe));
                                writeJpeg(image, dest, 90, ChromaSampling::s420);
                            },
                            std::string(kSampleCodeVersion) + " " + std::to_string(index) + " " + tables[table].dump()});
            ++index;
        }
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makeSeriesSampleProducer() { return std::make_unique<SeriesSampleProducer>(); }

} // namespace kiplo::resgen
