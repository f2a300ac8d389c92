// The texture overlay step.

#include "engine_test_support.h"
#include "ScopedEnv.h"

#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "engine/VRXOverlayProcessor.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A bundle folder holding the first two textures of the list as pictures of given sizes.
class TextureBundle {
public:
    // An empty size leaves that texture out of the folder, which is how a missing file is staged.
    // The body runs after the members are set up, so the bundle variable already points at the
    // folder.
    TextureBundle(QSize first, QSize second)
    {
        const auto names = Kiplo_OverlaySelectView::allTextureNames();
        write(names.at(0), first, QColor(200, 60, 30));
        write(names.at(1), second, QColor(30, 90, 220));
    }
    void write(const std::string& name, QSize size, QColor colour)
    {
        if (size.isEmpty())
            return;
        // The colour on the left half, black on the right, so the placement shows.
        QImage img(size, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so the right half has to be filled explicitly.
        img.fill(Qt::black);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                img.setPixelColor(x, y, colour);
        img.save(dir_.filePath(QString::fromStdString(name)), "JPEG", 95);
    }

private:
    // The folder must be declared before bundle_, which reads its path while being constructed.
    QTemporaryDir dir_;
    ScopedEnv bundle_{"KIPLO_BUNDLE", dir_.path().toUtf8()};
};

// A load is recognised by its log line starting with "baseSize: ", so changing that message breaks
// the counts below.
int loadsIn(const LogCapture& log)
{
    const auto lines = log.lines();
    return int(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("baseSize: ", 0) == 0; }));
}

} // namespace

TEST(VRXOverlayProcessor, CoversTheImageWithTheScaledTextureAndKeepsIt)
{
    TextureBundle bundle({2000, 1000}, {1000, 1500});
    VRXOverlayProcessor overlay("vrx_overlay");
    EXPECT_EQ(overlay.currentOverlayIndex.value(), -1);
    EXPECT_EQ(overlay.currentIntensity.value(), 0.7);
    EXPECT_FALSE(overlay.hasEffect());
    const gpu::Image landscape = colourfulImage(1280, 960);
    EXPECT_EQ(applied(overlay, landscape).identity(), landscape.identity());

    overlay.currentOverlayIndex = 0;
    overlay.currentIntensity = 0.5;
    EXPECT_TRUE(overlay.hasEffect());
    LogCapture log;
    const auto contextBefore = Kiplo_GpuContextHelper::shared().context();
    const gpu::Image out = applied(overlay, landscape);
    EXPECT_NE(Kiplo_GpuContextHelper::shared().context(), contextBefore) << "the shared context is renewed";
    ASSERT_TRUE(overlay.cachedOverlayImage);
    // The texture's shorter side is scaled to the longer side of the image: 1000 becomes 1280, a
    // factor of 1.28, and 2000 becomes 2560.
    EXPECT_EQ(overlay.cachedOverlayImage->size(), (gpu::Size{2560, 1280}));
    EXPECT_TRUE(log.contains("baseSize: (1280.0, 960.0)"));
    EXPECT_TRUE(log.contains("resizedImage size: (2560.0, 1280.0)"));
    gpu::Layer layer;
    layer.content = *overlay.cachedOverlayImage;
    // The middle of the 1280 × 960 image; the texture is larger than the image both ways and so
    // covers it.
    layer.position = {640, 480};
    layer.opacity = 0.5f;
    layer.blendMode = gpu::BlendMode::Screen;
    EXPECT_LT(difference(out, gpu::multilayerComposite(landscape, {layer})), 1e-6f);
    EXPECT_GT(difference(out, landscape), 0.05f);

    // The same size again: no reload.
    applied(overlay, landscape);
    // The log is not cleared in this test, so the counts add up from the first load.
    EXPECT_EQ(loadsIn(log), 1);
    // Another size reloads; the shorter side follows the longer side of the image.
    applied(overlay, colourfulImage(960, 1280));
    // Turning the image keeps its longer side at 1280, so the texture comes out the same size, but
    // it is loaded again because the image size differs.
    EXPECT_EQ(loadsIn(log), 2);
    EXPECT_EQ(overlay.cachedOverlayImage->size(), (gpu::Size{2560, 1280}));
    overlay.currentOverlayIndex = 1;
    applied(overlay, landscape);
    // The second texture is 1000 × 1500, and the factor 1.28 gives 1280 × 1920.
    EXPECT_EQ(overlay.cachedOverlayImage->size(), (gpu::Size{1280, 1920}));
    EXPECT_EQ(overlay.lastOverlayIndex, 1);

    // Intensity 0: the input, the cache untouched.
    const auto cached = overlay.cachedOverlayImage->identity();
    overlay.currentIntensity = 0;
    // A new size would normally cause a reload. That lastBaseSize stays at 1280 × 960 shows that
    // the intensity is looked at first.
    const gpu::Image small = colourfulImage(10, 10);
    EXPECT_EQ(applied(overlay, small).identity(), small.identity());
    EXPECT_EQ(overlay.cachedOverlayImage->identity(), cached);
    EXPECT_EQ(overlay.lastBaseSize, (gpu::Size{1280, 960}));

    // An index past the list: the input, whatever is cached.
    overlay.currentIntensity = 0.7;
    // The list size is the first index past the end.
    overlay.currentOverlayIndex = int64_t(Kiplo_OverlaySelectView::allTextureNames().size());
    EXPECT_EQ(applied(overlay, landscape).identity(), landscape.identity());
    EXPECT_EQ(overlay.cachedOverlayImage->identity(), cached);
}

TEST(VRXOverlayProcessor, MissingTextureIsNotReloadedEveryFrame)
{
    TextureBundle bundle({0, 0}, {100, 100});
    VRXOverlayProcessor overlay("vrx_overlay");
    overlay.currentOverlayIndex = 0;
    const gpu::Image image = colourfulImage(64, 48);
    EXPECT_EQ(applied(overlay, image).identity(), image.identity());
    EXPECT_FALSE(overlay.cachedOverlayImage);
    // The failed attempt is remembered like a successful one; this is what keeps the step from
    // trying the file again on each frame.
    EXPECT_EQ(overlay.lastOverlayIndex, 0);
    // The texture appearing later is not picked up for frames of the same size ...
    bundle.write(Kiplo_OverlaySelectView::allTextureNames().at(0), {200, 100}, Qt::white);
    EXPECT_EQ(applied(overlay, image).identity(), image.identity());
    // ... only when the size (or the index) changes.
    const gpu::Image other = colourfulImage(64, 40);
    EXPECT_NE(applied(overlay, other).identity(), other.identity());
    EXPECT_TRUE(overlay.cachedOverlayImage);
}

TEST(VRXOverlayProcessor, StoresItsChoice)
{
    useManualScheduler();
    LogCapture log;
    VRXOverlayProcessor overlay("video_vrx_overlay");
    overlay.currentOverlayIndex = 12;
    overlay.currentIntensity = 0.35;
    runMainQueue();
    // The index is kept as an integer and the intensity as a double; the stored type is checked as
    // well as the value.
    EXPECT_TRUE(stored("com.kiplo.effect.video_vrx_overlay.overlayIndex")->isInt());
    EXPECT_EQ(stored("com.kiplo.effect.video_vrx_overlay.overlayIndex")->toInt(), 12);
    EXPECT_EQ(stored("com.kiplo.effect.video_vrx_overlay.intensity")->toDouble(), 0.35);
    EXPECT_TRUE(log.contains("Overlay Intensity changed to: 0.35"));
    // The name is part of the key, so a second processor with the same name finds the choice.
    VRXOverlayProcessor again("video_vrx_overlay");
    EXPECT_EQ(again.currentOverlayIndex.value(), 12);
}
