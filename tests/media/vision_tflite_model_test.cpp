// The TensorFlow Lite reader behind the person model: each operator on a one-operator model
// written here, its output worked out by hand; malformed files refused with a reason, never read
// out of bounds.
#include "TestSupport.h"
#include "media/vision/PersonNetwork.h"
#include "media/vision/TfliteModel.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using kiplo::media::detail::TfliteError;
using kiplo::media::detail::TfliteModel;

namespace {

// A flatbuffer written front to back: every table, vector and string after what refers to it,
// so each offset points forward. Table fields take eight bytes each.
struct Item;
using Ref = std::shared_ptr<Item>;
// One slot of a table. A nonzero `size` means the value is stored in the slot itself, zero means
// the slot holds an offset to `ref`. A field left out of the table is an empty optional in
// `Item::fields`, not a Field of size 0.
struct Field {
    int size = 0; // 1, 4 or 8 for a scalar; 0 for a reference
    int64_t value = 0;
    Ref ref;
};
// `kind` decides which members count: `fields` for a table, `items` for a vector of references,
// `data` with `count` for a vector of scalars. The others stay empty.
struct Item {
    enum Kind { table, refs, scalars } kind = table;
    std::vector<std::optional<Field>> fields;
    std::vector<Ref> items;
    std::string data; // scalars: the elements' bytes
    // Elements, not bytes: the shape {1, 4, 4, 2} has count 4 and 16 bytes of data.
    uint32_t count = 0;
};

std::optional<Field> scalar(int size, int64_t value) { return Field{size, value, nullptr}; }
// Leave a field out with std::nullopt rather than a null Ref: a Field with a null Ref would still
// get a vtable entry, while its slot stayed zero.
std::optional<Field> ref(Ref r) { return Field{0, 0, std::move(r)}; }
Ref table(std::vector<std::optional<Field>> fields) { return std::make_shared<Item>(Item{Item::table, std::move(fields), {}, {}, 0}); }
Ref refs(std::vector<Ref> items) { return std::make_shared<Item>(Item{Item::refs, {}, std::move(items), {}, 0}); }
Ref raw(std::string data, uint32_t count) { return std::make_shared<Item>(Item{Item::scalars, {}, {}, std::move(data), count}); }
Ref bytes(const std::string& data) { return raw(data, uint32_t(data.size())); }
// Copies the ints as they lie in memory, so the file's little-endian order comes from the host's.
Ref ints(const std::vector<int>& v) { return raw(std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4), uint32_t(v.size())); }
std::string floats(const std::vector<float>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4); }

// Writes depth first into one growing string. Positions are kept as offsets from the start, never
// as pointers, because each append may move the string's storage.
class Writer {
public:
    std::string file(const Ref& root)
    {
        out_.assign(4, '\0');
        out_ += "TFL3";
        // The root's position is known only after it is written, so its four bytes are reserved
        // first and filled in last. For the five-field root that `model` builds, the vtable takes
        // bytes 8 to 21, padding follows, and the root offset becomes 24.
        const uint32_t at = write(root);
        put(0, at);
        return out_;
    }

private:
    // Overwrites four bytes that must already exist; it never lengthens the string.
    void put(size_t at, uint32_t v) { std::memcpy(&out_[at], &v, 4); }
    template <class T>
    void append(T v)
    {
        out_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Returns the position a reference must point at: the count of a vector, or the start of a
    // table, which lies behind its vtable. An item referred to twice is written twice, and a cycle
    // of references would never end.
    uint32_t write(const Ref& item)
    {
        // Byte data can end at an odd length, so each item first pads to a four-byte boundary for
        // its counts and offsets.
        while (out_.size() % 4)
            out_.push_back('\0');
        const uint32_t at = uint32_t(out_.size());
        if (item->kind == Item::scalars) {
            append(item->count);
            out_ += item->data;
            return at;
        }
        if (item->kind == Item::refs) {
            append(uint32_t(item->items.size()));
            // All slots are reserved before any child is written, since the children are appended
            // behind them and the slots must stay contiguous.
            out_.append(4 * item->items.size(), '\0');
            for (size_t i = 0; i < item->items.size(); ++i) {
                // An offset counts from its own slot, not from the start of the vector or file.
                // Children always land further on, so the unsigned difference cannot wrap.
                const uint32_t slot = at + 4 + 4 * uint32_t(i);
                put(slot, write(item->items[i]) - slot);
            }
            return at;
        }
        const size_t n = item->fields.size();
        // The vtable opens with its own size and the table's size in bytes, the latter covering
        // the four-byte link and eight bytes per field. Five fields give 14 and 44.
        append(uint16_t(4 + 2 * n));
        append(uint16_t(4 + 8 * n));
        // Where the field lies within the table, or 0 for an absent one, which a reader takes as
        // the default. Field 2, when present, gets 20.
        for (size_t i = 0; i < n; ++i)
            append(uint16_t(item->fields[i] ? 4 + 8 * i : 0));
        // With an odd number of fields the vtable ends two bytes short of a four-byte boundary,
        // and the table must start on one.
        while (out_.size() % 4)
            out_.push_back('\0');
        const uint32_t t = uint32_t(out_.size());
        // The table starts with the distance back to its vtable, positive because the vtable comes
        // first.
        append(int32_t(t - at));
        out_.append(8 * n, '\0');
        for (size_t i = 0; i < n; ++i)
            if (item->fields[i] && item->fields[i]->size)
                std::memcpy(&out_[t + 4 + 8 * i], &item->fields[i]->value, size_t(item->fields[i]->size));
        // References come in a second pass, once the whole table is laid out, because writing a
        // child appends to the string.
        for (size_t i = 0; i < n; ++i)
            if (item->fields[i] && item->fields[i]->ref) {
                const uint32_t slot = t + 4 + 8 * uint32_t(i);
                put(slot, write(item->fields[i]->ref) - slot);
            }
        return t;
    }
    std::string out_;
};

// The schema's parts this reader reads.
struct TensorSpec {
    std::vector<int> shape;
    int type = 0;     // 0 float32, 1 float16, 2 int32
    std::string data; // a constant's bytes; empty for a computed tensor
};
struct OpSpec {
    int code = 0;
    // Indices into the tensor list given to `model`.
    std::vector<int> inputs, outputs;
    int optionsType = 0;
    Ref options;
    std::string custom;        // the custom operator's name (code 32)
    std::string customOptions; // its options' bytes
};

// Turns the specs into a complete file with one graph of one input and one output. Field order in
// each table follows the schema, so a field may be left empty but not dropped or moved.
std::string model(const std::vector<TensorSpec>& tensors, const std::vector<OpSpec>& ops, int input, int output)
{
    // Buffer 0 is the empty one that computed tensors refer to, so the first constant gets buffer
    // 1.
    std::vector<Ref> buffers{table({})}, tensorTables, codes, opTables;
    for (const TensorSpec& t : tensors) {
        uint32_t buffer = 0;
        if (!t.data.empty()) {
            // Taken before the push, so it is the index of the buffer added next.
            buffer = uint32_t(buffers.size());
            buffers.push_back(table({ref(bytes(t.data))}));
        }
        tensorTables.push_back(table({ref(ints(t.shape)), scalar(1, t.type), scalar(4, buffer)}));
    }
    for (const OpSpec& o : ops) {
        // Each operator gets its own code entry, even when codes repeat, so the index equals the
        // operator's position.
        const uint32_t index = uint32_t(codes.size());
        // The first field is a single byte and is capped at 127; the last holds the full code in
        // four bytes.
        codes.push_back(table({scalar(1, std::min(o.code, 127)), o.custom.empty() ? std::nullopt : ref(bytes(o.custom)),
                               scalar(4, 1), scalar(4, o.code)}));
        opTables.push_back(table({scalar(4, index), ref(ints(o.inputs)), ref(ints(o.outputs)), scalar(1, o.optionsType),
                                  o.options ? ref(o.options) : std::nullopt,
                                  o.customOptions.empty() ? std::nullopt : ref(bytes(o.customOptions))}));
    }
    const Ref graph = table({ref(refs(tensorTables)), ref(ints({input})), ref(ints({output})), ref(refs(opTables))});
    return Writer().file(table({scalar(4, 3), ref(refs(codes)), ref(refs({graph})), std::nullopt, ref(refs(buffers))}));
}

// Raw half-precision bits: 0x3e00 has exponent 15, which is the bias, and fraction 512/1024, so it
// stands for 1.5.
std::string halves(const std::vector<uint16_t>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2); }

void expectValues(const std::vector<float>& got, const std::vector<float>& want)
{
    // A size mismatch leaves only this helper, before any index could run past `got`; the caller
    // goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4) << "at " << i;
}

std::vector<float> iota(int n, float from = 1)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = from++;
    return v;
}

// A convolution's options: padding (0 SAME, 1 VALID), strides, fused activation.
Ref convOptions(int padding, int stride, int activation)
{
    // The one stride serves both width and height. The tests use activation 0 for none and 3 for
    // RELU6.
    return table({scalar(1, padding), scalar(4, stride), scalar(4, stride), scalar(1, activation)});
}

std::string modelFile()
{
    QFile f(kiplo::media::detail::PersonNetwork::defaultModelPath());
    // An empty string stands for a file that could not be opened; the caller must check for it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

TEST(TfliteModel, EachOperatorGivesWhatItsDefinitionGives)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<float> input, output;
    };
    // Two input channels (1…16 and 100): out 0 sums channel 0 over 3 × 3 with weights 1, out 1
    // takes the window's top-left of channel 0 and 0.01 of channel 1. Stride 2 and SAME padding on
    // 4 × 4 pad one row and column after, none before.
    std::vector<float> convInput;
    // Channels are interleaved, pixel by pixel: 1, 100, 2, 100 and so on.
    for (float v : iota(16))
        convInput.insert(convInput.end(), {v, 100});
    std::vector<float> convFilter(2 * 9 * 2, 0.f); // [out][ky][kx][in]
    for (int k = 0; k < 9; ++k)
        convFilter[size_t(k * 2)] = 1;
    // Index 18 is where output 1 begins (9 positions × 2 inputs), so 18 and 19 are its top-left
    // weights. The first window gives 1 + 0.01 × 100 = 2, while output 0 sums 1+2+3+5+6+7+9+10+11
    // = 54 and the bias makes it 54.5.
    convFilter[18] = 1;
    convFilter[19] = 0.01f;
    // Depthwise 3 × 3, SAME, stride 1 on 3 × 3 × 2: channel 0 sums its neighbourhood, channel 1
    // doubles the centre and adds 1.
    std::vector<float> depthFilter(9 * 2, 0.f); // [1][ky][kx][channel]
    for (int k = 0; k < 9; ++k)
        depthFilter[size_t(k * 2)] = 1;
    // Position 4 of the nine is the centre; + 1 picks channel 1.
    depthFilter[4 * 2 + 1] = 2;
    std::vector<float> depthInput;
    for (float v : iota(9))
        depthInput.insert(depthInput.end(), {v, v});
    // First pixel: channel 0 sums 1 + 2 + 4 + 5 = 12, the rest being padding, and channel 1 gives
    // 2 × 1 + 1 = 3.
    const std::vector<float> depthOutput = {12, 3, 21, 5, 16, 7, 27, 9, 45, 11, 33, 13, 24, 15, 39, 17, 28, 19};
    // Squeeze and excitation: the global average of each channel, its logistic, times the input.
    const std::vector<float> seInput = {1, -2, 3, -4};
    // The channel averages are (1 + 3) / 2 = 2 and (−2 − 4) / 2 = −3.
    const float s0 = 1.f / (1.f + std::exp(-2.f)), s1 = 1.f / (1.f + std::exp(3.f));
    // In the resize case, output x samples the input at (x + 0.5) / 2 − 0.5, that is −0.25, 0.25,
    // 0.75 and 1.25, with the ends clamped. In the transposed case, each output is 3 and 5
    // weighted by one filter pair plus 0.5, so the last is −3 + 0.5 = −2.5.
    const Case cases[] = {
        {"CONV_2D, two channels in and out",
         model({{{1, 4, 4, 2}}, {{2, 3, 3, 2}, 0, floats(convFilter)}, {{2}, 0, floats({0.5f, 0})}, {{1, 2, 2, 2}}},
               {{3, {0, 1, 2}, {3}, 1, convOptions(0, 2, 0)}}, 0, 3),
         convInput,
         {54.5f, 2, 45.5f, 4, 72.5f, 10, 54.5f, 12}},
        {"CONV_2D with RELU6 fused",
         model({{{1, 4, 4, 2}}, {{2, 3, 3, 2}, 0, floats(convFilter)}, {{2}, 0, floats({0.5f, 0})}, {{1, 2, 2, 2}}},
               {{3, {0, 1, 2}, {3}, 1, convOptions(0, 2, 3)}}, 0, 3),
         convInput,
         {6, 2, 6, 4, 6, 6, 6, 6}},
        {"DEPTHWISE_CONV_2D",
         model({{{1, 3, 3, 2}}, {{1, 3, 3, 2}, 0, floats(depthFilter)}, {{2}, 0, floats({0, 1})}, {{1, 3, 3, 2}}},
               {{4, {0, 1, 2}, {3}, 2, table({scalar(1, 0), scalar(4, 1), scalar(4, 1), scalar(4, 1), scalar(1, 0)})}}, 0, 3),
         depthInput, depthOutput},
        {"AVERAGE_POOL_2D, LOGISTIC and a broadcast MUL",
         model({{{1, 2, 1, 2}}, {{1, 1, 1, 2}}, {{1, 1, 1, 2}}, {{1, 2, 1, 2}}},
               {{1, {0}, {1}, 5, table({scalar(1, 1), scalar(4, 1), scalar(4, 1), scalar(4, 1), scalar(4, 2)})},
                {14, {1}, {2}},
                {18, {0, 2}, {3}, 21, table({})}},
               0, 3),
         seInput,
         {s0, -2 * s1, 3 * s0, -4 * s1}},
        {"ADD with RELU fused",
         model({{{1, 1, 4, 1}}, {{1, 1, 4, 1}}, {{1, 1, 4, 1}}}, {{19, {0}, {1}}, {0, {0, 1}, {2}, 11, table({scalar(1, 1)})}}, 0, 2),
         {-3, -1, 1, 2},
         {0, 0, 2, 4}},
        {"HARD_SWISH",
         model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{117, {0}, {1}}}, 0, 1),
         {-4, -1, 0, 1, 4},
         {0, -1.f / 3, 0, 2.f / 3, 4}},
        {"RESIZE_BILINEAR with half-pixel centres",
         model({{{1, 1, 2, 1}}, {{2}, 2, std::string("\x01\0\0\0\x04\0\0\0", 8)}, {{1, 1, 4, 1}}},
               {{23, {0, 1}, {2}, 15, table({std::nullopt, std::nullopt, scalar(1, 0), scalar(1, 1)})}}, 0, 2),
         {0, 1},
         {0, 0.25f, 0.75f, 1}},
        {"the custom transposed convolution",
         model({{{1, 1, 1, 2}}, {{1, 2, 2, 2}, 0, floats({1, 0, 0, 1, 1, 1, -1, 0})}, {{1}, 0, floats({0.5f})}, {{1, 2, 2, 1}}},
               {{32, {0, 1, 2}, {3}, 0, nullptr, "Convolution2DTransposeBias", std::string("\1\0\0\0\2\0\0\0\2\0\0\0", 12)}}, 0, 3),
         {3, 5},
         {3.5f, 5.5f, 8.5f, -2.5f}},
        {"DEQUANTIZE of float16 weights (1.5, −2 and a subnormal)",
         model({{{1, 1, 2, 1}}, {{1, 1, 1, 1}, 1, halves({0x3e00})}, {{1}, 1, halves({0xc000})}, {{1, 1, 1, 1}}, {{1}},
                {{1, 1, 2, 1}}, {{1}, 1, halves({0x0001})}, {{1}}, {{1, 1, 2, 1}}},
               {{6, {1}, {3}}, {6, {2}, {4}}, {3, {0, 3, 4}, {5}, 1, convOptions(1, 1, 0)}, {6, {6}, {7}}, {0, {5, 5}, {8}, 11, table({})}},
               0, 8),
         {2, 4},
         {2, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is reported under the case's name and the remaining cases still run.
        try {
            const TfliteModel m(c.file);
            expectValues(m.run(c.input), c.output);
        } catch (const TfliteError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The subnormal's value, 2^-24, read exactly: a constant output would hide it, so check it by
    // its own one-operator model, multiplying it up.
    const std::string tiny = model({{{1, 1, 1, 1}}, {{1, 1, 1, 1}, 1, halves({0x0001})}, {{1}, 0, floats({0})}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}},
                                   {{6, {1}, {3}}, {3, {0, 3, 2}, {4}, 1, convOptions(1, 1, 0)}}, 0, 4);
    // 2^24 × 2^-24 is 1; a reader that flushed subnormals to zero would give 0.
    expectValues(TfliteModel(tiny).run({float(1 << 24)}), {1});
}

TEST(TfliteModel, MalformedFilesAreRefusedWithTheReason)
{
    const std::string good =
        model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{117, {0}, {1}}}, 0, 1);
    // Most cases below bend this file or its specs, so a refusal tells something only if the
    // unbent file loads.
    ASSERT_NO_THROW(TfliteModel{good});
    std::string rootPastEnd = good;
    // Byte 2 of the little-endian root offset: it adds 0x7f0000, over eight million, to a file far
    // smaller than that.
    rootPastEnd[2] = '\x7f';
    std::string notTflite = good;
    notTflite[4] = 'X';
    struct Case {
        const char* name;
        std::string file;
        // A piece of the expected message, so the wording around it may change.
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "TFL3"},
        {"not a TensorFlow Lite file", notTflite, "TFL3"},
        {"truncated", good.substr(0, good.size() - 9), "past the end"},
        {"the root past the end", rootPastEnd, "past the end"},
        {"an operator it does not run (TANH)", model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{28, {0}, {1}}}, 0, 1), "unsupported"},
        {"a custom operator of another name",
         model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{32, {0}, {1}, 0, nullptr, "MaxPoolingWithArgmax2D"}}, 0, 1), "unsupported"},
        {"an output declared of another shape", model({{{1, 1, 5, 1}}, {{1, 1, 4, 1}}}, {{117, {0}, {1}}}, 0, 1), "declared"},
        {"a tensor index out of range", model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{117, {0}, {7}}}, 0, 1), "out of range"},
        {"an input read before it is written",
         model({{{1, 1, 5, 1}}, {{1, 1, 5, 1}}, {{1, 1, 5, 1}}}, {{117, {1}, {2}}, {117, {0}, {1}}}, 0, 2), "before"},
        {"a constant of the wrong size",
         model({{{1, 1, 1, 1}}, {{1, 1, 1, 1}, 0, floats({1, 2})}, {{1}, 0, floats({0})}, {{1, 1, 1, 1}}},
               {{3, {0, 1, 2}, {3}, 1, convOptions(1, 1, 0)}}, 0, 3),
         "does not match"},
        {"a stride of zero",
         model({{{1, 1, 1, 1}}, {{1, 1, 1, 1}, 0, floats({1})}, {{1}, 0, floats({0})}, {{1, 1, 1, 1}}},
               {{3, {0, 1, 2}, {3}, 1, convOptions(1, 0, 0)}}, 0, 3),
         "stride"},
        {"a tensor too large", model({{{1, 4096, 4096, 3}}, {{1, 4096, 4096, 3}}}, {{117, {0}, {1}}}, 0, 1), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TfliteModel m(c.file);
            // Only the constructor runs here, so the refusal must come at loading, not at the
            // first `run`.
            ADD_FAILURE() << "read";
        } catch (const TfliteError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Every shorter piece of a file, and files with bytes changed at random, are refused or read,
    // never read past their end (the sanitizer build sees such reads).
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(TfliteModel(good.substr(0, n)), TfliteError) << n;
    // The fixed seed gives the same 2000 files on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bent = good;
        // The positions may coincide and a new byte may equal the old one, so a bent file can
        // still be valid; that is why both outcomes pass below. Any exception other than
        // TfliteError still fails the test.
        for (int k = 0; k < 3; ++k)
            bent[random() % bent.size()] = char(random());
        try {
            TfliteModel m(bent);
            (void)m.run(std::vector<float>(5, 1.f));
        } catch (const TfliteError&) {
        }
    }
}

TEST(TfliteModel, ThePersonModelOfTheBundleIsReadAndItsTruncationRefused)
{
    const std::string file = modelFile();
    ASSERT_FALSE(file.empty()) << "set-up puts the model into the bundle";
    const TfliteModel m(file);
    EXPECT_EQ(m.inputShape(), (std::vector<int>{1, 256, 256, 3}));
    EXPECT_EQ(m.outputShape(), (std::vector<int>{1, 256, 256, 1}));
    // Ten values where the shape asks for 256 × 256 × 3 = 196608: the input's size is checked at
    // `run`.
    EXPECT_THROW(m.run(std::vector<float>(10)), TfliteError);
    // From nothing at all to a file lacking just its last byte.
    for (size_t n : {size_t(0), size_t(100), file.size() / 2, file.size() - 1})
        EXPECT_THROW(TfliteModel(file.substr(0, n)), TfliteError) << n;
}
