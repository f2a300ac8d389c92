// The native ad card: nothing without consent, placeholder, filled and failed cards, the unit
// identifier from the configuration and the screen that hosts the ad.
#include "ads/AdsConsentManager.h"
#include "ads/NativeAdUIView.h"
#include "platform/Configuration.h"
#include "platform/Sdk.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Consent is not granted in SetUp. A test that wants a card grants it first, and the test without
// consent relies on starting that way.
class NativeAdTest : public ::testing::Test {
protected:
    void SetUp() override { useManualScheduler(); }
    static int loads()
    {
        const auto calls = sdk::calls();
        return int(std::count(calls.begin(), calls.end(), "Ads.load native"));
    }
    // Call this before building a view: the view checks consent and requests its ad while it is
    // being constructed, so a later change would miss that request.
    void allowAds()
    {
        sdk::Consent::setCanRequestAdsForTesting(true);
        writeConfiguration(R"({"ads.nativeUnitId": "unit-native-7"})");
    }
    LogCapture log_;
};

} // namespace

TEST_F(NativeAdTest, WithoutConsentNothingIsRequestedAndNoCardIsAdded)
{
    // The unit is configured on purpose, which leaves the missing consent as the one reason for
    // not loading.
    writeConfiguration(R"({"ads.nativeUnitId": "unit-native-7"})");
    NativeAdUIView view(QRect(0, 0, 350, 100), nullptr);
    runMainQueue();
    EXPECT_EQ(view.nativeAdView(), nullptr);
    EXPECT_EQ(view.adLoader(), nullptr);
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(loads(), 0);
    // Building the view is enough to bring the shared consent manager into existence, even though
    // the request is refused.
    EXPECT_TRUE(AdsConsentManager::sharedExists());
    EXPECT_TRUE(log_.contains("[NativeAd] Cannot request ads - no consent"));
}

TEST_F(NativeAdTest, WithConsentTheCardShowsPlaceholdersAndLoadsOneAdOfTheConfiguredUnit)
{
    allowAds();
    // The main queue is not run in this test, so the checks see the card between the request and
    // its answer, with the placeholder texts still in it.
    NativeAdUIView view;
    ASSERT_NE(view.nativeAdView(), nullptr);
    auto* card = view.nativeAdView();
    EXPECT_EQ(card->headlineView->text(), "Loading ad...");
    EXPECT_EQ(card->bodyView->text(), "Please wait...");
    EXPECT_EQ(card->callToActionView->text(), "Learn More");
    EXPECT_EQ(card->badgeView->text(), "Ad");
    ASSERT_NE(view.adLoader(), nullptr);
    EXPECT_EQ(view.adLoader()->adUnitId(), "unit-native-7");
    EXPECT_EQ(view.adLoader()->options().numberOfAds, 1);
    EXPECT_EQ(view.adLoader()->adTypes(), std::vector<sdk::AdKind>{sdk::AdKind::native});
    EXPECT_EQ(loads(), 1);
    EXPECT_TRUE(log_.contains("[NativeAd] Loading ad with unit ID: unit-native-7"));
    // The radius is published as a dynamic property, the same one applyGradient reads to round its
    // layer.
    EXPECT_EQ(view.property("cornerRadius").toDouble(), 12.0);
}

TEST_F(NativeAdTest, CardKeepsItsFixedGeometryAndColours)
{
    allowAds();
    NativeAdUIView view(QRect(0, 0, 360, 100), nullptr);
    view.show();
    // Showing the view and processing events lets the layouts settle; before that the geometries
    // read below would not be final.
    pumpEvents();
    const NativeAdView* card = view.nativeAdView();
    ASSERT_NE(card, nullptr);
    const QWidget* box = card->container;
    EXPECT_EQ(box->geometry(), card->rect().adjusted(8, 8, -8, -8)) << "container inset 8";

    const QRect icon = card->iconView->geometry();
    EXPECT_EQ(icon.size(), QSize(40, 40));
    EXPECT_EQ(icon.x(), 12);
    // QRect::center() works in whole pixels, hence the tolerance: a 40 high icon at y 22 in an 84
    // high box reports 41, while half the box is 42.
    EXPECT_NEAR(icon.center().y(), box->height() / 2.0, 1.0);

    const QRect headline = card->headlineView->geometry();
    const QRect body = card->bodyView->geometry();
    const QRect button = card->callToActionView->geometry();
    EXPECT_EQ(headline.y(), 12);
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge: the icon covers 12
    // to 51, its edge is 52, and a gap of 12 puts the headline at 64.
    EXPECT_EQ(headline.x(), icon.right() + 1 + 12);
    EXPECT_EQ(body.y(), headline.bottom() + 1 + 2);
    EXPECT_EQ(body.x(), headline.x());
    // A lower bound and not an exact gap, since the space between text and button may be wider.
    EXPECT_GE(button.x() - (headline.right() + 1), 8) << "text ends at least 8 before the button";
    EXPECT_EQ(box->width() - (button.right() + 1), 12);
    EXPECT_NEAR(button.center().y(), box->height() / 2.0, 1.0);
    // The badge is 24 by 16 and sits 8 from the top and right edges of the container.
    EXPECT_EQ(card->badgeView->geometry(), QRect(box->width() - 8 - 24, 8, 24, 16));

    // The icon tile is plain grey (half intensity) at 30 % before an ad fills it.
    const QColor tile = card->iconView->grab().toImage().pixelColor(20, 20);
    EXPECT_NEAR(tile.alphaF(), 0.3, 0.02);
    for (double channel : {tile.redF(), tile.greenF(), tile.blueF()})
        EXPECT_NEAR(channel, 0.5, 0.02);
}

TEST_F(NativeAdTest, ReceivedAdFillsTheCardWithFallbacksForMissingParts)
{
    struct Case {
        const char* name;
        sdk::NativeAd ad;
        const char* headline;
        const char* body;
        const char* action;
        const char* logged;
    };
    // The bare ad shows that the card and the log treat a missing headline differently: the card
    // falls back to "Advertisement", while the log prints "nil". A missing body becomes empty
    // text, and a missing action keeps the "Learn More" label.
    const Case cases[] = {
        {"complete", {"Film Sale", "Two rolls for one", "Shop", true}, "Film Sale", "Two rolls for one", "Shop",
         "[NativeAd] Ad populated with headline: Film Sale"},
        {"bare", {std::nullopt, std::nullopt, std::nullopt, false}, "Advertisement", "", "Learn More",
         "[NativeAd] Ad populated with headline: nil"},
    };
    allowAds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has to be in place before the view exists, because the constructor starts the
        // load.
        sdk::Ads::setNextResultForTesting(sdk::AdKind::native, c.ad, std::nullopt);
        NativeAdUIView view;
        runMainQueue();
        auto* card = view.nativeAdView();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->headlineView->text(), c.headline);
        EXPECT_EQ(card->bodyView->text(), c.body);
        EXPECT_EQ(card->callToActionView->text(), c.action);
        // The icon view must have a picture exactly when the ad brings one; for the bare ad
        // hasIcon is false and the pixmap must be null.
        EXPECT_EQ(card->iconView->pixmap().isNull(), !c.ad.hasIcon);
        ASSERT_TRUE(card->nativeAd.has_value());
        EXPECT_TRUE(log_.contains(c.logged));
    }
}

TEST_F(NativeAdTest, FailedLoadKeepsTheCardWithTheErrorText)
{
    allowAds();
    // No ad and an error text make the load fail, and the same text must then show up in the
    // card's body and in the log.
    sdk::Ads::setNextResultForTesting(sdk::AdKind::native, std::nullopt, std::string("Request timed out."));
    NativeAdUIView view;
    runMainQueue();
    auto* card = view.nativeAdView();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->headlineView->text(), "Ad failed to load");
    EXPECT_EQ(card->bodyView->text(), "Request timed out.");
    EXPECT_TRUE(log_.contains("[NativeAd] Failed to load native ad: Request timed out."));
}

TEST_F(NativeAdTest, AnUnconfiguredUnitFailsWithoutAskingTheSdk)
{
    // Consent is granted but no unit is written, so the card is created and the failure comes from
    // the missing identifier. Without consent there would be no card to carry the message.
    sdk::Consent::setCanRequestAdsForTesting(true);
    NativeAdUIView view;
    runMainQueue();
    EXPECT_EQ(loads(), 0);
    ASSERT_NE(view.nativeAdView(), nullptr);
    EXPECT_EQ(view.nativeAdView()->headlineView->text(), "Ad failed to load");
    EXPECT_TRUE(view.nativeAdView()->bodyView->text().contains("not configured"));
}

TEST_F(NativeAdTest, AnAnswerAfterTheViewIsGoneIsDropped)
{
    allowAds();
    // The prepared ad would load successfully, so a missing success line shows that the answer was
    // dropped and not that the load failed.
    sdk::Ads::setNextResultForTesting(sdk::AdKind::native, sdk::NativeAd{"Late", {}, {}, false}, std::nullopt);
    auto view = std::make_unique<NativeAdUIView>();
    // Destroys the view while its request is still waiting for an answer; the queue runs
    // afterwards.
    view.reset();
    runMainQueue();
    EXPECT_FALSE(log_.contains("[NativeAd] Successfully received native ad"));
}

TEST_F(NativeAdTest, HostIsThePresentingScreenOrTheRootScreen)
{
    // Has to come before the MainWindow below: once that window exists, even a view without a
    // parent gets its root screen as host.
    NativeAdUIView loose;
    EXPECT_EQ(loose.hostViewController(), nullptr) << "no window, no host";

    MainWindow window;
    auto* root = new QWidget;
    window.setRootScreen(root);
    auto* screen = new QWidget;
    // Puts a plain widget between the screen and the ad view, so the test proves that the host is
    // the presented screen and not merely the direct parent.
    auto* holder = new QWidget(screen);
    window.navigator().present(screen, "Screen");

    auto* inScreen = new NativeAdUIView(holder);
    auto* inRoot = new NativeAdUIView(root);
    // Has no parent and sits in no screen, so its host must come from the main window.
    NativeAdUIView alone;
    EXPECT_EQ(inScreen->hostViewController(), screen);
    EXPECT_EQ(inRoot->hostViewController(), root);
    EXPECT_EQ(alone.hostViewController(), root);
}

TEST_F(NativeAdTest, TheAdsOwnEventsArePrintedAndLeaveTheCardAsItIs)
{
    struct Case {
        const char* name;
        void (NativeAdUIView::*callback)();
        const char* line;
    };
    const Case cases[] = {
        {"impression", &NativeAdUIView::nativeAdDidRecordImpression, "[NativeAd] Ad recorded impression"},
        {"click", &NativeAdUIView::nativeAdDidRecordClick, "[NativeAd] Ad recorded click"},
        {"will present", &NativeAdUIView::nativeAdWillPresentScreen, "[NativeAd] Ad will present screen"},
        {"will dismiss", &NativeAdUIView::nativeAdWillDismissScreen, "[NativeAd] Ad will dismiss screen"},
        {"did dismiss", &NativeAdUIView::nativeAdDidDismissScreen, "[NativeAd] Ad did dismiss screen"},
    };
    allowAds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ad's texts differ from the placeholders and fallbacks, so a card that was reset or
        // refilled by an event would be noticed.
        sdk::Ads::setNextResultForTesting(sdk::AdKind::native, sdk::NativeAd{"Film Sale", "Two rolls for one", "Shop", false},
                                          std::nullopt);
        NativeAdUIView view;
        runMainQueue();
        auto* card = view.nativeAdView();
        ASSERT_NE(card, nullptr);
        const int before = loads();
        // Removes the lines of the load itself; what remains must be the single line of the event.
        log_.clear();

        (view.*c.callback)();
        runMainQueue();
        EXPECT_EQ(log_.lines(), std::vector<std::string>{c.line});
        // The same pointer means the card was kept and not rebuilt with equal contents.
        EXPECT_EQ(view.nativeAdView(), card);
        EXPECT_EQ(card->headlineView->text(), "Film Sale");
        EXPECT_EQ(card->bodyView->text(), "Two rolls for one");
        EXPECT_EQ(loads(), before) << "nothing is loaded again";
    }
}
