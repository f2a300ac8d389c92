#pragma once
// AutoFocusDepthEffect: where a depth-of-field render focuses. It finds the faces of the photo,
// takes the largest, reads the depth map at its centre (the image centre without a face) and
// renders with that focus depth through its DepthBlurEffect.
//
// The asynchronous form (sync false) answers on the main thread; the synchronous form answers
// on the thread that finished the work and never waits for the main thread, and
// processWithAutoFocusSync blocks its caller until then (5 s at most). While a call runs the
// effect is held weakly: released, the call answers with nothing.

#include "depth/DepthBlurEffect.h"
#include "depth/FocusAdjustmentManager.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

namespace media::vision {
struct NormalizedRect;
}

class AutoFocusDepthEffect : public DepthBlurOwner, public std::enable_shared_from_this<AutoFocusDepthEffect> {
public:
    struct FaceDetectionResult {
        QRectF faceRect;               // pixels, top-left origin
        QPointF centerPoint;           // pixels
        QPointF normalizedCenterPoint; // 0…1, top-left origin
        double area = 0;               // square pixels
    };
    struct Parameters {
        float blurRadius = 5.0f;
        float depthRange = 0.75f;
        float maskSmoothness = 4.0f;
        bool darkBlur = true;
    };
    struct Result {
        gpu::PlatformImage image;
        std::vector<FaceDetectionResult> faces;
        std::optional<float> focusDepth;
    };
    using Completion = std::function<void(Result)>;
    // Face boxes of a bitmap, normalised with a bottom-left origin, or the detector's error.
    using FaceFinder = std::function<Expected<std::vector<media::vision::NormalizedRect>, std::string>(const QImage&)>;

    // Null when no renderer can be made.
    static std::shared_ptr<AutoFocusDepthEffect> create();
    ~AutoFocusDepthEffect() override;

    std::shared_ptr<DepthBlurEffect> depthBlurEffect() const override { return depthBlurEffect_; }
    FocusAdjustmentManager focusManager;

    void processWithAutoFocus(const gpu::PlatformImage& photo, const gpu::PlatformImage& depthMap,
                              Parameters parameters, bool sync, Completion completion);
    gpu::PlatformImage processWithAutoFocusSync(const gpu::PlatformImage& photo, const gpu::PlatformImage& depthMap,
                                                Parameters parameters);
    // The largest face of a bitmap (or none), handed to `continuation` once, off the caller's
    // thread. The faces of the last bitmap searched are kept: the editor renders the same
    // preview at every setting, and a bitmap's pixels never change under the same cache key.
    void detectFaces(const QImage& bitmap, bool sync, std::function<void(std::optional<FaceDetectionResult>)> continuation);
    // The largest of the observations (an earlier face wins a tie), in a W × H photo; logged.
    std::optional<FaceDetectionResult> handleFaceObservations(const std::vector<media::vision::NormalizedRect>& faces,
                                                              double width, double height);
    // The focus depth for the faces found: the first face's, the centre's without one.
    float focusDepth(const std::vector<FaceDetectionResult>& faces, const QImage& depth, double width, double height);
    // The depth map's value at photo pixel (x, y) of a W × H photo, read at the same relative
    // position of the depth bitmap; 0.5 (logged) when it cannot be read.
    static float sampleDepth(const QImage& depth, double x, double y, double width, double height);

    // Test seams: the face finder (default: FaceDetector's Haar cascades) and the longest wait
    // of the synchronous wrapper (5 s).
    void setFaceFinder(FaceFinder finder);
    void setSyncTimeout(double seconds);

private:
    explicit AutoFocusDepthEffect(std::shared_ptr<DepthBlurEffect> renderer);
    void applyBlurWithFocusDepth(std::optional<FaceDetectionResult> face, const QImage& depth, const QImage& photo,
                                 double width, double height, Parameters parameters,
                                 std::chrono::steady_clock::time_point t0, bool sync, Completion completion);

    std::shared_ptr<DepthBlurEffect> depthBlurEffect_;
    std::shared_ptr<FaceFinder> faceFinder_;
    struct FaceCache;
    std::shared_ptr<FaceCache> faceCache_;
    double syncTimeout_ = 5.0;
};

} // namespace kiplo
