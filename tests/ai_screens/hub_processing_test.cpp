// The hub hears "ProcessingStateChanged" only while a feature shows and only from that feature,
// in the agreed form (a Boolean "isProcessing", a string "source"); a word posted from another
// thread is handled on the main queue.
#include "ai/screens/hub/AiEdit_NavigateView.h"

#include "ai/screens/ProcessingState.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/PaintedButton.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

void post(Dict userInfo, std::any object = {})
{
    NotificationCenter::defaultCenter().post(ai::kProcessingStateChanged, std::move(object), std::move(userInfo));
}

TEST(AiEdit_NavigateView, OnlyTheShownFeaturesWellFormedWordChangesTheHeader)
{
    struct Case {
        const char* what;
        Dict userInfo;
        bool applies;
    };
    const Case cases[] = {
        {"no user info", {}, false},
        {"no isProcessing", {{"source", Value("style")}}, false},
        {"isProcessing a text", {{"isProcessing", Value("yes")}, {"source", Value("style")}}, false},
        {"isProcessing a number", {{"isProcessing", Value(1)}, {"source", Value("style")}}, false},
        {"no source", {{"isProcessing", Value(true)}}, false},
        {"source a number", {{"isProcessing", Value(true)}, {"source", Value(5)}}, false},
        {"another feature", {{"isProcessing", Value(true)}, {"source", Value("restore")}}, false},
        {"the shown feature", {{"isProcessing", Value(true)}, {"source", Value("style")}}, true},
    };
    AiEdit_NavigateView hub;
    hub.selectedView = std::string("style");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hub.isAnyProcessing = false;
        post(c.userInfo);
        EXPECT_EQ(hub.isAnyProcessing.value(), c.applies);
        EXPECT_EQ(hub.headerButton()->isEnabled(), !c.applies);
    }
    // From anyone, with any object; the matching false ends it.
    post({{"isProcessing", Value(false)}, {"source", Value("style")}}, std::string("someone"));
    EXPECT_FALSE(hub.isAnyProcessing.value());
    EXPECT_TRUE(hub.headerButton()->isEnabled());
    ai::postProcessingState(true, "style");
    EXPECT_TRUE(hub.isAnyProcessing.value());
    ai::postProcessingState(false, "style");
    EXPECT_FALSE(hub.isAnyProcessing.value());
}

TEST(AiEdit_NavigateView, OnTheTilesNoWordIsHeard)
{
    AiEdit_NavigateView hub;
    ai::postProcessingState(true, "style");
    EXPECT_FALSE(hub.isAnyProcessing.value());
    // Nor after going back from a feature.
    hub.selectedView = std::string("style");
    hub.headerButtonTapped();
    ASSERT_FALSE(hub.selectedView.value());
    ai::postProcessingState(true, "style");
    EXPECT_FALSE(hub.isAnyProcessing.value());
    EXPECT_TRUE(hub.headerButton()->isEnabled());
    // "profile" is a source like the others.
    hub.selectedView = std::string("profile");
    ai::postProcessingState(true, "profile");
    EXPECT_TRUE(hub.isAnyProcessing.value());
}

TEST(AiEdit_NavigateView, AWordFromAnotherThreadIsHandledOnTheMainQueue)
{
    auto scheduler = useManualScheduler();
    AiEdit_NavigateView hub;
    hub.selectedView = std::string("upscale");
    std::thread worker([] { ai::postProcessingState(true, "upscale"); });
    worker.join();
    EXPECT_FALSE(hub.isAnyProcessing.value()) << "not touched from the worker";
    runMainQueue();
    EXPECT_TRUE(hub.isAnyProcessing.value());

    // A word still on its way when the hub goes touches nothing.
    auto gone = std::make_unique<AiEdit_NavigateView>();
    gone->selectedView = std::string("upscale");
    std::thread late([] { ai::postProcessingState(false, "upscale"); });
    late.join();
    gone.reset();
    runMainQueue();
}

} // namespace
} // namespace kiplo
