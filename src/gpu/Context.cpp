#include "gpu/Context.h"

#include "gpu/Half.h"
#include "gpu/Kernel.h"
#include "gpu/detail/BlockPool.h"
#include "gpu/detail/Graph.h"

#include <QImage>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace kiplo::gpu {

using namespace detail;

struct Context::State {
    ContextOptions options;
    mutable std::mutex mutex;
    struct Entry {
        std::weak_ptr<const Node> node;
        PlanePtr plane;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    std::unordered_map<const Node*, Entry> cache;
    size_t cachedBytes = 0;
    uint64_t tick = 0;
    RenderStats stats;

    PlanePtr lookup(const Node* n)
    {
        std::lock_guard lock(mutex);
        auto it = cache.find(n);
        if (it == cache.end())
            return nullptr;
        if (it->second.node.expired()) {
            cachedBytes -= it->second.bytes;
            cache.erase(it);
            return nullptr;
        }
        it->second.lastUse = ++tick;
        ++stats.cacheHits;
        return it->second.plane;
    }

    void store(const NodePtr& node, const PlanePtr& plane)
    {
        const size_t bytes = plane->bytes();
        std::lock_guard lock(mutex);
        if (bytes > options.cacheLimitBytes / 2 || cache.count(node.get()))
            return;
        // Drop entries of images that no longer exist, then the least recently used.
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.node.expired()) {
                cachedBytes -= it->second.bytes;
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
        while (cachedBytes + bytes > options.cacheLimitBytes && !cache.empty()) {
            auto oldest = std::min_element(cache.begin(), cache.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            cachedBytes -= oldest->second.bytes;
            cache.erase(oldest);
        }
        cache[node.get()] = Entry{node, plane, bytes, ++tick};
        cachedBytes += bytes;
    }
};

namespace {

// Lazy planes: rows computed when read.

class SolidPlane final : public Plane {
public:
    SolidPlane(int w, int h, const Color& c, AlphaType alpha)
    {
        width = w;
        height = h;
        const float k = alpha == AlphaType::Premultiplied ? c.a : 1.0f;
        px_[0] = c.r * k;
        px_[1] = c.g * k;
        px_[2] = c.b * k;
        px_[3] = c.a;
    }
    void readRow(int, int, int n, float* out) const override
    {
        for (int i = 0; i < n; ++i, out += 4)
            std::memcpy(out, px_, sizeof px_);
    }

private:
    float px_[4];
};

class OffsetPlane final : public Plane {
public:
    OffsetPlane(PlanePtr src, int dx, int dy, int w, int h) : src_(std::move(src)), dx_(dx), dy_(dy)
    {
        width = w;
        height = h;
    }
    void readRow(int y, int x0, int n, float* out) const override { src_->readRow(y + dy_, x0 + dx_, n, out); }
    ByteRows byteRows() const override { return src_->byteRows(); }
    void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const override
    {
        src_->readRowBytes(y + dy_, x0 + dx_, n, out, bgr);
    }
    StoredRow storedRow(int y, int x0) const override { return src_->storedRow(y + dy_, x0 + dx_); }

private:
    PlanePtr src_;
    int dx_, dy_;
};

class PointwisePlane final : public Plane {
public:
    PointwisePlane(PlanePtr src, std::vector<PixelOp> ops) : src_(std::move(src)), ops_(std::move(ops))
    {
        width = src_->width;
        height = src_->height;
        const cv::Mat* m = src_->mat();
        planar_ = m && m->type() == CV_8UC4 && !ops_.empty() && std::all_of(ops_.begin(), ops_.end(), [&](const PixelOp& op) {
                      return op.planar || (&op == &ops_.front() && op.planarFromBytes);
                  });
        planarOnFloats_ = !planar_ && !ops_.empty() &&
                          std::all_of(ops_.begin(), ops_.end(), [](const PixelOp& op) { return bool(op.planar); });
        gathers_ = m && std::all_of(ops_.begin(), ops_.end(), [](const PixelOp& op) { return op.anywhere; });
    }

    // The chain of `ops` over `src`, its prepared steps made ready with what lies below each of
    // them; null when one refuses. Below a prepared step that cannot gather single pixels, the
    // chain so far is stored first (half precision) and the rest runs over the stored pixels.
    static PlanePtr make(PlanePtr src, const std::vector<PixelOp>& ops)
    {
        std::vector<PixelOp> ready;
        ready.reserve(ops.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            const PixelOp& op = ops[i];
            if (!op.prepare) {
                ready.push_back(op);
                continue;
            }
            auto below = std::make_shared<const PointwisePlane>(src, ready);
            const bool stored = !below->gathers_;
            if (stored) {
                src = storedInHalves(*below);
                ready.clear();
                below = std::make_shared<const PointwisePlane>(src, ready);
            }
            InputSamples in;
            in.width = below->width;
            in.height = below->height;
            in.gather = [below](const int32_t* x, const int32_t* y, int n, const PlanarPixels& out) {
                below->gather(x, y, n, out);
            };
            in.prefetch = [below](const int32_t* x, const int32_t* y, int n) { below->prefetch(x, y, n); };
            if (stored)
                in.rows = [below](int y, int x0, int n, float* rgba) { below->readRow(y, x0, n, rgba); };
            PixelKernelForms forms = op.prepare(in);
            if (!forms.rows)
                return nullptr;
            PixelOp step{std::move(forms.rows), op.name};
            step.planar = std::move(forms.planar);
            ready.push_back(std::move(step));
            // Further steps of this pass read the step's output unrounded: its half-precision
            // format holds where the image is stored or the chain ends.
            if (i + 2 < ops.size() && ops[i + 1].roundsToHalves)
                ++i;
        }
        return std::make_shared<PointwisePlane>(std::move(src), std::move(ready));
    }

    // A planar chain gives its 8-bit rows as its float rows rounded, without the float rows.
    ByteRows byteRows() const override { return planar_ ? ByteRows::Rounded : ByteRows::None; }
    void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const override
    {
        if (!planar_) {
            Plane::readRowBytes(y, x0, n, out, bgr);
            return;
        }
        runPlanar(y, x0, n, [&](int at, int m, const PlanarPixels& px) { planarToBytes(px, out + size_t(at) * 4, m, bgr); });
    }
    void readRow(int y, int x0, int n, float* out) const override
    {
        if (planar_) {
            runPlanar(y, x0, n, [&](int at, int m, const PlanarPixels& px) { planarToRgba(px, out + size_t(at) * 4, m); });
            return;
        }
        if (planarOnFloats_) {
            // The source's float rows, each piece taken apart into lines and put back.
            src_->readRow(y, x0, n, out);
            alignas(64) float lines[4][kPlanarPiece];
            const PlanarPixels px{{lines[0], lines[1], lines[2], lines[3]}};
            for (int at = 0; at < n; at += kPlanarPiece) {
                const int m = std::min(kPlanarPiece, n - at);
                rgbaToPlanar(out + size_t(at) * 4, px, m);
                for (const PixelOp& op : ops_)
                    op.planar(y, x0 + at, m, px);
                planarToRgba(px, out + size_t(at) * 4, m);
            }
            return;
        }
        size_t first = 0;
        const cv::Mat* m = src_->mat();
        if (!ops_.empty() && ops_.front().runOnBytes && m && m->type() == CV_8UC4) {
            ops_.front().runOnBytes(y, x0, n, m->ptr<uint8_t>(y) + size_t(x0) * 4, src_->bgr(), out);
            first = 1;
        } else {
            src_->readRow(y, x0, n, out);
        }
        for (size_t i = first; i < ops_.size(); ++i)
            ops_[i].run(y, x0, n, out);
    }

private:
    // The chain on one planar piece of `m` stored pixels.
    void piecePlanar(int y, int x0, int m, const uint8_t* bytes, bool bgr, const PlanarPixels& px) const
    {
        const PixelOp& front = ops_.front();
        size_t first = 0;
        if (front.planarFromBytes) {
            front.planarFromBytes(y, x0, m, bytes, bgr, px);
            first = 1;
        } else {
            bytesToPlanar(bytes, px, m, bgr);
        }
        for (size_t i = first; i < ops_.size(); ++i)
            ops_[i].planar(y, x0, m, px);
    }

    // The chain on planar pieces of the stored bytes; `take(at, m, px)` gets each piece.
    template <class Take>
    void runPlanar(int y, int x0, int n, Take take) const
    {
        alignas(64) float lines[4][kPlanarPiece];
        const PlanarPixels px{{lines[0], lines[1], lines[2], lines[3]}};
        const uint8_t* bytes = src_->mat()->ptr<uint8_t>(y) + size_t(x0) * 4;
        const bool bgr = src_->bgr();
        for (int at = 0; at < n; at += kPlanarPiece) {
            const int m = std::min(kPlanarPiece, n - at);
            piecePlanar(y, x0 + at, m, bytes + size_t(at) * 4, bgr, px);
            take(at, m, px);
        }
    }

    static PlanePtr storedInHalves(const Plane& plane)
    {
        cv::Mat m = pooledMat(plane.height, plane.width, CV_16FC4);
        parallelRows(plane.height, [&](int y0, int y1) {
            // In pieces that the chain below works on in the first-level cache; the stored rows
            // written around the caches (the whole picture is more than they hold).
            alignas(64) float piece[kPlanarPiece * 4];
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < plane.width; x += kPlanarPiece) {
                    const int n = std::min(kPlanarPiece, plane.width - x);
                    plane.readRow(y, x, n, piece);
                    floatsToHalvesStored(piece, m.ptr<uint16_t>(y) + size_t(x) * 4, size_t(n) * 4);
                }
        });
        return matPlane(m, false);
    }

    void prefetch(const int32_t* x, const int32_t* y, int n) const
    {
        const cv::Mat& m = *src_->mat();
        const size_t size = m.elemSize();
        for (int i = 0; i < n; ++i)
            __builtin_prefetch(m.ptr<uint8_t>(y[i]) + size_t(x[i]) * size);
    }

    // The pixels at (x[i], y[i]) through the chain (whose steps do not look where a pixel lies),
    // as the pixels of one piece.
    void gather(const int32_t* x, const int32_t* y, int n, const PlanarPixels& out) const
    {
        n = std::min(n, kPlanarPiece);
        const cv::Mat& m = *src_->mat();
        if (planar_ || (ops_.empty() && m.type() == CV_8UC4)) {
            alignas(64) uint8_t bytes[kPlanarPiece * 4];
            for (int i = 0; i < n; ++i)
                std::memcpy(bytes + size_t(i) * 4, m.ptr<uint8_t>(y[i]) + size_t(x[i]) * 4, 4);
            if (ops_.empty())
                bytesToPlanar(bytes, out, n, src_->bgr());
            else
                piecePlanar(0, 0, n, bytes, src_->bgr(), out);
            return;
        }
        alignas(64) float rgba[kPlanarPiece * 4];
        for (int i = 0; i < n; ++i)
            src_->readRow(y[i], x[i], 1, rgba + size_t(i) * 4);
        if (planarOnFloats_) {
            rgbaToPlanar(rgba, out, n);
            for (const PixelOp& op : ops_)
                op.planar(0, 0, n, out);
            return;
        }
        for (const PixelOp& op : ops_)
            op.run(0, 0, n, rgba);
        rgbaToPlanar(rgba, out, n);
    }

    PlanePtr src_;
    std::vector<PixelOp> ops_;    // the node's, prepared steps made ready for this render
    bool planar_ = false;         // planar from stored bytes
    bool planarOnFloats_ = false; // planar from another plane's float rows
    bool gathers_ = false;        // single pixels through the chain from stored pixels
};

PlanePtr materialise(const PlanePtr& p)
{
    if (p->mat())
        return p;
    return matPlane(toFloatRGBA(*p), false);
}

// Turns `in` (EXIF orientation `o`) into `out`, which keeps its memory when it already has the
// turned size and type (a transpose, then a flip in place).
void orientInto(const cv::Mat& in, int o, cv::Mat& out)
{
    switch (o) {
    case 2: cv::flip(in, out, 1); break;
    case 3: cv::flip(in, out, -1); break;
    case 4: cv::flip(in, out, 0); break;
    case 5: cv::transpose(in, out); break;
    case 6:
        cv::transpose(in, out);
        cv::flip(out, out, 1);
        break;
    case 7:
        cv::transpose(in, out);
        cv::flip(out, out, -1);
        break;
    case 8:
        cv::transpose(in, out);
        cv::flip(out, out, 0);
        break;
    default: in.copyTo(out); break;
    }
}

cv::Mat orient(const cv::Mat& in, int o)
{
    if (o < 2 || o > 8)
        return in;
    cv::Mat out;
    out.allocator = poolAllocator();
    orientInto(in, o, out);
    return out;
}

class Evaluator {
public:
    Evaluator(Context::State& state, int maxSide) : state_(state), maxSide_(maxSide) {}

    // The render's own output memory for the one turned source that a chain of per-pixel steps
    // reads (`root` when its input is such a turn): the source is turned straight into the
    // output and the chain then runs over it in place, each piece read before it is written,
    // with no full-size picture between. The chain may also be the first input of a step that
    // reads it only at the rows it writes (layers drawn over it): such a step may read a row
    // again after writing part of it, so its rows are then written whole once read
    // (`turnedThroughRows`). False when `root` is not such a chain or `out` does not fit it.
    bool turnInto(const NodePtr& root, cv::Mat out)
    {
        const Node* top = canonical(root).get();
        const bool throughRows = top->kind == Kind::Process && top->readsFirstInputByRow && !top->materialise &&
                                 !top->inputs.empty() && uses_[canonical(top->inputs[0]).get()] == 1;
        const Node& chain = throughRows ? *canonical(top->inputs[0]) : *top;
        if (chain.kind != Kind::Pointwise || chain.inputs.empty() || chain.materialise || !fusionEnabled())
            return false;
        const NodePtr& turn = canonical(chain.inputs[0]);
        if (turn->kind != Kind::Orient || turn->orientation == 1 || uses_[turn.get()] != 1 || turn->materialise ||
            out.type() != CV_8UC4 || out.cols != turn->pw || out.rows != turn->ph)
            return false;
        if (std::any_of(chain.ops.begin(), chain.ops.end(), [](const PixelOp& op) { return bool(op.prepare); }))
            return false; // a prepared step reads pixels other than its own
        turnTarget_ = turn.get();
        turnInto_ = out;
        turnedThroughRows_ = throughRows;
        return true;
    }

    // Whether the output holds the turned source under a step that reads rows again (above).
    bool turnedThroughRows() const { return turnedThroughRows_; }

    // Prepares a render of `root`: equal geometric steps (the same resize, crop or orientation of
    // the same source, built separately) become one, and every step learns how often it is used.
    void prepare(const NodePtr& root)
    {
        canonicalise(root);
        countUses(canonical(root).get());
    }

    // Null on failure, with error_ set.
    PlanePtr eval(const NodePtr& given)
    {
        const NodePtr& node = canonical(given);
        const Node* n = node.get();
        if (auto it = memo_.find(n); it != memo_.end()) {
            PlanePtr p = it->second;
            if (--remaining_[n] <= 0)
                memo_.erase(it);
            return p;
        }
        PlanePtr p;
        // A turn into the render's output is not kept: the chain writes over it.
        const bool keep = (node->cacheable || node->persistent) && n != turnTarget_;
        if (keep)
            p = state_.lookup(n);
        if (!p) {
            p = compute(*n);
            if (!p)
                return nullptr;
            ++computed;
            if (node->persistent)
                p = materialise(p);
            if (keep && p->mat())
                state_.store(node, p);
        }
        if (n->materialise)
            p = materialise(p);
        const int uses = uses_[n];
        if (uses > 1) {
            // Shared by several consumers: compute once (a flat colour costs nothing to repeat).
            if (n->kind != Kind::Solid)
                p = materialise(p);
            memo_[n] = p;
            remaining_[n] = uses - 1;
        }
        return p;
    }

    std::string error;
    size_t computed = 0;

private:
    const NodePtr& canonical(const NodePtr& n) const
    {
        auto it = alias_.find(n.get());
        return it == alias_.end() ? n : it->second;
    }

    // A key that equal geometric steps share; empty for steps that are never merged.
    std::string keyOf(const Node& n) const
    {
        auto in = [&](size_t i) { return std::to_string(reinterpret_cast<uintptr_t>(canonical(n.inputs[i]).get())); };
        const std::string common = std::to_string(n.pw) + "x" + std::to_string(n.ph) + "a" + std::to_string(int(n.alpha));
        switch (n.kind) {
        case Kind::Source:
            return "S" + std::to_string(reinterpret_cast<uintptr_t>(n.buffer.data())) + "f" +
                   std::to_string(int(n.buffer.format())) + "s" + std::to_string(n.buffer.stride()) + common;
        case Kind::Resize: return "R" + in(0) + common;
        case Kind::Crop: return "K" + in(0) + "@" + std::to_string(n.cropX) + "," + std::to_string(n.cropY) + common;
        case Kind::Orient: return "O" + in(0) + "o" + std::to_string(n.orientation) + common;
        default: return {};
        }
    }

    void canonicalise(const NodePtr& n)
    {
        if (!seen_.insert(n.get()).second)
            return;
        for (const NodePtr& in : n->inputs)
            canonicalise(in);
        const std::string key = keyOf(*n);
        if (key.empty())
            return;
        auto [it, inserted] = byKey_.emplace(key, n);
        if (!inserted)
            alias_[n.get()] = it->second;
    }

    void countUses(const Node* n)
    {
        if (uses_[n]++ > 0)
            return;
        for (const NodePtr& in : n->inputs)
            countUses(canonical(in).get());
    }

    PlanePtr fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return nullptr;
    }

    PlanePtr compute(const Node& n)
    {
        if (n.pw <= 0 || n.ph <= 0)
            return fail("empty image");
        if (n.pw > maxSide_ || n.ph > maxSide_)
            return fail("image too large: " + std::to_string(n.pw) + "x" + std::to_string(n.ph));
        switch (n.kind) {
        case Kind::Empty: return fail("empty image");
        case Kind::Source: {
            cv::Mat m = matOf(n.buffer);
            auto keep = std::make_shared<PixelBuffer>(n.buffer);
            return matPlane(m, n.buffer.format() == PixelFormat::BGRA8, keep, n.alphaRuns);
        }
        case Kind::Solid: return std::make_shared<SolidPlane>(n.pw, n.ph, n.color, n.alpha);
        case Kind::Pointwise: {
            PlanePtr src = eval(n.inputs[0]);
            if (!src)
                return nullptr;
            PlanePtr chain = PointwisePlane::make(src, n.ops);
            if (!chain)
                return fail("step '" + n.name + "' produced no image");
            return chain;
        }
        case Kind::Crop: {
            PlanePtr src = eval(n.inputs[0]);
            if (!src)
                return nullptr;
            const int w = std::min(n.pw, src->width - n.cropX);
            const int h = std::min(n.ph, src->height - n.cropY);
            if (w <= 0 || h <= 0)
                return fail("crop outside the image");
            if (const cv::Mat* m = src->mat())
                return matPlane((*m)(cv::Rect(n.cropX, n.cropY, w, h)), src->bgr(), std::make_shared<PlanePtr>(src));
            return std::make_shared<OffsetPlane>(src, n.cropX, n.cropY, w, h);
        }
        case Kind::Resize: {
            PlanePtr src = eval(n.inputs[0]);
            if (!src)
                return nullptr;
            cv::Mat in;
            bool bgr = false;
            if (const cv::Mat* m = src->mat(); m && (m->depth() == CV_8U || m->depth() == CV_32F) && m->channels() == 4) {
                in = *m;
                bgr = src->bgr();
            } else {
                in = toFloatRGBA(*src);
            }
            const bool shrinkMuch = n.pw * 2 < in.cols || n.ph * 2 < in.rows;
            cv::Mat out;
            out.allocator = poolAllocator();
            cv::resize(in, out, cv::Size(n.pw, n.ph), 0, 0, shrinkMuch ? cv::INTER_AREA : cv::INTER_LINEAR);
            return matPlane(out, bgr);
        }
        case Kind::Orient: {
            PlanePtr src = eval(n.inputs[0]);
            if (!src)
                return nullptr;
            const cv::Mat* m = src->mat();
            if (&n == turnTarget_ && m && m->type() == CV_8UC4 && m->data != turnInto_.data) {
                cv::Mat out = turnInto_;
                orientInto(*m, n.orientation, out);
                return matPlane(out, src->bgr());
            }
            if (m && m->channels() == 4)
                return matPlane(orient(*m, n.orientation), src->bgr());
            return matPlane(orient(toFloatRGBA(*src), n.orientation), false);
        }
        case Kind::Process: {
            if (n.processPlanes) {
                std::vector<PlanePtr> planes;
                for (const NodePtr& in : n.inputs) {
                    PlanePtr p = eval(in);
                    if (!p)
                        return nullptr;
                    planes.push_back(std::move(p));
                }
                PlanePtr out = n.processPlanes(planes, n.pw, n.ph);
                if (!out || out->width != n.pw || out->height != n.ph)
                    return fail("step '" + n.name + "' produced no image");
                return out;
            }
            std::vector<cv::Mat> inputs;
            inputs.reserve(n.inputs.size());
            for (const NodePtr& in : n.inputs) {
                PlanePtr p = eval(in);
                if (!p)
                    return nullptr;
                inputs.push_back(toFloatRGBA(*p));
            }
            cv::Mat out = n.process ? n.process(inputs, n.pw, n.ph) : cv::Mat();
            if (out.empty() || out.cols != n.pw || out.rows != n.ph)
                return fail("step '" + n.name + "' produced no image");
            return matPlane(out, false);
        }
        }
        return fail("unknown step");
    }

    Context::State& state_;
    int maxSide_;
    const Node* turnTarget_ = nullptr; // see turnInto
    cv::Mat turnInto_;
    bool turnedThroughRows_ = false;
    std::unordered_map<const Node*, int> uses_;
    std::unordered_map<const Node*, int> remaining_;
    std::unordered_map<const Node*, PlanePtr> memo_;
    std::unordered_set<const Node*> seen_;
    std::unordered_map<std::string, NodePtr> byKey_;
    std::unordered_map<const Node*, NodePtr> alias_;
};

inline uint8_t to8(float v)
{
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN becomes 0
    return uint8_t(v * 255.0f + 0.5f);
}

void convertAlpha(float* p, int n, AlphaType from, AlphaType to)
{
    if (from == to || from == AlphaType::AlphaIsOne || to == AlphaType::AlphaIsOne)
        return;
    if (to == AlphaType::Premultiplied) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] *= p[3];
            p[1] *= p[3];
            p[2] *= p[3];
        }
    } else {
        for (int i = 0; i < n; ++i, p += 4) {
            if (p[3] > 0.0f) {
                const float k = 1.0f / p[3];
                p[0] *= k;
                p[1] *= k;
                p[2] *= k;
            }
        }
    }
}

void writeRow(const float* in, uint8_t* out, int n, PixelFormat f)
{
    switch (f) {
    case PixelFormat::RGBA8:
    case PixelFormat::BGRA8: floatsToBytes(in, out, n, f == PixelFormat::BGRA8); break;
    case PixelFormat::Gray8:
        for (int i = 0; i < n; ++i, in += 4)
            out[i] = to8(0.2125f * in[0] + 0.7154f * in[1] + 0.0721f * in[2]);
        break;
    case PixelFormat::RGBA16F: {
        floatsToHalves(in, reinterpret_cast<uint16_t*>(out), size_t(n) * 4);
        break;
    }
    case PixelFormat::RGBA32F: std::memcpy(out, in, size_t(n) * 16); break;
    case PixelFormat::GrayF32: {
        auto* o = reinterpret_cast<float*>(out);
        for (int i = 0; i < n; ++i, in += 4)
            o[i] = 0.2125f * in[0] + 0.7154f * in[1] + 0.0721f * in[2];
        break;
    }
    }
}

// An 8-bit render of a plane that gives 8-bit rows: stored bytes are copied, and steps over them
// work in floats only where they draw. Such work is often a band of rows (a stamp, a strip), so
// the rows go out in stripes spread over the picture: every worker gets its share of the band.
// A target larger than the caches is written around them.
// `wholeRows`: each row is read whole before any of it is written (the plane reads the target).
void renderBytes(const Plane& plane, PixelBuffer& target, bool bgr, bool wholeRows)
{
    constexpr int kStripe = 16, kGroups = 8, kPiece = 4096;
    constexpr size_t kStreamedTarget = size_t(32) << 20;
    const int h = target.height(), w = target.width();
    const bool streamed = size_t(target.stride()) * size_t(h) >= kStreamedTarget;
    const int stripes = (h + kStripe - 1) / kStripe;
    // order[i]: stripes 0, 8, 16, …, then 1, 9, 17, …
    std::vector<int> order;
    order.reserve(size_t(stripes));
    for (int g = 0; g < kGroups; ++g)
        for (int s = g; s < stripes; s += kGroups)
            order.push_back(s);
    parallelRows(stripes, [&](int i0, int i1) {
        // Rows read whole go through a small row first: that row stays in the caches.
        const StreamedCopies around(streamed && !wholeRows);
        std::vector<uint8_t> row(wholeRows ? size_t(w) * 4 : 0);
        for (int i = i0; i < i1; ++i) {
            const int y0 = order[size_t(i)] * kStripe, y1 = std::min(h, y0 + kStripe);
            for (int y = y0; y < y1; ++y) {
                uint8_t* out = wholeRows ? row.data() : target.row(y);
                for (int x = 0; x < w; x += kPiece)
                    plane.readRowBytes(y, x, std::min(kPiece, w - x), out + size_t(x) * 4, bgr);
                if (wholeRows)
                    std::memcpy(target.row(y), row.data(), row.size());
            }
        }
    });
}

} // namespace

Context::Context(const ContextOptions& options) : state_(std::make_unique<State>())
{
    state_->options = options;
}

Context::~Context() = default;

std::shared_ptr<Context> Context::create(const ContextOptions& options)
{
    if (options.maxSide <= 0)
        return nullptr;
    try {
        return std::shared_ptr<Context>(new Context(options));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Context::renderInto(const Image& image, PixelBuffer& target, AlphaType alpha, std::string* error) const
{
    auto failWith = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isEmpty())
        return failWith("empty image");
    if (target.isNull() || target.width() != image.pixelWidth() || target.height() != image.pixelHeight())
        return failWith("target buffer does not match the image size");
    {
        std::lock_guard lock(state_->mutex);
        ++state_->stats.renders;
    }
    try {
        Evaluator ev(*state_, state_->options.maxSide);
        const NodePtr& root = image.node();
        ev.prepare(root);
        if (target.format() == PixelFormat::RGBA8 || target.format() == PixelFormat::BGRA8)
            ev.turnInto(root, matOf(target));
        PlanePtr plane = ev.eval(root);
        {
            std::lock_guard lock(state_->mutex);
            state_->stats.stepsComputed += ev.computed;
        }
        if (!plane)
            return failWith(ev.error.empty() ? "render failed" : ev.error);
        const AlphaType from = root->alpha;
        const PixelFormat f = target.format();
        const int w = target.width();
        const bool sameAlpha = from == alpha || from == AlphaType::AlphaIsOne || alpha == AlphaType::AlphaIsOne;
        if (sameAlpha && (f == PixelFormat::RGBA8 || f == PixelFormat::BGRA8) && plane->byteRows() != ByteRows::None) {
            renderBytes(*plane, target, f == PixelFormat::BGRA8, ev.turnedThroughRows());
            std::lock_guard lock(state_->mutex);
            ++state_->stats.byteRenders;
            return true;
        }
        parallelRows(target.height(), [&](int y0, int y1) {
            // Pieces of a row small enough that every step of a chain finds them in the L1 cache.
            constexpr int kPiece = 512;
            std::vector<float> row(size_t(std::min(w, kPiece)) * 4);
            const size_t bpp = bytesPerPixel(f);
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < w; x += kPiece) {
                    const int n = std::min(kPiece, w - x);
                    plane->readRow(y, x, n, row.data());
                    convertAlpha(row.data(), n, from, alpha);
                    writeRow(row.data(), target.row(y) + size_t(x) * bpp, n, f);
                }
            }
        });
        return true;
    } catch (const cv::Exception& e) {
        return failWith(std::string("render failed: ") + e.what());
    } catch (const std::bad_alloc&) {
        return failWith("render failed: out of memory");
    }
}

namespace {

// Whether `image` can be rendered whole into a new picture; else why not.
bool renderable(const Image& image, int maxSide, std::string* error)
{
    const char* why = image.isEmpty() ? "empty image"
                      : image.pixelWidth() > maxSide || image.pixelHeight() > maxSide ? "image too large"
                                                                                      : nullptr;
    if (why && error)
        *error = why;
    return !why;
}

} // namespace

PixelBuffer Context::render(const Image& image, PixelFormat format, AlphaType alpha, std::string* error) const
{
    if (!renderable(image, state_->options.maxSide, error))
        return {};
    // Every pixel is written by the render: no need to zero them first.
    PixelBuffer out = PixelBuffer::uninitialized(image.pixelWidth(), image.pixelHeight(), format);
    if (out.isNull()) {
        if (error)
            *error = "out of memory";
        return {};
    }
    if (!renderInto(image, out, alpha, error))
        return {};
    return out;
}

namespace {

// A picture whose rows of a megabyte or more lie in a block of the render pool, which takes the
// block back when the last copy of the picture goes: a stream of renders of one size (a burst of
// photos) writes into memory already mapped instead of faulting in a fresh 48 MB each time.
QImage pooledQImage(int width, int height, QImage::Format format)
{
    const size_t stride = (size_t(width) * 4 + 63) & ~size_t(63);
    const size_t total = stride * size_t(height);
    if (total < detail::kPooledBlockFrom)
        return QImage(width, height, format);
    auto* block = new std::shared_ptr<void>(detail::pooledBlock(total));
    if (!*block) {
        delete block;
        return {};
    }
    return QImage(static_cast<uchar*>(block->get()), width, height, qsizetype(stride), format,
                  [](void* held) { delete static_cast<std::shared_ptr<void>*>(held); }, block);
}

} // namespace

QImage Context::renderQImage(const Image& image, std::string* error) const
{
    if (!renderable(image, state_->options.maxSide, error))
        return {};
    const QImage::Format f = image.alphaType() == AlphaType::Premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                                          : QImage::Format_RGBA8888;
    QImage out = pooledQImage(image.pixelWidth(), image.pixelHeight(), f);
    if (out.isNull()) {
        if (error)
            *error = "out of memory";
        return {};
    }
    // Rendered straight into the picture's own rows.
    PixelBuffer target = PixelBuffer::wrap(out.bits(), out.width(), out.height(), size_t(out.bytesPerLine()),
                                           PixelFormat::RGBA8, nullptr);
    if (!renderInto(image, target, AlphaType::AlphaIsOne, error))
        return {};
    return out;
}

Image Context::flatten(const Image& image, std::string* error) const
{
    PixelBuffer b = render(image, PixelFormat::RGBA8, AlphaType::AlphaIsOne, error);
    if (b.isNull())
        return {};
    return detail::renderedImage(b, image.alphaType());
}

void Context::clearCaches()
{
    std::lock_guard lock(state_->mutex);
    state_->cache.clear();
    state_->cachedBytes = 0;
    trimPool();
}

RenderStats Context::stats() const
{
    std::lock_guard lock(state_->mutex);
    RenderStats s = state_->stats;
    s.cachedBytes = state_->cachedBytes;
    return s;
}

} // namespace kiplo::gpu
