// Face detection on a busy street portrait (foliage, a crowd, a flowered shirt, one real face):
// the camera preview's copy (480 × 320, a BGRA buffer, as the face finder hands it over), the
// depth editor's preview (1200 × 800) and a 12-megapixel photo (4032 × 2688). Each iteration runs
// the floor and the detector in turn on the same picture: the floor is one pass of the frontal
// cascade over the equalised grey picture at the detection size, the least any face search does.
// Times are processor time of all threads (steadier than the wall clock on a shared machine):
// "ratio" is the detector's median over the floor's, "faces" what the detector found.

#include "BenchSupport.h"
#include "../tests/media/vision_test_support.h"
#include "media/vision/FaceDetector.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QDir>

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

void BM_Faces_CameraFrame480(benchmark::State& state) { runFaces(state, 480, 320, true); }
void BM_Faces_Preview1200(benchmark::State& state) { runFaces(state, 1200, 800, false); }
void BM_Faces_Photo12MP(benchmark::State& state) { runFaces(state, 4032, 2688, false); }

} // namespace

BENCHMARK(BM_Faces_CameraFrame480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Faces_Preview1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Faces_Photo12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QString error;
    if (!media::vision::FaceDetector().load(&error))
        bench::stopWhenMissing({error.toStdString()});
    return bench::runBenchmarks(argc, argv);
}
