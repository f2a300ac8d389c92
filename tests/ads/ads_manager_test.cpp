// Full-screen ads: loading each kind from its configured unit, readiness, and the cycle of
// presenting, dismissing or failing and loading again.
#include "ads/AdManager.h"
#include "platform/Sdk.h"

#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// One row per ad kind. The pointers to members let a single test body run the load method, read
// the readiness flag and look into the ad slot of whichever kind the row names.
struct KindCase {
    const char* name;
    const char* sdkName; // as the SDK stand-in records its loads
    sdk::AdKind kind;
    void (AdManager::*load)();
    Published<bool> AdManager::*ready;
    std::shared_ptr<FullScreenAd> AdManager::*ad;
    const char* loaded;
    // A prefix: the test appends the error text it expects.
    const char* failed;
};

const KindCase kKinds[] = {
    {"rewarded", "rewarded", sdk::AdKind::rewarded, &AdManager::loadRewardedAd, &AdManager::isRewardedAdReady,
     &AdManager::rewardedAd, "Rewarded ad loaded successfully", "Failed to load rewarded ad: "},
    {"interstitial", "interstitial", sdk::AdKind::interstitial, &AdManager::loadInterstitialAd, &AdManager::isInterstitialAdReady,
     &AdManager::interstitialAd, "Interstitial ad loaded successfully", "Failed to load interstitial ad: "},
    {"app open", "appOpen", sdk::AdKind::appOpen, &AdManager::loadAppOpenAd, &AdManager::isAppOpenAdReady, &AdManager::appOpenAd,
     "App open ad loaded successfully", "Failed to load app open ad: "},
};

// Google Test builds a new fixture for each test, so log_ starts afresh every time. Tests call
// runMainQueue() after a load to let its answer arrive before they check the result.
class AdManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useManualScheduler();
        writeConfiguration(R"({"ads.rewardedUnitId": "unit-r", "ads.interstitialUnitId": "unit-i",
                               "ads.appOpenUnitId": "unit-o", "ads.nativeUnitId": "unit-n"})");
    }
    static int loads(const std::string& kind)
    {
        const auto calls = sdk::calls();
        return int(std::count(calls.begin(), calls.end(), "Ads.load " + kind));
    }
    static sdk::NativeAd someAd() { return {"Headline", {}, {}, false}; }
    LogCapture log_;
};

} // namespace

TEST_F(AdManagerTest, UnitIdentifiersComeFromTheConfiguration)
{
    // The four identifiers differ, so a manager that mixed up two configuration keys would fail
    // here.
    AdManager manager;
    EXPECT_EQ(manager.rewardedAdUnitID, "unit-r");
    EXPECT_EQ(manager.interstitialAdUnitID, "unit-i");
    EXPECT_EQ(manager.appOpenAdUnitID, "unit-o");
    EXPECT_EQ(manager.nativeAdUnitID, "unit-n");
    EXPECT_FALSE(manager.isRewardedAdReady() || manager.isInterstitialAdReady() || manager.isAppOpenAdReady()
                 || manager.isShowingAd());
}

TEST_F(AdManagerTest, EachKindLoadsIntoItsSlotOrReportsTheFailure)
{
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        AdManager manager;
        // This result serves one load. The second load below has none prepared and is expected to
        // fail with "No ad to show."
        sdk::Ads::setNextResultForTesting(c.kind, someAd(), std::nullopt);
        (manager.*c.load)();
        runMainQueue();
        EXPECT_TRUE((manager.*c.ready)());
        ASSERT_NE(manager.*c.ad, nullptr);
        EXPECT_EQ((manager.*c.ad)->kind, c.kind);
        EXPECT_TRUE(log_.contains(c.loaded));

        // The next load fails: readiness drops.
        (manager.*c.load)();
        runMainQueue();
        EXPECT_FALSE((manager.*c.ready)());
        EXPECT_TRUE(log_.contains(std::string(c.failed) + "No ad to show."));
    }
}

TEST_F(AdManagerTest, AnUnconfiguredUnitFailsWithoutAskingTheSdk)
{
    // Replaces the configuration written by SetUp, and does so before the manager is built.
    writeConfiguration("{}");
    AdManager manager;
    manager.loadInterstitialAd();
    runMainQueue();
    // No recorded load means the error comes from the manager's own check and not from an answer
    // of the SDK.
    EXPECT_EQ(loads("interstitial"), 0);
    EXPECT_FALSE(manager.isInterstitialAdReady());
    EXPECT_TRUE(log_.contains("Failed to load interstitial ad: The interstitial ad unit identifier is not configured."));
}

TEST_F(AdManagerTest, DismissingEndsTheShowTellsTheInterstitialOnlyAndLoadsAgain)
{
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        AdManager manager;
        int rewarded = 0, interstitial = 0;
        // Both handlers are set for every kind, so the test also sees that dismissing one kind
        // leaves the other kind's handler in place.
        manager.rewardedAdCompletionHandler = [&](bool) { ++rewarded; };
        manager.interstitialAdCompletionHandler = [&] { ++interstitial; };
        sdk::Ads::setNextResultForTesting(c.kind, someAd(), std::nullopt);
        (manager.*c.load)();
        runMainQueue();
        // This shared pointer keeps the ad alive through the callbacks, which take it by
        // reference, even if the manager empties its slot meanwhile.
        const auto ad = manager.*c.ad;
        ASSERT_NE(ad, nullptr);
        const int before = loads(c.sdkName);

        manager.adWillPresentFullScreenContent(*ad);
        EXPECT_TRUE(manager.isShowingAd());
        manager.adDidDismissFullScreenContent(*ad);
        EXPECT_FALSE(manager.isShowingAd());
        // The main queue is not run between the dismissal and these checks, so readiness must drop
        // and the reload must be requested inside the callback itself.
        EXPECT_FALSE((manager.*c.ready)());
        EXPECT_EQ(loads(c.sdkName), before + 1) << "a new ad is loaded";
        EXPECT_EQ(rewarded, 0) << "a dismissed rewarded ad drops its handler without calling it";
        // The handler is gone after a rewarded ad and still set after the other two kinds. The
        // interstitial handler below mirrors this, except that it is also called once.
        EXPECT_EQ(bool(manager.rewardedAdCompletionHandler), c.kind != sdk::AdKind::rewarded);
        EXPECT_EQ(interstitial, c.kind == sdk::AdKind::interstitial ? 1 : 0);
        EXPECT_EQ(bool(manager.interstitialAdCompletionHandler), c.kind != sdk::AdKind::interstitial);
        EXPECT_TRUE(log_.contains("Ad dismissed"));
    }
}

TEST_F(AdManagerTest, FailingToPresentTellsTheRewardedHandlerNoRewardOnce)
{
    AdManager manager;
    std::vector<bool> told;
    manager.rewardedAdCompletionHandler = [&](bool earned) { told.push_back(earned); };
    sdk::Ads::setNextResultForTesting(sdk::AdKind::rewarded, someAd(), std::nullopt);
    manager.loadRewardedAd();
    runMainQueue();
    const auto ad = manager.rewardedAd;
    manager.adWillPresentFullScreenContent(*ad);
    manager.adDidFailToPresentFullScreenContent(*ad, "The ad has expired.");
    // The repeated failure shows that the handler is dropped after its first call: `told` must
    // hold one false, not two.
    manager.adDidFailToPresentFullScreenContent(*ad, "The ad has expired.");
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(manager.isShowingAd());
    EXPECT_FALSE(manager.isRewardedAdReady());
    EXPECT_TRUE(log_.contains("Ad failed to present: The ad has expired."));
    // One load asked for by the test, plus one reload for each of the two reported failures.
    EXPECT_EQ(loads("rewarded"), 3);
}

TEST_F(AdManagerTest, AnAnswerAfterTheManagerIsGoneIsDropped)
{
    // A successful answer is prepared, so the success line would appear if the answer still
    // reached a manager.
    sdk::Ads::setNextResultForTesting(sdk::AdKind::appOpen, someAd(), std::nullopt);
    auto manager = std::make_unique<AdManager>();
    manager->loadAppOpenAd();
    // The manager must go after the load is requested and before the queue runs; otherwise no
    // answer would be left pending.
    manager.reset();
    runMainQueue();
    EXPECT_FALSE(log_.contains("App open ad loaded successfully"));
}

TEST_F(AdManagerTest, ImpressionsAndClicksArePrintedAndChangeNothing)
{
    struct Case {
        const char* name;
        void (AdManager::*callback)(const FullScreenAd&);
        const char* line;
    };
    // Both callbacks share a signature and the same expectations, so the rows differ just in the
    // method and the line it prints.
    const Case cases[] = {
        {"impression", &AdManager::adDidRecordImpression, "Ad recorded impression"},
        {"click", &AdManager::adDidRecordClick, "Ad recorded click"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdManager manager;
        sdk::Ads::setNextResultForTesting(sdk::AdKind::interstitial, someAd(), std::nullopt);
        manager.loadInterstitialAd();
        runMainQueue();
        const auto ad = manager.interstitialAd;
        ASSERT_NE(ad, nullptr);
        manager.adWillPresentFullScreenContent(*ad);
        const int before = loads("interstitial");
        // Drops the lines printed by the load and the presentation, so the comparison below sees
        // nothing but the callback's output.
        log_.clear();

        (manager.*c.callback)(*ad);
        // Gives work the callback might have queued a chance to run, so a late reload or log line
        // would be noticed too.
        runMainQueue();
        EXPECT_EQ(log_.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(manager.isShowingAd()) << "the ad is still on screen";
        EXPECT_TRUE(manager.isInterstitialAdReady());
        // Compares pointers: the slot must still hold the very same ad, not an equal one loaded in
        // its place.
        EXPECT_EQ(manager.interstitialAd, ad);
        EXPECT_EQ(loads("interstitial"), before) << "nothing is loaded";
    }
}
