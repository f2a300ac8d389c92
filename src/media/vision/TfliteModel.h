#pragma once
// Internal to the media layer: a reader and CPU interpreter for one small kind of TensorFlow Lite
// model, the person-segmentation network of PersonNetwork.h. It reads the model's flatbuffer
// (one subgraph; float32 tensors, float16 and int32 constants), checking every offset, size,
// shape and operator against the file, which is outside input, and runs the operators such a
// network uses: CONV_2D, DEPTHWISE_CONV_2D, ADD, MUL (with broadcasting), AVERAGE_POOL_2D,
// RESIZE_BILINEAR, RELU, RELU6, HARD_SWISH, LOGISTIC, DEQUANTIZE of float16 constants and the
// custom transposed convolution "Convolution2DTransposeBias". Anything else is refused with the
// reason. Tensors are NHWC with a batch of one.

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kiplo::media::detail {

// Why a file is not a model this reader can run.
class TfliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TfliteModel {
public:
    // Reads the model in `bytes` (copied as needed); throws TfliteError.
    explicit TfliteModel(std::string_view bytes);
    ~TfliteModel();

    // The input's and the output's shapes, NHWC.
    const std::vector<int>& inputShape() const;
    const std::vector<int>& outputShape() const;
    // One run over the input's elements (NHWC); throws TfliteError for an input of another size.
    // Safe to call from several threads at once.
    std::vector<float> run(const std::vector<float>& input) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::media::detail
