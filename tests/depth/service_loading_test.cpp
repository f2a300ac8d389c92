// The depth service's loading: one load, waiters on the main thread before "DepthModelLoaded",
// failures, synchronous waits.

#include "depth_test_support.h"
#include "ScopedEnv.h"

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kiplo;
using namespace kiplo::testing;
using State = DepthAnything::ModelLoadingState;

namespace {

// Takes the depth service through its loading states with a scripted model factory that can hold a
// load until released, delay it or make it fail. Requests made before the load ends wait in a
// queue; when it ends, the waiters run in order on the main thread, then the loaded notice goes
// out and the predictions answer. The factory has to be set before the first request, since that
// request starts the load. Held loads let the tests look at the state in between.
gpu::PlatformImage photo(int w = 64, int h = 48) { return gpu::PlatformImage(solid(w, h, QColor(90, 120, 150))); }

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the fragment twice
// counts once.
size_t countContaining(const LogCapture& log, const std::string& fragment)
{
    size_t n = 0;
    for (const auto& line : log.lines())
        n += line.find(fragment) != std::string::npos;
    return n;
}

} // namespace

TEST(DepthServiceLoading, LoadsOnceAndAnnouncesEachStepOnce)
{
    auto script = ScriptedLoad::make(ScriptedLoad::Outcome::loads, true);
    ReleaseAtEnd releaser{script};
    NotificationCount loading("DepthModelLoading"), loaded("DepthModelLoaded");
    DepthAnything service;
    service.setModelFactory(script->factory());
    std::vector<State> states;
    auto token = service.observeModelLoadingState([&](State s) {
        EXPECT_TRUE(MainQueue::isMainThread());
        states.push_back(s);
    });

    EXPECT_EQ(service.modelLoadingState(), State::notLoaded);
    service.loadModel();
    // The load is still held, so this call finds it running and must join it. The third call below
    // finds the model loaded; the factory is used once for all three.
    service.loadModel();
    EXPECT_EQ(service.modelLoadingState(), State::loading);
    script->release();
    ASSERT_TRUE(pumpUntil([&] { return loaded.count() == 1; }));
    service.loadModel();
    // Lets a stray second notice arrive before the counts are read.
    pumpEvents();

    EXPECT_EQ(script->calls(), 1);
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(service.modelLoadingState(), State::loaded);
    // The observer gets changes only: the initial notLoaded state is missing from the list.
    EXPECT_EQ(states, (std::vector<State>{State::loading, State::loaded}));
}

TEST(DepthServiceLoading, WaitersRunInOrderOnTheMainThreadBeforeTheLoadedNotice)
{
    auto script = ScriptedLoad::make(ScriptedLoad::Outcome::loads, true);
    ReleaseAtEnd releaser{script};
    LogCapture log;
    DepthAnything service;
    service.setModelFactory(script->factory());

    std::vector<std::string> events;
    auto token = NotificationCenter::defaultCenter().addObserver("DepthModelLoaded", [&](const Notification&) {
        events.push_back("loaded");
    });
    // Test waiters between the requests show where each request's waiter ran.
    auto marker = [&](std::string name) {
        // Records how many requests had logged their wait time when this waiter ran. Each
        // request's own waiter writes one such line, so the number gives the marker's place in the
        // queue.
        return [&, name](bool success) {
            EXPECT_TRUE(success);
            EXPECT_TRUE(MainQueue::isMainThread());
            events.push_back(name + " after " + std::to_string(countContaining(log, "Model wait time")));
        };
    };
    std::vector<int> answers;
    auto answer = [&](int width) {
        return [&, width](DepthAnything::DepthResult result) {
            EXPECT_TRUE(MainQueue::isMainThread());
            // A failed ASSERT leaves only this lambda. The event is then missing and the wait for
            // six events below runs out.
            ASSERT_TRUE(result) << describe(result.error());
            EXPECT_EQ(result->bitmap().width(), width);
            events.push_back("answer " + std::to_string(width));
        };
    };
    // The first request also starts the load. The queue becomes request 30, first, request 31,
    // second, request 32, so the markers must see 1 and 2 wait lines. Each photo has its own
    // width, which ties an answer to its request.
    service.depthImage(photo(30, 20), answer(30));
    service.appendLoadingCompletion(marker("first"));
    service.depthImage(photo(31, 20), answer(31));
    service.appendLoadingCompletion(marker("second"));
    service.depthImage(photo(32, 20), answer(32));
    EXPECT_EQ(service.modelLoadingState(), State::loading);

    script->release();
    // Six events: two markers, the notice and three answers.
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 6; }));
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "first after 1");
    EXPECT_EQ(events[1], "second after 2");
    EXPECT_EQ(events[2], "loaded");
    EXPECT_EQ(countContaining(log, "Model wait time"), 3u);
    // The answers only have to follow the notice; their order among themselves is left open, as
    // the predictions finish on their own time.
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(events[i].rfind("answer ", 0), 0u) << events[i];
}

TEST(DepthServiceLoading, AFailedLoadFailsEveryRequestAndNeverAnnouncesLoaded)
{
    auto script = ScriptedLoad::make(ScriptedLoad::Outcome::fails, true);
    ReleaseAtEnd releaser{script};
    LogCapture log;
    NotificationCount loaded("DepthModelLoaded");
    DepthAnything service;
    service.setModelFactory(script->factory());

    std::vector<std::string> errors;
    auto record = [&](DepthAnything::DepthResult result) {
        EXPECT_TRUE(MainQueue::isMainThread());
        ASSERT_FALSE(result);
        errors.push_back(describe(result.error()));
    };
    // All three requests are queued while the load is held, so one failure has to answer each of
    // them.
    for (int i = 0; i < 3; ++i)
        service.depthImage(photo(), record);
    script->release();
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 3; }));
    EXPECT_EQ(service.modelLoadingState(), State::failed);
    EXPECT_TRUE(log.contains("❌ [DepthAnything] Failed to load model: scripted failure (took "));

    // Later requests fail at once, the synchronous one without waiting.
    service.depthImage(photo(), record);
    // A request after the failure gets the same error and does not start another load; the
    // factory's call count stays at 1 below.
    ASSERT_TRUE(pumpUntil([&] { return errors.size() == 4; }));
    auto sync = service.depthImageSync(photo());
    ASSERT_FALSE(sync);
    EXPECT_EQ(sync.error(), DepthAnythingError::modelNotLoaded);
    // The missing wait line shows that the synchronous form looked at the failed state first and
    // did not wait for the timeout.
    EXPECT_FALSE(log.contains("Sync wait time"));

    pumpEvents();
    for (const auto& e : errors)
        EXPECT_EQ(e, "DepthAnything model could not be loaded");
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(script->calls(), 1);
}

TEST(DepthServiceLoading, SynchronousRequests)
{
    struct Case {
        const char* name;
        bool preload;        // the model is loaded before the request
        bool neverLoads;     // the load does not finish within the wait
        int loadDelayMs;     // the load takes this long after the request
        bool expectMap;
        const char* waitLine; // fragment of the wait line, or nullptr for none
    };
    const Case cases[] = {
        {"already loaded", true, false, 0, true, nullptr},
        {"loaded while waiting on the GUI thread", false, false, 200, true, "s, success: true"},
        {"never loads", false, true, 0, false, "s, success: false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        DepthAnything service;
        if (c.preload) {
            ASSERT_TRUE(loadTinyModel(service));
        }
        auto script = ScriptedLoad::make(ScriptedLoad::Outcome::loads, c.neverLoads,
                                         std::chrono::milliseconds(c.loadDelayMs));
        ReleaseAtEnd releaser{script};
        if (!c.preload)
            service.setModelFactory(script->factory());
        // In seconds. The load that never finishes is given up after 0.2 s, while 10 s leaves
        // ample room for the one that takes 200 ms.
        service.setSyncWaitTimeout(c.neverLoads ? 0.2 : 10.0);
        // Drops what the preload may have logged, so the checks below see this request's lines
        // only.
        log.clear();

        ASSERT_TRUE(MainQueue::isMainThread());
        // This blocks the main thread, the one on which waiters are run, and the test pumps no
        // events meanwhile. The 200 ms case therefore passes only if the wait can end without the
        // test's help.
        auto result = service.depthImageSync(photo(40, 30));
        EXPECT_EQ(bool(result), c.expectMap);
        if (result) {
            EXPECT_EQ(result->bitmap().size(), QSize(40, 30));
        } else {
            EXPECT_EQ(result.error(), DepthAnythingError::modelNotLoaded);
        }
        if (c.waitLine) {
            EXPECT_TRUE(log.contains("⏳ [DepthAnything] Sync wait time: ") && log.contains(c.waitLine));
        } else {
            EXPECT_FALSE(log.contains("Sync wait time"));
        }
    }
}

TEST(DepthServiceLoading, TheSharedHolderReachesTheOneService)
{
    // Compares addresses, so an equal but separate service would fail.
    EXPECT_EQ(&DepthAnythingV2Model::shared().depthAnything, &DepthAnything::shared());
}

TEST(DepthServiceLoading, WithoutAModelInTheBundleTheLoadFails)
{
    // Points the bundle at the test's home folder. No factory is set, so the service uses its own
    // way of finding the model, and the message has to name the missing file.
    const ScopedEnv bundle("KIPLO_BUNDLE", homeDir().toUtf8());
    LogCapture log;
    DepthAnything service;
    service.loadModel();
    ASSERT_TRUE(pumpUntil([&] { return service.modelLoadingState() == State::failed; }));
    EXPECT_TRUE(log.contains("❌ [DepthAnything] Failed to load model: "));
    EXPECT_TRUE(log.contains("DepthAnythingV2SmallF16.onnx"));
}
