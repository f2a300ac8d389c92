// The album photo collage maker over an album of 500 photos: the time from building the screen
// to its grid loaded and drawn ("screen_ms": the fetch reads the index and decodes nothing), and
// to the first screenful of thumbnails shown ("ms"; goal: under 1 s on 8 cores).
//
// BM_AlbumCollageFirstScreen/W/H: the maker in a W × H window (the phone's landscape 844 × 390:
// six cells in view; a tablet's 1194 × 834: twelve). The first 48 photos of the album are
// camera-sized (4032 × 3024 JPEGs; every cell in view shows one), the other 452 are 1024 × 768.
// Floor: the same cells' thumbnails read straight from the library in parallel on the same
// workers, without the screen. "main_cpu_ms" is the interface thread's processor time per
// screen: the decoding runs elsewhere.
//
// Works in a scratch home and pictures folder; its inputs are generated, and a run whose screen
// does not show the cells as planned fails.

#include "BenchSupport.h"
#include "collage/album/Kiplo_Collage_PhotoMakerView.h"
#include "collage/album/PhotoCell.h"
#include "platform/Dispatch.h"
#include "platform/Permissions.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace kiplo;
using namespace kiplo::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPhotos = 500;
constexpr int kCameraPhotos = 48;
constexpr int kDistinct = 6; // camera-sized pictures encoded, each stored eight times
constexpr const char* kAlbum = "Bench album";

// A photo as a JPEG file holds it.
QByteArray photoJpeg(int i, int w, int h)
{
    QByteArray data;
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    noisyPhoto(i, w, h, 8).save(&out, "jpeg", 90);
    return data;
}

bool fillAlbum()
{
    auto& library = media::PhotoLibrary::shared();
    std::optional<media::Album> album;
    bool answered = false;
    library.createAlbum(kAlbum, [&](auto made, auto) {
        album = made;
        answered = true;
    });
    if (!runEventsUntil([&] { return answered; }) || !album)
        return false;
    std::vector<QByteArray> camera;
    for (int i = 0; i < kDistinct; ++i)
        camera.push_back(photoJpeg(i, 4032, 3024));
    const QByteArray small = photoJpeg(99, 1024, 768);
    media::AssetCreationOptions options;
    options.albumIdentifier = album->localIdentifier;
    int added = 0, failed = 0;
    for (int i = 0; i < kPhotos; ++i)
        library.addImageData(i < kCameraPhotos ? camera[std::size_t(i % kDistinct)] : small, options, [&](auto asset, auto) {
            ++(asset ? added : failed);
        });
    return runEventsUntil([&] { return added + failed == kPhotos; }) && added == kPhotos;
}

bool cellsShown(collage::CollectionView* view)
{
    const auto cells = view->visibleCells();
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](collage::CollectionViewCell* c) {
        return !static_cast<PhotoCell*>(c)->imageView()->image().isNull();
    });
}

void BM_AlbumCollageFirstScreen(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    const QSize windowSize(int(state.range(0)), int(state.range(1)));
    auto run = [&](double* screenMs, double* shownMs, double* mainCpuMs, std::vector<media::Asset>* inView,
                   QSize* cellPixels) {
        const auto t0 = Clock::now();
        const double cpu0 = threadCpuMs();
        Kiplo_Collage_PhotoMakerView screen;
        screen.albumName = QString::fromUtf8(kAlbum);
        screen.resize(windowSize);
        screen.show();
        collage::CollectionView* view = screen.photoList->collectionView();
        if (!runEventsUntil([&] { return view->reloadCount() > 0; }))
            return false;
        QApplication::processEvents();
        *screenMs = msSince(t0);
        if (!runEventsUntil([&] { return cellsShown(view); }))
            return false;
        QApplication::processEvents();
        *shownMs = msSince(t0);
        *mainCpuMs = threadCpuMs() - cpu0;
        if (inView) {
            for (collage::CollectionViewCell* cell : view->visibleCells())
                inView->push_back(screen.photoList->photoManager.images[std::size_t(cell->item())]);
            *cellPixels = view->visibleCells().front()->size() * screen.devicePixelRatioF();
        }
        return view->numberOfItems() == kPhotos;
    };
    // Untimed first: the files in the page cache, the workers started.
    std::vector<media::Asset> inView;
    QSize cellPixels;
    double s = 0, m = 0, c = 0;
    if (!run(&s, &m, &c, &inView, &cellPixels) || inView.empty()) {
        state.SkipWithError("the screen did not show the album's first cells");
        return;
    }
    for (const media::Asset& asset : inView)
        if (asset.pixelWidth != 4032) {
            state.SkipWithError("a cell in view does not show a camera-sized photo");
            return;
        }
    std::vector<double> ms, floor, screenMs, mainCpu;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        if (!run(&s, &m, &c, nullptr, nullptr)) {
            state.SkipWithError("the screen did not show the album's first cells");
            return;
        }
        ms.push_back(m);
        screenMs.push_back(s);
        mainCpu.push_back(c);
        state.SetIterationTime(m / 1000);
        // The floor: the same thumbnails read straight from the library on the same workers.
        const auto f0 = Clock::now();
        std::atomic<int> read{0};
        DispatchGroup group;
        for (const media::Asset& asset : inView) {
            group.enter();
            DispatchQueue::global(QoS::userInitiated).async([&read, &group, asset, cellPixels] {
                if (!media::PhotoLibrary::shared().loadImage(asset, cellPixels, media::ImageContentMode::aspectFill).isNull())
                    ++read;
                group.leave();
            });
        }
        group.wait();
        floor.push_back(msSince(f0));
        if (read != int(inView.size())) {
            state.SkipWithError("the floor could not read every thumbnail");
            return;
        }
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 1000);
    state.counters["screen_ms"] = median(screenMs);
    state.counters["main_cpu_ms"] = median(mainCpu);
    state.counters["cells"] = double(inView.size());
}
BENCHMARK(BM_AlbumCollageFirstScreen)
    ->Args({844, 390})
    ->Args({1194, 834})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home, pictures;
    if (!home.isValid() || !pictures.isValid()) {
        std::fprintf(stderr, "benchmark input missing: a scratch home and pictures folder\n");
        return 1;
    }
    qputenv("KIPLO_HOME", home.path().toUtf8());
    qputenv("KIPLO_PICTURES", pictures.path().toUtf8());
    QApplication app(argc, argv);
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    if (!fillAlbum()) {
        std::fprintf(stderr, "benchmark input missing: the album of %d photos could not be made\n", kPhotos);
        return 1;
    }
    return runBenchmarks(argc, argv);
}
