#pragma once
// Face rectangles and face landmarks. Faces come from the trained face model that set-up puts
// into the bundle ("face_detection_back_256x256_barracuda.onnx", checked by its SHA-256 when it
// loads). Without it (missing, altered or unusable: logged once) they come from the classical
// detector: the Haar cascades that opencv-data installs, where a face counts only when a second
// test confirms what the first cascade found: a second, independently trained frontal cascade
// must find it too, and in a colour picture its middle must show skin tones, so foliage,
// flowered prints and crowds of small heads give no faces.
// Rectangles and points are normalised to the image (0…1) with the origin at the bottom left;
// faces come in a fixed order (top to bottom, then left to right) so that the same image
// always gives the same list.

#include "gpu/PixelBuffer.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kiplo::media::vision {

struct NormalizedRect {
    double x = 0, y = 0, width = 0, height = 0; // bottom-left origin
    double area() const { return width * height; }
    QPointF center() const { return {x + width / 2, y + height / 2}; }
};

struct FaceLandmarks {
    QPointF leftEye;  // the eye on the image's left
    QPointF rightEye; // the eye on the image's right
    QPointF nose;
    QPointF mouth;
    bool eyesDetected = false; // false: both eyes placed from the face's proportions
};

struct FaceObservation {
    NormalizedRect boundingBox;
    std::optional<FaceLandmarks> landmarks; // filled by detectLandmarks()
};

class FaceDetector {
public:
    // The folder of the Haar cascade files (KIPLO_HAARCASCADES overrides the installed one).
    static QString defaultCascadeFolder();

    // The trained model's file in the bundle (its expected path when it is missing).
    static QString defaultModelPath();

    enum class Method { trained, classical };

    explicit FaceDetector(QString cascadeFolder = defaultCascadeFolder(), QString modelPath = defaultModelPath());
    ~FaceDetector();
    FaceDetector(const FaceDetector&) = delete;
    FaceDetector& operator=(const FaceDetector&) = delete;

    // Loads the trained model, else the two face cascades and the eye cascade; false with an
    // error when neither can be used. The detect calls load on first use.
    bool load(QString* error = nullptr);
    // Which detector finds the faces (loads first).
    Method method();

    // Faces in the image; an empty list with an error when the cascades cannot be loaded or the
    // image is empty. Safe to call from any thread.
    std::vector<FaceObservation> detectFaces(const QImage& image, QString* error = nullptr);
    std::vector<FaceObservation> detectFaces(const gpu::PixelBuffer& buffer, QString* error = nullptr);
    // Faces with their landmarks.
    std::vector<FaceObservation> detectLandmarks(const QImage& image, QString* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::media::vision
