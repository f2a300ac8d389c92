#pragma once
// Internal to the media layer: the trained person-segmentation model behind PersonSegmenter
// (MediaPipe's general selfie-segmentation network, 256 × 256 RGB in, a person probability per
// pixel out), read and run by TfliteModel.h. Not for wide inclusion (pulls in OpenCV).

#include <QString>
#include <memory>
#include <opencv2/core.hpp>

namespace kiplo::media::detail {

class TfliteModel;

class PersonNetwork {
public:
    // The model as set-up installs it into the bundle, and the SHA-256 of the file set-up checked.
    static constexpr const char* kModelFile = "selfie_segmentation.tflite";
    static constexpr const char* kModelSha256 = "8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27";

    // The model's file in the bundle (its expected path when it is missing).
    static QString defaultModelPath();
    // The model at `path`, checked against kModelSha256, read and run once; null with the reason
    // when it is missing, altered or unusable. Loaded once per path and process: every segmenter
    // shares it, and the reason is logged once.
    static std::shared_ptr<PersonNetwork> shared(const QString& path, QString* error = nullptr);
    static std::shared_ptr<PersonNetwork> load(const QString& path, QString* error = nullptr);

    ~PersonNetwork();

    // The probability of a person at every pixel of an 8-bit RGB picture of any size: CV_32F, 0…1,
    // the picture's size. The picture is letterboxed into the model's square input.
    cv::Mat probability(const cv::Mat& rgb) const;

private:
    PersonNetwork();
    std::unique_ptr<TfliteModel> model_;
};

} // namespace kiplo::media::detail
