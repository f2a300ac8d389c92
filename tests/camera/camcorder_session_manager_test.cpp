// The camcorder's second session manager (configured on its own queue, failures published on
// the main queue, stopping only a running session) and the observation of its notifications.

#include "camera/camcorder/UINotification.h"
#include "camera/camcorder/VideoCameraManager.h"
#include "camera_test_support.h"
#include "media/capture/CaptureSession.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <thread>

namespace kiplo {
namespace {

using namespace media;
using camera::testing::CameraEnv;
using kiplo::testing::pumpEvents;

// Keeps the values published after subscription, in order. Both callbacks capture `this`, so an
// instance must stay where it was built: a copy's subscriptions would still write into the first
// object.
struct Published {
    std::vector<std::optional<VideoCameraError>> errors;
    std::vector<bool> running;
    // Declared after the vectors on purpose: members go in reverse order, so the subscriptions end
    // before the lists they append to.
    Cancellable a, b;
    explicit Published(VideoCameraManager& m)
        : a(m.error.subscribeDropFirst([this](const std::optional<VideoCameraError>& e) { errors.push_back(e); })),
          b(m.isSessionRunning.subscribeDropFirst([this](bool r) { running.push_back(r); }))
    {
    }
};

// Order matters: work on the session queue posts its results to the main queue, so pumping first
// would leave the results of work still running undelivered.
void settle(VideoCameraManager& manager)
{
    manager.sessionQueue.waitIdle();
    pumpEvents();
}

// No setup call is made here; creating the manager is enough to get its session configured. With
// "front" alone there is no back camera to add, so the session is committed with 0 inputs and one
// error.
TEST(CamcorderSessionManager, ConfiguresTheBackCameraOrPublishesTheFailureOnce)
{
    struct Case {
        const char* caps;
        bool input;
    };
    for (const Case& c : {Case{"front,back", true}, Case{"front", false}}) {
        SCOPED_TRACE(c.caps);
        CameraEnv env(c.caps, "synthetic", "none");
        auto manager = VideoCameraManager::create();
        // Subscribing after create() is still in time, because a failure is published through the
        // main queue, which is not pumped before settle().
        Published published(*manager);
        settle(*manager);
        EXPECT_FALSE(manager->captureSession->isConfiguring()) << "committed either way";
        EXPECT_EQ(manager->captureSession->inputs().size(), c.input ? 1u : 0u);
        if (c.input) {
            EXPECT_EQ(manager->captureSession->inputs()[0]->device()->position(), DevicePosition::back);
            EXPECT_TRUE(published.errors.empty());
        } else {
            // The whole list is compared, so a failure published twice would give two entries and
            // fail.
            EXPECT_EQ(published.errors, (std::vector<std::optional<VideoCameraError>>{VideoCameraError::cameraSetupFailed}));
        }
        EXPECT_EQ(manager->cameraPermissionStatus.value(), PermissionStatus::notDetermined);
        EXPECT_TRUE(published.running.empty());
    }
}

TEST(CamcorderSessionManager, StopsOnlyARunningSessionAndPublishesThatOnTheMainQueue)
{
    CameraEnv env("back", "synthetic", "none");
    auto manager = VideoCameraManager::create();
    Published published(*manager);
    settle(*manager);
    manager->stopSession();
    settle(*manager);
    EXPECT_TRUE(published.running.empty()) << "a session that never ran: nothing published";

    // Run synchronously on the session's own queue, so the session is already running when the
    // stop is requested. It also goes around the manager.
    manager->sessionQueue.sync([&] { manager->captureSession->startRunning(); });
    manager->stopSession();
    // Not settle(): leaving the main queue unpumped exposes the moment when the session has
    // stopped but its `false` is still waiting.
    manager->sessionQueue.waitIdle();
    EXPECT_FALSE(manager->captureSession->isRunning());
    EXPECT_TRUE(published.running.empty()) << "published on the main queue, not yet";
    pumpEvents();
    // A single `false`: the direct startRunning() above published no `true`.
    EXPECT_EQ(published.running, std::vector<bool>{false});
}

TEST(CamcorderSessionManager, WorkQueuedForAManagerThatIsGoneDoesNothing)
{
    CameraEnv env("back", "synthetic", "none");
    // Weak, so that the test itself does not keep the session alive.
    std::weak_ptr<CaptureSession> session;
    {
        auto manager = VideoCameraManager::create();
        session = manager->captureSession;
        // Held up so the configuration is still queued when the manager goes.
        manager->sessionQueue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        manager->setupSession();
    }
    // Queued work that owned the manager or the session would still hold it here, during the 50 ms
    // sleep.
    EXPECT_TRUE(session.expired()) << "the session goes with the manager";
    pumpEvents();
}

TEST(CamcorderSessionManager, ErrorTexts)
{
    EXPECT_EQ(describe(VideoCameraError::permissionDenied), "카메라 접근 권한이 거부되었습니다.");
    EXPECT_EQ(describe(VideoCameraError::cameraSetupFailed), "카메라 설정에 실패했습니다.");
    EXPECT_EQ(describe(VideoCameraError::sessionNotRunning), "카메라 세션이 실행되지 않았습니다.");
}

TEST(CamcorderNotifications, ObserversRunOnTheMainQueueWhileTheirTokensAreKept)
{
    int first = 0, second = 0, onMain = 0;
    auto a = UINotification::observe(UINotification::needGridUpdate, [&](const Notification&) {
        ++first;
        // Adds 1 for a call on the main thread and 0 otherwise, so onMain equal to `first` means
        // no call ran on the posting thread.
        onMain += MainQueue::isMainThread();
    });
    auto b = UINotification::observe(UINotification::needGridUpdate, [&](const Notification&) { ++second; });
    // The join ensures the post has happened before the counts are read, so zero means queued, not
    // merely late.
    std::thread([] { NotificationCenter::defaultCenter().post(UINotification::needGridUpdate); }).join();
    EXPECT_EQ(first + second, 0) << "delivered on the main queue";
    pumpEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(onMain, 1);

    b.cancel();
    NotificationCenter::defaultCenter().post(UINotification::needGridUpdate);
    // Posted under another name, so it must not add to either count.
    NotificationCenter::defaultCenter().post(UINotification::tapVideoView);
    {
        auto dropped = UINotification::observe(UINotification::needGridUpdate, [&](const Notification&) { ++second; });
        NotificationCenter::defaultCenter().post(UINotification::needGridUpdate); // queued, then its token goes
    }
    pumpEvents();
    // One call from the thread's post plus the two later needGridUpdate posts; tapVideoView adds
    // none.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1) << "no call after the token went";
    // Only `a` is left: cancelling a token and destroying one both remove the observer.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(UINotification::needGridUpdate), 1u);

    EXPECT_STREQ(UINotification::expandView, "Notifica_ExpandView");
    EXPECT_STREQ(UINotification::resolutionChanged, "resolutionChanged");
    EXPECT_STREQ(UINotification::tapVideoView, "tapVideoView");
}

} // namespace
} // namespace kiplo
