// Planes: the pixels of nodes during a render, and conversions between stored formats and float
// RGBA rows.

#include "gpu/Half.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "gpu/VectorTarget.h"

#include <opencv2/core.hpp>

#include <sched.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace kiplo::gpu {

namespace {

// Row-parallel work on the processors the process may use: one worker per processor but one; the calling thread works too, so
// every call makes progress even when the workers are busy with other callers' rows. A call made
// from inside a row range runs its rows on the spot.
class RowPool {
public:
    static RowPool& shared()
    {
        // Never deleted: the detached workers wait on this object's mutex and condition variable
        // for as long as the process runs, and nothing joins them before exit.
        static RowPool* pool = new RowPool(); // lives to the end of the process
        return *pool;
    }

    // Splits the rows into chunks, queues them as one job, works on that job itself, and returns
    // once the last chunk is finished. `fn` is called from several threads at once, on row ranges
    // that do not overlap.
    void run(int height, const std::function<void(int, int)>& fn)
    {
        // Up to four chunks per thread, so a thread that gets cheap rows can take more of them.
        // With 7 workers that is 32 chunks; 20 rows give 20 chunks of one row each.
        const int chunks = std::min(height, workers_ * 4 + 4);
        // A row range that calls back in here runs its rows inline, so a thread in the middle of a
        // chunk never sits waiting for other threads to finish a second job.
        if (nested || chunks <= 1 || workers_ == 0) {
            fn(0, height);
            return;
        }
        // Shared ownership, because a worker may still hold the job, asking for a chunk or
        // releasing its mutex, after this call has returned.
        auto job = std::make_shared<Job>();
        // Only a pointer to the caller's function is kept. It stays valid for every chunk, since
        // `run` waits for all of them; a worker arriving later is given a number past the end and
        // does not touch it.
        job->fn = &fn;
        job->height = height;
        job->chunks = chunks;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        wake_.notify_all();
        work(*job);
        std::unique_lock lock(job->mutex);
        // Chunks claimed by workers may still be running when the caller finds none left. Counting
        // and waiting under the same mutex loses no wake-up and makes the rows written by the
        // workers visible here.
        job->finished.wait(lock, [&] { return job->done == job->chunks; });
    }

private:
    struct Job {
        const std::function<void(int, int)>* fn = nullptr;
        int height = 0;
        int chunks = 0;
        // The next unclaimed chunk. It goes on growing past `chunks` as threads keep asking, so a
        // value of `chunks` or more means that nothing is left to claim.
        std::atomic<int> next{0};
        int done = 0; // guarded by mutex
        std::mutex mutex;
        std::condition_variable finished;
    };

    RowPool()
    {
        // The calling thread makes up the count. With one usable processor there are no workers,
        // and `run` does everything inline.
        workers_ = usableProcessors() - 1;
        for (int i = 0; i < workers_; ++i)
            std::thread([this] { loop(); }).detach();
    }

    // Runs chunks of `job` until none is left; returns whether it ran any.
    static bool work(Job& job)
    {
        bool any = false;
        for (;;) {
            // The atomic increment gives each chunk number to exactly one thread, whether a worker
            // or the caller.
            const int c = job.next.fetch_add(1);
            if (c >= job.chunks)
                return any;
            any = true;
            // Neighbouring chunks share a boundary, so no row is skipped or done twice: 10 rows in
            // 4 chunks give 0-2, 2-5, 5-7 and 7-10. The product is taken in 64 bits because height
            // times chunk number can exceed an int.
            const int y0 = int(int64_t(job.height) * c / job.chunks);
            const int y1 = int(int64_t(job.height) * (c + 1) / job.chunks);
            nested = true;
            (*job.fn)(y0, y1);
            nested = false;
            // Taken after the rows are written, so whoever sees the full count under this mutex
            // also sees the pixels.
            std::lock_guard lock(job.mutex);
            if (++job.done == job.chunks)
                job.finished.notify_all();
        }
    }

    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                // A job stays at the head of the queue while it has unclaimed chunks, so that
                // several workers can join it. `run` never removes its job; a worker that finds it
                // used up does, which may be after the caller has already returned.
                wake_.wait(lock, [&] { return !queue_.empty(); });
                job = queue_.front();
                if (job->next.load() >= job->chunks) {
                    queue_.pop_front(); // every chunk claimed
                    continue;
                }
            }
            work(*job);
        }
    }

    // Set on a thread while it runs a chunk, including the calling thread; `run` reads it to
    // recognise a call from inside a row range.
    static thread_local bool nested;
    int workers_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
};

thread_local bool RowPool::nested = false;

} // namespace

// Counts the processors in the calling thread's affinity mask, which can be fewer than the machine
// has. If the mask can't be read, the hardware count is used, raised to 1 because the standard
// library may report 0 for unknown.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Float lanes per vector: 16, 8 or 4. The 16-lane answer needs all four AVX-512 feature sets, as
// the code chosen by it also works on bytes, and the 8-lane answer needs FMA besides AVX2. Found
// once and kept, since the processor does not change.
int widestVectorLanes()
{
    static const int lanes = [] {
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
            return 16;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return 8;
#endif
        return 4;
    }();
    return lanes;
}

// An argument of 0 or more replaces a limit shared by the whole process, 0 meaning no limit; a
// negative one only reads. The limit can narrow but not widen: on a 16-lane processor, 8 gives 8
// and 32 still gives 16.
int planarLanes(int narrowTo)
{
    static std::atomic<int> narrowed{0};
    if (narrowTo >= 0)
        narrowed = narrowTo;
    const int n = narrowed.load();
    return n > 0 ? std::min(n, widestVectorLanes()) : widestVectorLanes();
}

// Calls `fn` on ranges that together cover 0 to `height`, and returns when all are done. A height
// of zero or less makes no call at all, so `fn` need not handle an empty image.
void parallelRows(int height, const std::function<void(int, int)>& fn)
{
    if (height <= 0)
        return;
    // Small jobs are not worth waking the pool.
    if (height < 8) {
        fn(0, height);
        return;
    }
    RowPool::shared().run(height, fn);
}

} // namespace kiplo::gpu

namespace kiplo::gpu::detail {

#if defined(__SSE2__)
namespace {

// Four pixels with red and blue swapped.
inline __m128i swapRedBlue(__m128i v)
{
    // Green and alpha stay under the `keep` mask, while the lowest and third bytes trade places by
    // 16-bit shifts: 0xff102030 becomes 0xff302010.
    const __m128i keep = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
    return _mm_or_si128(_mm_and_si128(v, keep),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
}

} // namespace
#endif

void bytesToFloats(const uint8_t* in, float* out, int n, bool bgr)
{
    // Each byte times 1/255 in single precision (as OpenCV's conversion computes it; a test
    // holds the two equal).
    const float k = float(1.0 / 255.0);
    int i = 0;
#if defined(__SSE2__)
    const __m128 kk = _mm_set1_ps(k);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * 4));
        if (bgr)
            v = swapRedBlue(v);
        // Interleaving with zero widens the unsigned bytes to 16 bits, and again to 32 below,
        // without sign extension, so 200 stays 200 rather than turning negative.
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        float* o = out + size_t(i) * 4;
        _mm_storeu_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), kk));
        _mm_storeu_ps(o + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), kk));
        _mm_storeu_ps(o + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), kk));
        _mm_storeu_ps(o + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), kk));
    }
#endif
    // The pixels that do not fill a vector, or all of them without SSE2. Six pixels are four above
    // and two here, with the same multiplication and so the same values.
    for (; i < n; ++i) {
        const uint8_t* p = in + size_t(i) * 4;
        float* o = out + size_t(i) * 4;
        o[0] = float(p[bgr ? 2 : 0]) * k;
        o[1] = float(p[1]) * k;
        o[2] = float(p[bgr ? 0 : 2]) * k;
        o[3] = float(p[3]) * k;
    }
}

void floatsToBytes(const float* in, uint8_t* out, int n, bool bgr)
{
    int i = 0;
#if defined(__SSE2__)
    // × 255, rounded to nearest even, saturated, NaN to 0 (the steps of OpenCV's conversion).
    const __m128 k = _mm_set1_ps(255.0f);
    for (; i + 4 <= n; i += 4) {
        const float* p = in + size_t(i) * 4;
        // Rounds in the processor's current mode, by default to nearest even: 0.5 gives 127.5,
        // then 128. NaN and values too large for 32 bits become the most negative integer, which
        // the packing below turns into 0.
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p), k));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p + 4), k));
        const __m128i c = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p + 8), k));
        const __m128i d = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p + 12), k));
        // The first packing saturates to signed 16 bits, the second to 0..255, so 2.0 (510) ends
        // as 255 and a negative value as 0. The argument order keeps the four pixels in sequence.
        const __m128i v = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), bgr ? swapRedBlue(v) : v);
    }
#endif
    if (i < n) {
        const cv::Mat src(1, n - i, CV_32FC4, const_cast<float*>(in + size_t(i) * 4));
        // Wraps the output without owning it. Size and type already match what `convertTo`
        // produces, so it writes straight into `out` instead of allocating.
        cv::Mat dst(1, n - i, CV_8UC4, out + size_t(i) * 4);
        src.convertTo(dst, CV_8U, 255.0);
        if (bgr)
            for (uint8_t* o = out + size_t(i) * 4; i < n; ++i, o += 4)
                std::swap(o[0], o[2]);
    }
}

namespace {

#if defined(__x86_64__)
// Asked apart from `planarLanes`, so the byte copies need no FMA and keep their eight-pixel steps
// when the planar code is narrowed.
bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return avx2;
}

// Eight pixels a step: copied (red and blue swapped when `swap`), and whether any was clear.
__attribute__((target("avx2"))) int copyEightsAvx2(const uint8_t* in, uint8_t* out, int n, bool swap, bool& clear)
{
    // The byte shuffle works within each 128-bit half, which is why the same sixteen indices
    // appear twice.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                           10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u)), zero = _mm256_setzero_si256();
    __m256i anyClear = zero;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size_t(i) * 4));
        // The comparison sets all bits of a pixel whose alpha byte is 0. Gathering these with OR
        // leaves one test for after the loop instead of a branch at each step.
        anyClear = _mm256_or_si256(anyClear, _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(i) * 4), swap ? _mm256_shuffle_epi8(v, order) : v);
    }
    clear = !_mm256_testz_si256(anyClear, anyClear);
    return i;
}

// The same, sixteen pixels a step.
KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
int copySixteensAvx512(const uint8_t* in, uint8_t* out, int n, bool swap, bool& clear)
{
    // Bytes 2 1 0 3 of each pixel.
    const __m512i order = _mm512_set4_epi32(0x0f0c0d0e, 0x0b08090a, 0x07040506, 0x03000102);
    const __m512i alpha = _mm512_set1_epi32(int(0xff000000u));
    // One bit per pixel position, cleared for good once a pixel at that position has alpha 0. If
    // fewer than sixteen pixels come in, it stays full and `clear` becomes false.
    __mmask16 visible = 0xffff;
    int i = 0;
    if (swap)
        for (; i + 16 <= n; i += 16) {
            const __m512i v = _mm512_loadu_si512(in + size_t(i) * 4);
            visible &= _mm512_test_epi32_mask(v, alpha);
            _mm512_storeu_si512(out + size_t(i) * 4, _mm512_shuffle_epi8(v, order));
        }
    else
        for (; i + 16 <= n; i += 16) {
            const __m512i v = _mm512_loadu_si512(in + size_t(i) * 4);
            visible &= _mm512_test_epi32_mask(v, alpha);
            _mm512_storeu_si512(out + size_t(i) * 4, v);
        }
    clear = visible != 0xffff;
    return i;
}
KIPLO_VECTOR_TARGET_END

// The same around the caches, from pixel `from` (where `out` meets a 64-byte line) on; the caller
// copies any tail and fences the stores (StreamedCopies).
KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
int streamSixteensAvx512(const uint8_t* in, uint8_t* out, int from, int n, bool swap, bool& clear)
{
    const __m512i order = _mm512_set4_epi32(0x0f0c0d0e, 0x0b08090a, 0x07040506, 0x03000102);
    const __m512i alpha = _mm512_set1_epi32(int(0xff000000u));
    __mmask16 visible = 0xffff;
    int i = from;
    for (; i + 16 <= n; i += 16) {
        const __m512i v = _mm512_loadu_si512(in + size_t(i) * 4);
        visible &= _mm512_test_epi32_mask(v, alpha);
        // This store requires a 64-byte aligned address, and an unaligned one faults. The caller
        // must therefore choose `from` so that `out + from * 4` begins a cache line; steps of 64
        // bytes then keep to it.
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + size_t(i) * 4), swap ? _mm512_shuffle_epi8(v, order) : v);
    }
    // Adds to the flag instead of replacing it as the cached versions do, because the caller has
    // already recorded the result for the head there.
    clear = clear || visible != 0xffff;
    return i;
}
KIPLO_VECTOR_TARGET_END

thread_local bool streamedCopies = false;
#endif

// Copies `n` pixels as copyBytes does; false when any of them is clear (alpha 0).
bool copyCached(const uint8_t* in, uint8_t* out, int n, bool swap)
{
    // `i` passes from the widest loop to the narrower ones, each taking up where the last stopped.
    // With sixteen lanes, 31 pixels go as 16, then three fours, then 3 single ones.
    int i = 0;
    bool clear = false;
#if defined(__x86_64__)
    if (planarLanes() >= 16)
        i = copySixteensAvx512(in, out, n, swap, clear);
    else if (hasAvx2())
        i = copyEightsAvx2(in, out, n, swap, clear);
#endif
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), zero = _mm_setzero_si128();
    __m128i anyClear = zero;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * 4));
        anyClear = _mm_or_si128(anyClear, _mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), swap ? swapRedBlue(v) : v);
    }
    // The wider loop may have found a clear pixel already, so its answer is kept.
    clear = clear || _mm_movemask_epi8(anyClear) != 0;
#endif
    for (; i < n; ++i) {
        const uint8_t* p = in + size_t(i) * 4;
        uint8_t* o = out + size_t(i) * 4;
        const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
        o[0] = swap ? b : r;
        o[1] = g;
        o[2] = swap ? r : b;
        o[3] = a;
        clear = clear || a == 0;
    }
    return !clear;
}

// The same; long runs of a streamed target go around the caches from its first whole line on.
bool copyCounting(const uint8_t* in, uint8_t* out, int n, bool swap)
{
#if defined(__x86_64__)
    const auto at = reinterpret_cast<uintptr_t>(out);
    // Streaming needs `out` on a 4-byte boundary; otherwise no whole number of pixels would reach
    // the start of a cache line.
    if (streamedCopies && n >= kStreamedRun && at % 4 == 0 && planarLanes() >= 16) {
        // Pixels up to the next 64-byte line: an address 20 bytes into a line leaves 44 bytes, or
        // 11 pixels, and one already on a line leaves 0.
        const int head = int(((64 - at % 64) % 64) / 4);
        bool clear = !copyCached(in, out, head, swap);
        const int i = streamSixteensAvx512(in, out, head, n, swap, clear);
        // Stored before the flags are combined. Written directly after `&&`, the copy itself would
        // be skipped whenever a clear pixel had been found earlier, leaving the tail unwritten.
        const bool tailVisible = copyCached(in + size_t(i) * 4, out + size_t(i) * 4, n - i, swap);
        return !clear && tailVisible;
    }
#endif
    return copyCached(in, out, n, swap);
}

} // namespace

void copyBytes(const uint8_t* in, uint8_t* out, int n, bool swap)
{
#if defined(__x86_64__)
    // The flag belongs to the thread, set by a `StreamedCopies` object in scope. The answer about
    // clear pixels is dropped here.
    if (streamedCopies) {
        copyCounting(in, out, n, swap);
        return;
    }
#endif
    if (!swap)
        std::memcpy(out, in, size_t(n) * 4);
    else
        copyCounting(in, out, n, true);
}

// Returns false when a pixel has alpha 0, but copies all `n` pixels in either case, so `out` is
// complete whatever the answer.
bool copyVisibleBytes(const uint8_t* in, uint8_t* out, int n, bool swap) { return copyCounting(in, out, n, swap); }

#if defined(__x86_64__)
// Switches streaming for the current thread and remembers the earlier setting, so that scopes can
// nest. Threads of the row pool do not inherit it: the object has to be made inside the row
// function, on the thread that copies, and destroyed there before the rows are reported done.
StreamedCopies::StreamedCopies(bool on) : before_(std::exchange(streamedCopies, on)) {}
StreamedCopies::~StreamedCopies()
{
    // What went around the caches reaches memory before other threads are told the rows are done.
    if (streamedCopies)
        _mm_sfence();
    streamedCopies = before_;
}
#else
// Other processors have no streaming path here, so the object changes nothing.
StreamedCopies::StreamedCopies(bool) : before_(false) {}
StreamedCopies::~StreamedCopies() = default;
#endif

void bytesToPlanar(const uint8_t* in, const PlanarPixels& out, int n, bool bgr)
{
    // Byte values times 1/255 in single precision, as the interleaved conversion computes them.
    const float k = float(1.0 / 255.0);
    // `bgr` describes the input: its first byte then goes to plane 2 and its third to plane 0.
    // `__restrict` promises the compiler that the planes do not overlap, so callers must pass four
    // separate ones.
    float* __restrict r = out.c[bgr ? 2 : 0];
    float* __restrict g = out.c[1];
    float* __restrict b = out.c[bgr ? 0 : 2];
    float* __restrict a = out.c[3];
    for (int i = 0; i < n; ++i, in += 4) {
        r[i] = float(in[0]) * k;
        g[i] = float(in[1]) * k;
        b[i] = float(in[2]) * k;
        a[i] = float(in[3]) * k;
    }
}

#if defined(__x86_64__)
namespace {

// The planar pieces to bytes on wider vectors, with the steps of floatsToBytes (× 255, rounded to
// nearest even, NaN and values out of range of 32 bits to 0, then saturated): the same bytes.
// Each returns how many pixels it wrote (whole vectors).
KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
int planarToBytes16(const float* r, const float* g, const float* b, const float* a, uint8_t* out, int n)
{
    // The zero-masked forms: the plain ones leave a source undefined, which GCC warns of.
    const __mmask16 all = 0xffff;
    const __m512 k = _mm512_set1_ps(255.0f);
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(255);
    // Clamping to 0..255 in 32 bits before the shift keeps a channel from spilling into its
    // neighbours: 2.0 gives 510, then 255. Values that could not be converted are negative by then
    // and become 0.
    auto level = [&](const float* p, unsigned shift) {
        const __m512i v = _mm512_maskz_cvtps_epi32(all, _mm512_maskz_mul_ps(all, _mm512_loadu_ps(p), k));
        return _mm512_maskz_slli_epi32(all, _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, v, zero), top), shift);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Builds each pixel as one little-endian 32-bit number, red in the lowest byte and alpha
        // in the highest, so the store leaves the bytes in memory order.
        const __m512i v = _mm512_or_si512(_mm512_or_si512(level(r + i, 0), level(g + i, 8)),
                                          _mm512_or_si512(level(b + i, 16), level(a + i, 24)));
        _mm512_storeu_si512(out + size_t(i) * 4, v);
    }
    return i;
}
KIPLO_VECTOR_TARGET_END

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_8)
int planarToBytes8(const float* r, const float* g, const float* b, const float* a, uint8_t* out, int n)
{
    const __m256 k = _mm256_set1_ps(255.0f);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    // The same clamping as in the sixteen-lane version; the shifts into place follow at the call.
    auto level = [&](const float* p) {
        const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(p), k));
        return _mm256_min_epi32(_mm256_max_epi32(v, zero), top);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_or_si256(_mm256_or_si256(level(r + i), _mm256_slli_epi32(level(g + i), 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(level(b + i), 16), _mm256_slli_epi32(level(a + i), 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(i) * 4), v);
    }
    return i;
}
KIPLO_VECTOR_TARGET_END

} // namespace
#endif

void planarToBytes(const PlanarPixels& in, uint8_t* out, int n, bool bgr)
{
    // Red and blue are exchanged by choosing the source planes, so the loops below are the same
    // for both byte orders.
    const float* r = in.c[bgr ? 2 : 0];
    const float* g = in.c[1];
    const float* b = in.c[bgr ? 0 : 2];
    const float* a = in.c[3];
    int i = 0;
#if defined(__x86_64__)
    const int lanes = planarLanes();
    if (lanes >= 16)
        i = planarToBytes16(r, g, b, a, out, n);
    else if (lanes >= 8)
        i = planarToBytes8(r, g, b, a, out, n);
#endif
#if defined(__SSE2__)
    // × 255, rounded to nearest even, saturated (NaN to 0): the steps of floatsToBytes.
    const __m128 k = _mm_set1_ps(255.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128i rr = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(r + i), k));
        const __m128i gg = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(g + i), k));
        const __m128i bb = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(b + i), k));
        const __m128i aa = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(a + i), k));
        // r0..r3 g0..g3 b0..b3 a0..a3, then interleaved by pixel.
        const __m128i x = _mm_packus_epi16(_mm_packs_epi32(rr, gg), _mm_packs_epi32(bb, aa));
        // The first interleave gives r0 b0 r1 b1 r2 b2 r3 b3 g0 a0 g1 a1 g2 a2 g3 a3; interleaving
        // its two halves again gives r0 g0 b0 a0 r1 and so on.
        const __m128i t = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8)));
    }
#endif
    if (i < n) {
        float rest[4 * 4];
        for (int j = i; j < n; ++j) {
            float* p = rest + (j - i) * 4;
            p[0] = r[j];
            p[1] = g[j];
            p[2] = b[j];
            p[3] = a[j];
        }
        // No swap here: the plane pointers chosen at the top have already put the channels in the
        // wanted order.
        floatsToBytes(rest, out + size_t(i) * 4, n - i, false);
    }
}

// The general route to bytes, for planes that have nothing faster: reads float pixels into a stack
// buffer of 8 KiB and rounds them, piece by piece. 1200 pixels go as 512, 512 and 176.
void Plane::readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const
{
    constexpr int kPiece = 512;
    float row[kPiece * 4];
    for (int x = 0; x < n; x += kPiece) {
        const int m = std::min(kPiece, n - x);
        readRow(y, x0 + x, m, row);
        floatsToBytes(row, out + size_t(x) * 4, m, bgr);
    }
}

namespace {

// A plane over pixels that already lie in memory. Four-channel bytes can be handed out as stored
// or copied without going through float; the other types go through `readRow`.
class MatPlane final : public Plane {
public:
    MatPlane(cv::Mat m, bool bgr, std::shared_ptr<void> keep, std::shared_ptr<const AlphaRuns> runs)
        : mat_(std::move(m)), bgr_(bgr), keep_(std::move(keep)), runs_(std::move(runs))
    {
        width = mat_.cols;
        height = mat_.rows;
    }
    const cv::Mat* mat() const override { return &mat_; }
    bool bgr() const override { return bgr_; }
    size_t bytes() const override { return mat_.total() * mat_.elemSize(); }
    ByteRows byteRows() const override { return mat_.type() == CV_8UC4 ? ByteRows::Stored : ByteRows::None; }
    // Gives a pointer into the matrix, not a copy, so it and the runs are valid only while this
    // plane lives. Other pixel types give an empty result, which matches `byteRows` answering
    // None.
    StoredRow storedRow(int y, int x0) const override
    {
        if (mat_.type() != CV_8UC4)
            return {};
        return {mat_.ptr<uint8_t>(y) + size_t(x0) * 4, bgr_, runs_.get(), y, x0, mat_.cols};
    }

    void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const override
    {
        if (mat_.type() != CV_8UC4) {
            Plane::readRowBytes(y, x0, n, out, bgr);
            return;
        }
        // Swaps only when the order asked for differs from the stored one; BGR asked of a BGR
        // matrix is a plain copy.
        copyBytes(mat_.ptr<uint8_t>(y) + size_t(x0) * 4, out, n, bgr != bgr_);
    }

    // Bytes are brought into RGBA order here, while half and float pixels come out in the order
    // stored. Single-channel types repeat their value in red, green and blue with alpha 1, and a
    // type not listed reads as transparent black.
    void readRow(int y, int x0, int n, float* out) const override
    {
        const int type = mat_.type();
        if (type == CV_8UC4) {
            bytesToFloats(mat_.ptr<uint8_t>(y) + size_t(x0) * 4, out, n, bgr_);
        } else if (type == CV_32FC4) {
            const float* p = mat_.ptr<float>(y) + size_t(x0) * 4;
            std::copy(p, p + size_t(n) * 4, out);
        } else if (type == CV_16FC4) {
            halvesToFloats(mat_.ptr<uint16_t>(y) + size_t(x0) * 4, out, size_t(n) * 4);
        } else if (type == CV_8UC1) {
            const uint8_t* p = mat_.ptr<uint8_t>(y) + x0;
            for (int i = 0; i < n; ++i, out += 4) {
                out[0] = out[1] = out[2] = p[i] * (1.0f / 255.0f);
                out[3] = 1.0f;
            }
        } else if (type == CV_32FC1) {
            const float* p = mat_.ptr<float>(y) + x0;
            for (int i = 0; i < n; ++i, out += 4) {
                out[0] = out[1] = out[2] = p[i];
                out[3] = 1.0f;
            }
        } else {
            std::fill(out, out + size_t(n) * 4, 0.0f);
        }
    }

private:
    cv::Mat mat_;
    bool bgr_;
    // Never read: it holds the owner of the pixels when `mat_` only wraps memory, as the matrices
    // made by `matOf` do.
    std::shared_ptr<void> keep_;
    std::shared_ptr<const AlphaRuns> runs_;
};

} // namespace

PlanePtr matPlane(cv::Mat mat, bool bgr, std::shared_ptr<void> keepAlive, std::shared_ptr<const AlphaRuns> alphaRuns)
{
    return std::make_shared<MatPlane>(std::move(mat), bgr, std::move(keepAlive), std::move(alphaRuns));
}

AlphaRuns::AlphaRuns(int rows) : rows_(std::make_unique<Row[]>(size_t(std::max(rows, 0)))), count_(std::max(rows, 0)) {}

// Scans a row at its first request and keeps the result, so later calls for the same `y` ignore
// `pixels` and `width`. `pixels` must point to the row's first pixel, and the runs describe the
// row as it was at that first call. A row out of range gives an empty list.
const std::vector<AlphaRuns::Run>& AlphaRuns::row(int y, const uint8_t* pixels, int width) const
{
    static const std::vector<Run> none;
    if (y < 0 || y >= count_)
        return none;
    Row& r = rows_[size_t(y)];
    std::call_once(r.once, [&] {
        // Each quad: 0 clear, 1 opaque, 2 neither; equal quads make a run.
        auto kind = [&](int x) {
            const uint8_t* p = pixels + size_t(x) * 4 + 3;
            const uint8_t a = p[0];
            if (p[4] != a || p[8] != a || p[12] != a)
                return 2;
            return a == 0 ? 0 : a == 255 ? 1 : 2;
        };
        int start = 0, current = -1;
        // Ends the run that began at `start`. Quads of kind 2 and runs shorter than `kMinRun`
        // leave no entry, so a gap between entries means only that nothing is promised about those
        // pixels.
        auto close = [&](int end) {
            if (current >= 0 && current < 2 && end - start >= kMinRun)
                r.runs.push_back({start, end, current == 1});
        };
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const int k = kind(x);
            if (k != current) {
                close(x);
                start = x;
                current = k;
            }
        }
        // Closes the last run at the last whole quad. With a width of 10 it ends at 8, and pixels
        // 8 and 9 are in no run.
        close(x);
    });
    return r.runs;
}

// Wraps the buffer without copying or owning it, so the buffer must outlive the matrix, and the
// `const_cast` means a write to the matrix would change the buffer. BGRA8 and RGBA8 give the same
// type: the channel order has to travel separately, as the `bgr` argument of `matPlane`.
cv::Mat matOf(const PixelBuffer& b)
{
    int type = CV_8UC4;
    switch (b.format()) {
    case PixelFormat::BGRA8:
    case PixelFormat::RGBA8: type = CV_8UC4; break;
    case PixelFormat::Gray8: type = CV_8UC1; break;
    case PixelFormat::RGBA16F: type = CV_16FC4; break;
    case PixelFormat::RGBA32F: type = CV_32FC4; break;
    case PixelFormat::GrayF32: type = CV_32FC1; break;
    }
    return cv::Mat(b.height(), b.width(), type, const_cast<uint8_t*>(b.data()), b.stride());
}

cv::Mat toFloatRGBA(const Plane& plane)
{
    // Returns the plane's own matrix, sharing its pixels, when they already have the right form. A
    // caller that writes to the result must clone it first.
    if (const cv::Mat* m = plane.mat(); m && m->type() == CV_32FC4 && !plane.bgr())
        return *m;
    cv::Mat out = pooledMat(plane.height, plane.width, CV_32FC4);
    parallelRows(plane.height, [&](int y0, int y1) {
        // In pieces, so that a chain of steps works on data in the L1 cache.
        constexpr int kPiece = 512;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < plane.width; x += kPiece)
                plane.readRow(y, x, std::min(kPiece, plane.width - x), out.ptr<float>(y) + size_t(x) * 4);
    });
    return out;
}

// Averages blocks of `f` by `f` pixels into one. Sizes round up, so partial blocks at the right
// and bottom edges keep a pixel of their own: a width of 10 with `f` 4 gives 3 columns, the last
// averaged over 2.
cv::Mat reduceByBlocks(const Plane& plane, int f)
{
    f = std::max(1, f);
    const int sw = (plane.width + f - 1) / f, sh = (plane.height + f - 1) / f;
    cv::Mat out(sh, sw, CV_32FC4);
    parallelRows(sh, [&](int j0, int j1) {
        // Made inside the row function, so threads working at the same time do not share them.
        std::vector<float> row(size_t(plane.width) * 4);
        std::vector<float> acc(size_t(sw) * 4);
        for (int j = j0; j < j1; ++j) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const int y0 = j * f, y1 = std::min(plane.height, y0 + f);
            // Sums a whole source row into all block columns before reading the next, so each
            // source row is read once and in one piece.
            for (int y = y0; y < y1; ++y) {
                plane.readRow(y, 0, plane.width, row.data());
                const float* p = row.data();
                for (int i = 0; i < sw; ++i) {
                    float* a = acc.data() + size_t(i) * 4;
                    // The last column may have fewer than `f` pixels. These counts add up to the
                    // plane's width, which is what lets `p` run on from block to block.
                    const int count = std::min(f, plane.width - i * f);
                    for (int x = 0; x < count; ++x, p += 4) {
                        a[0] += p[0];
                        a[1] += p[1];
                        a[2] += p[2];
                        a[3] += p[3];
                    }
                }
            }
            float* o = out.ptr<float>(j);
            for (int i = 0; i < sw; ++i) {
                const int bw = std::min(plane.width, (i + 1) * f) - i * f;
                // Divides by the pixels really summed, so edge blocks are not darkened: 2 columns
                // by 4 rows gives 1/8.
                const float k = 1.0f / float(bw * (y1 - y0));
                for (int c = 0; c < 4; ++c)
                    o[i * 4 + c] = acc[size_t(i) * 4 + c] * k;
            }
        }
    });
    return out;
}

namespace {

// Enlarges a small float RGBA matrix by bilinear interpolation while rows are being read; only the
// small one is stored. It must have at least one row and one column, as the clamps below need a
// valid range.
class EnlargedPlane final : public Plane {
public:
    EnlargedPlane(cv::Mat small, int factor, int w, int h) : small_(std::move(small)), f_(float(factor))
    {
        width = w;
        height = h;
    }
    size_t bytes() const override { return small_.total() * small_.elemSize(); }
    void readRow(int y, int x0, int n, float* out) const override
    {
        const int sw = small_.cols, sh = small_.rows;
        // Maps pixel centres to pixel centres. With a factor of 4, row 6 gives 6.5 / 4 - 0.5 =
        // 1.125: rows 1 and 2, the second weighted 0.125. Row 0 gives -0.375, clamped to 0, so the
        // edges repeat the outermost pixels.
        const float v = std::clamp((float(y) + 0.5f) / f_ - 0.5f, 0.0f, float(sh - 1));
        const int r0 = std::min(int(v), sh - 1), r1 = std::min(r0 + 1, sh - 1);
        const float ty = v - float(r0);
        const float* a = small_.ptr<float>(r0);
        const float* b = small_.ptr<float>(r1);
        for (int i = 0; i < n; ++i, out += 4) {
            const float u = std::clamp((float(x0 + i) + 0.5f) / f_ - 0.5f, 0.0f, float(sw - 1));
            const int c0 = std::min(int(u), sw - 1), c1 = std::min(c0 + 1, sw - 1);
            const float tx = u - float(c0);
            for (int c = 0; c < 4; ++c) {
                const float top = a[c0 * 4 + c] + (a[c1 * 4 + c] - a[c0 * 4 + c]) * tx;
                const float bottom = b[c0 * 4 + c] + (b[c1 * 4 + c] - b[c0 * 4 + c]) * tx;
                out[c] = top + (bottom - top) * ty;
            }
        }
    }

private:
    cv::Mat small_;
    float f_;
};

} // namespace

namespace {

// Computes rows from several planes of equal size as they are read, storing no result of its own.
// There must be at least one input, as the first gives the size.
class RowCombinePlane final : public Plane {
public:
    RowCombinePlane(std::vector<PlanePtr> inputs, RowCombineFn fn, RowCombineBytesFn bytes)
        : inputs_(std::move(inputs)), fn_(std::move(fn)), bytes_(std::move(bytes))
    {
        width = inputs_[0]->width;
        height = inputs_[0]->height;
        storedInputs_ = std::all_of(inputs_.begin(), inputs_.end(),
                                    [](const PlanePtr& p) { return p->byteRows() == ByteRows::Stored; });
    }
    // Bytes need a byte function and stored bytes in every input. The result is called Rounded,
    // not Stored, so a combination of such planes takes the float route.
    ByteRows byteRows() const override { return bytes_ && storedInputs_ ? ByteRows::Rounded : ByteRows::None; }
    void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const override
    {
        if (byteRows() == ByteRows::None) {
            Plane::readRowBytes(y, x0, n, out, bgr);
            return;
        }
        // Up to four inputs fit on the stack, which spares an allocation for each row read.
        StoredRow few[4];
        std::vector<StoredRow> many(inputs_.size() > 4 ? inputs_.size() : 0);
        StoredRow* rows = many.empty() ? few : many.data();
        for (size_t i = 0; i < inputs_.size(); ++i)
            rows[i] = inputs_[i]->storedRow(y, x0);
        bytes_(y, x0, n, rows, out, bgr);
    }
    void readRow(int y, int x0, int n, float* out) const override
    {
        // The first input is read straight into `out`, so `fn_` finds it there and replaces it
        // with the result. The others follow in `rows`, starting with input 1; with a single input
        // that list is empty.
        inputs_[0]->readRow(y, x0, n, out);
        // Buffers per call: an input may itself be a combined plane reading on this thread.
        std::vector<float> others((inputs_.size() - 1) * size_t(n) * 4);
        std::vector<const float*> rows(inputs_.size() - 1);
        for (size_t i = 1; i < inputs_.size(); ++i) {
            float* row = others.data() + (i - 1) * size_t(n) * 4;
            inputs_[i]->readRow(y, x0, n, row);
            rows[i - 1] = row;
        }
        fn_(y, x0, n, out, rows.data());
    }

private:
    std::vector<PlanePtr> inputs_;
    RowCombineFn fn_;
    RowCombineBytesFn bytes_;
    bool storedInputs_ = false;
};

} // namespace

PlanePtr rowCombinePlane(std::vector<PlanePtr> inputs, RowCombineFn fn, RowCombineBytesFn bytes)
{
    // Inputs that are null or differ in size give no plane. The null test comes first, so a null
    // first input returns before its size is read.
    for (const PlanePtr& p : inputs)
        if (!p || p->width != inputs[0]->width || p->height != inputs[0]->height)
            return nullptr;
    return std::make_shared<RowCombinePlane>(std::move(inputs), std::move(fn), std::move(bytes));
}

PlanePtr enlargePlane(cv::Mat small, int factor, int width, int height)
{
    return std::make_shared<EnlargedPlane>(std::move(small), factor, width, height);
}

namespace {

// Stores no pixels: each read calls the function again. Reads inside `parallelRows` come from
// several threads at once, so the function must allow that. `keep_` only holds planes alive for
// it.
class ComputedPlane final : public Plane {
public:
    ComputedPlane(int w, int h, std::function<void(int, int, int, float*)> rows, std::vector<PlanePtr> keep)
        : rows_(std::move(rows)), keep_(std::move(keep))
    {
        width = w;
        height = h;
    }
    void readRow(int y, int x0, int n, float* out) const override { rows_(y, x0, n, out); }

private:
    std::function<void(int, int, int, float*)> rows_;
    std::vector<PlanePtr> keep_;
};

std::atomic<bool> poisonOutputs{false};

} // namespace

PlanePtr computedPlane(int width, int height, std::function<void(int y, int x0, int n, float* out)> rows,
                       std::vector<PlanePtr> keepAlive)
{
    return std::make_shared<ComputedPlane>(width, height, std::move(rows), std::move(keepAlive));
}

void setOutputPoisoned(bool poisoned) { poisonOutputs = poisoned; }
bool outputPoisoned() { return poisonOutputs; }

} // namespace kiplo::gpu::detail

namespace kiplo::gpu {

void planarToRgba(const PlanarPixels& in, float* out, int n)
{
    const float* r = in.c[0];
    const float* g = in.c[1];
    const float* b = in.c[2];
    const float* a = in.c[3];
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 rr = _mm_loadu_ps(r + i), gg = _mm_loadu_ps(g + i), bb = _mm_loadu_ps(b + i),
                     aa = _mm_loadu_ps(a + i);
        // `rg0` holds r0 g0 r1 g1 and `ba0` holds b0 a0 b1 a1; joining their low halves gives
        // pixel 0 and their high halves pixel 1. `_mm_movehl_ps` puts the high half of its second
        // argument first, hence the reversed order in those calls.
        const __m128 rg0 = _mm_unpacklo_ps(rr, gg), rg1 = _mm_unpackhi_ps(rr, gg);
        const __m128 ba0 = _mm_unpacklo_ps(bb, aa), ba1 = _mm_unpackhi_ps(bb, aa);
        float* o = out + size_t(i) * 4;
        _mm_storeu_ps(o, _mm_movelh_ps(rg0, ba0));
        _mm_storeu_ps(o + 4, _mm_movehl_ps(ba0, rg0));
        _mm_storeu_ps(o + 8, _mm_movelh_ps(rg1, ba1));
        _mm_storeu_ps(o + 12, _mm_movehl_ps(ba1, rg1));
    }
#endif
    for (; i < n; ++i) {
        float* o = out + size_t(i) * 4;
        o[0] = r[i];
        o[1] = g[i];
        o[2] = b[i];
        o[3] = a[i];
    }
}

void rgbaToPlanar(const float* in, const PlanarPixels& out, int n)
{
    float* r = out.c[0];
    float* g = out.c[1];
    float* b = out.c[2];
    float* a = out.c[3];
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const float* p = in + size_t(i) * 4;
        __m128 p0 = _mm_loadu_ps(p), p1 = _mm_loadu_ps(p + 4), p2 = _mm_loadu_ps(p + 8), p3 = _mm_loadu_ps(p + 12);
        // Turns four pixels into four channels: afterwards `p0` holds the reds, `p1` the greens,
        // `p2` the blues and `p3` the alphas. Values are only moved, not scaled or clamped.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_storeu_ps(r + i, p0);
        _mm_storeu_ps(g + i, p1);
        _mm_storeu_ps(b + i, p2);
        _mm_storeu_ps(a + i, p3);
    }
#endif
    for (; i < n; ++i) {
        const float* p = in + size_t(i) * 4;
        r[i] = p[0];
        g[i] = p[1];
        b[i] = p[2];
        a[i] = p[3];
    }
}

} // namespace kiplo::gpu
