// The classic effect recipe's sample photo: a landscape frame of the synthetic camera's test
// scene (people, highlights, gradients, a colour chart), written losslessly; the same frame as
// the print settings page's JPEG preview sample; and the six film-process samples (two frames of
// the scene, four drawn: highlights, foliage, night lights, sky).

#include "ImageWriters.h"
#include "Producers.h"
#include "media/capture/SyntheticCamera.h"
#include "resources/RecipeNames.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <random>

#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of the fingerprint: raise it when the scene or its framing changes.
constexpr const char* kRecipeSampleVersion = "recipe-sample-1";
// Used by the JPEG jobs below but not part of their fingerprints: with a cache file, a change here
// reaches existing outputs once both version strings are raised.
constexpr int kJpegQuality = 90;
// Covers the six film-process samples apart from the other version, so redrawing one set does not
// force the other. A change to sceneImage() touches both sets and needs both raised.
constexpr const char* kFilmProcessSampleVersion = "film-process-sample-1";

// Renders one frame and repacks it as RGB888; the defaults give the recipe sample's picture. The
// last argument is handed on as renderScene()'s third, the one sceneFrame() in
// SeriesSampleProducer.cpp varies to get a different moment.
QImage sceneImage(int width = kiplo::resources::kRecipeSampleWidth, int height = kiplo::resources::kRecipeSampleHeight,
                  media::DevicePosition position = media::DevicePosition::back, double zoom = 1.3)
{
    const gpu::PixelBuffer frame = media::SyntheticCamera::renderScene({width, height}, position, zoom);
    // The loop below reads four bytes per pixel in BGRA order, so another format has to stop here.
    // The exception fails the job before anything is written.
    if (frame.isNull() || frame.format() != gpu::PixelFormat::BGRA8)
        throw std::runtime_error("the test scene could not be rendered");
    QImage image(frame.width(), frame.height(), QImage::Format_RGB888);
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* in = frame.row(y);
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            // Reverses the channels and drops alpha: the bytes 10, 20, 30, 255 become 30, 20, 10.
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
    }
    return image;
}

// Lights of `count` random places and sizes over `ground`, drawn as soft glows (the same picture
// every run: the generator's raw numbers, seeded).
void drawGlows(QImage& image, std::uint32_t seed, int count, QColor colour, int largest)
{
    std::mt19937 random(seed);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        // Centres lie inside the picture, though a glow may run over its edge. With largest = 90
        // the radius falls between 4 and 93 pixels.
        const double x = random() % image.width(), y = random() % image.height();
        const double r = 4 + random() % largest;
        QRadialGradient glow(QPointF(x, y), r);
        glow.setColorAt(0, Qt::white);
        glow.setColorAt(0.3, colour);
        // The same colour at alpha 0, so the glow fades into the ground instead of ending in a
        // rim.
        glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

QImage filled(QColor top, QColor bottom)
{
    using namespace kiplo::resources;
    // QImage leaves new pixels uninitialised; the fill over the whole rectangle below gives them
    // their values.
    QImage image(kFilmProcessSampleWidth, kFilmProcessSampleHeight, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, image.height());
    ground.setColorAt(0, top);
    ground.setColorAt(1, bottom);
    p.fillRect(image.rect(), ground);
    return image;
}

// The six film-process samples: skin, bright highlights, foliage, night lights, sky, a portrait.
QImage filmProcessSample(int index)
{
    using namespace kiplo::resources;
    switch (index) {
    case 0:
        return sceneImage(kFilmProcessSampleWidth, kFilmProcessSampleHeight, media::DevicePosition::back, 2.2);
    case 1: {
        QImage image = filled(QColor(40, 30, 25), QColor(10, 8, 6));
        drawGlows(image, 11, 40, QColor(255, 200, 120), 90);
        return image;
    }
    case 2: {
        QImage image = filled(QColor(60, 110, 40), QColor(20, 50, 15));
        std::mt19937 random(22);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 400; ++i) {
            const int g = 80 + int(random() % 120);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(int(random() % 60), g, int(random() % 50)));
            // Each leaf is drawn around the origin after a shift and a turn, with half axes of 20
            // to 59 by 8 to 21 pixels. Without save() and restore() the transforms would add up
            // over the 400 leaves.
            p.save();
            p.translate(random() % image.width(), random() % image.height());
            p.rotate(random() % 180);
            p.drawEllipse(QPointF(), 20 + random() % 40, 8 + random() % 14);
            p.restore();
        }
        return image;
    }
    case 3: {
        QImage image = filled(QColor(10, 15, 45), QColor(2, 2, 10));
        drawGlows(image, 33, 120, QColor(255, 170, 60), 30);
        drawGlows(image, 34, 30, QColor(120, 180, 255), 24);
        return image;
    }
    case 4: {
        QImage image = filled(QColor(60, 130, 230), QColor(190, 225, 255));
        // drawGlows() opens its own painter, and Qt allows one active painter per image, so this
        // call has to finish before the painter for the clouds is created.
        drawGlows(image, 44, 1, QColor(255, 250, 220), 160);
        std::mt19937 random(45);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 60; ++i) {
            p.setBrush(QColor(255, 255, 255, 90 + int(random() % 100)));
            p.drawEllipse(QPointF(random() % image.width(), 100 + random() % 400), 40 + random() % 90, 20 + random() % 30);
        }
        return image;
    }
    // Index 5 lands here, as would any value outside 0 to 4.
    default:
        return sceneImage(kFilmProcessSampleWidth, kFilmProcessSampleHeight, media::DevicePosition::front, 3.0);
    }
}

class RecipeSampleProducer : public Producer {
public:
    std::string_view name() const override { return "recipe-sample"; }
    // The index is captured by value because the job runs after this function has returned.
    static Job sampleJob(int index)
    {
        return {kiplo::resources::filmProcessSampleName(index),
                [index](const std::filesystem::path& dest) {
                    writeJpeg(filmProcessSample(index), dest, kJpegQuality, ChromaSampling::s420);
                },
                kFilmProcessSampleVersion};
    }
    std::vector<Job> jobs(const GenContext&) const override
    {
        // The first two jobs render the same frame separately, which keeps them independent when
        // run in parallel. They share one version string because they share the scene and its
        // framing.
        return {{std::string(kiplo::resources::kRecipeSampleImage),
                 [](const std::filesystem::path& dest) { writePng(sceneImage(), dest); }, kRecipeSampleVersion},
                {std::string(kiplo::resources::kDatePrintPreviewSample),
                 [](const std::filesystem::path& dest) { writeJpeg(sceneImage(), dest, kJpegQuality, ChromaSampling::s420); },
                 kRecipeSampleVersion},
                sampleJob(0), sampleJob(1), sampleJob(2), sampleJob(3), sampleJob(4), sampleJob(5)};
    }
};

} // namespace

std::unique_ptr<Producer> makeRecipeSampleProducer() { return std::make_unique<RecipeSampleProducer>(); }

} // namespace kiplo::resgen
