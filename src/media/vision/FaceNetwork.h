#pragma once
// Internal to the media layer: the trained face detector behind FaceDetector (a single-shot
// detector of 256 × 256 RGB input, read by OpenCV's dnn module). Not for wide inclusion (pulls in
// OpenCV).

#include <QString>
#include <array>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

namespace kiplo::media::detail {

struct NetworkFace {
    cv::Rect2d box;                        // pixels of the picture searched, top-left origin
    std::array<cv::Point2d, 6> keypoints;  // image-left eye, image-right eye, nose tip, mouth, two ears
    double score = 0;                      // the confirming pass's score, 0…1
};

class FaceNetwork {
public:
    // The model as set-up installs it into the bundle, and the SHA-256 of the file set-up checked.
    static constexpr const char* kModelFile = "face_detection_back_256x256_barracuda.onnx";
    static constexpr const char* kModelSha256 = "427cbbe0fc41448d09e1dc9cfabe2423d997cf2faaeab91fadd09a510b63b8e2";

    // The model at `path`, checked against kModelSha256 and run once; null with the reason when
    // it is missing, altered or unusable. Loaded once per path and process: every detector shares
    // it, and the reason is logged once.
    static std::shared_ptr<FaceNetwork> shared(const QString& path, QString* error = nullptr);
    static std::shared_ptr<FaceNetwork> load(const QString& path, QString* error = nullptr);

    ~FaceNetwork();

    // Faces in an 8-bit RGB picture of any size; throws cv::Exception. Calls are serialised.
    std::vector<NetworkFace> detect(const cv::Mat& rgb);

private:
    FaceNetwork();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::media::detail
