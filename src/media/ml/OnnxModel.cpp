/*
 * Runs an ONNX network on the CPU through OpenCV's dnn module and returns its output as a
 * one-channel float image. load() reads the network and tries it with a blank image, which settles
 * the input and output names that later runs use. Each run() takes its picture as 8-bit RGB,
 * scales and normalises it into a blob, makes one forward pass and copies the result out, one pass
 * at a time under a mutex.
 */
#include "media/ml/OnnxModel.h"

#include "media/vision/ImageConversion.h"
#include "platform/Bundle.h"

#include <QFileInfo>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <mutex>

namespace kiplo::media::ml {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString what(const cv::Exception& e) { return QString::fromStdString(e.msg).trimmed(); }

} // namespace

// The mean and std apply to values already scaled to 0…1, in the channel order red, green, blue.
ModelContract ModelContract::depth()
{
    ModelContract c;
    c.inputName = "image";
    c.outputName = "depth";
    c.inputWidth = 518;
    c.inputHeight = 392;
    c.mean = {0.485f, 0.456f, 0.406f};
    c.std = {0.229f, 0.224f, 0.225f};
    return c;
}

struct OnnxModel::Impl {
    QString path;
    ModelContract contract;
    cv::dnn::Net net;
    std::string inputName;  // as the model names it ("" for its only input)
    std::string outputName; // "" for its final output
    std::mutex mutex;

    // Stretches the picture to the contract's size without keeping its proportions, then
    // normalises each channel as (v / 255 - mean) / std. With the depth() contract a red of 255
    // becomes (1 - 0.485) / 0.229, about 2.25, and a red of 0 about -2.12.
    cv::Mat blob(const cv::Mat& rgb) const
    {
        const cv::Size size(contract.inputWidth, contract.inputHeight);
        cv::Mat resized;
        // One side larger than the target is enough to choose area averaging, which keeps fine
        // detail from aliasing when shrinking.
        const bool shrinking = rgb.cols > size.width || rgb.rows > size.height;
        cv::resize(rgb, resized, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::Mat f;
        resized.convertTo(f, CV_32FC3, 1.0 / 255.0);
        cv::subtract(f, cv::Scalar(contract.mean[0], contract.mean[1], contract.mean[2]), f);
        cv::divide(f, cv::Scalar(contract.std[0], contract.std[1], contract.std[2]), f);
        return cv::dnn::blobFromImage(f); // 1×3×H×W
    }

    // One forward pass; throws cv::Exception.
    cv::Mat forward(const cv::Mat& input)
    {
        net.setInput(input, inputName);
        return net.forward(outputName);
    }

    gpu::PixelBuffer toImage(const cv::Mat& out, QString* error) const
    {
        std::vector<int> shape(out.size.p, out.size.p + out.dims);
        // Drop leading unit dimensions: 1×1×h×w, 1×h×w and h×w are all accepted.
        while (shape.size() > 2 && shape.front() == 1)
            shape.erase(shape.begin());
        // The loop above stops at two dimensions, so 1×1×1×518 stays a one-row image, while
        // 1×3×h×w keeps three dimensions and is refused.
        if (shape.size() != 2 || shape[0] <= 0 || shape[1] <= 0 || out.depth() != CV_32F) {
            QString dims;
            for (int i = 0; i < out.dims; ++i)
                dims += (i ? "×" : "") + QString::number(out.size[i]);
            setError(error, QStringLiteral("The model output %1 is not a one-channel float image").arg(dims));
            return {};
        }
        const int h = shape[0], w = shape[1];
        gpu::PixelBuffer result(w, h, gpu::PixelFormat::GrayF32);
        const float* src = out.ptr<float>();
        for (int y = 0; y < h; ++y)
            std::memcpy(result.row(y), src + size_t(y) * w, size_t(w) * sizeof(float));
        return result;
    }

    gpu::PixelBuffer run(const cv::Mat& rgb, QString* error)
    {
        // cv::resize in blob() throws on an empty image, so one is turned away first.
        if (rgb.empty()) {
            setError(error, QStringLiteral("Invalid image provided"));
            return {};
        }
        const cv::Mat input = blob(rgb);
        // The net holds its input between setInput and forward, so two passes must not overlap.
        // The lock also covers toImage(), as the output may share memory that the next pass
        // overwrites. blob() only reads the contract and needs no lock.
        std::lock_guard lock(mutex);
        try {
            return toImage(forward(input), error);
        } catch (const cv::Exception& e) {
            setError(error, QStringLiteral("Model run failed: ") + what(e));
            return {};
        }
    }
};

OnnxModel::OnnxModel() : d_(std::make_unique<Impl>()) {}
OnnxModel::~OnnxModel() = default;

std::unique_ptr<OnnxModel> OnnxModel::load(const QString& path, const ModelContract& contract, QString* error)
{
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("Model file missing: %1").arg(path));
        return nullptr;
    }
    if (contract.inputWidth <= 0 || contract.inputHeight <= 0) {
        setError(error, QStringLiteral("The model contract has no input size"));
        return nullptr;
    }
    std::unique_ptr<OnnxModel> model(new OnnxModel);
    Impl& d = *model->d_;
    d.path = path;
    d.contract = contract;
    try {
        d.net = cv::dnn::readNetFromONNX(path.toStdString());
    } catch (const cv::Exception& e) {
        setError(error, QStringLiteral("Cannot load the model %1: %2").arg(path, what(e)));
        return nullptr;
    }
    if (d.net.empty()) {
        setError(error, QStringLiteral("Cannot load the model %1: empty network").arg(path));
        return nullptr;
    }
    d.net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    d.net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);

    // Check the contract on a blank input: first by the contract's names, then by the model's
    // only input and final output.
    const cv::Mat blank = d.blob(cv::Mat(contract.inputHeight, contract.inputWidth, CV_8UC3, cv::Scalar::all(0)));
    // Keeps the first failure, the one under the contract's own names, rather than that of a
    // looser attempt.
    QString lastError;
    const std::pair<std::string, std::string> namings[] = {
        {contract.inputName, contract.outputName},
        {std::string(), contract.outputName},
        {contract.inputName, std::string()},
        {std::string(), std::string()},
    };
    for (const auto& [in, out] : namings) {
        // The names stay set after a success, so later runs use the pair that worked here.
        d.inputName = in;
        d.outputName = out;
        try {
            cv::Mat result = d.forward(blank);
            QString shapeError;
            // Only an exception moves on to the next naming; a pass that runs but gives the wrong
            // shape ends the load.
            if (d.toImage(result, &shapeError).isNull()) {
                setError(error, QStringLiteral("The model %1 does not fit the contract: %2").arg(path, shapeError));
                return nullptr;
            }
            return model;
        } catch (const cv::Exception& e) {
            if (lastError.isEmpty())
                lastError = what(e);
        }
    }
    setError(error, QStringLiteral("The model %1 does not fit the contract: %2").arg(path, lastError));
    return nullptr;
}

std::unique_ptr<OnnxModel> OnnxModel::loadFromBundle(const QString& name, const ModelContract& contract, QString* error)
{
    auto path = Bundle::path(name, QStringLiteral("onnx"));
    if (!path) {
        setError(error, QStringLiteral("Model \"%1.onnx\" not found in the bundle").arg(name));
        return nullptr;
    }
    return load(*path, contract, error);
}

// rgb8() brings either kind of input to the form Impl::run() takes, so both overloads share one
// path.
gpu::PixelBuffer OnnxModel::run(const QImage& image, QString* error) { return d_->run(detail::rgb8(image), error); }

gpu::PixelBuffer OnnxModel::run(const gpu::PixelBuffer& image, QString* error)
{
    return d_->run(detail::rgb8(image), error);
}

} // namespace kiplo::media::ml
