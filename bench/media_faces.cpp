// Face detection on a busy street portrait (foliage, a crowd, a flowered shirt, one real face):
// the camera preview's copy (480 × 320, a BGRA buffer, as the face finder hands it over), the
// depth editor's preview (1200 × 800) and a 12-megapixel photo (4032 × 2688). Each iteration runs
// the floor and the detector in turn on the same picture: the floor is one pass of the frontal
// cascade over the equalised grey picture at the detection size, the least any face search does.
// Times are processor time of all threads (steadier than the wall clock on a shared machine):
// "ratio" is the detector's median over the floor's, "faces" what the detector found.
// The trained detector and the classical one in turn on a 12-megapixel photo (a real portrait
// brought to 4032 × 3024): wall time of each (pin the process to the cores the goal names, e.g.
// taskset -c 0-3), "ratio" the trained detector's median over the classical one's.
// The person mask of a head-and-shoulders portrait (1200 × 1600) and of the busy street portrait
// (4032 × 2688), from the people found: the floor is one GrabCut of four iterations over the
// 512-pixel working copy, seeded with the person's rectangle, the least such a cut costs;
// "ratio" is the segmenter's median over it, "share" the part of the picture the mask holds.
// The person mask from the trained person model and from the classical cut in turn, on the
// real portrait brought to 4032 × 3024, from the same people found: wall time of each, "ratio"
// the trained mask's median over the classical one's.

#include "BenchSupport.h"
#include "../tests/media/vision_test_support.h"
#include "media/vision/FaceDetector.h"
#include "media/vision/PersonSegmenter.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QDir>

#include <chrono>
#include <cstring>
#include <vector>

using namespace kiplo;
using bench::median;

namespace {

// The floor: the default frontal cascade once over the grey picture, at most 800 pixels long.
class Floor {
public:
    bool load()
    {
        const QString path = QDir(media::vision::FaceDetector::defaultCascadeFolder())
                                 .filePath(QStringLiteral("haarcascade_frontalface_default.xml"));
        return cascade_.load(path.toStdString()) && !cascade_.empty();
    }
    size_t run(const cv::Mat& bgra)
    {
        cv::Mat small = bgra;
        const double k = std::min(1.0, 800.0 / std::max(bgra.cols, bgra.rows));
        if (k < 1.0)
            cv::resize(bgra, small, cv::Size(), k, k, cv::INTER_AREA);
        cv::Mat grey;
        cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
        cv::equalizeHist(grey, grey);
        const int side = std::max(20, int(std::min(grey.cols, grey.rows) * 0.08));
        std::vector<cv::Rect> found;
        cascade_.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(side, side));
        return found.size();
    }

private:
    cv::CascadeClassifier cascade_;
};


void runFaces(benchmark::State& state, int w, int h, bool buffer)
{
    const QImage photo = testing::busyPhoto(w, h).image.convertToFormat(QImage::Format_RGB32);
    gpu::PixelBuffer frame(w, h, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        std::memcpy(frame.row(y), photo.constScanLine(y), size_t(w) * 4);
    const cv::Mat view(h, w, CV_8UC4, const_cast<uchar*>(photo.constBits()), size_t(photo.bytesPerLine()));

    Floor floor;
    media::vision::FaceDetector detector;
    QString error;
    if (!floor.load() || !detector.load(&error)) {
        state.SkipWithError("the face cascades could not be loaded");
        return;
    }
    auto detect = [&] { return buffer ? detector.detectFaces(frame, &error) : detector.detectFaces(photo, &error); };
    detect(); // warm-up
    std::vector<double> floorMs, detectorMs;
    size_t faces = 0;
    for (auto _ : state) {
        const double t0 = bench::processCpuMs();
        benchmark::DoNotOptimize(floor.run(view));
        const double t1 = bench::processCpuMs();
        faces = detect().size();
        const double t2 = bench::processCpuMs();
        floorMs.push_back(t1 - t0);
        detectorMs.push_back(t2 - t1);
    }
    const double f = median(floorMs), d = median(detectorMs);
    state.counters["floor_ms"] = f;
    state.counters["detector_ms"] = d;
    state.counters["ratio"] = f > 0 ? d / f : 0.0;
    state.counters["faces"] = double(faces);
}

std::string portraitFile() { return std::string(KIPLO_SOURCE_DIR) + "/tests/media/fixtures/photos/grace_hopper.jpg"; }

void BM_Faces_TrainedBesideClassical12MP(benchmark::State& state)
{
    const QImage photo = QImage(QString::fromStdString(portraitFile()))
                             .scaled(4032, 3024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    media::vision::FaceDetector trained;
    media::vision::FaceDetector classical(media::vision::FaceDetector::defaultCascadeFolder(), QString());
    if (trained.method() != media::vision::FaceDetector::Method::trained || !classical.load()) {
        state.SkipWithError("the trained face model or the cascades could not be loaded");
        return;
    }
    trained.detectFaces(photo); // warm-up
    classical.detectFaces(photo);
    std::vector<double> trainedMs, classicalMs;
    size_t faces = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(classical.detectFaces(photo));
        classicalMs.push_back(bench::msSince(t0));
        t0 = std::chrono::steady_clock::now();
        faces = trained.detectFaces(photo).size();
        trainedMs.push_back(bench::msSince(t0));
    }
    const double c = median(classicalMs), t = median(trainedMs);
    state.counters["classical_ms"] = c;
    state.counters["trained_ms"] = t;
    state.counters["ratio"] = c > 0 ? t / c : 0.0;
    state.counters["faces"] = double(faces);
    state.counters["load"] = bench::oneMinuteLoad();
}

// One GrabCut over the 512-pixel copy of `photo`, seeded with `person` (photo pixels).
void floorCut(const QImage& photo, const QRect& person)
{
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    const double k = 512.0 / std::max(rgb.width(), rgb.height());
    cv::Mat work;
    cv::resize(view, work, cv::Size(), k, k, cv::INTER_AREA);
    const cv::Rect seed = cv::Rect(int(person.x() * k), int(person.y() * k), int(person.width() * k), int(person.height() * k)) &
                          cv::Rect(0, 0, work.cols, work.rows);
    cv::Mat labels, background, foreground;
    cv::grabCut(work, labels, seed, background, foreground, 4, cv::GC_INIT_WITH_RECT);
    benchmark::DoNotOptimize(labels.data);
}

void runMask(benchmark::State& state, const QImage& photo)
{
    media::vision::PersonSegmenter segmenter;
    const media::vision::PersonRectangles people = segmenter.humanRectangles(photo);
    if (people.people.empty()) {
        state.SkipWithError("no person found to cut out");
        return;
    }
    segmenter.personMask(photo, people); // warm-up
    std::vector<double> floorMs, maskMs;
    double share = 0;
    for (auto _ : state) {
        const double t0 = bench::processCpuMs();
        floorCut(photo, people.people.front());
        const double t1 = bench::processCpuMs();
        const QImage mask = segmenter.personMask(photo, people);
        const double t2 = bench::processCpuMs();
        floorMs.push_back(t1 - t0);
        maskMs.push_back(t2 - t1);
        long lit = 0;
        for (int y = 0; y < mask.height(); y += 4)
            for (int x = 0; x < mask.width(); x += 4)
                lit += mask.constScanLine(y)[x] > 127;
        share = double(lit) / double(((mask.height() + 3) / 4) * ((mask.width() + 3) / 4));
    }
    const double f = median(floorMs), m = median(maskMs);
    state.counters["floor_ms"] = f;
    state.counters["mask_ms"] = m;
    state.counters["ratio"] = f > 0 ? m / f : 0.0;
    state.counters["share"] = share;
}

void BM_PersonMask_TrainedBesideClassical12MP(benchmark::State& state)
{
    const QImage photo = QImage(QString::fromStdString(portraitFile()))
                             .scaled(4032, 3024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    media::vision::PersonSegmenter trained;
    media::vision::PersonSegmenter classical{QString()};
    const media::vision::PersonRectangles people = trained.humanRectangles(photo);
    if (trained.method() != media::vision::PersonSegmenter::Method::trained || people.faces.empty()) {
        state.SkipWithError("the trained person model could not be loaded or no face was found");
        return;
    }
    trained.personMask(photo, people); // warm-up
    classical.personMask(photo, people);
    std::vector<double> trainedMs, classicalMs;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(classical.personMask(photo, people));
        classicalMs.push_back(bench::msSince(t0));
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(trained.personMask(photo, people));
        trainedMs.push_back(bench::msSince(t0));
    }
    const double c = median(classicalMs), t = median(trainedMs);
    state.counters["classical_ms"] = c;
    state.counters["trained_ms"] = t;
    state.counters["ratio"] = c > 0 ? t / c : 0.0;
    state.counters["load"] = bench::oneMinuteLoad();
}

void BM_Faces_CameraFrame480(benchmark::State& state) { runFaces(state, 480, 320, true); }
void BM_Faces_Preview1200(benchmark::State& state) { runFaces(state, 1200, 800, false); }
void BM_Faces_Photo12MP(benchmark::State& state) { runFaces(state, 4032, 2688, false); }
void BM_PersonMask_Portrait1200(benchmark::State& state) { runMask(state, testing::portraitPhoto(1200, 1600).image); }
void BM_PersonMask_Photo12MP(benchmark::State& state) { runMask(state, testing::busyPhoto(4032, 2688).image); }

} // namespace

BENCHMARK(BM_Faces_CameraFrame480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Faces_Preview1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Faces_Photo12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Faces_TrainedBesideClassical12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PersonMask_Portrait1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PersonMask_Photo12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PersonMask_TrainedBesideClassical12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    bench::useBuildBundle();
    bench::requireInputs({false, {portraitFile()}});
    QString error;
    if (!media::vision::FaceDetector().load(&error))
        bench::stopWhenMissing({error.toStdString()});
    if (media::vision::FaceDetector().method() != media::vision::FaceDetector::Method::trained)
        bench::stopWhenMissing({media::vision::FaceDetector::defaultModelPath().toStdString() + " (scripts/setup.sh)"});
    if (media::vision::PersonSegmenter().method() != media::vision::PersonSegmenter::Method::trained)
        bench::stopWhenMissing({media::vision::PersonSegmenter::defaultModelPath().toStdString() + " (scripts/setup.sh)"});
    return bench::runBenchmarks(argc, argv);
}
