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

} // namespace

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv); // the collage screen is a widget
    QDir("/tmp/kiplo-bench-home/Collages").removeRecursively();
    return runBenchmarks(argc, argv);
}
