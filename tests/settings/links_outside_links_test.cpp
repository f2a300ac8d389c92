// The outside links: the addresses they build from the deployment's values, what they open
// through a recording opener, the feedback mail's encoding, bad values, and the tracking lines.
#include "settings/links/OutsideLinks.h"

#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "platform/Desktop.h"
#include "platform/Permissions.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

using namespace kiplo;
namespace kt = kiplo::testing;
using Urls = std::vector<QString>;

namespace {

// Each test in the fixture starts from these values. The developer name holds a space, so the
// developer page's address only comes out right if it is percent-encoded: "kiplo studio" becomes
// kiplo%20studio.
constexpr const char* kDeployment = R"({
    "store.webHost": "apps.example.com", "store.appId": "1234567890",
    "store.developerName": "kiplo studio", "store.developerId": "42",
    "social.webHost": "social.example.com", "social.account": "kiplo.camera",
    "support.email": "help@example.com"})";

// Clears the recorder before the action, so the result holds only what this action opened, and
// drains the main queue after it, so an opening posted there is counted too. The list is returned
// by value and stays as it is when a later call clears the recorder.
Urls openedAfter(const std::function<void()>& action)
{
    Desktop::clearOpenedUrls();
    action();
    kt::runMainQueue();
    return Desktop::openedUrls();
}

struct OutsideLinksTest : ::testing::Test {
    // Under the manual scheduler, work posted to the main queue waits for runMainQueue(). The
    // tracking test needs this to tell a line logged at once from one logged later.
    void SetUp() override
    {
        kt::useManualScheduler();
        kt::writeConfiguration(kDeployment);
    }
};

} // namespace

TEST_F(OutsideLinksTest, OpensTheFourAddressesBuiltFromTheDeployment)
{
    EXPECT_EQ(openedAfter(&OutsideLinks::openStoreReview),
              Urls{"https://apps.example.com/app/id1234567890?action=write-review"});
    EXPECT_EQ(openedAfter(&OutsideLinks::openDeveloperPage), Urls{"https://apps.example.com/us/developer/kiplo%20studio/id42"});
    EXPECT_EQ(openedAfter(&OutsideLinks::openInstagram), Urls{"https://social.example.com/kiplo.camera/"})
        << "no program handles the social app's addresses: the web profile";
    // With a handler for its scheme the app's address is preferred to the web profile. mailto
    // stays in the list because the feedback mail below is opened only when that scheme has a
    // handler.
    Desktop::setHandledSchemes(QStringList{"https", "mailto", "instagram"});
    EXPECT_EQ(openedAfter(&OutsideLinks::openInstagram), Urls{"instagram://user?username=kiplo.camera"});

    const Urls mail = openedAfter(&OutsideLinks::openFeedbackEmail);
    ASSERT_EQ(mail.size(), 1u);
    const QUrl url(mail.front());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "help@example.com");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Feedback Kiplo");
    // Full decoding turns the escapes back into characters, line breaks included, so the text can
    // be compared with the plain body.
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_EQ(body, OutsideLinks::feedbackBody());
    const Desktop::DeviceInfo device = Desktop::deviceInfo();
    EXPECT_EQ(body, "\n\n\n " + device.model + "\n" + device.systemName + " " + device.systemVersion);
    // Both sides of the comparison above read the same device values, so it would also hold if
    // they were empty. These two checks rule that out.
    EXPECT_FALSE(device.model.isEmpty());
    EXPECT_FALSE(device.systemName.isEmpty());
}

TEST_F(OutsideLinksTest, TheMailsPartsAreStrictlyEncodedAndComeBackWhole)
{
    // The subject is made of characters with a meaning in a query: & ends an item, = parts name
    // from value, # starts the fragment and + is often read as a space. Left raw, the & alone
    // would cut the subject down to "A".
    const auto url = OutsideLinks::feedbackMailUrl("A&B=C+D#E");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->contains("subject=A%26B%3DC%2BD%23E")) << url->toStdString();
    // A raw # would end the query there, and the body after it would become part of the fragment.
    EXPECT_FALSE(url->contains('#'));
    EXPECT_EQ(url->count('&'), 1) << "one separator between subject and body";
    const QUrlQuery query{QUrl(*url)};
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "A&B=C+D#E");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), OutsideLinks::feedbackBody());
    EXPECT_TRUE(OutsideLinks::feedbackBody().startsWith("\n\n\n "));
}

TEST_F(OutsideLinksTest, BadOrMissingValuesOpenNothing)
{
    struct Case {
        const char* name;
        const char* configuration;
        void (*action)();
        const char* line; // null: silent
    };
    // Two manners of failing are told apart: the review page and the mail log one line, while the
    // developer page and the social profile give up in silence. The last two mail cases hold a
    // valid address followed by more, so looking for an @ is not enough to accept them.
    const Case cases[] = {
        {"review: a host with a space and a path", R"({"store.webHost": "bad host/x", "store.appId": "1"})",
         &OutsideLinks::openStoreReview, "Expected a valid URL"},
        {"review: nothing configured", "{}", &OutsideLinks::openStoreReview, "Expected a valid URL"},
        {"review: no application id", R"({"store.webHost": "apps.example.com"})", &OutsideLinks::openStoreReview,
         "Expected a valid URL"},
        {"developer page: no identifier", R"({"store.webHost": "apps.example.com", "store.developerName": "k"})",
         &OutsideLinks::openDeveloperPage, nullptr},
        {"instagram: no account", R"({"social.webHost": "social.example.com"})", &OutsideLinks::openInstagram, nullptr},
        {"instagram: a bad web host", R"({"social.webHost": "x y", "social.account": "k"})", &OutsideLinks::openInstagram,
         nullptr},
        {"mail: no support address", "{}", &OutsideLinks::openFeedbackEmail, "Failed to create mailto URL"},
        {"mail: no @", R"({"support.email": "help.example.com"})", &OutsideLinks::openFeedbackEmail,
         "Failed to create mailto URL"},
        {"mail: a second recipient", R"({"support.email": "help@example.com,x@evil.example"})",
         &OutsideLinks::openFeedbackEmail, "Failed to create mailto URL"},
        {"mail: a header of its own", R"({"support.email": "help@example.com?cc=x@evil.example"})",
         &OutsideLinks::openFeedbackEmail, "Failed to create mailto URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases count on this write replacing the fixture's values, not merging with them. If
        // store.appId stayed at 1234567890, the case without an application id would build a valid
        // address.
        kt::writeConfiguration(c.configuration);
        // Starts after the configuration is written, so only lines from the action itself are
        // compared, and exactly one is accepted where a line is expected.
        kt::LogCapture log;
        EXPECT_TRUE(openedAfter(c.action).empty());
        if (c.line)
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(OutsideLinksTest, ValuesCannotChangeTheAddressesShape)
{
    // The identifier tries to climb out of its path segment and to bring its own query and
    // fragment. With / as %2F, ? as %3F, = as %3D and # as %23 it stays one segment, and
    // action=write-review remains the only query. The dots can stay raw, since without a slash
    // beside them they are no path step.
    kt::writeConfiguration(R"({"store.webHost": "apps.example.com", "store.appId": "1/../../evil?x=1#f",
                               "social.webHost": "social.example.com", "social.account": "a/b?c"})");
    EXPECT_EQ(OutsideLinks::storeReviewUrl(),
              QString("https://apps.example.com/app/id1%2F..%2F..%2Fevil%3Fx%3D1%23f?action=write-review"));
    EXPECT_EQ(OutsideLinks::instagramWebUrl(), QString("https://social.example.com/a%2Fb%3Fc/"));
    EXPECT_EQ(OutsideLinks::instagramAppUrl(), QString("instagram://user?username=a%2Fb%3Fc"));
}

TEST_F(OutsideLinksTest, TheMailProgramMissingOrRefusing)
{
    {
        // Without mailto among the handled schemes the mail is given up before the opener is
        // reached, so nothing is recorded.
        Desktop::setHandledSchemes(QStringList{"http", "https"});
        kt::LogCapture log;
        EXPECT_TRUE(openedAfter(&OutsideLinks::openFeedbackEmail).empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"No mail client available"});
        log.clear();
        EXPECT_TRUE(openedAfter([] { OutsideLinks::composeFeedbackMail("Feedback Quobel"); }).empty());
        EXPECT_TRUE(log.lines().empty()) << "the composer's form is silent";
    }
    // Now the scheme has a handler, so the attempt gets past that check and fails at the opener
    // instead, which is a different line in the log.
    Desktop::setHandledSchemes(QStringList{"mailto"});
    Desktop::setOpener([](const QString&) { return false; });
    kt::LogCapture log;
    openedAfter(&OutsideLinks::openFeedbackEmail);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to open mail client"});

    // The refusing opener is still in place, yet the attempt is recorded. That lets the composer's
    // subject be read back from the address.
    const Urls composed = openedAfter([] { OutsideLinks::composeFeedbackMail("Feedback Quobel"); });
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(QUrlQuery(QUrl(composed.front())).queryItemValue("subject", QUrl::FullyDecoded), "Feedback Quobel");
}

TEST_F(OutsideLinksTest, TrackingAnswersAreLoggedOnTheMainQueue)
{
    // 0 to 3 are the known statuses. 7 stands for a number outside them and must still give a
    // line.
    const std::pair<int, const char*> cases[] = {{0, "Tracking not determined"},
                                                 {1, "Tracking restricted"},
                                                 {2, "Tracking denied"},
                                                 {3, "Tracking authorized"},
                                                 {7, "Unknown tracking status"}};
    for (const auto& [status, line] : cases) {
        SCOPED_TRACE(status);
        Permissions& permissions = Permissions::shared();
        // The current status and the answer to a request are set alike, so the expected line is
        // the same whether the status is read or asked for.
        permissions.setStatusForTesting(PermissionKind::tracking, status);
        permissions.setRequestAnswerForTesting(PermissionKind::tracking, status);
        kt::LogCapture log;
        OutsideLinks::requestTrackingPermission();
        EXPECT_TRUE(log.lines().empty()) << "not before the main queue runs";
        kt::runMainQueue();
        EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    }
    // For an unknown number the lookup gives null, so the "Unknown tracking status" line above is
    // supplied by its caller. Code that uses the lookup directly has to handle the null.
    EXPECT_EQ(trackingStatusLine(7), nullptr);
}
