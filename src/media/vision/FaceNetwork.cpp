#include "media/vision/FaceNetwork.h"

#include "media/vision/ModelFile.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiplo::media::detail {

namespace {

constexpr int kSide = 256;  // the model's input: 1 × 256 × 256 × 3, RGB in [-1, 1]
constexpr int kValues = 16; // per anchor: box centre and size, then six key points
// Anchors of the two output grids: 16 × 16 cells with 2 anchors each, 8 × 8 cells with 6.
struct Grid {
    int cells;
    int anchors;
};
constexpr Grid kGrids[] = {{16, 2}, {8, 6}};
const char* const kScoreOutputs[] = {"Identity:0", "Identity_1:0"};
const char* const kBoxOutputs[] = {"Identity_2:0", "Identity_3:0"};

// Measured on the tuning photos (portraits, a player before a crowd, a cup, cats, dice, a puppy,
// tomatoes, a squirrel, a baboon, fruit; 360 to 4032 pixels wide). The first pass over the whole
// photo scores clear faces 0.77–0.89 but a cat's or a puppy's face and a cup up to 0.85, so it only
// proposes candidates (kCandidateScore). Each candidate is then looked at again alone: cut out at
// kConfirmContext times its size, at kConfirmTile pixels, on black, as it is and mirrored, both in
// one run of the model; the mean of the two scores is the face's score. Faces score 0.79–0.90 there,
// the animals and objects 0.29–0.57, so kConfirmScore lies between with room on both sides.
constexpr float kCandidateScore = 0.5f;
constexpr double kConfirmScore = 0.7;
constexpr double kConfirmContext = 4.0;
constexpr int kConfirmTile = kSide / 2;
constexpr double kMergeOverlap = 0.3; // boxes overlapping more than this are one face

double sigmoid(double v) { return 1.0 / (1.0 + std::exp(-std::clamp(v, -100.0, 100.0))); }

double overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0;
}

struct Anchor {
    float x, y; // centre, 0…1 of the input
};

std::vector<Anchor> makeAnchors()
{
    std::vector<Anchor> out;
    for (const Grid& g : kGrids)
        for (int y = 0; y < g.cells; ++y)
            for (int x = 0; x < g.cells; ++x)
                for (int k = 0; k < g.anchors; ++k)
                    out.push_back({(x + 0.5f) / g.cells, (y + 0.5f) / g.cells});
    return out;
}

// The picture brought into the square input (scaled to fit, centred, black around), and how.
struct Letterbox {
    cv::Mat input; // kSide × kSide RGB, 8-bit
    double scale = 1;
    double dx = 0, dy = 0;

    cv::Point2d toPicture(double u, double v) const { return {(u * kSide - dx) / scale, (v * kSide - dy) / scale}; }
};

Letterbox letterbox(const cv::Mat& rgb)
{
    Letterbox l;
    l.scale = double(kSide) / std::max(rgb.cols, rgb.rows);
    const cv::Size size(std::max(1, int(std::lround(rgb.cols * l.scale))), std::max(1, int(std::lround(rgb.rows * l.scale))));
    l.dx = (kSide - size.width) / 2;
    l.dy = (kSide - size.height) / 2;
    l.input = cv::Mat(kSide, kSide, CV_8UC3, cv::Scalar::all(0));
    cv::resize(rgb, l.input(cv::Rect(int(l.dx), int(l.dy), size.width, size.height)), size, 0, 0,
               l.scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return l;
}

// `square` of the picture (may reach past its edges: black there) into `tile`, mirrored or not.
void cutInto(const cv::Mat& rgb, const cv::Rect2d& square, cv::Mat tile, bool mirrored)
{
    const double k = tile.cols / square.width;
    const cv::Rect2d inside = square & cv::Rect2d(0, 0, rgb.cols, rgb.rows);
    if (inside.width >= 1 && inside.height >= 1) {
        const cv::Rect from(int(inside.x), int(inside.y), std::max(1, int(inside.width)), std::max(1, int(inside.height)));
        const cv::Rect to = cv::Rect(int(std::lround((from.x - square.x) * k)), int(std::lround((from.y - square.y) * k)),
                                     std::max(1, int(std::lround(from.width * k))), std::max(1, int(std::lround(from.height * k)))) &
                            cv::Rect(0, 0, tile.cols, tile.rows);
        if (!to.empty())
            cv::resize(rgb(from), tile(to), to.size(), 0, 0, k < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    if (mirrored)
        cv::flip(tile, tile, 1);
}

} // namespace

struct FaceNetwork::Impl {
    cv::dnn::Net net;
    std::vector<Anchor> anchors = makeAnchors();
    std::vector<cv::String> outputs;
    std::mutex mutex; // a network is not safe for concurrent runs

    // Sigmoid scores and raw values of every anchor for one input.
    void run(const cv::Mat& input, std::vector<float>& scores, std::vector<float>& values)
    {
        cv::Mat scaled;
        input.convertTo(scaled, CV_32FC3, 1.0 / 127.5, -1.0);
        const int shape[] = {1, kSide, kSide, 3};
        const cv::Mat blob(4, shape, CV_32F, scaled.data);
        std::vector<cv::Mat> out;
        {
            std::lock_guard lock(mutex);
            net.setInput(blob);
            net.forward(out, outputs);
        }
        scores.clear();
        values.clear();
        for (int g = 0; g < 2; ++g) {
            const cv::Mat& s = out[size_t(g)];
            const cv::Mat& v = out[size_t(g) + 2];
            const size_t n = s.total();
            if (v.total() != n * kValues)
                CV_Error(cv::Error::StsBadSize, "face model output of an unexpected size");
            const float* sp = s.ptr<float>();
            for (size_t i = 0; i < n; ++i)
                scores.push_back(float(sigmoid(sp[i])));
            values.insert(values.end(), v.ptr<float>(), v.ptr<float>() + n * kValues);
        }
        if (scores.size() != anchors.size())
            CV_Error(cv::Error::StsBadSize, "face model output of an unexpected size");
    }

    std::vector<NetworkFace> candidates(const cv::Mat& rgb)
    {
        const Letterbox l = letterbox(rgb);
        std::vector<float> scores, values;
        run(l.input, scores, values);
        std::vector<NetworkFace> found;
        for (size_t i = 0; i < anchors.size(); ++i) {
            if (scores[i] < kCandidateScore)
                continue;
            const float* v = &values[i * kValues];
            const Anchor a = anchors[i];
            NetworkFace f;
            f.score = scores[i];
            const cv::Point2d centre = l.toPicture(v[0] / kSide + a.x, v[1] / kSide + a.y);
            const double w = v[2] / l.scale, h = v[3] / l.scale;
            f.box = cv::Rect2d(centre.x - w / 2, centre.y - h / 2, w, h);
            for (int k = 0; k < 6; ++k)
                f.keypoints[size_t(k)] = l.toPicture(v[4 + 2 * k] / kSide + a.x, v[5 + 2 * k] / kSide + a.y);
            if (w > 0 && h > 0)
                found.push_back(f);
        }
        return merged(std::move(found));
    }

    // Overlapping boxes of one face become one: their mean weighted by score.
    static std::vector<NetworkFace> merged(std::vector<NetworkFace> found)
    {
        std::sort(found.begin(), found.end(), [](const NetworkFace& a, const NetworkFace& b) { return a.score > b.score; });
        std::vector<NetworkFace> out;
        std::vector<bool> used(found.size(), false);
        for (size_t i = 0; i < found.size(); ++i) {
            if (used[i])
                continue;
            NetworkFace sum;
            sum.score = found[i].score;
            double weight = 0, x = 0, y = 0, w = 0, h = 0;
            for (size_t j = i; j < found.size(); ++j) {
                if (used[j] || overlap(found[i].box, found[j].box) <= kMergeOverlap)
                    continue;
                used[j] = true;
                const double s = found[j].score;
                weight += s;
                x += s * found[j].box.x;
                y += s * found[j].box.y;
                w += s * found[j].box.width;
                h += s * found[j].box.height;
                for (size_t k = 0; k < 6; ++k)
                    sum.keypoints[k] += s * found[j].keypoints[k];
            }
            sum.box = cv::Rect2d(x / weight, y / weight, w / weight, h / weight);
            for (auto& p : sum.keypoints)
                p /= weight;
            out.push_back(sum);
        }
        return out;
    }

    // The confirming pass: two candidates per run, each as it is and mirrored.
    void confirm(const cv::Mat& rgb, std::vector<NetworkFace>& faces)
    {
        std::vector<float> scores, values;
        for (size_t first = 0; first < faces.size(); first += 2) {
            cv::Mat mosaic(kSide, kSide, CV_8UC3, cv::Scalar::all(0));
            const size_t count = std::min<size_t>(2, faces.size() - first);
            for (size_t j = 0; j < count; ++j) {
                const cv::Rect2d& b = faces[first + j].box;
                const double side = std::max(b.width, b.height) * kConfirmContext;
                const cv::Rect2d square(b.x + b.width / 2 - side / 2, b.y + b.height / 2 - side / 2, side, side);
                for (int m = 0; m < 2; ++m)
                    cutInto(rgb, square, mosaic(cv::Rect(m * kConfirmTile, int(j) * kConfirmTile, kConfirmTile, kConfirmTile)), m == 1);
            }
            run(mosaic, scores, values);
            for (size_t j = 0; j < count; ++j) {
                double best[2] = {0, 0};
                for (size_t i = 0; i < anchors.size(); ++i) {
                    const int row = int(anchors[i].y * 2), column = int(anchors[i].x * 2);
                    if (row == int(j))
                        best[column] = std::max(best[column], double(scores[i]));
                }
                faces[first + j].score = (best[0] + best[1]) / 2;
            }
        }
    }
};

FaceNetwork::FaceNetwork() : d_(std::make_unique<Impl>()) {}
FaceNetwork::~FaceNetwork() = default;

std::shared_ptr<FaceNetwork> FaceNetwork::load(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (const QString problem = modelFileProblem(path, kModelFile, kModelSha256, QStringLiteral("Face")); !problem.isEmpty())
        return fail(problem);
    std::shared_ptr<FaceNetwork> network(new FaceNetwork);
    Impl& d = *network->d_;
    try {
        d.net = cv::dnn::readNetFromONNX(path.toStdString());
        d.net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        d.net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        for (const char* name : kScoreOutputs)
            d.outputs.emplace_back(name);
        for (const char* name : kBoxOutputs)
            d.outputs.emplace_back(name);
        std::vector<float> scores, values;
        d.run(cv::Mat(kSide, kSide, CV_8UC3, cv::Scalar::all(0)), scores, values);
    } catch (const cv::Exception& e) {
        return fail(QStringLiteral("Face model unusable: %1: %2").arg(path, QString::fromStdString(e.msg).trimmed()));
    }
    return network;
}

std::shared_ptr<FaceNetwork> FaceNetwork::shared(const QString& path, QString* error)
{
    return sharedModel<FaceNetwork>(path, error, QStringLiteral("⚠️ [FaceDetector] %1; faces come from the classical detector"));
}

std::vector<NetworkFace> FaceNetwork::detect(const cv::Mat& rgb)
{
    if (rgb.empty())
        return {};
    std::vector<NetworkFace> faces = d_->candidates(rgb);
    d_->confirm(rgb, faces);
    std::erase_if(faces, [](const NetworkFace& f) { return f.score < kConfirmScore; });
    const cv::Rect2d picture(0, 0, rgb.cols, rgb.rows);
    for (NetworkFace& f : faces)
        f.box &= picture;
    std::erase_if(faces, [](const NetworkFace& f) { return f.box.area() <= 0; });
    return faces;
}

} // namespace kiplo::media::detail
