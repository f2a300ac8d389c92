#pragma once
// Internal: the nodes of the image graph and the planes they evaluate to.

#include "gpu/Image.h"
#include "gpu/Kernel.h"
#include "gpu/PixelBuffer.h"

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo::gpu::detail {

// One step of a fused per-pixel chain: transforms `count` straight RGBA float pixels of row `y`
// starting at column `x0` in place. Must be safe to call from several threads at once.
struct PixelOp {
    std::function<void(int y, int x0, int count, float* px)> run;
    std::string name;
    // Optional, for the first step of a chain over an 8-bit bitmap: the same step reading the
    // stored bytes (R G B A, or B G R A when `bgr`) and writing float RGBA, with exactly the
    // result of `run` on the bytes converted as the bitmap's rows are read.
    std::function<void(int y, int x0, int count, const uint8_t* bytes, bool bgr, float* px)> runOnBytes;
    // Optional planar forms (see PlanarRowFn): the step in place, and for the first step of a
    // chain over an 8-bit bitmap, the step reading the stored bytes. A chain over stored bytes
    // whose steps all have them runs on planar pieces, for float and for 8-bit renders alike.
    PlanarRowFn planar;
    std::function<void(int y, int x0, int count, const uint8_t* bytes, bool bgr, const PlanarPixels& px)>
        planarFromBytes;
    // The step does the same to a pixel wherever it lies (a colour mapping): a chain of such steps
    // over stored pixels may run on pixels gathered from anywhere in the picture.
    bool anywhere = false;
    // The step rounds every value to half precision (and does nothing else).
    bool roundsToHalves = false;
    // Set for a step that reads its whole input first (a prepared pixel kernel): run once per
    // render with the chain below it, it returns the step's forms (empty rows fail the render).
    std::function<PixelKernelForms(const InputSamples& below)> prepare;
};

enum class Kind : uint8_t { Empty, Source, Solid, Pointwise, Resize, Crop, Orient, Process };

struct Node;
using NodePtr = std::shared_ptr<const Node>;
class Plane;
class AlphaRuns;
using PlanePtr = std::shared_ptr<const Plane>;

// A whole-image step that works on planes directly (may read rows lazily and may return a lazy
// plane); null on failure.
using PlaneProcessFn = std::function<PlanePtr(const std::vector<PlanePtr>& inputs, int outWidth, int outHeight)>;

// A whole-image step: inputs arrive as CV_32FC4 RGBA (values in their nodes' alpha type) and the
// step returns a CV_32FC4, CV_16FC4 or CV_8UC4 RGBA Mat of outWidth × outHeight (an empty Mat =
// failure).
using ProcessFn = std::function<cv::Mat(const std::vector<cv::Mat>& inputs, int outWidth, int outHeight)>;

struct Node {
    Kind kind = Kind::Empty;
    Size extent;
    int pw = 0; // realised pixel size
    int ph = 0;
    AlphaType alpha = AlphaType::AlphaIsOne;
    std::vector<NodePtr> inputs;
    std::string name; // for diagnostics

    // Source
    PixelBuffer buffer;
    // Source pixels never written again: their alpha runs (null for other sources).
    std::shared_ptr<const AlphaRuns> alphaRuns;
    // Solid
    Color color;
    // Pointwise: inputs[0] is the source of the chain
    std::vector<PixelOp> ops;
    // Crop: pixel origin inside the input
    int cropX = 0, cropY = 0;
    // Orient: EXIF orientation 2..8
    int orientation = 1;
    // Process (one of the two)
    ProcessFn process;
    PlaneProcessFn processPlanes;
    // Process: each output pixel reads inputs[0] only at that pixel (other inputs anywhere).
    bool readsFirstInputByRow = false;
    // Worth keeping between renders (resized or re-oriented sources).
    bool cacheable = false;
    // Kept between renders on request (CachePolicy::Persistent).
    bool persistent = false;
    // Evaluated into a full intermediate image even when lazy (fusion switched off).
    bool materialise = false;
};

// Fusion of consecutive per-pixel steps (on by default). Switched off only to measure what
// fusion gains: every step then writes a full float intermediate.
void setFusionEnabled(bool enabled);
bool fusionEnabled();

NodePtr makeNode(Node n);

// A render's own output as an image: its pixels are never written again, so the alpha runs of
// 8-bit pixels are kept with it.
Image renderedImage(const PixelBuffer& buffer, AlphaType alpha);

// The image's node, or null for the empty image.
inline const Node* nodeOf(const Image& image) { return image.node().get(); }

// Adds a per-pixel step. The input is first taken un-premultiplied; the result is Unpremultiplied
// (AlphaIsOne when the input is).
Image appendPixelOp(const Image& image, PixelOp op);
// Adds a per-pixel step without any alpha conversion; the result has `alpha`.
Image appendRawPixelOp(const Image& image, PixelOp op, AlphaType alpha);

// A whole-image step over inputs (taken as they are) producing an image of `extent`.
Image makeProcess(std::vector<Image> inputs, Size extent, AlphaType alpha, ProcessFn fn,
                  std::string name);

// The same over planes.
Image makePlaneProcess(std::vector<Image> inputs, Size extent, AlphaType alpha, PlaneProcessFn fn,
                       std::string name);

// A step that combines the same pixels of several inputs (all of `extent`, read row by row):
// fn(y, x0, n, out, others) gets the first input's pixels in `out` (to change in place) and the
// other inputs' pixels in others[0..]. Nothing full-size is stored unless the step is shared.
using RowCombineFn = std::function<void(int y, int x0, int n, float* out, const float* const* others)>;
// The runs of clear (alpha 0) and of opaque (alpha 255) pixels in each row of 8-bit pixels that
// are never written again (a render's own output), each row's found on its first use. Runs are
// whole quads of the row (from column 0) and at least kMinRun pixels long.
class AlphaRuns {
public:
    struct Run {
        int start, end;
        bool opaque;
    };
    static constexpr int kMinRun = 16;
    explicit AlphaRuns(int rows);
    // Row y's runs in column order; `pixels` is the row's first pixel.
    const std::vector<Run>& row(int y, const uint8_t* pixels, int width) const;

private:
    struct Row {
        std::once_flag once;
        std::vector<Run> runs;
    };
    std::unique_ptr<Row[]> rows_;
    int count_;
};

// A row of stored 8-bit pixels: the bytes from the pixel asked for on, R G B A (B G R A when `bgr`).
struct StoredRow {
    const uint8_t* bytes = nullptr;
    bool bgr = false;
    // For pixels never written again: their alpha runs, and where `bytes` lies in them.
    const AlphaRuns* alpha = nullptr;
    int y = 0, x0 = 0, width = 0;
    const std::vector<AlphaRuns::Run>* runs() const
    {
        return alpha ? &alpha->row(y, bytes - size_t(x0) * 4, width) : nullptr;
    }
};
// Optionally the same step for 8-bit renders, used when every input is stored 8-bit pixels (see
// Plane::byteRows): `n` pixels of row y from x0 into `out` (B G R A when `bgr`), with exactly the
// float step's result rounded as floatsToBytes rounds it; inputs[i] is input i's stored row.
using RowCombineBytesFn =
    std::function<void(int y, int x0, int n, const StoredRow* inputs, uint8_t* out, bool bgr)>;
Image makeRowProcess(std::vector<Image> inputs, AlphaType alpha, RowCombineFn fn, std::string name,
                     RowCombineBytesFn bytes = {});

// --- memory -------------------------------------------------------------------------------------

// Large Mats of a render come from a pool that keeps freed blocks for a few seconds (within a
// bound), so the next render reuses memory that is already mapped. Uninitialised.
cv::Mat pooledMat(int rows, int cols, int type);
// cv::GaussianBlur (edges replicated) in parallel row bands; the same pixels as one call. `out`
// is made from the pool unless it already has the input's size and type (never the input).
void gaussianBlurBands(const cv::Mat& in, cv::Mat& out, double sigma);
// The pool's allocator, for Mats that OpenCV functions create (set `mat.allocator` first).
cv::MatAllocator* poolAllocator();
// Frees every kept block; the bytes kept now; the most bytes handed out at once lately (the
// pool keeps up to that much, so the next render of the same sizes finds its blocks).
void trimPool();
size_t pooledBytes();
size_t poolWorkingSet();
// Tests: moves the pool's clock on (for how long blocks are kept).
void passPoolTime(int seconds);

// --- evaluation ---------------------------------------------------------------------------------

// How a plane gives 8-bit rows (for renders to 8-bit buffers, which then go through floats only
// where a step draws):
//   None     only through its float rows (readRowBytes converts them);
//   Rounded  readRowBytes is cheap and gives the float rows rounded as floatsToBytes rounds them;
//   Stored   stored 8-bit pixels (storedRow): the float rows are bytesToFloats of them.
enum class ByteRows : uint8_t { None, Rounded, Stored };

// The pixels of a node during one render: rows are read as float RGBA.
class Plane {
public:
    virtual ~Plane() = default;
    int width = 0;
    int height = 0;
    // Reads `n` pixels of row y from column x0 as RGBA floats (values in the node's alpha type).
    virtual void readRow(int y, int x0, int n, float* out) const = 0;
    virtual ByteRows byteRows() const { return ByteRows::None; }
    // Reads `n` pixels of row y from column x0 as bytes, R G B A (B G R A when `bgr`): the float
    // row rounded to 8 bits (saturating; NaN becomes 0).
    virtual void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const;
    // Row y from column x0 of a Stored plane (null bytes otherwise).
    virtual StoredRow storedRow(int, int) const { return {}; }
    // The stored pixels when materialised (CV_8UC4/CV_16FC4/CV_32FC4/CV_8UC1/CV_32FC1), else null.
    virtual const cv::Mat* mat() const { return nullptr; }
    // True when the Mat holds B G R A in memory.
    virtual bool bgr() const { return false; }
    // Approximate memory held.
    virtual size_t bytes() const { return 0; }
};

// The conversions between 8-bit and float rows that planes and renders use: bytes / 255; and
// × 255 rounded to nearest (ties to even), saturating, NaN to 0. `bgr` swaps red and blue.
void bytesToFloats(const uint8_t* in, float* out, int n, bool bgr);
void floatsToBytes(const float* in, uint8_t* out, int n, bool bgr);
// Copies `n` pixels of 8-bit RGBA, swapping red and blue when `swap`.
void copyBytes(const uint8_t* in, uint8_t* out, int n, bool swap);
// The same, telling whether every pixel copied was visible (alpha above 0).
bool copyVisibleBytes(const uint8_t* in, uint8_t* out, int n, bool swap);
// While one lives, the copies above on this thread write runs of kStreamedRun pixels and more
// around the caches (no line of the target is read first): for a render's target larger than the
// caches, whose rows are written once and read back only later. Its end fences those stores.
// Shorter runs (a frame's sides beside a photo) cost more streamed than cached.
inline constexpr int kStreamedRun = 1024;
class StreamedCopies {
public:
    explicit StreamedCopies(bool on);
    ~StreamedCopies();
    StreamedCopies(const StreamedCopies&) = delete;
    StreamedCopies& operator=(const StreamedCopies&) = delete;

private:
    bool before_;
};
// The same conversions between 8-bit pixels and planar pieces (the values of bytesToFloats and
// floatsToBytes exactly); planarToRgba (Kernel.h) interleaves planar pieces into float RGBA.
void bytesToPlanar(const uint8_t* in, const PlanarPixels& out, int n, bool bgr);
void planarToBytes(const PlanarPixels& in, uint8_t* out, int n, bool bgr);
// The most pixels of a planar piece a chain works at once.
constexpr int kPlanarPiece = 256;

// A plane over stored pixels (no copy).
PlanePtr matPlane(cv::Mat mat, bool bgr, std::shared_ptr<void> keepAlive = {},
                  std::shared_ptr<const AlphaRuns> alphaRuns = {});
// The Mat view of a pixel buffer (shares its memory).
cv::Mat matOf(const PixelBuffer& buffer);
// A CV_32FC4 RGBA Mat of the plane (shared when the plane already is one).
cv::Mat toFloatRGBA(const Plane& plane);
// Averages blocks of factor × factor pixels (partial blocks at the edges average what they
// hold) into a CV_32FC4 Mat of ceil(size / factor), reading the plane row by row.
cv::Mat reduceByBlocks(const Plane& plane, int factor);
// A lazy plane that combines equally sized planes row by row; null when the sizes differ.
PlanePtr rowCombinePlane(std::vector<PlanePtr> inputs, RowCombineFn fn, RowCombineBytesFn bytes = {});
// A lazy plane of width × height that scales `small` (CV_32FC4, reduced by `factor`) back up,
// bilinear, edges clamped.
PlanePtr enlargePlane(cv::Mat small, int factor, int width, int height);
// A lazy plane whose pieces of rows `rows` computes when they are read; `keepAlive` lives as
// long as the plane.
PlanePtr computedPlane(int width, int height, std::function<void(int y, int x0, int n, float* out)> rows,
                       std::vector<PlanePtr> keepAlive = {});

// Tests: image-kernel outputs are filled with NaN before the kernel writes them, so a pixel a
// kernel leaves out shows (normally the memory is left as the pool hands it out).
void setOutputPoisoned(bool poisoned);
bool outputPoisoned();

} // namespace kiplo::gpu::detail
