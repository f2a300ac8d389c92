// The gallery screen over 2 000 stored photos: the time from building the screen (a fresh store
// connection, so the live query reads every record) to its first painted frame, and a repaint
// after scrolling a page (thumbnails are decoded on workers through the grid's cache; the
// counter says how many decodes the scrolling started).
// Works in a temporary documents folder.

#include "BenchSupport.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/grid/GalleryGridView.h"
#include "gallery/grid/GalleryView.h"
#include "gallery/store/GalleryStore.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kiplo;

namespace {

constexpr int kRecords = 2000;

void fillStore()
{
    auto store = *GalleryStore::open();
    auto context = store->makeContext();
    auto& files = ImageFileManager::shared();
    QImage picture(120, 90, QImage::Format_RGB32);
    for (int i = 0; i < kRecords; ++i) {
        picture.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        const gpu::PlatformImage image(picture);
        const auto name = files.saveImage(image, 0.5);
        const auto thumbnail = files.saveThumbnail(image, *name);
        context->insert(Photo::make(*name, *thumbnail, std::nullopt,
                                    QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i)));
    }
    if (!context->save())
        std::abort();
}

void BM_GalleryFirstFrame_2000(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = *GalleryStore::open();
        GalleryView view(store->mainContext());
        view.resize(390, 844);
        view.show();
        QImage frame(view.size(), QImage::Format_RGB32);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        view.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_GalleryFirstFrame_2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_GalleryScrollPage(benchmark::State& state)
{
    auto store = *GalleryStore::open();
    GalleryView view(store->mainContext());
    view.resize(390, 844);
    view.show();
    QImage frame(view.size(), QImage::Format_RGB32);
    auto* bar = view.grid()->verticalScrollBar();
    int decodesBefore = view.grid()->thumbnails().decodeCount();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view.grid()->viewport()->render(&frame);
        QApplication::processEvents();
    }
    state.counters["workerDecodes"] = view.grid()->thumbnails().decodeCount() - decodesBefore;
}
BENCHMARK(BM_GalleryScrollPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIPLO_QUIET", "1");
    QTemporaryDir home;
    qputenv("KIPLO_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    fillStore();
    return kiplo::bench::runBenchmarks(argc, argv);
}
