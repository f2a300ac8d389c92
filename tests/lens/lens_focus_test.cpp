// The Focus lens: the blur radius from the intensity, waiting for the depth model on a fake
// clock, every failure giving the input, the asynchronous entry point's single answer and its
// dropped duplicates, and the whole path with the tiny depth model.

#include "../depth/depth_test_support.h"
#include "TestSupport.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace kiplo {
namespace {

using testing::LogCapture;
using State = DepthAnything::ModelLoadingState;
using Params = AutoFocusDepthEffect::Parameters;

// Tests the synchronous and asynchronous routes of LensEffectModel_DepthBlur, first with scripted
// partners and then with the real depth service. Rig joins FakeDepth, FakeFocus and FakeClock to a
// lens: processImageSync waits for the model, asks for depth and waits for the auto-focus result,
// while applyToUIImage stays pending until the test calls answer and then runs the main queue. A
// failed step is recognised by a result that shares the pixel address of the input. The tests with
// the tiny model load it into DepthAnything::shared() beforehand, or script its loading, because
// that state belongs to the process.
gpu::PlatformImage photo(int w = 40, int h = 30, QColor c = QColor(90, 120, 150))
{
    return gpu::PlatformImage(testing::solid(w, h, c));
}

// A clock that only moves when the lens sleeps or waits. The model's state may be scripted to
// change at a given time.
struct FakeClock {
    // Fake seconds since the test began. Since no real time enters, a step that neither sleeps nor
    // times out is logged as 0.000s.
    double t = 0;
    int sleeps = 0;
    std::vector<double> waits;
    double realWaitLimit = 10; // how long a wait may really block
    std::function<void(double)> onTime;

    // The three functions capture this, so the clock must stay at its address and outlive each
    // lens that holds them.
    LensEffectModel_DepthBlur::Timing timing()
    {
        LensEffectModel_DepthBlur::Timing timing;
        timing.now = [this] { return t; };
        // Time moves first and then onTime runs, so a state change scripted for this moment is in
        // place when the lens polls again.
        timing.sleep = [this](double s) {
            ++sleeps;
            t += s;
            if (onTime)
                onTime(t);
        };
        // Waits on the real semaphore because the answer can come from another thread, but blocks
        // no longer than realWaitLimit. On a timeout the fake time advances by the full requested
        // span: a wait of 5 s costs 10 ms with a limit of 0.01 and still counts as 5.
        timing.wait = [this](DispatchSemaphore& semaphore, double s) {
            waits.push_back(s);
            const bool signalled = semaphore.wait(std::min(s, realWaitLimit));
            if (!signalled)
                t += s;
            return signalled;
        };
        return timing;
    }
};

// A depth service whose state and answers the test sets by hand. The synchronous request answers
// at once whatever the state is, so the lens itself has to check the state first.
class FakeDepth : public LensEffectModel_DepthBlur::DepthService {
public:
    // Atomic, as are the counters, because the lens may be driven from a thread other than the one
    // that inspects them.
    std::atomic<State> state{State::loaded};
    std::atomic<int> loads{0}, syncRequests{0};
    DepthResult syncAnswer = gpu::PlatformImage(testing::solid(40, 30, QColor(128, 128, 128)));
    std::vector<std::pair<gpu::PlatformImage, std::function<void(DepthResult)>>> pending;

    State modelLoadingState() const override { return state; }
    void loadModel() override
    {
        ++loads;
        // Only an unloaded model starts loading. A failed one stays failed, which lets a test see
        // that the lens gives up although it has asked for a load.
        if (state == State::notLoaded)
            state = State::loading;
    }
    DepthResult depthImageSync(const gpu::PlatformImage&) override
    {
        ++syncRequests;
        return syncAnswer;
    }
    void depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion) override
    {
        // The request is only stored, which keeps the lens in its waiting state for as long as the
        // test wants.
        pending.emplace_back(image, std::move(completion));
    }
    // Answers the oldest asynchronous request on the main thread.
    void answer(DepthResult result)
    {
        ASSERT_FALSE(pending.empty());
        // The completion is copied out and its entry removed before the call, because it may lead
        // to a new request that changes the list.
        auto completion = pending.front().second;
        pending.erase(pending.begin());
        completion(std::move(result));
    }
};

// Answers with a red picture of the photo's size and one face, nothing, or never; the
// asynchronous form answers on the main queue, the synchronous one at once.
class FakeFocus : public LensEffectModel_DepthBlur::AutoFocus {
public:
    enum class Mode { blurred, nothing, never };
    Mode mode = Mode::blurred;
    struct Call {
        Params parameters;
        bool sync;
        QSize photo, depth;
        bool onMainThread;
    };
    // The synchronous route calls this object off the main thread while the test reads from it, so
    // calls and held are guarded.
    std::mutex mutex;
    std::vector<Call> calls;
    // Completions that Mode::never leaves unanswered. Keeping them lets a test deliver an answer
    // after the lens has stopped waiting.
    std::vector<AutoFocusDepthEffect::Completion> held;

    static QColor red() { return QColor(220, 30, 30); }

    void processWithAutoFocus(const gpu::PlatformImage& p, const gpu::PlatformImage& d, Params parameters, bool sync,
                              AutoFocusDepthEffect::Completion completion) override
    {
        {
            // The lock covers only the recording and is released before the completion runs, so a
            // completion that calls recorded() does not deadlock.
            std::lock_guard lock(mutex);
            calls.push_back({parameters, sync, p.bitmap().size(), d.bitmap().size(), MainQueue::isMainThread()});
        }
        AutoFocusDepthEffect::Result r;
        if (mode == Mode::never) {
            std::lock_guard lock(mutex);
            held.push_back(completion);
            return;
        }
        if (mode == Mode::blurred) {
            r.image = gpu::PlatformImage(testing::solid(p.bitmap().width(), p.bitmap().height(), red()));
            r.faces.resize(1);
        }
        // The synchronous form calls back on the calling thread, where a waiting semaphore can be
        // signalled. The other form is queued, so its answer appears only once the test pumps
        // events.
        if (sync)
            completion(r);
        else
            MainQueue::async([completion, r] { completion(r); });
    }
    // Returns a copy made under the lock, so the test can read it while further calls are being
    // recorded.
    std::vector<Call> recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// One pixel is enough because the fake fills the whole picture with this colour, which differs
// from those of the test photos.
bool isRed(const gpu::PlatformImage& image)
{
    return !image.isNull() && image.bitmap().pixelColor(0, 0) == FakeFocus::red();
}

size_t countContaining(const LogCapture& log, const std::string& fragment)
{
    size_t n = 0;
    // Counts lines and not occurrences, so a line that holds the fragment twice still adds one.
    for (const auto& line : log.lines())
        n += line.find(fragment) != std::string::npos;
    return n;
}

// The clock is declared before the lens, so it is constructed earlier and destroyed later than the
// lens whose timing functions point to it.
struct Rig {
    std::shared_ptr<FakeDepth> depth = std::make_shared<FakeDepth>();
    std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>();
    FakeClock clock;
    std::shared_ptr<LensEffectModel_DepthBlur> lens;
    explicit Rig(bool withFocus = true)
        : lens(std::make_shared<LensEffectModel_DepthBlur>(depth, withFocus ? focus : nullptr, clock.timing()))
    {
    }
};

// The raw radius is 8 × intensity. A positive value below 1 is raised to 1, so 0.1 gives 0.8 and
// is used as 1.0, while 0 stays 0. Negative and non-finite values become 0 and the render still
// runs.
TEST(FocusLens, TheIntensityGivesTheBlurRadiusHandedToTheAutoFocusEffect)
{
    struct Case {
        float intensity, blurRadius, effective;
        const char* line;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, "🎯 [DepthBlur] Using blurRadius: 0.0 (intensity: 0.0)"},
        {0.1f, 0.8f, 1.0f, "🎯 [DepthBlur] Using blurRadius: 0.8 (intensity: 0.1)"},
        {0.5f, 4.0f, 4.0f, "🎯 [DepthBlur] Using blurRadius: 4.0 (intensity: 0.5)"},
        {1.0f, 8.0f, 8.0f, "🎯 [DepthBlur] Using blurRadius: 8.0 (intensity: 1.0)"},
        {0.05f, 0.4f, 1.0f, nullptr},
        {-0.5f, -4.0f, 0.0f, nullptr},
        {nan, nan, 0.0f, nullptr},
        {inf, inf, 0.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        // NaN is not equal to itself, so this row needs its own check. Infinity compares equal and
        // passes through the ordinary one.
        if (std::isnan(c.blurRadius)) {
            EXPECT_TRUE(std::isnan(LensEffectModel_DepthBlur::blurRadius(c.intensity)));
        }
        else
            EXPECT_FLOAT_EQ(LensEffectModel_DepthBlur::blurRadius(c.intensity), c.blurRadius);
        EXPECT_EQ(LensEffectModel_DepthBlur::effectiveBlurRadius(c.intensity), c.effective);

        Rig rig;
        LogCapture log;
        EXPECT_TRUE(isRed(rig.lens->processImageSync(photo(), c.intensity)));
        const auto calls = rig.focus->recorded();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].parameters.blurRadius, c.effective);
        EXPECT_EQ(calls[0].parameters.depthRange, 1.0f);
        EXPECT_EQ(calls[0].parameters.maskSmoothness, 4.0f);
        EXPECT_FALSE(calls[0].parameters.darkBlur);
        EXPECT_TRUE(calls[0].sync);
        // The render is started off the calling thread, which leaves that thread free to wait with
        // a time limit.
        EXPECT_FALSE(calls[0].onMainThread);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
}

// Runs the polling loop on the fake clock, so that the 45 s limit is reached without really
// waiting. The bounds on the elapsed time also limit the polling step: a load at 0.3 s has to be
// noticed by 0.31 s.
TEST(FocusLens, WaitsForTheModelOnlyUntilItIsLoadedOrHasFailed)
{
    struct Case {
        const char* name;
        State initial;
        double changesAt; // fake seconds after which the state becomes `then`
        State then;
        bool blurred;
        const char* line;
        double minElapsed, maxElapsed;
    };
    const Case cases[] = {
        {"loaded", State::loaded, 0, State::loaded, true, nullptr, 0, 0},
        {"loads after 300 ms", State::notLoaded, 0.3, State::loaded, true,
         "✅ [DepthBlur] Model loaded after waiting 0.300s", 0.3, 0.31},
        {"fails while waiting", State::notLoaded, 0.2, State::failed, false, "❌ [DepthBlur] Model loading failed", 0.2,
         0.21},
        {"failed before", State::failed, 0, State::failed, false, "❌ [DepthBlur] Model loading failed", 0, 0},
        {"never loads", State::notLoaded, 1e9, State::loaded, false, "❌ [DepthBlur] Model loading timeout", 45.0,
         45.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.depth->state = c.initial;
        auto depth = rig.depth;
        rig.clock.onTime = [&, depth](double t) {
            // The fake time is a sum of many small steps and can end just below 0.3, so the
            // comparison allows a tiny shortfall; otherwise the change would come one step late.
            if (t >= c.changesAt - 1e-9)
                depth->state = c.then;
        };
        LogCapture log;
        const gpu::PlatformImage input = photo();
        const gpu::PlatformImage out = rig.lens->processImageSync(input, 0.5f);

        EXPECT_EQ(isRed(out), c.blurred);
        if (!c.blurred) {
            // Equal addresses mean that the result shares the pixel data of the input. A copy with
            // the same colours would not pass.
            EXPECT_EQ(out.bitmap().constBits(), input.bitmap().constBits()) << "the very input";
        }
        EXPECT_GE(rig.clock.t, c.minElapsed);
        EXPECT_LE(rig.clock.t, c.maxElapsed);
        // True for the earlier failure too: the lens logs the message and asks for a load once
        // before it looks at the state again, although it then does not sleep.
        const bool waited = c.initial != State::loaded;
        EXPECT_EQ(log.contains("⏳ [DepthBlur] Model not loaded, initializing..."), waited);
        EXPECT_EQ(rig.depth->loads.load(), waited ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
        // Depth may be requested only after the model is ready, so the failing rows must leave
        // this counter at 0.
        EXPECT_EQ(rig.depth->syncRequests.load(), c.blurred ? 1 : 0);
        EXPECT_EQ(log.contains("✅ [DepthBlur] Model loaded after waiting"), waited && c.blurred);
        if (c.initial == State::loaded || c.initial == State::failed) {
            EXPECT_EQ(rig.clock.sleeps, 0);
        }
    }
}

TEST(FocusLens, EachSynchronousFailureGivesTheInputAndNamesItsStep)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        const char* line;
    };
    // The rows break the chain at different places: no depth, no answer from auto focus, an answer
    // without a picture, and a depth map that cannot be used. The "no result" row shortens the
    // real wait to 10 ms, while the lens still asks for its full limit.
    const Case cases[] = {
        {"depth error", [](Rig& r) { r.depth->syncAnswer = unexpected(DepthAnythingError::modelNotLoaded); },
         "❌ [DepthBlur] Failed to generate depth mask: DepthAnything model could not be loaded"},
        {"no result within 5 s",
         [](Rig& r) {
             r.focus->mode = FakeFocus::Mode::never;
             r.clock.realWaitLimit = 0.01;
         },
         "⚠️ [DepthBlur] Auto focus failed, using original image"},
        {"empty result", [](Rig& r) { r.focus->mode = FakeFocus::Mode::nothing; },
         "⚠️ [DepthBlur] Auto focus failed, using original image"},
        {"depth map without a bitmap", [](Rig& r) { r.depth->syncAnswer = gpu::PlatformImage(); },
         "⚠️ [DepthBlur] Auto focus failed, using original image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        LogCapture log;
        const gpu::PlatformImage input = photo();
        const gpu::PlatformImage out = rig.lens->processImageSync(input, 0.7f);
        EXPECT_EQ(out.bitmap().constBits(), input.bitmap().constBits());
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_FALSE(log.contains("✅ [DepthBlur] Applied auto focus"));
    }

    // The wait for the render is 5 s, and the late answer is harmless.
    Rig rig;
    rig.focus->mode = FakeFocus::Mode::never;
    rig.clock.realWaitLimit = 0.01;
    (void)rig.lens->processImageSync(photo(), 0.5f);
    // One entry of exactly 5 shows that the lens waits once with the whole limit and does not poll
    // or try again.
    ASSERT_EQ(rig.clock.waits, std::vector<double>{5.0});
    EXPECT_EQ(rig.clock.t, 5.0);
    // These calls arrive after processImageSync has returned, so whatever the completion writes to
    // or signals has to be owned by it and not live on the finished call's stack.
    for (auto& late : rig.focus->held)
        late({gpu::PlatformImage(testing::solid(4, 4, Qt::blue)), {}, 0.5f});
}

TEST(FocusLens, ASuccessfulSynchronousRunLogsEachStepWithItsTime)
{
    Rig rig;
    LogCapture log;
    (void)rig.lens->processImageSync(photo(64, 48), 0.5f);
    // The whole list is compared, so an extra, missing or reordered line fails. The durations can
    // be fixed text because the fake clock stands still when nothing sleeps and the wait is
    // answered.
    const std::vector<std::string> expected = {
        "🔍 [DepthBlur] processImageSync called",
        "🎯 [DepthBlur] Generating depth mask synchronously...",
        "⏱ [DepthBlur] Input image size: 64.0 x 48.0",
        "✅ [DepthBlur] Depth mask generated in 0.000s",
        "✅ [DepthBlur] Depth mask generated",
        "🎯 [DepthBlur] Applying auto focus...",
        "🎯 [DepthBlur] Using blurRadius: 4.0 (intensity: 0.5)",
        "🎯 [DepthBlur] Bitmap size: 64 x 48, blurRadius: 4.0, effective blurRadius: 4.0",
        "✅ [DepthBlur] Applied auto focus in 0.000s",
        "⏱ [DepthBlur] Total processImageSync time: 0.000s",
        std::string(40, '='),
    };
    EXPECT_EQ(log.lines(), expected);
}

// Without the effect the lens returns before the depth step. The asynchronous call still has to
// answer its caller and must not stay marked as processing.
TEST(FocusLens, WithoutTheAutoFocusEffectBothEntryPointsGiveTheInput)
{
    Rig rig(false);
    EXPECT_FALSE(rig.lens->hasAutoFocusEffect());
    LogCapture log;
    const gpu::PlatformImage input = photo();
    EXPECT_EQ(rig.lens->processImageSync(input, 0.5f).bitmap().constBits(), input.bitmap().constBits());
    EXPECT_EQ(countContaining(log, "❌ [DepthBlur] AutoFocusEffect not available"), 1u);

    int answers = 0;
    gpu::PlatformImage answer;
    rig.lens->applyToUIImage(input, 0.5f, [&](gpu::PlatformImage image) {
        ++answers;
        answer = image;
    });
    testing::pumpEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer.bitmap().constBits(), input.bitmap().constBits());
    // The same log also holds the line from the synchronous call, hence two.
    EXPECT_EQ(countContaining(log, "❌ [DepthBlur] AutoFocusEffect not available"), 2u);
    EXPECT_TRUE(rig.depth->pending.empty());
    EXPECT_FALSE(rig.lens->isProcessing());
}

TEST(FocusLens, ApplyRendersThePhotoThroughTheSynchronousPath)
{
    Rig rig;
    // 0.1 gives a radius of 0.8, raised to 1.0, so the value recorded below also proves that apply
    // uses this member.
    rig.lens->intensity = 0.1f;
    LogCapture log;
    const gpu::Image input = gpu::Image::fromQImage(testing::solid(24, 16, QColor(10, 200, 10)), true);
    // Rendering the result and finding the fake's red shows that apply turned the picture into a
    // bitmap, passed it through processImageSync and wrapped the answer as an image again.
    const QImage out = Kiplo_GpuContextHelper::shared().context()->renderQImage(rig.lens->apply(input));
    EXPECT_EQ(out.size(), QSize(24, 16));
    EXPECT_EQ(out.pixelColor(5, 5), FakeFocus::red());
    EXPECT_EQ(log.lines().front(), "🔍 [DepthBlur] apply called");
    ASSERT_EQ(rig.focus->recorded().size(), 1u);
    EXPECT_EQ(rig.focus->recorded()[0].photo, QSize(24, 16));
    EXPECT_EQ(rig.focus->recorded()[0].parameters.blurRadius, 1.0f);

    // Nothing to render: the input as it is, the depth model never asked.
    EXPECT_TRUE(rig.lens->apply(gpu::Image()).isEmpty());
    // Still the one request from the first apply, so the empty image added none.
    EXPECT_EQ(rig.depth->syncRequests.load(), 1);
}

// The order of the checks follows the flag: set by the first call, cleared when the depth map
// arrives, and taken again by the last call. A call dropped in between does not get its completion
// called.
TEST(FocusLens, TheAsynchronousPathAnswersOnceAndDropsCallsWhileItWaitsForDepth)
{
    Rig rig;
    LogCapture log;
    // The sizes differ, so the recorded photo size shows which of the two calls was carried out.
    const gpu::PlatformImage first = photo(40, 30), second = photo(20, 10);
    std::vector<gpu::PlatformImage> firstAnswers;
    bool secondAnswered = false;
    rig.lens->applyToUIImage(first, 0.5f, [&](gpu::PlatformImage image) {
        EXPECT_TRUE(MainQueue::isMainThread());
        firstAnswers.push_back(image);
    });
    EXPECT_TRUE(rig.lens->isProcessing());
    EXPECT_TRUE(log.contains("LensEffectModel_DepthBlur applyToUIImage intensity: 0.5"));
    rig.lens->applyToUIImage(second, 0.5f, [&](gpu::PlatformImage) { secondAnswered = true; });
    EXPECT_TRUE(log.contains("⚠️ [DepthBlur] Already processing, skipping duplicate call"));
    ASSERT_EQ(rig.depth->pending.size(), 1u);

    rig.depth->answer(gpu::PlatformImage(testing::solid(40, 30, Qt::gray)));
    // Handed to the auto-focus effect: no longer waiting for depth, though the render is not back.
    EXPECT_FALSE(rig.lens->isProcessing());
    // The fake has queued its answer on the main queue but no events have run yet, so the caller
    // cannot have been told.
    EXPECT_TRUE(firstAnswers.empty());
    ASSERT_TRUE(testing::pumpUntil([&] { return !firstAnswers.empty(); }));
    // Running the queue once more gives a mistaken second answer the chance to arrive before the
    // count is checked.
    testing::pumpEvents();

    ASSERT_EQ(firstAnswers.size(), 1u);
    EXPECT_TRUE(isRed(firstAnswers[0]));
    EXPECT_FALSE(secondAnswered);
    const auto calls = rig.focus->recorded();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].sync);
    EXPECT_EQ(calls[0].parameters.blurRadius, 4.0f);
    EXPECT_EQ(calls[0].photo, QSize(40, 30));
    for (const char* line : {"✅ [DepthBlur] Depth mask generated", "!!! processWithAutoFocus: darkBlur false",
                             "🔍 [DepthBlur] processWithAutoFocus callback received",
                             "✅ [DepthBlur] Applied auto focus with 1 face(s) detected"})
        EXPECT_TRUE(log.contains(line)) << line;

    // The next call is taken again.
    rig.lens->applyToUIImage(second, 0.5f, [&](gpu::PlatformImage) { secondAnswered = true; });
    // One request again: the first was removed when it was answered, and this call was accepted
    // because the flag had been cleared.
    EXPECT_EQ(rig.depth->pending.size(), 1u);
}

// The first two rows fail before auto focus is asked, the third after it. The flag has to be
// cleared in each of them, or the lens would refuse later calls.
TEST(FocusLens, AsynchronousFailuresAnswerWithTheInput)
{
    struct Case {
        const char* name;
        DepthAnything::DepthResult depth;
        FakeFocus::Mode mode;
        const char* line;
    };
    const Case cases[] = {
        {"depth request failed", unexpected(DepthAnythingError::modelNotLoaded), FakeFocus::Mode::blurred,
         "❌ [DepthBlur] Failed to generate depth mask: DepthAnything model could not be loaded"},
        {"depth map without a bitmap", gpu::PlatformImage(), FakeFocus::Mode::blurred,
         "❌ [DepthBlur] Missing bitmap of the photo or the depth map"},
        {"no render", gpu::PlatformImage(testing::solid(40, 30, Qt::gray)), FakeFocus::Mode::nothing,
         "❌ [DepthBlur] Auto focus failed, using original image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.focus->mode = c.mode;
        LogCapture log;
        const gpu::PlatformImage input = photo();
        std::vector<gpu::PlatformImage> answers;
        rig.lens->applyToUIImage(input, 0.3f, [&](gpu::PlatformImage image) { answers.push_back(image); });
        rig.depth->answer(c.depth);
        EXPECT_FALSE(rig.lens->isProcessing());
        // The result is not checked here because the exact count below also fails when no answer
        // came in time.
        testing::pumpUntil([&] { return !answers.empty(); }, std::chrono::milliseconds(500));
        testing::pumpEvents();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].bitmap().constBits(), input.bitmap().constBits());
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST(FocusLens, AnEffectGoneBeforeItsDepthMapAnswersWithTheInput)
{
    Rig rig;
    const gpu::PlatformImage input = photo();
    std::vector<gpu::PlatformImage> answers;
    rig.lens->applyToUIImage(input, 0.5f, [&](gpu::PlatformImage image) { answers.push_back(image); });
    // Drops the last owner while the depth request is pending. The pending completion may hold the
    // lens only weakly, but has to keep the photo and the caller's completion itself. If it kept
    // the lens alive, auto focus would run and the last check would fail.
    rig.lens.reset();
    rig.depth->answer(gpu::PlatformImage(testing::solid(40, 30, Qt::gray)));
    testing::pumpEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bitmap().constBits(), input.bitmap().constBits());
    EXPECT_TRUE(rig.focus->recorded().empty());
}

// --- with the tiny depth model --------------------------------------------------------------------

// 1-pixel black and white checks around a flat grey centre: the tiny model's depth is 0 or 1
// on the checks and about 0.69 in the centre, where the centre focus falls.
QImage checksAroundAFlatCentre(int w, int h)
{
    return testing::picture(w, h, [&](int x, int y) {
        // The flat part reaches a sixth of each side from the middle, 26 pixels across and 20 down
        // at 160 × 120.
        const bool centre = std::abs(x - w / 2) < w / 6 && std::abs(y - h / 2) < h / 6;
        if (centre)
            return QColor(128, 128, 128);
        return (x + y) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    });
}

// Averages the grey difference, 0 to 255, over one region. The centre region reaches an eighth of
// each side and so stays inside the flat sixth; the edge region is the outer fifth of the columns
// on both sides, over the full height.
double meanChange(const QImage& a, const QImage& b, bool inCentre)
{
    // Both pictures are brought to one format first, since a rendered result may store its pixels
    // differently. The second must be at least as large as the first, because the first one's size
    // drives the loops.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const bool centre = std::abs(c - x.width() / 2) < x.width() / 8 && std::abs(r - x.height() / 2) < x.height() / 8;
            const bool edge = c < x.width() / 5 || c >= x.width() * 4 / 5;
            if (inCentre ? !centre : !edge)
                continue;
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qGray(p) - qGray(q));
            ++n;
        }
    return n ? sum / n : 0;
}

QImage renderToImage(const gpu::Image& image) { return Kiplo_GpuContextHelper::shared().context()->renderQImage(image); }

TEST(FocusLensWithTheTinyModel, ApplyOnAWorkerBlursAwayFromTheCentreAndKeepsTheSize)
{
    ASSERT_TRUE(testing::loadTinyModel(DepthAnything::shared()));
    auto lens = std::make_shared<LensEffectModel_DepthBlur>();
    ASSERT_TRUE(lens->hasAutoFocusEffect());
    const QImage photo = checksAroundAFlatCentre(160, 120);
    const gpu::Image input = gpu::Image::fromQImage(photo, true);

    // The wait blocks the main thread without running its queue, so the lens can deliver a blurred
    // picture only if no step of apply needs that queue.
    auto onWorker = [&](float intensity) {
        lens->intensity = intensity;
        gpu::Image out;
        DispatchSemaphore done(0);
        std::thread worker([&] {
            out = lens->apply(input);
            done.signal();
        });
        const bool finished = done.wait(20);
        worker.join();
        // Checked after the join, because destroying a thread that has not been joined ends the
        // program.
        EXPECT_TRUE(finished);
        return renderToImage(out);
    };
    LogCapture log;
    const QImage blurred = onWorker(1.0f);
    ASSERT_EQ(blurred.size(), photo.size());
    EXPECT_TRUE(log.contains("✅ [DepthBlur] Applied auto focus in "));
    EXPECT_FALSE(log.contains("⏳ [DepthBlur] Model not loaded"));
    // Blurring mixes the black and white checks towards grey, which changes them strongly; the
    // region in focus has to stay within one level on average.
    EXPECT_GT(meanChange(photo, blurred, false), 15);
    EXPECT_LT(meanChange(photo, blurred, true), 1);

    // Intensity 0 still runs the whole chain, with radius 0, and must give the checks back
    // unblurred.
    const QImage sharp = onWorker(0.0f);
    EXPECT_LT(meanChange(photo, sharp, false), 1);
}

TEST(FocusLensWithTheTinyModel, TheAsynchronousPathAnswersOnceOnTheMainThreadWithTheBlurredPhoto)
{
    ASSERT_TRUE(testing::loadTinyModel(DepthAnything::shared()));
    // This lens is a plain local object without a shared_ptr, so the pending request cannot depend
    // on shared ownership to find it again.
    LensEffectModel_DepthBlur lens;
    const QImage photo = checksAroundAFlatCentre(120, 90);
    std::vector<gpu::PlatformImage> answers;
    std::atomic<bool> offMain{false};
    LogCapture log;
    lens.applyToUIImage(gpu::PlatformImage(photo), 1.0f, [&](gpu::PlatformImage image) {
        offMain = offMain || !MainQueue::isMainThread();
        answers.push_back(image);
    });
    EXPECT_TRUE(lens.isProcessing());
    ASSERT_TRUE(testing::pumpUntil([&] { return !answers.empty(); }));
    testing::pumpEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(offMain);
    EXPECT_FALSE(lens.isProcessing());
    EXPECT_EQ(answers[0].bitmap().size(), photo.size());
    EXPECT_GT(meanChange(photo, answers[0].bitmap(), false), 15);
    EXPECT_LT(meanChange(photo, answers[0].bitmap(), true), 1);
    EXPECT_TRUE(log.contains("👤 Starting face detection (sync: false)"));
    EXPECT_TRUE(log.contains("✅ [DepthBlur] Applied auto focus with 0 face(s) detected"));
}

TEST(FocusLensWithTheTinyModel, ApplyOnTheMainThreadWaitsForTheLoadThatIsUnderWay)
{
    // The scripted load stays under way until release is called, so apply meets a model that is
    // neither loaded nor failed.
    auto script = testing::ScriptedLoad::make(testing::ScriptedLoad::Outcome::loads, true);
    testing::ReleaseAtEnd releaser{script};
    DepthAnything::shared().setModelFactory(script->factory());
    auto lens = std::make_shared<LensEffectModel_DepthBlur>();
    lens->intensity = 1.0f;
    const QImage photo = checksAroundAFlatCentre(80, 60);

    // apply blocks this thread while it waits, so the release has to come from another one. The
    // 300 ms are real time here, as this lens runs on the default timing.
    std::thread releasing([script] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        script->release();
    });
    LogCapture log;
    const QImage out = renderToImage(lens->apply(gpu::Image::fromQImage(photo, true)));
    releasing.join();
    EXPECT_TRUE(log.contains("⏳ [DepthBlur] Model not loaded, initializing..."));
    EXPECT_TRUE(log.contains("✅ [DepthBlur] Model loaded after waiting "));
    EXPECT_TRUE(log.contains("✅ [DepthBlur] Applied auto focus in "));
    EXPECT_EQ(out.size(), photo.size());
    EXPECT_GT(meanChange(photo, out, false), 10);
}

TEST(FocusLensWithTheTinyModel, BadInputGivesTheInputOrAPlainResult)
{
    ASSERT_TRUE(testing::loadTinyModel(DepthAnything::shared()));
    LogCapture log;

    // A photo without a bitmap: the depth step refuses it.
    LensEffectModel_DepthBlur lens;
    EXPECT_TRUE(lens.processImageSync(gpu::PlatformImage(), 0.5f).isNull());
    EXPECT_TRUE(log.contains("❌ [DepthBlur] Failed to generate depth mask: Invalid image provided"));

    // A depth map of another size is read at the same relative positions.
    auto depth = std::make_shared<FakeDepth>();
    // 37 × 23 does not divide the photo size of 90 × 70 evenly, so positions have to be scaled;
    // the step at column 18 of 37 falls near column 44 of the photo.
    depth->syncAnswer = gpu::PlatformImage(testing::depthMap(37, 23, [](int x, int) { return x < 18 ? 40 : 200; }));
    LensEffectModel_DepthBlur odd(depth, LensEffectModel_DepthBlur::makeAutoFocus());
    const QImage photo = checksAroundAFlatCentre(90, 70);
    const gpu::PlatformImage out = odd.processImageSync(gpu::PlatformImage(photo), 1.0f);
    EXPECT_EQ(out.bitmap().size(), photo.size());
    EXPECT_TRUE(log.contains("✅ [DepthBlur] Applied auto focus in "));

    // A non-finite intensity renders without blur.
    const gpu::PlatformImage plain =
        lens.processImageSync(gpu::PlatformImage(photo), std::numeric_limits<float>::quiet_NaN());
    // NaN leads to an effective radius of 0, so the result keeps the size and the sharp checks of
    // the photo.
    EXPECT_EQ(plain.bitmap().size(), photo.size());
    EXPECT_LT(meanChange(photo, plain.bitmap(), false), 1);
}

// Uses real time: the limit of 5 s lies far below the 45 s that the lens would wait for a model
// that is still loading, so passing shows that the failure itself ended the wait.
TEST(FocusLensWithTheTinyModel, AFailedModelFileEndsTheWaitAtOnce)
{
    DepthAnything::shared().setModelFactory(
        testing::ScriptedLoad::make(testing::ScriptedLoad::Outcome::fails)->factory());
    LensEffectModel_DepthBlur lens;
    LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    const gpu::PlatformImage input = photo();
    EXPECT_EQ(lens.processImageSync(input, 0.5f).bitmap().constBits(), input.bitmap().constBits());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(log.contains("❌ [DepthBlur] Model loading failed"));

    // The asynchronous path hears of the failure at once too.
    std::vector<gpu::PlatformImage> answers;
    lens.applyToUIImage(input, 0.5f, [&](gpu::PlatformImage image) { answers.push_back(image); });
    ASSERT_TRUE(testing::pumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].bitmap().constBits(), input.bitmap().constBits());
    EXPECT_FALSE(lens.isProcessing());
}

// The capture queue's preload asks the process's model from a background worker for seconds;
// the model may be dropped meanwhile (between tests; at the end of the process).
TEST(FocusLensSharedModel, AWorkerMayAskTheModelWhileItIsDropped)
{
    // The service is fetched once and kept through all resets, so it has to look up the current
    // model on each query and must not hold on to one that has been dropped.
    const auto service = LensEffectModel_DepthBlur::sharedDepthService();
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread worker([&] {
        while (!stop) {
            // Nothing requests a load in this test, so each model, including a newly created one,
            // has to report notLoaded. A model left over from an earlier test would break this.
            EXPECT_EQ(service->modelLoadingState(), State::notLoaded);
            ++asked;
        }
    });
    // Waits until the worker has made its first query, so the resets below overlap with queries
    // and are not over before the thread starts.
    while (asked == 0)
        std::this_thread::yield();
    // A collision between a query and a drop depends on timing, so many rounds are needed to make
    // one likely.
    for (int round = 0; round < 3000; ++round)
        resetSharedInstances();
    // The worker loops until it sees this flag, so it has to be set before the join, which would
    // otherwise wait for ever.
    stop = true;
    worker.join();
    EXPECT_GT(asked, 0);
}

} // namespace
} // namespace kiplo
