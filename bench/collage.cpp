// The grid collage's share action and the placing of a photo into a slot, on camera-sized photos.
//
// BM_GridCollageExport: four 4032 × 3024 photos (as slots keep them: working copies of
//   2880 × 2160) in grid2x2, square, spacing 10, through exportAndShare from the model's snapshot
//   to the written 2160 × 2160 file and the path back on the main thread; goal: median under
//   250 ms on 8 cores.
// BM_GridCollageExport9: nine in grid3x3; goal: under 400 ms.
// Floor of both: the same collage, already rendered, encoded and written alone (saveImageToFile).
// BM_GridCollagePlace: one 4032 × 3024 JPEG file decoded, turned upright (tagged as a phone held
//   upright tags it, EXIF 6) and made a working copy; goal: under 300 ms. Floor: the decode alone.
// BM_GridCollageRepaint: the grid collage screen at 844 × 390 (offscreen) with nine 4032 × 3024
//   photos in grid3x3, their display copies made: one repaint of the canvas area (glow, shadow,
//   slots, buttons) on the interface thread; goal: under 8 ms. Floor: the same repaint with the
//   slots empty; peer ("working_copy_ms"): the nine slots painted from the working copies instead,
//   as they would be without display copies.
//
// BM_LayerCollagePreview: the layer collage's preview after a control change: four 4032 × 3024
//   photos in Four_3 on preset 1 (800 × 600 preview), gap 0.1, overlay "Post 17.png" stretched
//   over it; the background colour changed, the preview composed and rendered; goal: median under
//   30 ms on 8 cores (the resized cells and the stretched overlay come from the context's cache).
//   Floor: the finished preview, rendered before, laid over white and rendered alone.
// BM_LayerCollageGapDrag: 30 gap changes 10 ms apart through the preview's image view: the last
//   change's preview shown within 60 ms of it (goal). Floor: one preview change as above.
// BM_LayerCollageShare: the same collage at 3200 × 2400 with the overlay, rendered to a platform
//   image through the shared helper and encoded as JPEG at 0.99; goal: under 1 s. Floor: the
//   rendered collage encoded alone. Also the resident memory after the 2nd and the 10th share
//   ("rss_2_MiB", "rss_10_MiB"): the run fails when the 10th is more than 100 MB above the 2nd.
//
// Each reports its median ("ms"), its floor measured in turn with it ("floor_ms", "ratio"), the
// goal ("goal_ms"), the process time of all threads per iteration, floor included ("cpu_ms") and
// the machine's one-minute load when it started ("load"). Works in a scratch home; its inputs are
// generated, and a run whose input or result is not as planned fails.

#include "BenchSupport.h"
#include "collage/grid/CollageFile.h"
#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageViewModel.h"
#include "collage/grid/GridCollage.h"
#include "collage/layer/CollageMakeViewController.h"
#include "collage/layer/LayerCollage.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Bundle.h"
#include "gpu/PhotoReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace kiplo;
using namespace kiplo::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPhotoW = 4032, kPhotoH = 3024;

// A camera-sized photo.
QImage cameraBitmap(int i) { return noisyPhoto(i, kPhotoW, kPhotoH, 12); }

void exportCollage(benchmark::State& state, CollageLayout layout, double goal)
{
    const double load = oneMinuteLoad();
    CollageViewModel model;
    model.selectedLayout = layout;
    model.updateCollageItems();
    model.configuration.modify([](CollageConfiguration& c) { c.spacing = 10; });
    for (int i = 0; i < layout.slotCount(); ++i) {
        const gpu::PlatformImage copy = collage::collagePhoto(gpu::PlatformImage(cameraBitmap(i)));
        if (copy.pixelSize() != QSize(2880, 2160)) {
            state.SkipWithError("a working copy is not 2880 x 2160");
            return;
        }
        model.updateImage(copy, i);
    }
    const auto rendered = collage::renderCollage(model.snapshot());
    if (!rendered || rendered->pixelSize() != QSize(2160, 2160)) {
        state.SkipWithError("the collage is not 2160 x 2160");
        return;
    }
    // Untimed exports first: after them the render pool holds the photos' scaled copies and the
    // allocator keeps the canvas's memory mapped.
    for (int i = 0; i < 3; ++i) {
        collage::exportAndShare(model, [](const QString& path) { QFile::remove(path); });
        runEventsUntil([&] { return !model.isSharing.value(); });
    }
    std::vector<double> ms, floor;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        std::optional<QString> path;
        const auto t0 = Clock::now();
        collage::exportAndShare(model, [&path](const QString& p) { path = p; });
        if (!runEventsUntil([&] { return !model.isSharing.value(); }) || !path) {
            state.SkipWithError("the share action saved nothing");
            return;
        }
        const double t = msSince(t0);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        if (QImageReader(*path).size() != QSize(2160, 2160)) {
            state.SkipWithError("the saved collage is not 2160 x 2160");
            return;
        }
        // The floor: the finished collage encoded and written alone.
        const auto f0 = Clock::now();
        const auto again = collage::saveImageToFile(*rendered);
        floor.push_back(msSince(f0));
        if (!again) {
            state.SkipWithError("the floor's save failed");
            return;
        }
        QFile::remove(*path);
        QFile::remove(*again);
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, goal);
}

void BM_GridCollageExport(benchmark::State& state) { exportCollage(state, CollageLayout::grid2x2, 250); }
BENCHMARK(BM_GridCollageExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridCollageExport9(benchmark::State& state) { exportCollage(state, CollageLayout::grid3x3, 400); }
BENCHMARK(BM_GridCollageExport9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridCollagePlace(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    QTemporaryDir folder;
    const QString file = folder.filePath("camera.jpg");
    if (!folder.isValid() || !cameraBitmap(7).save(file, "jpeg", 92)) {
        state.SkipWithError("the camera photo could not be written");
        return;
    }
    // A phone held upright tags its landscape sensor pixels to be turned a quarter clockwise.
    const gpu::ImageOrientation upright = *gpu::orientationFromExif(6);
    std::vector<double> ms, floor;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto photo = gpu::PhotoReader::fromFile(file).read();
        if (!photo) {
            state.SkipWithError(gpu::describe(photo.error()).c_str());
            return;
        }
        const gpu::PlatformImage copy = collage::collagePhoto(photo->withOrientation(upright));
        const double t = msSince(t0);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        if (copy.pixelSize() != QSize(2160, 2880) || copy.orientation() != gpu::ImageOrientation::up) {
            state.SkipWithError("the working copy is not 2160 x 2880 and upright");
            return;
        }
        const auto f0 = Clock::now();
        benchmark::DoNotOptimize(gpu::PhotoReader::fromFile(file).read());
        floor.push_back(msSince(f0));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 300);
}
BENCHMARK(BM_GridCollagePlace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridCollageRepaint(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    GridCollage screen({}, {});
    screen.resize(844, 390);
    screen.show();
    if (!runEventsUntil([&screen] { return screen.windowHandle() && screen.windowHandle()->isExposed(); })) {
        state.SkipWithError("the screen was not shown");
        return;
    }
    CollageViewModel& model = screen.viewModel();
    model.selectedLayout = CollageLayout::grid3x3;
    model.updateCollageItems();
    CollageLayoutView* canvas = screen.layoutView();
    QWidget* canvasArea = canvas->parentWidget();
    const auto repaintMs = [canvasArea] {
        const auto t0 = Clock::now();
        canvasArea->repaint();
        return msSince(t0);
    };
    // The floor: every slot empty, the glow and shadow already made.
    repaintMs();
    std::vector<double> floor;
    for (int i = 0; i < 20; ++i)
        floor.push_back(repaintMs());
    std::vector<gpu::PlatformImage> copies;
    for (int i = 0; i < 9; ++i) {
        copies.push_back(collage::collagePhoto(gpu::PlatformImage(cameraBitmap(i))));
        model.updateImage(copies.back(), i);
    }
    if (!runEventsUntil([canvas] { return canvas->displayCopiesReady(); })) {
        state.SkipWithError("the display copies were not made");
        return;
    }
    const std::vector<QRectF> frames = canvas->slotFrames();
    const double dpr = canvas->devicePixelRatioF();
    for (size_t i = 0; i < frames.size(); ++i) {
        const QImage* copy = canvas->displayCopy(int(i));
        const QSizeF drawn = collage::aspectFillRect(QSizeF(copy ? copy->size() : QSize()), frames[i]).size() * dpr;
        if (!copy || copy->width() < drawn.width() || copy->width() > 2 * drawn.width() + 2) {
            state.SkipWithError("a display copy is not up to twice its slot's pixels");
            return;
        }
    }
    // The peer: the canvas painted from the working copies.
    std::vector<double> peer;
    QImage target(canvas->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < frames.size(); ++i) {
            p.save();
            p.setClipRect(frames[i]);
            copies[i].draw(p, collage::aspectFillRect(copies[i].size(), frames[i]));
            p.restore();
        }
        p.end();
        peer.push_back(msSince(t0));
    }
    repaintMs();
    std::vector<double> ms;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        const double t = repaintMs();
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 8);
    state.counters["working_copy_ms"] = median(peer);
}
BENCHMARK(BM_GridCollageRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);


// ---- the layer collage

// Four_3 with four camera photos, preset 1, gap 0.1, and the overlay "Post 17.png".
struct LayerCollageSetup {
    Collage_Four_3 collage;
    gpu::PlatformImage overlayPicture;
    std::map<std::pair<double, double>, gpu::Image> overlays;

    // False, the run failed, when the overlay is missing.
    bool make(benchmark::State& state)
    {
        std::vector<std::shared_ptr<CollageImage>> photos;
        for (int i = 0; i < 4; ++i) {
            auto photo = std::make_shared<CollageImage>();
            photo->setImage(gpu::PlatformImage(cameraBitmap(i)));
            photos.push_back(photo);
        }
        collage.imageList = photos;
        collage.previewSize = gpu::Size{800, 600};
        collage.outputSize = gpu::Size{3200, 2400};
        collage.gapRatio = 0.1;
        overlayPicture = gpu::PlatformImage(Bundle::image("Post 17.png"));
        if (overlayPicture.isNull())
            state.SkipWithError("the overlay Post 17.png is missing");
        return !overlayPicture.isNull();
    }
    // The overlay stretched to `size`, made once per size as the screen keeps it.
    gpu::Image overlay(gpu::Size size)
    {
        auto& o = overlays[{size.width, size.height}];
        if (o.isEmpty())
            o = collage::overlayImageFor(overlayPicture, size);
        return o;
    }
    // A control change: the colour, the cache cleared, the preview composed.
    gpu::Image changed(int i, bool preview = true)
    {
        collage.bgColor = i % 2 ? QColor(240, 240, 240) : QColor(250, 250, 250);
        collage.clearCache();
        const gpu::Image image = preview ? collage.previewResult() : collage.fullResult();
        return collage::composeOverWhite(image, overlay(image.size()));
    }
};

double renderPreviewMs(LayerCollageSetup& setup, int i, const std::shared_ptr<gpu::Context>& context, QImage* out = nullptr)
{
    const auto t0 = Clock::now();
    const QImage shown = context->renderQImage(setup.changed(i));
    const double t = msSince(t0);
    if (out)
        *out = shown;
    return t;
}

void BM_LayerCollagePreview(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    LayerCollageSetup setup;
    if (!setup.make(state))
        return;
    const auto context = Kiplo_GpuContextHelper::shared().context();
    QImage shown;
    for (int i = 0; i < 3; ++i)
        renderPreviewMs(setup, i, context, &shown);
    if (shown.size() != QSize(800, 600)) {
        state.SkipWithError("the preview is not 800 x 600");
        return;
    }
    const gpu::Image finished = gpu::Image::fromQImage(shown);
    std::vector<double> ms, floor;
    const double cpuStart = processCpuMs();
    int i = 0;
    for (auto _ : state) {
        const double t = renderPreviewMs(setup, ++i, context);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        const auto f0 = Clock::now();
        benchmark::DoNotOptimize(context->renderQImage(collage::composeOverWhite(finished, {})));
        floor.push_back(msSince(f0));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 30);
}
BENCHMARK(BM_LayerCollagePreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LayerCollageGapDrag(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    LayerCollageSetup setup;
    if (!setup.make(state))
        return;
    const auto context = Kiplo_GpuContextHelper::shared().context();
    gpu::ImageView view;
    view.setContext(context);
    view.resize(800, 600);
    view.show();
    for (int i = 0; i < 2; ++i)
        renderPreviewMs(setup, i, context);
    std::vector<double> ms, floor;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        Clock::time_point lastChange;
        int before = 0;
        for (int step = 0; step < 30; ++step) {
            setup.collage.gapRatio = 0.05 + step * 0.01;
            const gpu::Image preview = setup.changed(step);
            lastChange = Clock::now();
            view.setImage(preview);
            before = view.renderedCount();
            if (step < 29)
                runEventsUntil([&] { return msSince(lastChange) >= 10; });
        }
        // The view delivers only the render of its newest image: the next delivery is the last one's.
        if (!runEventsUntil([&] { return view.renderedCount() > before; })) {
            state.SkipWithError("the last preview was never shown");
            return;
        }
        const double t = msSince(lastChange);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        floor.push_back(renderPreviewMs(setup, 0, context));
        setup.collage.gapRatio = 0.1;
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 60);
}
BENCHMARK(BM_LayerCollageGapDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LayerCollageShare(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    LayerCollageSetup setup;
    if (!setup.make(state))
        return;
    std::vector<double> ms, floor;
    double rss2 = 0, rss10 = 0;
    const double cpuStart = processCpuMs();
    int shares = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto picture = Kiplo_GpuContextHelper::shared().uiImage(setup.changed(shares, false));
        const QByteArray jpeg = picture ? picture->jpegData(0.99) : QByteArray();
        const double t = msSince(t0);
        if (jpeg.isEmpty() || picture->pixelSize() != QSize(3200, 2400)) {
            state.SkipWithError("the shared collage is not a 3200 x 2400 JPEG");
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        const auto f0 = Clock::now();
        benchmark::DoNotOptimize(picture->jpegData(0.99));
        floor.push_back(msSince(f0));
        ++shares;
        if (shares == 2)
            rss2 = statusMiB("VmRSS");
        if (shares == 10)
            rss10 = statusMiB("VmRSS");
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 1000);
    state.counters["rss_2_MiB"] = rss2;
    state.counters["rss_10_MiB"] = rss10;
    if (rss10 - rss2 > 100 * 1e6 / (1024.0 * 1024.0))
        state.SkipWithError("memory grew by more than 100 MB between the 2nd and the 10th share");
}
BENCHMARK(BM_LayerCollageShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv); // the collage screen is a widget
    requireInputs({true, {}});    // the layer collage's overlay
    QDir("/tmp/kiplo-bench-home/Collages").removeRecursively();
    return runBenchmarks(argc, argv);
}
