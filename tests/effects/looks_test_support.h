/*
 * Lets the look tests inspect kernel runs and drive the 8 mm look without decoding a video or
 * waiting for a thread. Recorded parameters are read back by exact type, and a rendered picture
 * can be reduced to its mean brightness. For the overlay, a test keeps a shared State, wraps it in
 * a factory and installs that for a scope; every source made by the factory then obeys and updates
 * this State under its mutex. Work given to the manual executor waits until the test runs it.
 */
#pragma once
// Helpers of the film-look tests: typed kernel parameters and mean brightness.

#include "effects_test_support.h"
#include "ScopedEnv.h"

#include "effects/looks/ClipLooks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <variant>

namespace kiplo::testing {

// The parameter `name` of a recorded kernel run, which must have type T.
template <class T> T param(const KernelCallRecord& r, const std::string& name)
{
    // The type must match exactly: a float stored under the name is a failure when T is double.
    // The failure is recorded and T{} returned, so the test goes on with a zero value.
    const auto it = r.params.find(name);
    if (it == r.params.end() || !std::holds_alternative<T>(it->second)) {
        ADD_FAILURE() << r.kernel << " has no " << name << " of the expected type";
        return T{};
    }
    return std::get<T>(it->second);
}

inline float meanLuma(const Pixels& p)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            sum += p.luma(x, y);
    // An empty picture gives 0 / 0, which is NaN, so check for emptiness first.
    return float(sum / (double(p.width) * p.height));
}

// --- the 8 mm look's overlay source --------------------------------------------------------

// Frames of one colour (or `frame`) per call, or failures on request.
class FakeOverlaySource : public OverlayFrameSource {
public:
    struct State {
        std::mutex mutex;
        int prepared = 0;
        int fetched = 0;
        bool failNext = false;
        bool endOfVideo = false;
        gpu::Image frame; // empty: a flat dark grey frame
    };
    explicit FakeOverlaySource(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool prepare(const QString&, std::string*) override
    {
        std::lock_guard lock(state_->mutex);
        ++state_->prepared;
        return true;
    }
    std::optional<gpu::Image> nextFrame(std::string* error) override
    {
        std::lock_guard lock(state_->mutex);
        // failNext works once and clears itself, whereas endOfVideo stays set. Only a failure
        // writes to error, which must not be null then; the end of the video returns nothing and
        // leaves error alone. Neither counts as fetched.
        if (state_->failNext) {
            state_->failNext = false;
            *error = "decode failed";
            return std::nullopt;
        }
        if (state_->endOfVideo)
            return std::nullopt;
        ++state_->fetched;
        return state_->frame.isEmpty() ? flatImage(32, 18, {0.25f, 0.25f, 0.25f, 1}) : state_->frame;
    }

private:
    std::shared_ptr<State> state_;
};

// A bundle folder with (or without) the overlay video, installed for the test's life.
class OverlayBundle {
public:
    explicit OverlayBundle(bool withVideo)
    {
        if (withVideo) {
            QFile f(dir_.filePath("8mmOverlay.mp4"));
            f.open(QIODevice::WriteOnly);
            f.write("not decoded by the fake source");
        }
    }

private:
    QTemporaryDir dir_;
    // Must stay below dir_: members are built in order, so the folder exists when its path is
    // read, and this one is destroyed before the folder is.
    kiplo::testing::ScopedEnv bundle_{"KIPLO_BUNDLE", dir_.path().toUtf8()};
};

class FactoryScope {
public:
    // The setter returns the factory it replaces, which the destructor puts back. Nested scopes
    // must therefore end in reverse order.
    explicit FactoryScope(OverlaySourceFactory f) : previous_(Kiplo_Effector_8mm::setOverlaySourceFactory(std::move(f))) {}
    ~FactoryScope() { Kiplo_Effector_8mm::setOverlaySourceFactory(previous_); }

private:
    OverlaySourceFactory previous_;
};

inline OverlaySourceFactory fakeFactory(std::shared_ptr<FakeOverlaySource::State> state)
{
    // Every source made here holds the same State, so counts add up across sources and the State
    // lives as long as any user.
    return [state](std::shared_ptr<gpu::Context>) { return std::make_unique<FakeOverlaySource>(state); };
}

struct ManualExecutor {
    std::deque<std::function<void()>> tasks;
    Kiplo_Effector_8mm::Executor executor()
    {
        // The returned function holds a pointer to this object, which must not move or die while a
        // look can still post work.
        return [this](std::function<void()> fn) { tasks.push_back(std::move(fn)); };
    }
    void runAll()
    {
        while (!tasks.empty()) {
            // The task is taken off the queue before it runs, because it may post more; those are
            // run in the same call.
            auto fn = std::move(tasks.front());
            tasks.pop_front();
            fn();
        }
    }
};

} // namespace kiplo::testing
