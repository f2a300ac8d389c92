// The gallery store on the capture road: the fast save of a 12-megapixel capture (display image,
// thumbnail and original), its update with the processed image, and how long the main context
// takes to refresh a live query of 5 000 records after another context commits one change.
// Works in a temporary documents folder.

#include "BenchSupport.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <future>

using namespace kiplo;

namespace {

// Draws the same picture for a given size on each call, so runs encode equal content: a three-stop
// gradient under 40 coloured tiles whose places come from remainders. At 4032 × 3024 a tile is 336
// × 201, and tile 5 starts at x = 4985 % 4032 = 953, y = 3065 % 3024 = 41.
gpu::PlatformImage capture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(0.5, QColor(230, 180, 120));
    g.setColorAt(1, QColor(50, 40, 30));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect((i * 997) % w, (i * 613) % h, w / 12, h / 15), QColor::fromHsv((i * 37) % 360, 180, 200));
    return gpu::PlatformImage(img);
}

// Turns a completion-style call into a blocking one. The completion holds the promise by reference
// and must run exactly once, since a second set_value throws. It may run inside start or on
// another thread, but not through this thread's event loop, which stands still in get().
template <class T>
GalleryManager::Result<T> wait(const std::function<void(GalleryManager::Completion<T>)>& start)
{
    std::promise<GalleryManager::Result<T>> promise;
    auto future = promise.get_future();
    start([&](GalleryManager::Result<T> r) { promise.set_value(std::move(r)); });
    return future.get();
}

// Opened on the first call and then shared by both save benchmarks, so KIPLO_HOME has to be set
// before any benchmark runs.
std::shared_ptr<GalleryStore> store()
{
    static std::shared_ptr<GalleryStore> s = *GalleryStore::open();
    return s;
}

void BM_SaveOriginalFast_12MP(benchmark::State& state)
{
    const auto image = capture(4032, 3024);
    bench::Meter meter(state);
    for (auto _ : state) {
        auto saved = wait<std::shared_ptr<Photo>>([&](auto done) {
            // Each iteration gets a context of its own, while the saved records add up in the
            // shared store.
            GalleryManager(store()->makeContext()).saveOriginalFast(image, std::nullopt, std::nullopt, done);
        });
        if (!saved)
            state.SkipWithError(describe(saved.error()).c_str());
    }
    meter.report(4032, 3024);
}
BENCHMARK(BM_SaveOriginalFast_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateWithProcessedImage_12MP(benchmark::State& state)
{
    const auto image = capture(4032, 3024);
    auto context = store()->makeContext();
    // The record starts from a 64 × 48 picture, outside the timing, so the loop measures only the
    // update with the large image.
    auto photo = *wait<std::shared_ptr<Photo>>([&](auto done) {
        GalleryManager(context).saveOriginalFast(capture(64, 48), std::nullopt, std::nullopt, done);
    });
    bench::Meter meter(state);
    for (auto _ : state) {
        auto updated = wait<void>([&](auto done) { GalleryManager(context).updateWithProcessedImage(photo, image, done); });
        if (!updated)
            state.SkipWithError(describe(updated.error()).c_str());
    }
    meter.report(4032, 3024);
}
BENCHMARK(BM_UpdateWithProcessedImage_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// From one commit of a worker context to the main context's refreshed record and live query.
void BM_LiveQueryRefresh_5000(benchmark::State& state)
{
    QTemporaryDir dir;
    auto opened = GalleryStore::open(dir.filePath("Gallery.sqlite"));
    auto local = *opened;
    {
        auto writer = local->makeContext();
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // Dates step back one second a record, and a single save commits them all.
        for (int i = 0; i < 5000; ++i) {
            auto p = Photo::make("A.jpg", "thumb_A.jpg", std::string("orig_A.jpg"), start.addSecs(-i));
            p->setExifDictionary(Dict{{"{TIFF}", Dict{{"Make", "Apple"}, {"Software", "Kiplo"}}},
                                      {"FilmRollCustomData", Dict{{"FilterClass", "Nature"}}}});
            writer->insert(p);
        }
        (void)writer->save();
    }
    auto main = local->mainContext();
    main->setAutosaveEnabled(false);
    auto query = main->makePhotoQuery();
    auto shown = query->photos().at(2500);
    auto worker = local->makeContext();
    // The worker holds its own object for the record shown in the main context, so the change has
    // to travel through a commit.
    auto same = *worker->fetch(shown->id());
    bool flag = false;
    for (auto _ : state) {
        // Flipping the flag makes every commit a real change; with an unchanged value the wait
        // below would end at once.
        flag = !flag;
        same->setIsFavorite(flag);
        (void)worker->save();
        // Pumps events without sleeping, because the refresh is delivered on this thread; the time
        // covers both commit and merge.
        while (shown->isFavorite() != flag)
            QCoreApplication::processEvents();
    }
    state.counters["records"] = double(query->photos().size());
}
BENCHMARK(BM_LiveQueryRefresh_5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The platform is chosen before the application object is built, which reads it then.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIPLO_QUIET", "1");
    QTemporaryDir home;
    qputenv("KIPLO_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    return kiplo::bench::runBenchmarks(argc, argv);
}
