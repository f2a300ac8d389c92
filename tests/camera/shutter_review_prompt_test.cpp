// The review prompt after captures: when tracking is asked for and the alert shown, what its
// buttons store, and its texts by the first preferred language.
#include "camera/ViewController.h"

#include "camera/shutter/ReviewPrompt.h"
#include "camera/shutter/Shutter.h"
#include "platform/Bundle.h"
#include "platform/Desktop.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "ui/controls/AlertOverlay.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;

namespace {

// These tests run shutter.requestReviewIfNeeded() against two stored values, the picture count and
// the review answer, and then look at the tracking requests, the log, the alert and what is stored
// afterwards. The alert is an overlay below the screen and is present as soon as the call returns,
// while the tracking answer is awaited on the main queue. Showing the alert sets the count back to
// 0, so a test that wants it again must store a high count first. Accepting stores true, which
// ends the prompts until the answer is reset.
class ReviewPromptTest : public CameraScreenTest {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }
    AlertOverlay* alert() { return screen().findChild<AlertOverlay*>(); }
    // The record keeps earlier requests too, so callers compare the number before and after a
    // call.
    int trackingRequests()
    {
        const auto kinds = Permissions::shared().requests();
        return int(std::count(kinds.begin(), kinds.end(), PermissionKind::tracking));
    }
};

} // namespace

TEST_F(ReviewPromptTest, TrackingAndTheAlertFollowTheCountAndTheStoredAnswer)
{
    struct Case {
        Value count; // "key_takePictureCount" as stored
        std::optional<Value> accepted; // "key_requestReview" as stored (none: absent)
        bool tracking;
        bool alert;
        // It is 0 in exactly the rows that show the alert. Elsewhere the stored value stays as it
        // was, even the text "abc".
        Value countAfter;
    };
    // Tracking is asked for in the rows with 60, 100, 120 and 140, all multiples of 20, but not at
    // 40, which is too low, nor at 99 or 101. The alert needs a count above 100 and an answer that
    // is not true: 100 with false shows none, 101 with false does, and 120 with true does not. At
    // 140 with false both happen in one call.
    const Case cases[] = {
        {Value(std::int64_t(60)), std::nullopt, true, false, Value(std::int64_t(60))},
        {Value(std::int64_t(101)), Value(false), false, true, Value(std::int64_t(0))},
        {Value(std::int64_t(120)), Value(true), true, false, Value(std::int64_t(120))},
        {Value(std::int64_t(100)), Value(false), true, false, Value(std::int64_t(100))},
        {Value(std::int64_t(99)), Value(false), false, false, Value(std::int64_t(99))},
        {Value(std::int64_t(40)), Value(false), false, false, Value(std::int64_t(40))},
        {Value(std::int64_t(140)), Value(false), true, true, Value(std::int64_t(0))},
        // Text that is no number counts as 0; an answer that is no Boolean counts as not given.
        {Value(std::string("abc")), Value(false), false, false, Value(std::string("abc"))},
        {Value(std::int64_t(101)), Value(std::string("yes")), false, true, Value(std::int64_t(0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count.describe() + " / " + (c.accepted ? c.accepted->describe() : "absent"));
        defaults().set(ReviewPrompt::kTakePictureCountKey, c.count);
        if (c.accepted)
            defaults().set(ReviewPrompt::kRequestReviewKey, *c.accepted);
        else
            defaults().removeObject(ReviewPrompt::kRequestReviewKey);
        const int trackingBefore = trackingRequests();
        log.clear();
        screen().parts().shutter.requestReviewIfNeeded();
        // The line for the tracking status is checked only after the main queue has run.
        kiplo::testing::runMainQueue();
        EXPECT_EQ(trackingRequests() - trackingBefore, c.tracking ? 1 : 0);
        EXPECT_EQ(count("Tracking authorized"), c.tracking ? 1 : 0);
        EXPECT_EQ(alert() != nullptr, c.alert);
        EXPECT_EQ(defaults().object(ReviewPrompt::kTakePictureCountKey), c.countAfter);
        // The text "yes" is treated as no answer but is not overwritten; only an absent key is
        // filled in with false.
        EXPECT_EQ(defaults().object(ReviewPrompt::kRequestReviewKey), c.accepted.value_or(Value(false)))
            << "an absent answer is stored as false, a stored one is kept";
        // Deleting the overlay takes it out of the screen's children, so the next row's alert()
        // cannot find it. In rows without an alert this deletes null, which does nothing.
        delete alert();
    }
}

TEST_F(ReviewPromptTest, EachTrackingStatusHasItsLine)
{
    // At 80 tracking is asked for but no alert is shown, so the count is not reset and each round
    // of the loop asks again.
    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(80)));
    const std::pair<int, const char*> lines[] = {{PermissionStatus::notDetermined, "Tracking not determined"},
                                                 {PermissionStatus::restricted, "Tracking restricted"},
                                                 {PermissionStatus::denied, "Tracking denied"},
                                                 {PermissionStatus::authorized, "Tracking authorized"}};
    for (const auto& [status, line] : lines) {
        // A status decided before is answered as it is.
        Permissions::shared().setStatusForTesting(PermissionKind::tracking, status);
        // The answer to a request is set to the same status, so the undecided case still reads as
        // undecided after asking.
        Permissions::shared().setRequestAnswerForTesting(PermissionKind::tracking, status);
        log.clear();
        screen().parts().shutter.requestReviewIfNeeded();
        kiplo::testing::runMainQueue();
        // The whole log is compared, so a second line in any of the four cases would fail.
        EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    }
}

TEST_F(ReviewPromptTest, LaterKeepsTheAnswerOpenAndTheAcceptButtonOpensTheReviewPageOnce)
{
    int pagesOpened = 0;
    // The counter takes the place of opening a page. It refers to a local, and the presenter is
    // set to null further down, before that local goes.
    screen().parts().presenters.storeReview = [&] { ++pagesOpened; };
    show();
    const QImage before = kiplo::testing::paintedWindow(&window());

    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(101)));
    screen().parts().shutter.requestReviewIfNeeded();
    // QPointer turns null when the overlay is destroyed, which is how the closing is checked after
    // events have been pumped.
    QPointer<AlertOverlay> shown = alert();
    ASSERT_TRUE(shown);
    const QImage withAlert = kiplo::testing::paintedWindow(&window());
    EXPECT_GT(kiplo::testing::differingPixels(before, withAlert, withAlert.rect(), 8), 10000) << "the card is painted";
    // The accept button first, then "Later".
    QAbstractButton* accept = shown->button("OK");
    QAbstractButton* later = shown->button("Later");
    ASSERT_TRUE(accept && later);
    // Both corners are mapped to the overlay, so the comparison holds even if the buttons have
    // different parents.
    EXPECT_LT(accept->mapTo(shown, QPoint()).x(), later->mapTo(shown, QPoint()).x());

    kiplo::testing::click(later, later->rect().center());
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(shown) << "closed";
    EXPECT_EQ(pagesOpened, 0);
    // The 0 dates from showing the alert. "Later" leaves the answer false, so a new count above
    // 100 prompts again.
    EXPECT_EQ(defaults().object(ReviewPrompt::kTakePictureCountKey), Value(std::int64_t(0)));
    EXPECT_EQ(defaults().object(ReviewPrompt::kRequestReviewKey), Value(false));

    // After another 101 captures it comes back; accepting opens the page and ends the prompts.
    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(101)));
    screen().parts().shutter.requestReviewIfNeeded();
    shown = alert();
    ASSERT_TRUE(shown);
    // The earlier button belonged to the overlay that was closed, so it has to be looked up again.
    accept = shown->button("OK");
    kiplo::testing::click(accept, accept->rect().center());
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(pagesOpened, 1);
    EXPECT_EQ(defaults().object(ReviewPrompt::kRequestReviewKey), Value(true));
    // 300 is well above the limit, so only the stored true can keep the alert away.
    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(300)));
    screen().parts().shutter.requestReviewIfNeeded();
    EXPECT_FALSE(alert());

    // Without a review page to open, the accept button says so and still stores the answer.
    screen().parts().presenters.storeReview = nullptr;
    // The acceptance above stored true, which would suppress the alert this part needs.
    defaults().set(ReviewPrompt::kRequestReviewKey, Value(false));
    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(101)));
    screen().parts().shutter.requestReviewIfNeeded();
    ASSERT_TRUE(alert());
    log.clear();
    alert()->trigger("OK");
    EXPECT_EQ(count("requestReviewIfNeeded: no store review page to open yet"), 1);
    EXPECT_EQ(defaults().object(ReviewPrompt::kRequestReviewKey), Value(true));
}

TEST_F(ReviewPromptTest, TheAcceptButtonOpensTheStoresWriteReviewPage)
{
    kiplo::testing::writeConfiguration(R"({"store.webHost": "apps.example.com", "store.appId": "1234567890"})");
    // The opened addresses are compared as a whole list below, so earlier entries must go first.
    Desktop::clearOpenedUrls();
    defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(101)));
    screen().parts().shutter.requestReviewIfNeeded();
    ASSERT_TRUE(alert());
    alert()->trigger("OK");
    kiplo::testing::runMainQueue();
    // The address joins the configured host, "/app/id" with the configured number, and the query
    // that asks for the review form.
    EXPECT_EQ(Desktop::openedUrls(), std::vector<QString>{"https://apps.example.com/app/id1234567890?action=write-review"});
}

TEST_F(ReviewPromptTest, TheTextsAreKoreanOnlyForExactlyKoKR)
{
    const ReviewPromptTexts english{"Do You Like Kiplo?", "Please Write Review", "OK", "Later"};
    const ReviewPromptTexts korean{
        QString::fromUtf8("마음에 드는 사진이 나오셨나요?"),
        QString::fromUtf8("아이들 사진을 예쁘게 찍으려고 만든 카메라 입니다. 맘에 드신다면 응원리뷰를 남겨주세요!~ 계속 좋은 "
                          "카메라를 만들어가는 힘이 된답니다 :) 더 좋은 기능으로 계속 업데이트 해드리겠습니다 감사합니다!"),
        QString::fromUtf8("응원글 남기기"), QString::fromUtf8("나중에")};
    // Only the first language counts, and it must match in full: "ko" alone gives English, and so
    // does "ko-KR" in second place.
    const std::pair<QStringList, const ReviewPromptTexts*> cases[] = {
        {{"ko-KR", "en-US"}, &korean}, {{"ko"}, &english}, {{"en-US", "ko-KR"}, &english}, {{"en-US"}, &english}};
    for (const auto& [languages, expected] : cases) {
        SCOPED_TRACE(languages.join(',').toStdString());
        Locale::setPreferredLanguagesForTesting(languages);
        // The previous round's alert set the count to 0, so it is stored anew for each language
        // list.
        defaults().set(ReviewPrompt::kTakePictureCountKey, Value(std::int64_t(101)));
        screen().parts().shutter.requestReviewIfNeeded();
        AlertOverlay* shown = alert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title(), expected->title);
        EXPECT_EQ(shown->message(), expected->message);
        EXPECT_TRUE(shown->button(expected->accept));
        EXPECT_TRUE(shown->button(expected->later));
        // "Later" keeps the answer false. Accepting would store true, and the next round would
        // find no alert.
        shown->trigger(expected->later);
        // The closed overlay must be gone before the next round, or alert() could return the old
        // one with the previous texts.
        kiplo::testing::pumpEvents();
    }
    // The language override is not tied to this screen, so it is cleared for the tests that
    // follow.
    Locale::setPreferredLanguagesForTesting({});
}
