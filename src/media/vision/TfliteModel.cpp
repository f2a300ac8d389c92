/*
 * Reads a TensorFlow Lite flatbuffer into plain tensors and a list of operations, then evaluates
 * that list on the CPU. Loading does the checking: Bytes and Table test positions against the
 * file, readTensor bounds and copies constants, and addOperation compares each operator's computed
 * output shape with the declared one. The kernels rely on those checks and index raw float arrays
 * without repeating them. Operators are taken in file order, and each may read only what the
 * input, a constant or an earlier operator has supplied. A run keeps its intermediate values
 * outside the model and frees each after its last reader.
 */
#include "media/vision/TfliteModel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace kiplo::media::detail {

static_assert(std::endian::native == std::endian::little, "the flatbuffer is read in place as little-endian");

namespace {

// Bounds on what a model may ask for, far above the person model's and far below harm.
constexpr uint64_t kMaxItems = 1u << 16;       // tensors, operators, buffers, codes
// At four bytes an element this lets one tensor take up to 64 MiB.
constexpr uint64_t kMaxElements = 1u << 24;    // one tensor
// Four dimensions at this limit multiply to 2^56, so the element count in readTensor cannot
// overflow 64 bits before it is compared with kMaxElements.
constexpr int kMaxSide = 1 << 14;              // one dimension
// With both filter side and dilation at 64, a dilated filter spans at most 63 * 64 + 1 = 4033
// pixels, so the int arithmetic on sides and paddings stays far from overflow.
constexpr int kMaxKernel = 64;                 // filter sides, strides, dilations

[[noreturn]] void fail(const std::string& why) { throw TfliteError("TensorFlow Lite model: " + why); }

// Builtin operator codes of the schema, and their names for the messages.
enum Code : int {
    // These numbers are compared with the codes stored in the file, so they must not be
    // renumbered. Supporting another operator takes a value here, a case in addOperation that
    // checks it and sets its expected shape, and a kernel reached from Impl::run.
    kAdd = 0,
    kAveragePool = 1,
    kConv = 3,
    kDepthwiseConv = 4,
    kDequantize = 6,
    kLogistic = 14,
    kMul = 18,
    kRelu = 19,
    kRelu6 = 21,
    kResizeBilinear = 23,
    kCustom = 32,
    kHardSwish = 117,
};
// Tensor types of the schema.
enum Type : int { kFloat32 = 0, kFloat16 = 1, kInt32 = 2 };
// Options tables of the schema's union.
enum OptionsType : int { kConvOptions = 1, kDepthwiseOptions = 2, kPoolOptions = 5, kAddOptions = 11, kResizeBilinearOptions = 15, kMulOptions = 21 };
constexpr const char* kTransposeConv = "Convolution2DTransposeBias";

std::string codeName(int code)
{
    switch (code) {
    case kAdd: return "ADD";
    case kAveragePool: return "AVERAGE_POOL_2D";
    case kConv: return "CONV_2D";
    case kDepthwiseConv: return "DEPTHWISE_CONV_2D";
    case kDequantize: return "DEQUANTIZE";
    case kLogistic: return "LOGISTIC";
    case kMul: return "MUL";
    case kRelu: return "RELU";
    case kRelu6: return "RELU6";
    case kResizeBilinear: return "RESIZE_BILINEAR";
    case kCustom: return "CUSTOM";
    case kHardSwish: return "HARD_SWISH";
    default: return "builtin operator " + std::to_string(code);
    }
}

// ---- The flatbuffer, read with every position checked against the file.

class Bytes {
public:
    // Only a view: the file's bytes must stay in place for as long as this object and the tables
    // built on it are used.
    explicit Bytes(std::string_view b) : p_(reinterpret_cast<const uint8_t*>(b.data())), n_(b.size()) {}

    // The first comparison makes n_ - at valid, and comparing size with that remainder avoids the
    // sum at + size, which could wrap around for huge values and pass.
    void need(uint64_t at, uint64_t size) const
    {
        if (at > n_ || size > n_ - at)
            fail("truncated or corrupt: an offset or size reaches past the end of the file");
    }
    template <class T>
    T get(uint64_t at) const
    {
        need(at, sizeof(T));
        T v;
        // Copied rather than dereferenced, because a position in a corrupt file need not be
        // aligned for T.
        std::memcpy(&v, p_ + at, sizeof(T));
        return v;
    }
    // The position an unsigned offset stored at `at` points to.
    uint64_t follow(uint64_t at) const
    {
        const uint64_t to = at + get<uint32_t>(at);
        need(to, 4);
        return to;
    }
    // Does no check of its own. Callers must hold a position and length that need() has accepted,
    // as those returned by Table::vector are.
    const uint8_t* data(uint64_t at) const { return p_ + at; }

private:
    const uint8_t* p_;
    uint64_t n_;
};

// A vector in the file: its first element's position and its length.
struct Span {
    uint64_t at = 0;
    uint64_t size = 0;
};

// A view of one flatbuffer table. It keeps a pointer to the Bytes it was made from, so that object
// must outlive it; in Impl::read both are locals of the same call.
class Table {
public:
    Table(const Bytes& b, uint64_t at) : b_(&b), at_(at)
    {
        // A table begins with a signed offset that is subtracted from its own position to find its
        // layout, which may therefore lie before or after it. Signed 64-bit arithmetic lets a
        // negative result be seen before it is turned into a position.
        const int64_t vt = int64_t(at) - int64_t(b.get<int32_t>(at));
        if (vt < 0)
            fail("corrupt: a table's layout lies before the file");
        vt_ = uint64_t(vt);
        vsize_ = b.get<uint16_t>(vt_);
        tsize_ = b.get<uint16_t>(vt_ + 2);
        // The layout opens with two 16-bit sizes, its own and the table's, hence at least 4 and
        // even. The table holds at least the 4-byte offset to its layout. Once both extents are
        // known to lie in the file, field() can test against the two sizes alone.
        if (vsize_ < 4 || vsize_ % 2 || tsize_ < 4)
            fail("corrupt: a table's layout is malformed");
        b.need(vt_, vsize_);
        b.need(at_, tsize_);
    }

    // Position of field `i` holding `size` bytes, or nothing when it is absent.
    std::optional<uint64_t> field(int i, uint64_t size) const
    {
        // Field slots are two bytes each and follow the two sizes: field 0 is at 4, field 3 at 10.
        // A layout too short to hold the slot, as when a file was written with fewer fields, means
        // the field is absent, just as a stored 0 does.
        const uint64_t slot = 4 + 2 * uint64_t(i);
        if (slot + 2 > vsize_)
            return std::nullopt;
        const uint16_t off = b_->get<uint16_t>(vt_ + slot);
        if (off == 0)
            return std::nullopt;
        if (off + size > tsize_)
            fail("corrupt: a field lies outside its table");
        return at_ + off;
    }
    // Flatbuffer writers normally leave out a field that equals its default, so `otherwise` has to
    // be the schema's default and not merely a convenient value. An absent dilation is read as 1,
    // for instance, while an absent stride is read as 0 and then refused by the range check.
    template <class T>
    T scalar(int i, T otherwise) const
    {
        const auto f = field(i, sizeof(T));
        return f ? b_->get<T>(*f) : otherwise;
    }
    std::optional<Table> table(int i) const
    {
        const auto f = field(i, 4);
        if (!f)
            return std::nullopt;
        return Table(*b_, b_->follow(*f));
    }
    // A vector of `element`-byte items; empty when absent.
    Span vector(int i, uint64_t element) const
    {
        const auto f = field(i, 4);
        if (!f)
            return {};
        const uint64_t to = b_->follow(*f);
        const uint64_t n = b_->get<uint32_t>(to);
        // The cap is on items, not bytes. Constants are read as byte vectors, so it leaves room
        // for kMaxElements floats of four bytes, and it keeps n * element from overflowing in the
        // check that follows.
        if (n > kMaxElements * 4)
            fail("corrupt: a vector is too long");
        b_->need(to + 4, n * element);
        return {to + 4, n};
    }
    std::vector<Table> tables(int i) const
    {
        const Span s = vector(i, 4);
        if (s.size > kMaxItems)
            fail("too many items in a list");
        std::vector<Table> out;
        out.reserve(s.size);
        // Each item is an offset counted from its own slot, so the slot's position, not the start
        // of the vector, is what follow() needs.
        for (uint64_t k = 0; k < s.size; ++k)
            out.emplace_back(*b_, b_->follow(s.at + 4 * k));
        return out;
    }
    std::vector<int> ints(int i) const
    {
        const Span s = vector(i, 4);
        std::vector<int> out(s.size);
        if (s.size)
            std::memcpy(out.data(), b_->data(s.at), s.size * 4);
        return out;
    }
    std::string string(int i) const
    {
        // When the string is absent the span is position 0 with length 0, which yields an empty
        // string.
        const Span s = vector(i, 1);
        return std::string(reinterpret_cast<const char*>(b_->data(s.at)), s.size);
    }
    const Bytes& bytes() const { return *b_; }

private:
    const Bytes* b_;
    uint64_t at_;
    uint64_t vt_ = 0;
    uint16_t vsize_ = 0, tsize_ = 0;
};

// ---- Tensors and operations.

float fromHalf(uint16_t h)
{
    // Moves the half's sign from bit 15 to bit 31, where a float keeps it.
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1fu, mantissa = h & 0x3ffu;
    if (exponent == 0) {
        // Zero and the subnormal halves have no implicit leading 1, so the value is the mantissa
        // times 2^-24. Negating the float, rather than an integer, keeps the sign of a negative
        // zero.
        const float v = std::ldexp(float(mantissa), -24);
        return sign ? -v : v;
    }
    // Infinities and NaNs stay what they are, so that the finite check in readTensor can refuse
    // them.
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    // The exponent bias goes from 15 to 127, hence + 112, and the 10-bit mantissa moves to the top
    // of the 23-bit one. For 0x3C00 the exponent is 15 and the mantissa 0, which gives exponent
    // 127 and the value 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

struct Tensor {
    std::vector<int> shape; // padded to NHWC when used as an image
    int type = kFloat32;
    std::vector<float> constant; // float32 (or converted) constants
    std::vector<int> integers;   // int32 constants
    bool isConstant = false;
    bool produced = false; // the input, or written by an earlier operation
    // Starts at 1 because the dimensions are multiplied into it; a tensor with no dimensions is a
    // scalar and holds one element.
    uint64_t count = 1;
};

// The order is that of the fused activation numbers in the file, 0 to 3, since addOperation casts
// the number straight to this type.
enum class Activation { none, relu, reluN1To1, relu6 };

enum class Kind { conv, depthwise, transposeConv, add, mul, averagePool, resizeBilinear, relu, relu6, hardSwish, logistic };

struct Operation {
    Kind kind = Kind::relu;
    std::string name; // for messages
    std::vector<int> inputs;
    int output = 0;
    Activation activation = Activation::none;
    bool valid = false; // padding VALID, else SAME
    int strideW = 1, strideH = 1, dilationW = 1, dilationH = 1, filterW = 1, filterH = 1;
    // Only the padding before the image is kept. Filter positions past the far edge are skipped by
    // the kernels' bounds checks, so the padding after it need not be stored.
    int padTop = 0, padLeft = 0;
    bool alignCorners = false, halfPixel = false;
    std::vector<float> weights; // convolutions: [ky][kx][in][out]; depthwise: [ky][kx][out]
    std::vector<float> bias;
};

struct Shape4 {
    int n = 1, h = 1, w = 1, c = 1;
    uint64_t count() const { return uint64_t(n) * uint64_t(h) * uint64_t(w) * uint64_t(c); }
    bool operator==(const Shape4&) const = default;
};

// Missing dimensions are added in front as ones, so [8] becomes [1, 1, 1, 8], eight channels of
// one pixel. Expects at most four dimensions, which readTensor ensures; a longer shape would lose
// its last ones.
Shape4 shape4(const std::vector<int>& s)
{
    std::vector<int> p(4 - std::min<size_t>(4, s.size()), 1);
    p.insert(p.end(), s.begin(), s.end());
    return {p[0], p[1], p[2], p[3]};
}

std::string describe(const std::vector<int>& s)
{
    std::string out = "[";
    for (size_t i = 0; i < s.size(); ++i)
        out += (i ? ", " : "") + std::to_string(s[i]);
    return out + "]";
}

// VALID counts the positions where the dilated filter fits entirely, SAME divides the side by the
// stride and rounds up. For a side of 5, a filter of 3 and stride 2, VALID gives (5 - 3 + 2) / 2 =
// 2 and SAME gives (5 + 1) / 2 = 3. A filter larger than the image can give 0 or less under VALID;
// no declared shape matches that, so the operator is refused.
int outputSide(int in, int kernel, int stride, int dilation, bool valid)
{
    const int effective = (kernel - 1) * dilation + 1;
    return valid ? (in - effective + stride) / stride : (in + stride - 1) / stride;
}

// The total padding is what the last filter position needs beyond the image, and the half before
// it is rounded down, so an odd pixel goes after the image. With filter 3, stride 2 and output 3,
// a side of 5 needs 4 + 3 - 5 = 2 and gets 1 before, while a side of 6 needs 1 and gets 0 before.
int padBefore(int in, int out, int kernel, int stride, int dilation)
{
    const int effective = (kernel - 1) * dilation + 1;
    return std::max((out - 1) * stride + effective - in, 0) / 2;
}

// A filter [out][ky][kx][in] as [ky][kx][in][out], so a tap's outputs lie side by side.
std::vector<float> outputsLast(const std::vector<float>& filter, int outputs, int taps, int inputs)
{
    // With 2 outputs, 1 tap and 3 inputs, the order a0 a1 a2 b0 b1 b2 becomes a0 b0 a1 b1 a2 b2.
    // The innermost loops of the convolutions then run over adjacent weights and adjacent outputs.
    std::vector<float> out(filter.size());
    const size_t o = size_t(outputs), k = size_t(taps), n = size_t(inputs);
    for (size_t c = 0; c < o; ++c)
        for (size_t t = 0; t < k; ++t)
            for (size_t i = 0; i < n; ++i)
                out[(t * n + i) * o + c] = filter[(c * k + t) * n + i];
    return out;
}

float activate(float v, Activation a)
{
    switch (a) {
    case Activation::none: return v;
    case Activation::relu: return std::max(v, 0.f);
    case Activation::reluN1To1: return std::clamp(v, -1.f, 1.f);
    case Activation::relu6: return std::clamp(v, 0.f, 6.f);
    }
    return v;
}

} // namespace

struct TfliteModel::Impl {
    std::vector<Tensor> tensors;
    std::vector<Operation> operations;
    // Indexed like `operations`, not like the operators of the file: a folded dequantize adds no
    // operation, so the two numberings can differ.
    std::vector<std::vector<int>> lastUse; // per operation, tensors no longer needed after it
    int input = 0, output = 0;

    // Every index taken from an operator passes through here before it is used. A negative index,
    // by which the format marks an omitted optional input, is refused too, so a convolution
    // without a bias is not accepted.
    const Tensor& tensor(int index, const Operation& op) const
    {
        if (index < 0 || size_t(index) >= tensors.size())
            fail(op.name + ": a tensor index is out of range");
        return tensors[size_t(index)];
    }

    void read(std::string_view file);
    void readTensor(const Table& t, const std::vector<Table>& buffers);
    void addOperation(const Table& op, int code, const std::string& custom);
    void run(const Operation& op, std::vector<std::vector<float>>& values) const;
};

void TfliteModel::Impl::read(std::string_view file)
{
    // The identifier sits in bytes 4 to 7, after the offset of the root table. The length is
    // tested first because substr throws its own exception when its start is past the end.
    if (file.size() < 8 || file.substr(4, 4) != "TFL3")
        fail("not a TensorFlow Lite file (no \"TFL3\" identifier)");
    if (file.size() > (uint64_t(1) << 31))
        fail("file too large");
    const Bytes bytes(file);
    const Table model(bytes, bytes.follow(0));
    if (const uint32_t version = model.scalar<uint32_t>(0, 0); version != 3)
        fail("schema version " + std::to_string(version) + " (3 is read)");
    std::vector<std::pair<int, std::string>> codes;
    for (const Table& c : model.tables(1))
        codes.emplace_back(std::max<int>(c.scalar<int8_t>(0, 0), c.scalar<int32_t>(3, 0)), c.string(1));
    const std::vector<Table> subgraphs = model.tables(2);
    if (subgraphs.size() != 1)
        fail(std::to_string(subgraphs.size()) + " subgraphs (one is read)");
    const std::vector<Table> buffers = model.tables(4);
    const Table& graph = subgraphs[0];
    // All tensors must be in place before the operators are added: addOperation checks indices
    // against the full list and holds references into it, which growth of the vector would
    // invalidate.
    for (const Table& t : graph.tables(0))
        readTensor(t, buffers);
    const std::vector<int> ins = graph.ints(1), outs = graph.ints(2);
    if (ins.size() != 1 || outs.size() != 1)
        fail("the graph must have one input and one output");
    for (int i : {ins[0], outs[0]})
        if (i < 0 || size_t(i) >= tensors.size() || tensors[size_t(i)].type != kFloat32 || tensors[size_t(i)].isConstant ||
            tensors[size_t(i)].shape.size() != 4 || tensors[size_t(i)].shape[0] != 1)
            fail("the graph's input and output must be float32 images, NHWC with a batch of one");
    input = ins[0];
    output = outs[0];
    // Must come before the operators are added. It lets the first of them read the graph's input,
    // and it also makes any operator that tries to write to the input fail as a second write.
    tensors[size_t(input)].produced = true;
    const std::vector<Table> ops = graph.tables(3);
    if (ops.size() > kMaxItems)
        fail("too many operators");
    for (size_t i = 0; i < ops.size(); ++i) {
        const uint32_t index = ops[i].scalar<uint32_t>(0, 0);
        if (index >= codes.size())
            fail("operator " + std::to_string(i) + ": its operator code is out of range");
        const auto& [code, custom] = codes[index];
        try {
            addOperation(ops[i], code, custom);
        } catch (const TfliteError& e) {
            // Thrown anew to add the operator's number, since the same kind of operator usually
            // occurs many times in one graph.
            throw TfliteError(std::string(e.what()) + " (operator " + std::to_string(i) + ")");
        }
    }
    if (!tensors[size_t(output)].produced)
        fail("no operator writes the graph's output");
    // Tensors whose last reader has run are released.
    std::vector<int> last(tensors.size(), -1);
    // Going forward, later readers overwrite earlier ones, so a tensor read by operations 2 and 7
    // ends with 7 and is released after that one. Tensors that no operation reads keep -1 and are
    // released only when the run ends.
    for (size_t i = 0; i < operations.size(); ++i)
        for (int t : operations[i].inputs)
            last[size_t(t)] = int(i);
    lastUse.assign(operations.size(), {});
    for (size_t t = 0; t < last.size(); ++t)
        if (last[t] >= 0 && int(t) != output && !tensors[t].isConstant)
            lastUse[size_t(last[t])].push_back(int(t));
}

void TfliteModel::Impl::readTensor(const Table& t, const std::vector<Table>& buffers)
{
    if (tensors.size() >= kMaxItems)
        fail("too many tensors");
    Tensor tensor;
    tensor.shape = t.ints(0);
    tensor.type = t.scalar<int8_t>(1, 0);
    if (tensor.shape.size() > 4)
        fail("a tensor of more than four dimensions");
    for (int d : tensor.shape) {
        if (d < 1 || d > kMaxSide)
            fail("a tensor dimension of " + std::to_string(d));
        tensor.count *= uint64_t(d);
    }
    if (tensor.count > kMaxElements)
        fail("a tensor too large");
    if (tensor.type != kFloat32 && tensor.type != kFloat16 && tensor.type != kInt32)
        fail("a tensor of type " + std::to_string(tensor.type) + " (float32, float16 and int32 are read)");
    // Index 0 is the default when the field is absent, so even a tensor without data needs an
    // existing buffer to refer to.
    const uint32_t b = t.scalar<uint32_t>(2, 0);
    if (b >= buffers.size())
        fail("a tensor's buffer index is out of range");
    if (buffers[b].scalar<uint64_t>(1, 0) != 0 || buffers[b].scalar<uint64_t>(2, 0) != 0)
        fail("buffers outside the flatbuffer are not read");
    const Span data = buffers[b].vector(0, 1);
    // An empty buffer marks a tensor that is computed during a run. It stays unproduced until the
    // operator that writes it has been added.
    if (data.size) {
        const uint64_t element = tensor.type == kFloat16 ? 2 : 4;
        // The copies below take data.size bytes into a vector sized by tensor.count, so this
        // equality is what keeps them within both the file and the vector.
        if (data.size != tensor.count * element)
            fail("a constant's data (" + std::to_string(data.size) + " bytes) does not match its shape " + describe(tensor.shape));
        const uint8_t* p = t.bytes().data(data.at);
        tensor.isConstant = tensor.produced = true;
        if (tensor.type == kInt32) {
            tensor.integers.resize(tensor.count);
            std::memcpy(tensor.integers.data(), p, data.size);
        } else {
            tensor.constant.resize(tensor.count);
            if (tensor.type == kFloat32) {
                std::memcpy(tensor.constant.data(), p, data.size);
            } else {
                for (uint64_t i = 0; i < tensor.count; ++i) {
                    uint16_t h;
                    std::memcpy(&h, p + 2 * i, 2);
                    // Half floats are widened once at load, so the kernels handle float32 only.
                    tensor.constant[i] = fromHalf(h);
                }
            }
            if (!std::all_of(tensor.constant.begin(), tensor.constant.end(), [](float v) { return std::isfinite(v); }))
                fail("a constant that is not a finite number");
        }
    }
    tensors.push_back(std::move(tensor));
}

void TfliteModel::Impl::addOperation(const Table& table, int code, const std::string& custom)
{
    Operation op;
    op.name = code == kCustom ? "custom operator \"" + custom + "\"" : codeName(code);
    op.inputs = table.ints(1);
    const std::vector<int> outs = table.ints(2);
    if (outs.size() != 1)
        fail(op.name + ": one output is read");
    op.output = outs[0];
    // Called only for its range check; the reference taken next indexes the list directly.
    tensor(op.output, op);
    Tensor& out = tensors[size_t(op.output)];
    for (int i : op.inputs) {
        const Tensor& in = tensor(i, op);
        if (!in.produced)
            fail(op.name + ": an input is read before any operator writes it");
    }
    // Constants and the graph's input count as produced, so they cannot be overwritten either.
    // Since every input has just been found to be produced, this also refuses an operator that
    // writes to one of its own inputs, so the kernels never work in place.
    if (out.produced)
        fail(op.name + ": its output is written twice");
    const int optionsType = table.scalar<uint8_t>(3, 0);
    const std::optional<Table> options = table.table(4);
    // Null when the operator carries no options, which each case must handle: convolutions and
    // pooling fail, the others fall back to defaults. Options of another type fail here, because
    // their field numbers would mean something else.
    auto optionsOf = [&](int type) -> const Table* {
        if (options && optionsType != type)
            fail(op.name + ": options of another operator");
        return options ? &*options : nullptr;
    };
    auto inputCount = [&](size_t n) {
        if (op.inputs.size() != n)
            fail(op.name + ": " + std::to_string(n) + " inputs expected, " + std::to_string(op.inputs.size()) + " given");
    };
    // The kernels for images assume four dimensions and a batch of one. Constants are refused
    // here, so both operands of an addition or multiplication have to be computed tensors.
    auto image = [&](size_t k) -> const Tensor& {
        const Tensor& t = tensor(op.inputs[k], op);
        if (t.type != kFloat32 || t.isConstant || t.shape.size() != 4 || t.shape[0] != 1)
            fail(op.name + ": its input must be a float32 image with a batch of one");
        return t;
    };
    // Accepts float16 tensors as well, whose values readTensor has already widened, and the
    // outputs of folded dequantize operators.
    auto constant = [&](size_t k) -> const Tensor& {
        const Tensor& t = tensor(op.inputs[k], op);
        if (!t.isConstant || t.type == kInt32 || t.constant.empty())
            fail(op.name + ": its weights must be float constants");
        return t;
    };
    auto activation = [&](int value) {
        if (value < 0 || value > 3)
            fail(op.name + ": fused activation " + std::to_string(value) + " is not read");
        op.activation = Activation(value);
    };
    auto padding = [&](int value) {
        if (value != 0 && value != 1)
            fail(op.name + ": padding " + std::to_string(value));
        op.valid = value == 1;
    };
    auto steps = [&](std::initializer_list<int> values) {
        for (int v : values)
            if (v < 1 || v > kMaxKernel)
                fail(op.name + ": a stride, dilation or filter side of " + std::to_string(v));
    };
    std::vector<int> expected;

    switch (code) {
    case kDequantize: {
        inputCount(1);
        const Tensor& in = tensor(op.inputs[0], op);
        if (!in.isConstant || in.type != kFloat16 || out.type != kFloat32 || in.count != out.count)
            fail(op.name + ": only float16 constants are dequantized");
        // Marking the output as a constant lets later convolutions take it as weights. It is
        // copied, not moved, because other operators may read the same source.
        out.constant = in.constant;
        out.isConstant = out.produced = true;
        return; // folded: nothing to run
    }
    case kConv:
    case kDepthwiseConv: {
        inputCount(3);
        const Tensor& in = image(0);
        const Tensor& filter = constant(1);
        const Tensor& bias = constant(2);
        const bool depthwise = code == kDepthwiseConv;
        op.kind = depthwise ? Kind::depthwise : Kind::conv;
        const Table* o = optionsOf(depthwise ? kDepthwiseOptions : kConvOptions);
        if (!o)
            fail(op.name + ": its options are missing");
        padding(o->scalar<int8_t>(0, 0));
        op.strideW = o->scalar<int32_t>(1, 0);
        op.strideH = o->scalar<int32_t>(2, 0);
        // From here on the depthwise field numbers are one higher, since those options have an
        // extra field in between. That field is not read; convolve derives the number of outputs
        // per input channel from the two shapes.
        activation(o->scalar<int8_t>(depthwise ? 4 : 3, 0));
        op.dilationW = o->scalar<int32_t>(depthwise ? 5 : 4, 1);
        op.dilationH = o->scalar<int32_t>(depthwise ? 6 : 5, 1);
        if (filter.shape.size() != 4)
            fail(op.name + ": a filter of shape " + describe(filter.shape));
        const int outC = depthwise ? filter.shape[3] : filter.shape[0];
        op.filterH = filter.shape[1];
        op.filterW = filter.shape[2];
        steps({op.strideW, op.strideH, op.dilationW, op.dilationH, op.filterW, op.filterH});
        const int inC = in.shape[3];
        // A convolution's filter is [out, height, width, in]. A depthwise filter is [1, height,
        // width, out], and its outputs must divide evenly among the input channels, because
        // convolve uses the whole quotient to pick the input channel.
        if (depthwise ? (filter.shape[0] != 1 || outC % inC != 0) : filter.shape[3] != inC)
            fail(op.name + ": a filter of shape " + describe(filter.shape) + " for an input of shape " + describe(in.shape));
        if (bias.count != uint64_t(outC))
            fail(op.name + ": a bias of shape " + describe(bias.shape));
        const int oh = outputSide(in.shape[1], op.filterH, op.strideH, op.dilationH, op.valid);
        const int ow = outputSide(in.shape[2], op.filterW, op.strideW, op.dilationW, op.valid);
        op.padTop = op.valid ? 0 : padBefore(in.shape[1], oh, op.filterH, op.strideH, op.dilationH);
        op.padLeft = op.valid ? 0 : padBefore(in.shape[2], ow, op.filterW, op.strideW, op.dilationW);
        expected = {1, oh, ow, outC};
        op.bias = bias.constant;
        // Depthwise weights already have their outputs last and are used as stored.
        op.weights = depthwise ? filter.constant : outputsLast(filter.constant, outC, op.filterH * op.filterW, inC);
        break;
    }
    case kCustom: {
        if (custom != kTransposeConv)
            fail("unsupported " + op.name);
        inputCount(3);
        op.kind = Kind::transposeConv;
        const Tensor& in = image(0);
        const Tensor& filter = constant(1);
        const Tensor& bias = constant(2);
        const Span params = table.vector(5, 1);
        if (params.size != 12)
            fail(op.name + ": its options must be padding and two strides");
        int32_t p[3];
        // The options are three raw 32-bit integers and not a flatbuffer table, so they are copied
        // out of the bytes.
        std::memcpy(p, table.bytes().data(params.at), 12);
        if (p[0] != 1 && p[0] != 2)
            fail(op.name + ": padding " + std::to_string(p[0]));
        // The numbering differs from that of the built-in operators: here 1 is SAME and 2 is
        // VALID, while padding() above takes 0 and 1.
        op.valid = p[0] == 2;
        op.strideW = p[1];
        op.strideH = p[2];
        if (filter.shape.size() != 4 || filter.shape[3] != in.shape[3])
            fail(op.name + ": a filter of shape " + describe(filter.shape) + " for an input of shape " + describe(in.shape));
        op.filterH = filter.shape[1];
        op.filterW = filter.shape[2];
        steps({op.strideW, op.strideH, op.filterW, op.filterH});
        const int outC = filter.shape[0], inC = in.shape[3];
        if (bias.count != uint64_t(outC))
            fail(op.name + ": a bias of shape " + describe(bias.shape));
        // The reverse of a convolution's size. With a side of 4, stride 2 and filter 4, SAME gives
        // 4 * 2 = 8 and VALID gives 3 * 2 + 4 = 10. The padding is then the overhang cut from the
        // full result: (10 - 8) / 2 = 1 for SAME and 0 for VALID. A filter smaller than the stride
        // would make it negative, hence the max.
        const int oh = op.valid ? (in.shape[1] - 1) * op.strideH + op.filterH : in.shape[1] * op.strideH;
        const int ow = op.valid ? (in.shape[2] - 1) * op.strideW + op.filterW : in.shape[2] * op.strideW;
        op.padTop = std::max((in.shape[1] - 1) * op.strideH + op.filterH - oh, 0) / 2;
        op.padLeft = std::max((in.shape[2] - 1) * op.strideW + op.filterW - ow, 0) / 2;
        expected = {1, oh, ow, outC};
        op.bias = bias.constant;
        op.weights = outputsLast(filter.constant, outC, op.filterH * op.filterW, inC);
        break;
    }
    case kAdd:
    case kMul: {
        inputCount(2);
        op.kind = code == kAdd ? Kind::add : Kind::mul;
        const Table* o = optionsOf(code == kAdd ? kAddOptions : kMulOptions);
        activation(o ? o->scalar<int8_t>(0, 0) : 0);
        const Tensor& a = image(0);
        const Tensor& b = image(1);
        for (size_t d = 0; d < 4; ++d) {
            const int x = a.shape[d], y = b.shape[d];
            if (x != y && x != 1 && y != 1)
                fail(op.name + ": shapes " + describe(a.shape) + " and " + describe(b.shape) + " do not broadcast");
            // Where the sides differ one of them is 1, so the larger is the side of the result.
            expected.push_back(std::max(x, y));
        }
        break;
    }
    case kAveragePool: {
        inputCount(1);
        op.kind = Kind::averagePool;
        const Tensor& in = image(0);
        const Table* o = optionsOf(kPoolOptions);
        if (!o)
            fail(op.name + ": its options are missing");
        padding(o->scalar<int8_t>(0, 0));
        op.strideW = o->scalar<int32_t>(1, 0);
        op.strideH = o->scalar<int32_t>(2, 0);
        op.filterW = o->scalar<int32_t>(3, 0);
        op.filterH = o->scalar<int32_t>(4, 0);
        activation(o->scalar<int8_t>(5, 0));
        // Windows may be as large as a whole image here, not just kMaxKernel, so that a pool can
        // average an entire feature map.
        if (op.strideW < 1 || op.strideH < 1 || op.filterW < 1 || op.filterH < 1 || op.strideW > kMaxSide ||
            op.strideH > kMaxSide || op.filterW > kMaxSide || op.filterH > kMaxSide)
            fail(op.name + ": a stride or window of 0");
        const int oh = outputSide(in.shape[1], op.filterH, op.strideH, 1, op.valid);
        const int ow = outputSide(in.shape[2], op.filterW, op.strideW, 1, op.valid);
        op.padTop = op.valid ? 0 : padBefore(in.shape[1], oh, op.filterH, op.strideH, 1);
        op.padLeft = op.valid ? 0 : padBefore(in.shape[2], ow, op.filterW, op.strideW, 1);
        expected = {1, oh, ow, in.shape[3]};
        break;
    }
    case kResizeBilinear: {
        inputCount(2);
        op.kind = Kind::resizeBilinear;
        const Tensor& in = image(0);
        const Tensor& size = tensor(op.inputs[1], op);
        if (!size.isConstant || size.type != kInt32 || size.count != 2)
            fail(op.name + ": its size must be two int32 constants");
        // Without options both flags stay false, and taps() uses the plain ratio of the two sides.
        if (const Table* o = optionsOf(kResizeBilinearOptions)) {
            op.alignCorners = o->scalar<uint8_t>(2, 0) != 0;
            op.halfPixel = o->scalar<uint8_t>(3, 0) != 0;
        }
        expected = {1, size.integers[0], size.integers[1], in.shape[3]};
        break;
    }
    case kRelu:
    case kRelu6:
    case kHardSwish:
    case kLogistic: {
        inputCount(1);
        op.kind = code == kRelu ? Kind::relu : code == kRelu6 ? Kind::relu6 : code == kHardSwish ? Kind::hardSwish : Kind::logistic;
        expected = image(0).shape;
        break;
    }
    default:
        fail("unsupported " + op.name);
    }
    // The one place where the computed shape meets the declared one. The run allocates by the
    // declared shape, whose size readTensor has bounded, while the kernels' paddings and steps
    // belong to the computed one, so they must agree. A side of 0 or less in `expected` fails here
    // as well, because declared sides are at least 1.
    if (out.type != kFloat32 || out.isConstant || out.shape != expected)
        fail(op.name + ": its output is declared " + describe(out.shape) + ", the operator gives " + describe(expected));
    out.produced = true;
    operations.push_back(std::move(op));
}

namespace {

using Values = std::vector<std::vector<float>>;

void convolve(const Operation& op, const float* in, const Shape4& is, float* out, const Shape4& os)
{
    const int inC = is.c, outC = os.c;
    // Rows are shared among threads without locks because each writes only its own output pixels.
    // Each pixel's sum is built by one thread in a fixed order, so the number of threads does not
    // change the rounding.
    cv::parallel_for_(cv::Range(0, os.h), [&](const cv::Range& rows) {
        for (int oy = rows.start; oy < rows.end; ++oy)
            for (int ox = 0; ox < os.w; ++ox) {
                float* o = out + (size_t(oy) * size_t(os.w) + size_t(ox)) * size_t(outC);
                // The sums start from the bias, whose length addOperation has checked to equal the
                // output channels.
                std::copy(op.bias.begin(), op.bias.end(), o);
                for (int ky = 0; ky < op.filterH; ++ky) {
                    // Taps outside the image are skipped, which has the same effect as a border of
                    // zeros. In the first row, a padding of 1 puts tap 0 at row -1 and tap 1 at
                    // row 0.
                    const int iy = oy * op.strideH - op.padTop + ky * op.dilationH;
                    if (iy < 0 || iy >= is.h)
                        continue;
                    for (int kx = 0; kx < op.filterW; ++kx) {
                        const int ix = ox * op.strideW - op.padLeft + kx * op.dilationW;
                        if (ix < 0 || ix >= is.w)
                            continue;
                        const float* v = in + (size_t(iy) * size_t(is.w) + size_t(ix)) * size_t(inC);
                        const size_t tap = size_t(ky) * size_t(op.filterW) + size_t(kx);
                        if (op.kind == Kind::depthwise) {
                            const float* w = op.weights.data() + tap * size_t(outC);
                            // With 2 input and 4 output channels this is 2: outputs 0 and 1 read
                            // input 0, outputs 2 and 3 read input 1.
                            const int multiplier = outC / inC;
                            for (int c = 0; c < outC; ++c)
                                o[c] += v[c / multiplier] * w[c];
                        } else {
                            const float* w = op.weights.data() + tap * size_t(inC) * size_t(outC);
                            // `w` moves on by one block of outputs per input channel, following
                            // the order made by outputsLast.
                            for (int i = 0; i < inC; ++i, w += outC) {
                                const float a = v[i];
                                for (int c = 0; c < outC; ++c)
                                    o[c] += a * w[c];
                            }
                        }
                    }
                }
                for (int c = 0; c < outC; ++c)
                    o[c] = activate(o[c], op.activation);
            }
    });
}

// Works from the input side: each input pixel adds its weighted filter to the output area it
// covers. Areas of neighbouring pixels overlap whenever the filter is larger than the stride, so
// several input rows can add to the same output row. Splitting the input rows among threads as
// convolve does with output rows would therefore make them race.
void transposeConvolve(const Operation& op, const float* in, const Shape4& is, float* out, const Shape4& os)
{
    const size_t inC = size_t(is.c), outC = size_t(os.c);
    // The bias goes in once per output pixel before anything is added; adding it inside the loops
    // would count it once for every overlapping input.
    for (size_t p = 0; p < os.count(); p += outC)
        std::copy(op.bias.begin(), op.bias.end(), out + p);
    for (int iy = 0; iy < is.h; ++iy)
        for (int ix = 0; ix < is.w; ++ix) {
            const float* v = in + (size_t(iy) * size_t(is.w) + size_t(ix)) * inC;
            for (int ky = 0; ky < op.filterH; ++ky) {
                // With stride 2, filter 4 and padding 1, input row 0 reaches output rows -1 to 2,
                // of which -1 is dropped, and input row 1 reaches rows 1 to 4, so rows 1 and 2
                // receive both.
                const int oy = iy * op.strideH - op.padTop + ky;
                if (oy < 0 || oy >= os.h)
                    continue;
                for (int kx = 0; kx < op.filterW; ++kx) {
                    const int ox = ix * op.strideW - op.padLeft + kx;
                    if (ox < 0 || ox >= os.w)
                        continue;
                    float* o = out + (size_t(oy) * size_t(os.w) + size_t(ox)) * outC;
                    const float* w = op.weights.data() + (size_t(ky) * size_t(op.filterW) + size_t(kx)) * inC * outC;
                    for (size_t i = 0; i < inC; ++i, w += outC)
                        for (size_t c = 0; c < outC; ++c)
                            o[c] += v[i] * w[c];
                }
            }
        }
}

void broadcast(const Operation& op, const float* a, const Shape4& as, const float* b, const Shape4& bs, float* out,
               const Shape4& os)
{
    // A side of 1 gets step 0, so the same element is read again along that axis. For an operand
    // of shape [1, 1, 1, 16] the steps are 0, 0, 0, 1, which applies its 16 values to every pixel
    // of the other operand.
    auto stride = [](const Shape4& s) {
        return std::array<size_t, 4>{s.n == 1 ? 0 : size_t(s.h) * size_t(s.w) * size_t(s.c), s.h == 1 ? 0 : size_t(s.w) * size_t(s.c),
                                     s.w == 1 ? 0 : size_t(s.c), s.c == 1 ? size_t(0) : size_t(1)};
    };
    const auto sa = stride(as), sb = stride(bs);
    const bool add = op.kind == Kind::add;
    for (int n = 0; n < os.n; ++n)
        for (int y = 0; y < os.h; ++y)
            for (int x = 0; x < os.w; ++x) {
                const float* pa = a + size_t(n) * sa[0] + size_t(y) * sa[1] + size_t(x) * sa[2];
                const float* pb = b + size_t(n) * sb[0] + size_t(y) * sb[1] + size_t(x) * sb[2];
                for (int c = 0; c < os.c; ++c) {
                    const float u = pa[size_t(c) * sa[3]], v = pb[size_t(c) * sb[3]];
                    *out++ = activate(add ? u + v : u * v, op.activation);
                }
            }
}

void averagePool(const Operation& op, const float* in, const Shape4& is, float* out, const Shape4& os)
{
    for (int oy = 0; oy < os.h; ++oy)
        for (int ox = 0; ox < os.w; ++ox) {
            // The window is cut to the image, so padding adds no zeros to the average. With a 3 by
            // 3 window and padding 1, the first output covers rows 0 to 1 and columns 0 to 1 and
            // is divided by 4, not 9.
            const int y0 = std::max(oy * op.strideH - op.padTop, 0), y1 = std::min(oy * op.strideH - op.padTop + op.filterH, is.h);
            const int x0 = std::max(ox * op.strideW - op.padLeft, 0), x1 = std::min(ox * op.strideW - op.padLeft + op.filterW, is.w);
            float* o = out + (size_t(oy) * size_t(os.w) + size_t(ox)) * size_t(os.c);
            // Summed in double so that a window as large as a whole feature map loses little to
            // rounding.
            std::vector<double> sum(size_t(os.c), 0.0);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const float* v = in + (size_t(y) * size_t(is.w) + size_t(x)) * size_t(is.c);
                    for (int c = 0; c < os.c; ++c)
                        sum[size_t(c)] += v[c];
                }
            const double n = std::max(1, (y1 - y0) * (x1 - x0));
            for (int c = 0; c < os.c; ++c)
                o[c] = activate(float(sum[size_t(c)] / n), op.activation);
        }
}

// One axis of a bilinear resize: the two source indices and the weight of the second.
struct Tap {
    int lower, upper;
    float weight;
};

std::vector<Tap> taps(int in, int out, bool alignCorners, bool halfPixel)
{
    // With aligned corners the first and last samples of both sides coincide, hence the sides less
    // one; an output of one sample would divide by zero and uses the plain ratio.
    const float scale = alignCorners && out > 1 ? float(in - 1) / float(out - 1) : float(in) / float(out);
    std::vector<Tap> t(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i) {
        const float at = halfPixel ? (float(i) + 0.5f) * scale - 0.5f : float(i) * scale;
        // Going from 2 to 4 samples with half-pixel centres, the positions are -0.25, 0.25, 0.75
        // and 1.25. The second blends samples 0 and 1 with weight 0.25. The first and last lie
        // outside the source, and clamping makes both their indices equal.
        const int lower = std::clamp(int(std::floor(at)), 0, in - 1);
        const int upper = std::clamp(int(std::ceil(at)), 0, in - 1);
        // The weight is not clamped and may be negative or above 1 at the borders. It has no
        // effect there, because both indices are then the same and their difference is 0. Changing
        // how the indices are clamped would break this.
        t[size_t(i)] = {lower, upper, at - float(lower)};
    }
    return t;
}

void resizeBilinear(const Operation& op, const float* in, const Shape4& is, float* out, const Shape4& os)
{
    // Rows and columns are worked out once per axis and then combined, instead of computing
    // positions anew for every pixel.
    const auto ty = taps(is.h, os.h, op.alignCorners, op.halfPixel), tx = taps(is.w, os.w, op.alignCorners, op.halfPixel);
    const size_t c = size_t(os.c);
    for (int y = 0; y < os.h; ++y)
        for (int x = 0; x < os.w; ++x) {
            const Tap &a = ty[size_t(y)], &b = tx[size_t(x)];
            const float* p00 = in + (size_t(a.lower) * size_t(is.w) + size_t(b.lower)) * c;
            const float* p01 = in + (size_t(a.lower) * size_t(is.w) + size_t(b.upper)) * c;
            const float* p10 = in + (size_t(a.upper) * size_t(is.w) + size_t(b.lower)) * c;
            const float* p11 = in + (size_t(a.upper) * size_t(is.w) + size_t(b.upper)) * c;
            for (size_t k = 0; k < c; ++k) {
                const float top = p00[k] + (p01[k] - p00[k]) * b.weight;
                const float bottom = p10[k] + (p11[k] - p10[k]) * b.weight;
                *out++ = top + (bottom - top) * a.weight;
            }
        }
}

} // namespace

void TfliteModel::Impl::run(const Operation& op, Values& values) const
{
    // Constants are read from the model itself, so a run does not copy them.
    auto valueOf = [&](int t) -> const float* {
        const Tensor& tensor = tensors[size_t(t)];
        return tensor.isConstant ? tensor.constant.data() : values[size_t(t)].data();
    };
    const Shape4 os = shape4(tensors[size_t(op.output)].shape);
    std::vector<float>& out = values[size_t(op.output)];
    // The kernels write through a bare pointer, so the vector needs its full size first. The input
    // pointer taken next stays valid, since an operation's output is never one of its inputs and
    // the outer vector is not resized during a run.
    out.assign(os.count(), 0.f);
    const float* in = valueOf(op.inputs[0]);
    const Shape4 is = shape4(tensors[size_t(op.inputs[0])].shape);
    switch (op.kind) {
    case Kind::conv:
    case Kind::depthwise: convolve(op, in, is, out.data(), os); break;
    case Kind::transposeConv: transposeConvolve(op, in, is, out.data(), os); break;
    case Kind::add:
    case Kind::mul: broadcast(op, in, is, valueOf(op.inputs[1]), shape4(tensors[size_t(op.inputs[1])].shape), out.data(), os); break;
    case Kind::averagePool: averagePool(op, in, is, out.data(), os); break;
    case Kind::resizeBilinear: resizeBilinear(op, in, is, out.data(), os); break;
    case Kind::relu:
    case Kind::relu6:
    case Kind::hardSwish:
    case Kind::logistic:
        for (size_t i = 0; i < out.size(); ++i) {
            const float v = in[i];
            switch (op.kind) {
            case Kind::relu: out[i] = std::max(v, 0.f); break;
            case Kind::relu6: out[i] = std::clamp(v, 0.f, 6.f); break;
            // Gives 0 up to -3 and v itself from 3 upwards; in between, v = 1 gives 1 * 4 / 6,
            // about 0.67.
            case Kind::hardSwish: out[i] = v * std::clamp(v + 3.f, 0.f, 6.f) / 6.f; break;
            // For a strongly negative v the exponential becomes infinite and the quotient 0, so no
            // special case is needed.
            default: out[i] = 1.f / (1.f + std::exp(-v)); break;
            }
        }
        break;
    }
}

// Constants and names are copied while reading, so the caller may release `bytes` once the
// constructor returns. It throws TfliteError for a file that cannot be read or uses something
// unsupported.
TfliteModel::TfliteModel(std::string_view bytes) : d_(std::make_unique<Impl>()) { d_->read(bytes); }
TfliteModel::~TfliteModel() = default;

const std::vector<int>& TfliteModel::inputShape() const { return d_->tensors[size_t(d_->input)].shape; }
const std::vector<int>& TfliteModel::outputShape() const { return d_->tensors[size_t(d_->output)].shape; }

std::vector<float> TfliteModel::run(const std::vector<float>& input) const
{
    const Impl& d = *d_;
    // The kernels index by shape and not by the vector's length, so an input of the wrong size has
    // to be stopped here.
    if (input.size() != d.tensors[size_t(d.input)].count)
        throw TfliteError("TensorFlow Lite model: an input of " + std::to_string(input.size()) + " values for the shape " +
                          describe(inputShape()));
    // The intermediate results belong to this call and the model is only read, so nothing carries
    // over from one run to the next.
    Values values(d.tensors.size());
    values[size_t(d.input)] = input;
    for (size_t i = 0; i < d.operations.size(); ++i) {
        d.run(d.operations[i], values);
        for (int t : d.lastUse[i])
            std::vector<float>().swap(values[size_t(t)]);
    }
    // An element of a vector is not moved out by itself on return, so without std::move the whole
    // result would be copied.
    return std::move(values[size_t(d.output)]);
}

} // namespace kiplo::media::detail
