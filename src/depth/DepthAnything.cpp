/*
 * Loads the depth model once in the background and turns photos into grey depth images. A request
 * first settles whether the model is there: asynchronous ones queue a closure that the main thread
 * runs after the load, blocking ones wait on a semaphore that the load task signals itself. Both
 * end in predictDepth, which stretches the bitmap to the model's input, runs the model and scales
 * the output back. The shared state sits in Impl behind one mutex, which is released before the
 * model is made or run and before callbacks are called.
 */
#include "depth/DepthAnything.h"

#include "depth/GreyMaps.h"
#include "gpu/Kernel.h"
#include "media/ml/OnnxModel.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/Signal.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace kiplo {

namespace {

using Clock = std::chrono::steady_clock;
using State = DepthAnything::ModelLoadingState;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double millisecondsSince(Clock::time_point t) { return secondsSince(t) * 1000.0; }
double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const char* const kModelName = "DepthAnythingV2SmallF16";

// A synchronous request waiting for the load; woken by the loading task itself.
struct SyncWaiter {
    // Starts at zero, so a wait blocks until somebody signals.
    DispatchSemaphore semaphore{0};
    // Written before the signal, so a waiter that wakes reads the outcome of the load and not just
    // the fact that it ended.
    std::atomic<bool> success{false};
};

} // namespace

// The switch has no default case; the empty string at the end is left for a value that is none of
// the enumerators.
std::string describe(DepthAnythingError error)
{
    switch (error) {
    case DepthAnythingError::modelNotLoaded: return "DepthAnything model could not be loaded";
    case DepthAnythingError::invalidImage: return "Invalid image provided";
    case DepthAnythingError::pixelBufferCreationFailed: return "Failed to create pixel buffer";
    case DepthAnythingError::depthImageCreationFailed: return "Failed to create depth image";
    case DepthAnythingError::predictionFailed: return "Depth prediction failed";
    }
    return {};
}

// --- the model wrapper ---------------------------------------------------------------------------

DepthAnythingV2SmallF16::DepthAnythingV2SmallF16(std::shared_ptr<media::ml::OnnxModel> model)
    : model_(std::move(model))
{
}

// The loader reports failure as a null model with its text in error. That pair becomes one
// Expected, so a caller gets either a model or the reason.
Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> DepthAnythingV2SmallF16::load()
{
    QString error;
    std::shared_ptr<media::ml::OnnxModel> model =
        media::ml::OnnxModel::loadFromBundle(kModelName, media::ml::ModelContract::depth(), &error);
    if (!model)
        return unexpected(error.toStdString());
    return std::make_shared<DepthAnythingV2SmallF16>(std::move(model));
}

// Works like the bundle form and passes the same depth contract, but takes the model from a path.
Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> DepthAnythingV2SmallF16::load(const std::string& path)
{
    QString error;
    std::shared_ptr<media::ml::OnnxModel> model =
        media::ml::OnnxModel::load(QString::fromStdString(path), media::ml::ModelContract::depth(), &error);
    if (!model)
        return unexpected(error.toStdString());
    return std::make_shared<DepthAnythingV2SmallF16>(std::move(model));
}

Expected<gpu::PixelBuffer, std::string> DepthAnythingV2SmallF16::prediction(const DepthAnythingV2SmallF16Input& input) const
{
    QString error;
    gpu::PixelBuffer output = model_->run(input.image, &error);
    // A null buffer is the sign of failure. The text falls back to "no output" when the run left
    // none, so the caller's log line still says something.
    if (output.isNull())
        return unexpected(error.isEmpty() ? std::string("no output") : error.toStdString());
    return output;
}

// --- the service ---------------------------------------------------------------------------------

struct DepthAnything::Impl : std::enable_shared_from_this<DepthAnything::Impl> {
    // Guards the fields below down to syncWaitTimeout. It is not recursive, so loadModel and the
    // callbacks, which may lock it again, are called after it has been released.
    mutable std::mutex mutex;
    // Goes from notLoaded to loading and then to loaded or failed. Both ends are final, because
    // loadModel starts work from notLoaded alone.
    State state = State::notLoaded;
    std::shared_ptr<DepthAnythingV2SmallF16> model;
    // Emptied on the main thread after the load, in the order of arrival.
    std::vector<std::function<void(bool)>> loadingCompletions;
    // Emptied by the load task itself, so a blocked main thread is no obstacle to waking these.
    std::vector<std::shared_ptr<SyncWaiter>> syncWaiters;
    ModelFactory factory;
    double syncWaitTimeout = 10.0;
    Signal<State> stateChanged;

    State currentState() const
    {
        std::lock_guard lock(mutex);
        return state;
    }

    void announceState(State s) { stateChanged.fire(s); }

    // Testing and changing the state under one lock lets a single caller through: of two threads
    // arriving together, the second sees loading and returns.
    void loadModel()
    {
        {
            std::lock_guard lock(mutex);
            if (state != State::notLoaded)
                return;
            state = State::loading;
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        // Queued before the worker is started, so the loading announcement is in the main queue
        // ahead of the outcome that notifyLoadingCompletions puts there.
        MainQueue::async([weak] {
            NotificationCenter::defaultCenter().post("DepthModelLoading");
            if (auto self = weak.lock())
                self->announceState(State::loading);
        });
        // Held weakly: if the service is gone before the worker gets to run, nothing is loaded.
        DispatchQueue::global(QoS::userInitiated).async([weak] {
            if (auto self = weak.lock())
                self->loadModelAsync();
        });
    }

    void loadModelAsync()
    {
        const auto t0 = Clock::now();
        log("⏳ [DepthAnything] Starting model load on background thread...");
        // The factory is copied under the lock and called without it, since making the model may
        // take long and other threads need the state meanwhile.
        ModelFactory make;
        {
            std::lock_guard lock(mutex);
            make = factory;
        }
        auto made = make ? make() : DepthAnythingV2SmallF16::load();
        // A factory may succeed and still hand over a null pointer. That is turned into an error
        // here, so the loaded state implies a model that can be used.
        if (made && !*made)
            made = unexpected(std::string("the model factory made no model"));
        std::vector<std::shared_ptr<SyncWaiter>> waiters;
        if (!made) {
            log("❌ [DepthAnything] Failed to load model: " + made.error() + " (took " + toFixed(secondsSince(t0), 2)
                + "s)");
            {
                // State and waiter list change under one lock. A blocking request therefore either
                // finds the final state or is already in the list taken here, and none is left
                // waiting unsignalled.
                std::lock_guard lock(mutex);
                state = State::failed;
                waiters.swap(syncWaiters);
            }
            wake(waiters, false);
            notifyLoadingCompletions(false);
            return;
        }
        {
            // The model is stored together with the state, so whoever reads loaded also finds the
            // model.
            std::lock_guard lock(mutex);
            model = *made;
            state = State::loaded;
            waiters.swap(syncWaiters);
        }
        log("✅ [DepthAnything] Model loaded in " + toFixed(secondsSince(t0), 2) + "s");
        // Blocking requests are woken directly and before anything goes through the main queue,
        // because one of them may be holding up the main thread.
        wake(waiters, true);
        notifyLoadingCompletions(true);
        prewarmModel();
    }

    static void wake(const std::vector<std::shared_ptr<SyncWaiter>>& waiters, bool success)
    {
        for (const auto& w : waiters) {
            // The flag has to be set before the signal; the other way round a waiter could wake
            // and still read false.
            w->success = success;
            w->semaphore.signal();
        }
    }

    // Hands the outcome to the main thread: first the queued completions, then the notification if
    // the load succeeded, and the state observers last.
    void notifyLoadingCompletions(bool success)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        MainQueue::async([weak, success] {
            auto self = weak.lock();
            if (!self)
                return;
            // The list is swapped out under the lock and run without it, so a completion may call
            // back into the service, even to queue another one.
            std::vector<std::function<void(bool)>> completions;
            State now;
            {
                std::lock_guard lock(self->mutex);
                completions.swap(self->loadingCompletions);
                now = self->state;
            }
            for (auto& completion : completions)
                completion(success);
            if (success)
                NotificationCenter::defaultCenter().post("DepthModelLoaded");
            self->announceState(now);
        });
    }

    // Runs the model once on a throwaway input at background priority, so that the cost of a first
    // run need not fall on a real photo. The result is dropped.
    void prewarmModel()
    {
        std::shared_ptr<DepthAnythingV2SmallF16> m;
        {
            std::lock_guard lock(mutex);
            m = model;
        }
        if (!m)
            return;
        const auto t = Clock::now();
        // Captures the model and not the service, so the run can finish even if the service goes
        // away first.
        DispatchQueue::global(QoS::background).async([m, t] {
            DepthAnythingV2SmallF16Input input{gpu::PixelBuffer(DepthAnythingV2SmallF16Input::width,
                                                                DepthAnythingV2SmallF16Input::height,
                                                                gpu::PixelFormat::BGRA8)};
            if (input.image.isNull())
                return;
            (void)m->prediction(input);
            log("🔥 [DepthAnything] Model prewarmed in " + toFixed(millisecondsSince(t), 2) + "ms");
        });
    }

    // Every path answers through the main queue, failures included, so the completion is not
    // called from inside this method.
    void depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion)
    {
        const auto t0 = Clock::now();
        std::weak_ptr<Impl> weak = weak_from_this();
        // What follows the load: runs at once when the model is there, otherwise as a queued
        // completion. It holds the service weakly while waiting.
        auto proceed = [weak, image, completion, t0](bool success) {
            auto self = weak.lock();
            if (!success || !self) {
                MainQueue::async([completion] { completion(unexpected(DepthAnythingError::modelNotLoaded)); });
                return;
            }
            log("⏱️ [DepthAnything] Model wait time: " + toFixed(millisecondsSince(t0), 2) + "ms");
            // From here the service is held strongly until the prediction is done. The work moves
            // to a worker because this closure may be running on the main thread.
            DispatchQueue::global(QoS::userInitiated).async([self, image, completion] {
                const auto t1 = Clock::now();
                DepthResult result = self->predictDepth(image);
                if (result)
                    log("✨ [DepthAnything] Image processed in " + toFixed(millisecondsSince(t1), 2) + "ms");
                MainQueue::async([completion, result = std::move(result)] { completion(result); });
            });
        };
        State now;
        {
            std::lock_guard lock(mutex);
            now = state;
            // State check and queueing share one lock, so the load cannot finish in between and
            // miss the request. In the notLoaded case the request is queued before loadModel is
            // called, for the same reason.
            if (now == State::loading || now == State::notLoaded)
                loadingCompletions.push_back(proceed);
        }
        switch (now) {
        case State::loading: break;
        case State::loaded: proceed(true); break;
        case State::notLoaded: loadModel(); break;
        // A failed load is not tried again; later requests are refused straight away.
        case State::failed:
            MainQueue::async([completion] { completion(unexpected(DepthAnythingError::modelNotLoaded)); });
            break;
        }
    }

    // Blocks the caller until the model is there or the timeout passes, then predicts on the
    // caller's own thread. A timeout and a failed load both give modelNotLoaded.
    DepthResult depthImageSync(const gpu::PlatformImage& image)
    {
        if (currentState() == State::loaded)
            return predictDepth(image);
        // Does nothing when a load is already running or over.
        loadModel();
        // Shared with the waiter list: after a timeout this call returns while the load task may
        // still signal the waiter later.
        auto waiter = std::make_shared<SyncWaiter>();
        double timeout;
        bool again = false;
        {
            std::lock_guard lock(mutex);
            timeout = syncWaitTimeout;
            switch (state) {
            case State::loaded:
                // The load finished since the first check. Signalling the waiter here makes the
                // wait below return at once.
                waiter->success = true;
                waiter->semaphore.signal();
                break;
            case State::failed:
                // The load has failed for good: waiting cannot change that.
                return unexpected(DepthAnythingError::modelNotLoaded);
            case State::notLoaded:
                again = true;
                [[fallthrough]];
            case State::loading: syncWaiters.push_back(waiter); break;
            }
        }
        if (again)
            loadModel();
        const auto t = Clock::now();
        // The line tells whether the model is there to use, not merely whether the wait ended:
        // a load that failed while we waited is no success.
        const bool success = waiter->semaphore.wait(timeout) && waiter->success;
        log("⏳ [DepthAnything] Sync wait time: " + toFixed(secondsSince(t), 2)
            + "s, success: " + (success ? "true" : "false"));
        if (!success)
            return unexpected(DepthAnythingError::modelNotLoaded);
        return predictDepth(image);
    }

    // Uses the model pointer copied under the lock, so several predictions can overlap and the
    // lock is free while the model runs.
    DepthResult predictDepth(const gpu::PlatformImage& image) const
    {
        const auto t0 = Clock::now();
        std::shared_ptr<DepthAnythingV2SmallF16> m;
        {
            std::lock_guard lock(mutex);
            m = model;
        }
        if (!m)
            return unexpected(DepthAnythingError::modelNotLoaded);
        const QImage& bitmap = image.bitmap();
        if (image.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
            return unexpected(DepthAnythingError::invalidImage);
        const int W = bitmap.width(), H = bitmap.height();
        log("📐 [DepthAnything] Original image size: " + toText(W) + "x" + toText(H));
        log("📐 [DepthAnything] Model input size: " + toText(DepthAnythingV2SmallF16Input::width) + "x"
            + toText(DepthAnythingV2SmallF16Input::height));

        const auto tb = Clock::now();
        DepthAnythingV2SmallF16Input input{makeModelInputBuffer(bitmap)};
        if (input.image.isNull())
            return unexpected(DepthAnythingError::pixelBufferCreationFailed);
        const auto t1 = Clock::now();

        const auto tp = Clock::now();
        auto output = m->prediction(input);
        if (!output) {
            log("❌ [DepthAnything] Prediction failed: " + output.error());
            return unexpected(DepthAnythingError::predictionFailed);
        }
        const auto t2 = Clock::now();

        const auto ti = Clock::now();
        // Scaled back to the size of the stored bitmap, so depth and photo can be matched pixel by
        // pixel.
        QImage depth = depthImageFromBuffer(*output, W, H);
        if (depth.isNull())
            return unexpected(DepthAnythingError::depthImageCreationFailed);
        const auto t3 = Clock::now();

        log("📸 [DepthAnything] Processing breakdown:\n├─ Buffer creation: " + toFixed(milliseconds(tb, t1), 2)
            + "ms\n├─ Prediction: " + toFixed(milliseconds(tp, t2), 2) + "ms\n├─ Image creation: "
            + toFixed(milliseconds(ti, t3), 2) + "ms\n└─ Total process time: " + toFixed(milliseconds(t0, t3), 2)
            + "ms");
        return gpu::PlatformImage(std::move(depth), 1.0, gpu::ImageOrientation::up);
    }
};

namespace {
// Never destroyed: a worker may still reach the model while the process ends.
template <class T>
SharedInstance<T>& lastingSlot()
{
    // A function-local static is initialised once even if threads race for it, and each type T
    // gets a slot of its own.
    static auto* slot = new SharedInstance<T>;
    return *slot;
}
} // namespace

DepthAnything& DepthAnything::shared() { return lastingSlot<DepthAnything>().get(); }
std::shared_ptr<DepthAnything> DepthAnything::pinned() { return lastingSlot<DepthAnything>().pin(); }

DepthAnything::DepthAnything() : d_(std::make_shared<Impl>()) {}
DepthAnything::~DepthAnything() = default;

DepthAnything::ModelLoadingState DepthAnything::modelLoadingState() const { return d_->currentState(); }

Cancellable DepthAnything::observeModelLoadingState(std::function<void(ModelLoadingState)> observer)
{
    return d_->stateChanged.connect(std::move(observer));
}

void DepthAnything::loadModel() { d_->loadModel(); }

void DepthAnything::depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion)
{
    d_->depthImage(image, std::move(completion));
}

DepthAnything::DepthResult DepthAnything::depthImageSync(const gpu::PlatformImage& image)
{
    return d_->depthImageSync(image);
}

DepthAnything::DepthResult DepthAnything::predictDepth(const gpu::PlatformImage& image)
{
    return d_->predictDepth(image);
}

// Only queues: it neither starts a load nor looks at the state, so it belongs before the load's
// outcome has been delivered.
void DepthAnything::appendLoadingCompletion(std::function<void(bool)> completion)
{
    std::lock_guard lock(d_->mutex);
    d_->loadingCompletions.push_back(std::move(completion));
}

// Read once when the load task begins, so it has to be set before loadModel. An empty factory
// means the bundle's model.
void DepthAnything::setModelFactory(ModelFactory factory)
{
    std::lock_guard lock(d_->mutex);
    d_->factory = std::move(factory);
}

// Each blocking request reads the value as it starts to wait; a change does not touch those
// already waiting.
void DepthAnything::setSyncWaitTimeout(double seconds)
{
    std::lock_guard lock(d_->mutex);
    d_->syncWaitTimeout = seconds;
}

gpu::PixelBuffer DepthAnything::makeModelInputBuffer(const QImage& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return {};
    // 32-bit pixels, B, G, R and a fourth byte in memory; a translucent photo is laid on black
    // (premultiplied values are that already).
    const QImage::Format format = bitmap.format();
    const QImage source = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
                              ? bitmap
                              : bitmap.convertToFormat(QImage::Format_RGB32);
    if (source.isNull())
        return {};
    gpu::PixelBuffer buffer(DepthAnythingV2SmallF16Input::width, DepthAnythingV2SmallF16Input::height,
                            gpu::PixelFormat::BGRA8);
    if (buffer.isNull())
        return {};
    const int W = source.width(), H = source.height(), w = buffer.width(), h = buffer.height();
    // Stretched to fill: the aspect ratio is not kept.
    if (W < w || H < h) {
        // One side shorter than the input is enough to come here. The averaging below would meet
        // empty blocks and divide by zero: with W = 400, block 0 would end at 1 * 400 / 518 = 0.
        const cv::Mat from(H, W, CV_8UC4, const_cast<uchar*>(source.constBits()), size_t(source.bytesPerLine()));
        // Wraps the buffer's own memory. Its size and type already fit the result, so resize
        // writes straight into the buffer instead of allocating.
        cv::Mat to(h, w, CV_8UC4, buffer.data(), buffer.stride());
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_LINEAR);
        return buffer;
    }
    // Shrinking: each input pixel averages its block of the photo (block edges on whole pixels),
    // in parallel; OpenCV's area resampling runs on one thread.
    const uchar* bits = source.constBits();
    const qsizetype bpl = source.bytesPerLine();
    gpu::parallelRows(h, [&](int from, int to) {
        // Each strip of rows has its own sums and writes its own output rows, so parallel strips
        // do not collide. The fourth slot of a pixel stays zero.
        std::vector<uint32_t> sums(size_t(w) * 4);
        for (int i = from; i < to; ++i) {
            // Blocks meet without gap or overlap, and the last one ends at H. With H = 3024 and h
            // = 392, output row 0 averages rows 0 to 6 and output row 1 averages rows 7 to 14.
            const int ya = int(int64_t(i) * H / h), yb = int(int64_t(i + 1) * H / h);
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = ya; y < yb; ++y) {
                const uchar* row = bits + qsizetype(y) * bpl;
                // Carried on from block to block, so one pass over the row reads each pixel once.
                int x = 0;
                for (int j = 0; j < w; ++j) {
                    const int xb = int(int64_t(j + 1) * W / w);
                    uint32_t b = 0, g = 0, r = 0;
                    for (; x < xb; ++x) {
                        b += row[x * 4];
                        g += row[x * 4 + 1];
                        r += row[x * 4 + 2];
                    }
                    sums[size_t(j) * 4] += b;
                    sums[size_t(j) * 4 + 1] += g;
                    sums[size_t(j) * 4 + 2] += r;
                }
            }
            uint8_t* out = buffer.row(i);
            for (int j = 0; j < w; ++j) {
                // The number of pixels in the block: with W = 4032 and w = 518, block 0 is 7
                // columns wide, and over 7 rows n is 49. Both sides are at least the input's here,
                // so n is at least 1.
                const uint32_t n = uint32_t(int64_t(j + 1) * W / w - int64_t(j) * W / w) * uint32_t(yb - ya);
                // Adding n / 2 rounds to the nearest value: a sum of 10 over 4 pixels gives (10 +
                // 2) / 4 = 3, where plain division would give 2.
                for (int c = 0; c < 3; ++c)
                    out[j * 4 + c] = uint8_t((sums[size_t(j) * 4 + size_t(c)] + n / 2) / n);
                out[j * 4 + 3] = 255;
            }
        }
    });
    return buffer;
}

QImage DepthAnything::depthImageFromBuffer(const gpu::PixelBuffer& output, int width, int height)
{
    return depth::greyImageFromMap(output, width, height);
}

DepthAnythingV2Model& DepthAnythingV2Model::shared() { return lastingSlot<DepthAnythingV2Model>().get(); }
std::shared_ptr<DepthAnythingV2Model> DepthAnythingV2Model::pinned()
{
    return lastingSlot<DepthAnythingV2Model>().pin();
}

// The reference is bound to what keep_ points at, so keep_ must stay declared before
// depthAnything: members are initialised in the order of their declaration.
DepthAnythingV2Model::DepthAnythingV2Model() : keep_(DepthAnything::pinned()), depthAnything(*keep_) {}

} // namespace kiplo
