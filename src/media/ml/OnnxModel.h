#pragma once
// ONNX models run through OpenCV's dnn module with a fixed input/output contract: the input is
// one image resized (stretched) to the contract's size, laid out 1×3×H×W as float RGB scaled and
// normalised per channel; the output is one 1×1×h×w (or 1×h×w) tensor returned as a float image.

#include "gpu/PixelBuffer.h"

#include <QImage>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media::ml {

struct ModelContract {
    std::string inputName;  // the model's input; a model with one input may name it otherwise
    std::string outputName; // the model's output; a model with one output may name it otherwise
    int inputWidth = 0;
    int inputHeight = 0;
    // value = (channel / 255 − mean) / std, per R, G, B
    std::array<float, 3> mean{0.f, 0.f, 0.f};
    std::array<float, 3> std{1.f, 1.f, 1.f};

    // The monocular depth model: input "image" 1×3×392×518 (ImageNet-normalised RGB), output
    // "depth" 1×1×h×w, larger values nearer.
    static ModelContract depth();
};

class OnnxModel {
public:
    // Loads the model file and checks it against the contract with one run on a blank input.
    // Null with an error for a missing, corrupt or non-conforming model.
    static std::unique_ptr<OnnxModel> load(const QString& path, const ModelContract& contract,
                                           QString* error = nullptr);
    // The model "<name>.onnx" from the bundle.
    static std::unique_ptr<OnnxModel> loadFromBundle(const QString& name, const ModelContract& contract,
                                                     QString* error = nullptr);

    ~OnnxModel();


    // Runs the model on an image (any size; the orientation is not applied). The result is a
    // GrayF32 buffer of the output's size, values as the model gives them. A null buffer with
    // an error on failure. Calls are serialised: safe from any thread.
    gpu::PixelBuffer run(const QImage& image, QString* error = nullptr);
    gpu::PixelBuffer run(const gpu::PixelBuffer& image, QString* error = nullptr);

private:
    OnnxModel();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::media::ml
