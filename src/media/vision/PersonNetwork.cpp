/*
 * Loads the person model and runs it on pictures of any size. Loading checks the file's hash,
 * parses its bytes, compares the tensor shapes and makes one trial run, so a model that fails any
 * of these is never handed out. A run letterboxes the picture into the square input, then cuts the
 * black bars off the output and scales the rest back.
 */
#include "media/vision/PersonNetwork.h"

#include "media/vision/ModelFile.h"
#include "media/vision/TfliteModel.h"
#include "platform/Bundle.h"

#include <QFile>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kiplo::media::detail {

namespace {

constexpr int kSide = 256; // the model's input: 1 × 256 × 256 × 3, RGB in [0, 1]; output 1 × 256 × 256 × 1

} // namespace

// Defined here, where TfliteModel is a complete type, as the unique_ptr member needs; the header
// only declares that class.
PersonNetwork::PersonNetwork() = default;
PersonNetwork::~PersonNetwork() = default;

QString PersonNetwork::defaultModelPath()
{
    const QString name = QString::fromLatin1(kModelFile);
    return Bundle::path(name).value_or(Bundle::root() + QLatin1Char('/') + name);
}

std::shared_ptr<PersonNetwork> PersonNetwork::load(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (const QString problem = modelFileProblem(path, kModelFile, kModelSha256, QStringLiteral("Person")); !problem.isEmpty())
        return fail(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Person model unreadable: %1").arg(path));
    const QByteArray bytes = file.readAll();
    std::shared_ptr<PersonNetwork> network(new PersonNetwork);
    try {
        network->model_ = std::make_unique<TfliteModel>(std::string_view(bytes.constData(), size_t(bytes.size())));
        const std::vector<int> in{1, kSide, kSide, 3}, out{1, kSide, kSide, 1};
        // probability() reads and writes buffers of exactly these sizes, so another shape is
        // refused before the first run.
        if (network->model_->inputShape() != in || network->model_->outputShape() != out)
            throw TfliteError("the model's input or output is not of the person model's shape");
        // A trial run on a black picture: a model that parses but throws when run fails here, not
        // at a caller's first picture.
        network->probability(cv::Mat(kSide, kSide, CV_8UC3, cv::Scalar::all(0)));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Person model unusable: %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    return network;
}

std::shared_ptr<PersonNetwork> PersonNetwork::shared(const QString& path, QString* error)
{
    return sharedModel<PersonNetwork>(path, error,
                                      QStringLiteral("⚠️ [PersonSegmenter] %1; person masks come from the classical cut"));
}

cv::Mat PersonNetwork::probability(const cv::Mat& rgb) const
{
    if (rgb.empty())
        return {};
    // Letterboxed: scaled to fit, centred, black around.
    const double scale = double(kSide) / std::max(rgb.cols, rgb.rows);
    // The lower bound keeps a very thin picture at one pixel: 4000 × 5 scales by 0.064 to 256 ×
    // 0.32, which rounds to 0 rows.
    const cv::Size size(std::clamp(int(std::lround(rgb.cols * scale)), 1, kSide), std::clamp(int(std::lround(rgb.rows * scale)), 1, kSide));
    // For example, 512 × 256 scales to 256 × 128 and sits at y = 64, with 64 black rows above and
    // below.
    const cv::Rect inside((kSide - size.width) / 2, (kSide - size.height) / 2, size.width, size.height);
    cv::Mat input(kSide, kSide, CV_8UC3, cv::Scalar::all(0));
    cv::resize(rgb, input(inside), size, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat scaled;
    input.convertTo(scaled, CV_32FC3, 1.0 / 255.0);
    std::vector<float> values(reinterpret_cast<const float*>(scaled.data),
                              reinterpret_cast<const float*>(scaled.data) + size_t(kSide) * kSide * 3);
    std::vector<float> out = model_->run(values);
    // Only a view of `out`, which must outlive the resize below.
    const cv::Mat map(kSide, kSide, CV_32F, out.data());
    cv::Mat probability;
    cv::resize(map(inside), probability, rgb.size(), 0, 0, cv::INTER_LINEAR);
    return probability;
}

} // namespace kiplo::media::detail
