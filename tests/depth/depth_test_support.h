#pragma once
// Helpers of the depth tests: a scriptable model factory over the tiny fixture model, test
// pictures, notification counting and waiting for the service.

#include "TestSupport.h"

#include "depth/DepthAnything.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kiplo::testing {

inline std::string tinyModelPath() { return sourcePath("tests/media/fixtures/tiny_depth.onnx").toStdString(); }

// A model factory that loads the tiny fixture, failing or never finishing on request. A load
// waits until the script is released (or its delay has passed); tasks may outlive the test, so
// the script is shared.
class ScriptedLoad : public std::enable_shared_from_this<ScriptedLoad> {
public:
    enum class Outcome { loads, fails };

    static std::shared_ptr<ScriptedLoad> make(Outcome outcome = Outcome::loads, bool waitForRelease = false,
                                              std::chrono::milliseconds delay = {})
    {
        auto s = std::make_shared<ScriptedLoad>();
        s->outcome_ = outcome;
        s->released_ = !waitForRelease;
        s->delay_ = delay;
        return s;
    }

    DepthAnything::ModelFactory factory()
    {
        return [self = shared_from_this()]() -> Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> {
            ++self->calls_;
            std::this_thread::sleep_for(self->delay_);
            {
                std::unique_lock lock(self->mutex_);
                self->cv_.wait(lock, [&] { return self->released_; });
            }
            if (self->outcome_ == Outcome::fails)
                return unexpected(std::string("scripted failure"));
            return DepthAnythingV2SmallF16::load(tinyModelPath());
        };
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    int calls() const { return calls_; }

private:
    Outcome outcome_ = Outcome::loads;
    std::chrono::milliseconds delay_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = true;
    std::atomic<int> calls_{0};
};

// Releases a script when the test ends, so no loading task stays blocked.
struct ReleaseAtEnd {
    std::shared_ptr<ScriptedLoad> script;
    ~ReleaseAtEnd() { script->release(); }
};

// Counts the notifications of one name (and records the order of named events).
class NotificationCount {
public:
    explicit NotificationCount(const std::string& name)
        : token_(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification&) { ++count_; }))
    {
    }
    int count() const { return count_; }

private:
    std::atomic<int> count_{0};
    Cancellable token_;
};

// Loads the tiny model into `service` and waits for it.
inline bool loadTinyModel(DepthAnything& service)
{
    service.setModelFactory(ScriptedLoad::make()->factory());
    service.loadModel();
    return pumpUntil([&] { return service.modelLoadingState() == DepthAnything::ModelLoadingState::loaded; });
}

// An opaque picture whose colour is fn(x, y).
template <class Fn>
QImage picture(int w, int h, Fn fn)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = QColor(fn(x, y)).rgb();
    }
    return image;
}

inline QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A grey depth bitmap whose value is fn(x, y).
template <class Fn>
QImage depthMap(int w, int h, Fn fn)
{
    return picture(w, h, [&](int x, int y) {
        const int v = fn(x, y);
        return QColor(v, v, v);
    });
}

} // namespace kiplo::testing
