#include "ScopedEnv.h"
#include "TestSupport.h"

#include "platform/AudioSession.h"
#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/Haptics.h"
#include "platform/LocationProvider.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "platform/Sdk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <optional>
#include <tuple>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {
// Replaces the configuration file in the test home and makes Configuration read it again. The file
// is closed before the reload so that the buffered bytes are on disk by then. ASSERT_TRUE needs a
// function returning void and leaves only this helper: after a failed open the reload is skipped,
// but the calling test goes on.
void writeConfiguration(const QByteArray& json)
{
    QDir().mkpath(kt::homeDir());
    QFile f(Configuration::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    f.close();
    Configuration::reload();
}
} // namespace

TEST(AudioSession, RecordsConfigurationAndStopsAtAFailingOperation)
{
    auto& s = AudioSession::shared();
    const std::uint64_t options = AudioSession::mixWithOthers | AudioSession::defaultToSpeaker
                                  | AudioSession::allowBluetoothA2DP | AudioSession::allowAirPlay;
    // 0x69 is 0x40 + 0x20 + 0x08 + 0x01, so a flag whose changed value alters the union shows up
    // here.
    EXPECT_EQ(options, 0x69u);
    s.setCategory(AudioSession::Category::playAndRecord, AudioSession::Mode::defaultMode, options);
    s.setActive(true);
    s.setAllowHapticsAndSystemSoundsDuringRecording(true);
    EXPECT_EQ(s.category(), AudioSession::Category::playAndRecord);
    EXPECT_EQ(s.categoryOptions(), 0x69u);
    EXPECT_TRUE(s.isActive());
    EXPECT_TRUE(s.allowsHapticsAndSystemSoundsDuringRecording());
    // Only the three setters are recorded; the getters called in between add nothing. Entries are
    // in call order, so index 1 is the activation.
    ASSERT_EQ(s.calls().size(), 3u);
    EXPECT_EQ(s.calls()[1].operation, "setActive");

    s.failOperationForTesting("setActive", "Session activation failed");
    EXPECT_THROW(s.setActive(false), AudioSessionError);
    EXPECT_TRUE(s.isActive()); // a failed operation changes nothing
    // The failing call is still recorded as the fourth entry, although the active state stayed as
    // it was.
    EXPECT_EQ(s.calls().size(), 4u);
    s.failOperationForTesting("setActive", "");
    s.setActive(false);
    EXPECT_FALSE(s.isActive());

    float heard = -1;
    auto sub = s.onOutputVolumeChange([&](float v) { heard = v; });
    s.setOutputVolumeForTesting(0.25f);
    EXPECT_EQ(s.outputVolume(), 0.25f);
    // No queue is run before this check: volume subscribers are called within the change itself.
    EXPECT_EQ(heard, 0.25f);
}

TEST(AudioSession, OutputVolumeDefaultsToFullAndFollowsTheEnvironment)
{
    {
        kt::ScopedEnv g("KIPLO_OUTPUT_VOLUME", nullptr);
        // The reset comes after the variable is changed, so that the instance made by the next
        // shared() call starts under the new setting.
        AudioSession::resetShared();
        EXPECT_EQ(AudioSession::shared().outputVolume(), 1.0f);
    }
    {
        kt::ScopedEnv g("KIPLO_OUTPUT_VOLUME", "0.5");
        AudioSession::resetShared();
        EXPECT_EQ(AudioSession::shared().outputVolume(), 0.5f);
    }
    {
        kt::ScopedEnv g("KIPLO_OUTPUT_VOLUME", "7");
        AudioSession::resetShared();
        // A setting of 7 lies above full volume and ends as 1.0. Clamping it and falling back to
        // the default give the same result, so this check does not tell them apart.
        EXPECT_EQ(AudioSession::shared().outputVolume(), 1.0f);
    }
}

TEST(Haptics, RecordingSinkCountsImpactsAndSelections)
{
    auto sink = kt::recordHaptics();
    Haptics::impact(ImpactStyle::light);
    Haptics::impact(ImpactStyle::medium, 0.5);
    Haptics::impact(ImpactStyle::light, 3.0);
    Haptics::selection();
    Haptics::notification(HapticNotification::success);
    // Three impacts, one selection and one notification make five; all kinds share one event list,
    // in call order.
    EXPECT_EQ(sink->count(), 5);
    EXPECT_EQ(sink->impacts(ImpactStyle::light), 2);
    EXPECT_EQ(sink->impacts(ImpactStyle::medium), 1);
    EXPECT_EQ(sink->selections(), 1);
    EXPECT_DOUBLE_EQ(sink->events()[1].intensity, 0.5);
    EXPECT_DOUBLE_EQ(sink->events()[2].intensity, 1.0); // clamped
    // With the recording sink detached, the next selection must not reach it. The local pointer
    // keeps the sink readable, and its count stays at 5.
    Haptics::setSink(nullptr);
    Haptics::selection();
    EXPECT_EQ(sink->count(), 5);
}

TEST(Permissions, RequestGrantsOnTheDesktopAndIsRemembered)
{
    kt::useManualScheduler();
    auto& p = Permissions::shared();
    EXPECT_EQ(p.status(PermissionKind::camera), PermissionStatus::notDetermined);
    int answer = -1;
    p.request(PermissionKind::camera, [&](int s) { answer = s; });
    EXPECT_EQ(answer, -1); // answered on the main queue
    kt::runMainQueue();
    EXPECT_EQ(answer, PermissionStatus::authorized);

    // The reference p was taken before this reset, so the checks below ask for shared() again. The
    // camera answer then has to come from what was remembered, while the microphone, which was
    // never requested, is still undetermined.
    Permissions::resetShared();
    EXPECT_EQ(Permissions::shared().status(PermissionKind::camera), PermissionStatus::authorized);
    EXPECT_EQ(Permissions::shared().status(PermissionKind::microphone), PermissionStatus::notDetermined);
}

// A worker checking a permission while the shared instances are dropped (between test cases)
// keeps the instance it checks, and an instance made meanwhile, before the old one is gone, reads
// every status set so far.
TEST(Permissions, AStatusSetIsReadByAnInstanceMadeBeforeTheOldOneIsGone)
{
    kt::useManualScheduler(); // nothing saved by a scheduled write
    std::shared_ptr<Permissions> pinned = Permissions::pinned();
    pinned->setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    Permissions::resetShared();
    EXPECT_EQ(pinned->status(PermissionKind::photoLibrary), PermissionStatus::authorized);
    EXPECT_EQ(Permissions::shared().status(PermissionKind::photoLibrary), PermissionStatus::authorized);
    // The pin also makes this comparison meaningful: with the old object still alive, the new one
    // cannot have been given the same address.
    EXPECT_NE(&Permissions::shared(), pinned.get());
}

TEST(Permissions, TestsCanDenyOrLimitAndDeterminedStatusesStay)
{
    kt::useManualScheduler();
    auto& p = Permissions::shared();
    p.setRequestAnswerForTesting(PermissionKind::microphone, PermissionStatus::denied);
    p.setRequestAnswerForTesting(PermissionKind::photoLibrary, PermissionStatus::limited);
    std::vector<int> answers;
    p.request(PermissionKind::microphone, [&](int s) { answers.push_back(s); });
    p.request(PermissionKind::photoLibrary, [&](int s) { answers.push_back(s); });
    // The camera already has a status before it is requested, so the request reports restricted
    // instead of granting access.
    p.setStatusForTesting(PermissionKind::camera, PermissionStatus::restricted);
    p.request(PermissionKind::camera, [&](int s) { answers.push_back(s); });
    kt::runMainQueue();
    // The numbers are denied, limited and restricted, in the order of the requests. The camera
    // request counts among the three recorded ones even though its status was already settled.
    EXPECT_EQ(answers, (std::vector<int>{2, 4, 1}));
    EXPECT_EQ(p.requests().size(), 3u);
}

TEST(Location, NoFixUnlessConfiguredAndAuthorised)
{
    kt::useManualScheduler();
    kt::ScopedEnv g("KIPLO_LOCATION", nullptr);
    auto& loc = LocationProvider::shared();
    EXPECT_EQ(loc.authorizationStatus(), LocationProvider::notDetermined);
    loc.requestWhenInUseAuthorization();
    // The status changes at once, without running the main queue, but permission alone gives no
    // position: none is configured here.
    EXPECT_EQ(loc.authorizationStatus(), LocationProvider::authorizedWhenInUse);
    EXPECT_FALSE(loc.currentLocation());

    std::optional<Location> got;
    std::string error;
    loc.requestLocation([&](std::optional<Location> l, std::string e) {
        got = l;
        error = e;
    });
    kt::runMainQueue();
    EXPECT_FALSE(got);
    // got is empty from the start and would look right even if the callback never ran; the error
    // text proves that it did.
    EXPECT_FALSE(error.empty());
}

TEST(Location, PositionFromTheEnvironmentOrConfigurationIsNeverLogged)
{
    kt::useManualScheduler();
    // Capturing starts before any position is read, so the check near the end covers the lines
    // logged by every lookup in between.
    kt::LogCapture log;
    auto& loc = LocationProvider::shared();
    loc.requestWhenInUseAuthorization();
    {
        kt::ScopedEnv g("KIPLO_LOCATION", "37.5665, 126.9780");
        auto l = loc.currentLocation();
        ASSERT_TRUE(l);
        EXPECT_DOUBLE_EQ(l->coordinate.latitude, 37.5665);
        EXPECT_DOUBLE_EQ(l->coordinate.longitude, 126.978);
        bool delivered = false;
        auto sub = loc.startUpdatingLocation([&](const Location&) { delivered = true; });
        kt::runMainQueue();
        EXPECT_TRUE(delivered);

        // Switched-off services win over both the permission and the configured position, which
        // are still in place here.
        loc.setServicesEnabledForTesting(false);
        EXPECT_FALSE(loc.locationServicesEnabled());
        EXPECT_FALSE(loc.currentLocation());
        loc.setServicesEnabledForTesting(true);
    }
    {
        // The variable is taken out of the way so that the position can come only from the file.
        kt::ScopedEnv g("KIPLO_LOCATION", nullptr);
        writeConfiguration(R"({"location": "-33.8688,151.2093"})");
        auto l = loc.currentLocation();
        ASSERT_TRUE(l);
        EXPECT_DOUBLE_EQ(l->coordinate.latitude, -33.8688);
    }
    // The search uses shortened numbers without a sign, so that a rounded position such as 37.566
    // would be found as well as the full one.
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find("37.56"), std::string::npos);
        EXPECT_EQ(line.find("33.86"), std::string::npos);
    }
    // Starts with a value, so that an empty result shows the callback ran and overwrote it.
    std::optional<std::string> place = "x";
    loc.reverseGeocode({1, 2}, [&](std::optional<std::string> p) { place = p; });
    kt::runMainQueue();
    EXPECT_FALSE(place);
}

TEST(Location, AConfiguredPositionIsLatitudeLongitudeAndAnOptionalAltitude)
{
    // Each row gives the text, whether it parses, and the altitude expected. The limits themselves
    // are valid: -90 and 180 pass, 91 and 181 do not. Blanks around a number and a leading plus
    // are accepted. There must be two or three numbers, so a trailing comma fails for its empty
    // third part. Text that is not a finite number fails too, such as nan, or 1e400, which is
    // beyond the range of a double.
    const std::tuple<const char*, bool, std::optional<double>> cases[] = {
        {"37.5,127", true, std::nullopt}, {" -90 , 180 ", true, std::nullopt}, {"+1.5,-2", true, std::nullopt},
        {"37.5, 127, 38.5", true, 38.5},  {"-33.9,151.2,-4", true, -4.0},      {"91,0", false, std::nullopt},
        {"0,181", false, std::nullopt},   {"37.5", false, std::nullopt},       {"a,b", false, std::nullopt},
        {"", false, std::nullopt},        {"nan,0", false, std::nullopt},      {"1e400,0", false, std::nullopt},
        {"1,2,3,4", false, std::nullopt}, {"1,2,", false, std::nullopt},       {"1,2,nan", false, std::nullopt},
        {"91,0,5", false, std::nullopt}};
    for (const auto& [text, ok, altitude] : cases) {
        const auto position = parsePosition(text);
        ASSERT_EQ(position.has_value(), ok) << text;
        if (position) {
            // Compares optionals, so a position without an altitude is told apart from one at
            // altitude 0.
            EXPECT_EQ(position->altitude, altitude) << text;
        }
    }

    kt::useManualScheduler();
    auto& loc = LocationProvider::shared();
    loc.requestWhenInUseAuthorization();
    {
        kt::ScopedEnv g("KIPLO_LOCATION", "37.5665,126.9780");
        const auto fix = loc.currentLocation();
        ASSERT_TRUE(fix);
        // A negative vertical accuracy marks the altitude as not measured, so callers have to
        // check it before they use the altitude. The horizontal accuracy is positive all the same.
        EXPECT_LT(fix->verticalAccuracy, 0) << "no vertical reading without an altitude";
        EXPECT_GT(fix->horizontalAccuracy, 0);
    }
    {
        kt::ScopedEnv g("KIPLO_LOCATION", "37.5665,126.9780,38");
        const auto fix = loc.currentLocation();
        ASSERT_TRUE(fix);
        EXPECT_GT(fix->verticalAccuracy, 0);
        EXPECT_DOUBLE_EQ(fix->altitude, 38);
    }
}

TEST(Motion, UprightUnlessInjectedAndUpdatesFollowTheClock)
{
    kt::useManualScheduler();
    auto& m = MotionProvider::shared();
    EXPECT_EQ(m.current().gravity, (Vector3{0, -1, 0}));
    EXPECT_TRUE(m.isDeviceMotionAvailable());
    m.setDeviceMotionAvailableForTesting(false);
    EXPECT_FALSE(m.isDeviceMotionAvailable()) << "a device without motion, for its callers' tests";
    m.setDeviceMotionAvailableForTesting(true);
    std::vector<DeviceMotion> seen;
    auto sub = m.startDeviceMotionUpdates(0.01, [&](const DeviceMotion& d) { seen.push_back(d); });
    kt::advance(0.05);
    // The first sample comes after one full interval: 0.05 s at 0.01 s gives five. One sent on
    // subscribing would make it six.
    EXPECT_EQ(seen.size(), 5u);
    DeviceMotion tilted;
    tilted.gravity = {1, 0, 0};
    // The running subscription picks up the injected motion at its next tick; there is no need to
    // subscribe again.
    m.setMotionForTesting(tilted);
    kt::advance(0.01);
    EXPECT_EQ(seen.back().gravity, (Vector3{1, 0, 0}));
    sub.cancel();
    kt::advance(1.0);
    // Five samples plus the tilted one. The second that passes after the cancel would have held
    // about a hundred more.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Motion, OrientationStartsPortraitAndChangesAreAnnounced)
{
    auto& m = MotionProvider::shared();
    EXPECT_EQ(m.deviceOrientation(), DeviceOrientation::portrait);
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(MotionProvider::orientationDidChangeNotification,
                                                                 [&](const Notification&) { ++posted; });
    m.setDeviceOrientation(DeviceOrientation::landscapeLeft);
    m.setDeviceOrientation(DeviceOrientation::landscapeLeft);
    EXPECT_EQ(m.deviceOrientation(), DeviceOrientation::landscapeLeft);
    // Setting the same orientation again posts nothing, so two calls give one notification.
    EXPECT_EQ(posted, 1);
    struct Case {
        DeviceOrientation o;
        bool landscape, portrait;
    };
    // Lying flat and unknown are neither landscape nor portrait, so one test cannot be replaced by
    // the negation of the other.
    for (const Case c : {Case{DeviceOrientation::unknown, false, false}, Case{DeviceOrientation::portrait, false, true},
                         Case{DeviceOrientation::portraitUpsideDown, false, true},
                         Case{DeviceOrientation::landscapeLeft, true, false},
                         Case{DeviceOrientation::landscapeRight, true, false}, Case{DeviceOrientation::faceUp, false, false},
                         Case{DeviceOrientation::faceDown, false, false}}) {
        EXPECT_EQ(isLandscape(c.o), c.landscape) << int(c.o);
        EXPECT_EQ(isPortrait(c.o), c.portrait) << int(c.o);
    }
}

TEST(Motion, ARestingPoseSetsGravityAndOrientationTogether)
{
    kt::useManualScheduler();
    auto& m = MotionProvider::shared();
    struct Case {
        DeviceOrientation o;
        Vector3 gravity;
    };
    // Portrait comes last because it is also the starting orientation; after faceDown it passes
    // only if the call really changes the pose.
    const Case cases[] = {
        {DeviceOrientation::landscapeLeft, {-1, 0, 0}}, // home button on the right
        {DeviceOrientation::landscapeRight, {1, 0, 0}},
        {DeviceOrientation::portraitUpsideDown, {0, 1, 0}},
        {DeviceOrientation::faceUp, {0, 0, -1}},
        {DeviceOrientation::faceDown, {0, 0, 1}},
        {DeviceOrientation::portrait, {0, -1, 0}},
    };
    std::vector<Vector3> samples;
    auto sub = m.startAccelerometerUpdates(0.1, [&](const Vector3& v) { samples.push_back(v); });
    DeviceMotion shaking;
    shaking.userAcceleration = {0.3, 0.3, 0.3};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.o));
        // Every pose starts from a shaken device, so the resting call has to clear the user
        // acceleration as well as set gravity. Were 0.3 per axis left in and added to the sample,
        // landscapeLeft would read (-0.7, 0.3, 0.3) instead of (-1, 0, 0).
        m.setMotionForTesting(shaking);
        m.setRestingOrientation(c.o);
        EXPECT_EQ(m.deviceOrientation(), c.o);
        EXPECT_EQ(m.current().gravity, c.gravity);
        // One full interval passes for each pose, so the last sample was taken after the pose was
        // set.
        kt::advance(0.1);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.back(), c.gravity) << "at rest: gravity alone";
    }
}

TEST(Desktop, OpensUrlsThroughTheOpenerAndBuildsMailLinks)
{
    kt::useManualScheduler();
    std::vector<QString> opened;
    // Stands in for the desktop's own opener: it notes each address and reports success, so no
    // browser is started.
    Desktop::setOpener([&](const QString& u) {
        opened.push_back(u);
        return true;
    });
    bool ok = false;
    Desktop::openUrl("https://example.com/app/review", [&](bool r) { ok = r; });
    // Both flags start opposite to the expected answer, so a callback that never ran would fail
    // the test.
    bool bad = true;
    Desktop::openUrl("not a url", [&](bool r) { bad = r; });
    kt::runMainQueue();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(bad);
    // The malformed text is refused before it reaches the opener, which saw just the one address.
    EXPECT_EQ(opened, (std::vector<QString>{"https://example.com/app/review"}));

    // The subject holds an ampersand and non-ASCII letters, and the body a line break. Left
    // unescaped, the ampersand would end the subject early and turn the rest into another query
    // item, so the link is parsed again below and compared with the original texts.
    const QString mail = Desktop::mailtoUrl({"help@example.com"}, "Kiplo 피드백 & more", "line 1\nline 2");
    const QUrl u(mail);
    EXPECT_EQ(u.scheme(), "mailto");
    EXPECT_EQ(u.path(), "help@example.com");
    const QUrlQuery q(u);
    EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), QString::fromUtf8("Kiplo 피드백 & more"));
    EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "line 1\nline 2");
}

TEST(Desktop, SchemeHandlersComeFromTheDesktopsAssociations)
{
    const QString home = kt::homeDir();
    // All four search locations are moved into the test home, so the associations of the machine
    // running the test cannot affect the result.
    kt::ScopedEnv config("XDG_CONFIG_HOME", qPrintable(home + "/config"));
    kt::ScopedEnv configDirs("XDG_CONFIG_DIRS", qPrintable(home + "/etc"));
    kt::ScopedEnv data("XDG_DATA_HOME", qPrintable(home + "/data"));
    kt::ScopedEnv dataDirs("XDG_DATA_DIRS", qPrintable(home + "/share"));
    // Creates the missing folders, then replaces the file as a whole: opening it with WriteOnly
    // alone truncates it. The file is closed when f goes out of scope, so the text is on disk
    // before the next lookup.
    const auto write = [&](const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(home + relative).path());
        QFile f(home + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // No list is given, so handlers are looked up in the association files, none of which has been
    // written yet.
    Desktop::setHandledSchemes(std::nullopt);
    EXPECT_FALSE(Desktop::canSendMail());
    EXPECT_FALSE(Desktop::hasHandler("instagram"));
    EXPECT_TRUE(Desktop::canOpenUrl("https://example.com/a")) << "the web needs no association";
    EXPECT_FALSE(Desktop::canOpenUrl("instagram://user?username=a"));
    EXPECT_FALSE(Desktop::canOpenUrl("not a url"));
    // A web scheme is not enough on its own; the address needs a host too.
    EXPECT_FALSE(Desktop::canOpenUrl("https:///no-host"));

    write("/config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/mailto=mail.desktop;\n"
                                   "[Default Applications]\nx-scheme-handler/mailtox=mail.desktop;\n");
    EXPECT_FALSE(Desktop::canSendMail()) << "a removed association and a longer scheme do not count";
    write("/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop;\n");
    // The same question is now answered differently with no reset in between, so an earlier
    // negative answer must not be kept once the files change.
    EXPECT_TRUE(Desktop::canSendMail());
    write("/share/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/instagram=social.desktop;\n");
    EXPECT_TRUE(Desktop::canOpenUrl("instagram://user?username=a"));
    write("/data/applications/meet.desktop", "[Desktop Entry]\nName=Meet\nMimeType=text/plain;x-scheme-handler/meet;\n");
    // The handler is found from the MimeType line of the application's own entry, where it is the
    // second item in the list, and the case of the scheme does not matter.
    EXPECT_TRUE(Desktop::hasHandler("MEET"));
    EXPECT_FALSE(Desktop::hasHandler("tel"));

    // A list of our own stands in for the desktop's.
    Desktop::setHandledSchemes(QStringList{"tel"});
    EXPECT_TRUE(Desktop::hasHandler("tel"));
    // The list replaces the files instead of adding to them: the mail association is still on disk
    // but no longer counts.
    EXPECT_FALSE(Desktop::canSendMail());
}

// The values depend on the machine running the test, so the checks ask only for some text, and for
// a model name on a single line.
TEST(Desktop, DeviceInfoNamesTheComputerAndItsSystem)
{
    const Desktop::DeviceInfo info = Desktop::deviceInfo();
    EXPECT_FALSE(info.model.isEmpty());
    EXPECT_FALSE(info.systemName.isEmpty());
    EXPECT_FALSE(info.systemVersion.isEmpty());
    EXPECT_FALSE(info.model.contains('\n'));
}

TEST(Configuration, EnvironmentOverFileAndValuesAreNeverLogged)
{
    kt::LogCapture log;
    // The variable name is the key in upper case after the KIPLO_ prefix, with the dot turned into
    // an underscore. Capitals inside a word add no separator, so nativeUnitId becomes
    // NATIVEUNITID.
    EXPECT_EQ(Configuration::environmentName("ads.nativeUnitId"), "KIPLO_ADS_NATIVEUNITID");
    EXPECT_FALSE(Configuration::value("advertising.accessToken"));
    writeConfiguration(R"({"advertising.accessToken": "tok-123456", "service.count": 3})");
    EXPECT_EQ(Configuration::value("advertising.accessToken"), "tok-123456");
    // Values are handed out as text, so the JSON number 3 reads as "3".
    EXPECT_EQ(Configuration::value("service.count"), "3");
    {
        kt::ScopedEnv g("KIPLO_ADVERTISING_ACCESSTOKEN", "env-token");
        EXPECT_EQ(Configuration::value("advertising.accessToken"), "env-token");
    }
    // The broken file carries a token-like word, so an error message quoting its content would be
    // caught by the log check below. Reloading it also drops the earlier values: the old token is
    // no longer found.
    writeConfiguration("{ not json tok-999");
    EXPECT_FALSE(Configuration::value("advertising.accessToken"));
    EXPECT_EQ(Configuration::valueOr("missing", "fallback"), "fallback");
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find("tok-"), std::string::npos) << line;
        EXPECT_EQ(line.find("env-token"), std::string::npos) << line;
    }
}

TEST(Sdk, StandInsRecordCallsInOrderWithoutSecrets)
{
    kt::useManualScheduler();
    sdk::AppPlatform::configure();
    sdk::SocialLogin::didFinishLaunching();
    // Left empty until the callback runs, so a missing answer differs from a failed one.
    std::optional<bool> initOk;
    sdk::AdvertisingEvents::initialize({"SECRET-TOKEN-abc", "1234567890", "1234567890123456789"},
                                       [&](bool ok, std::optional<std::string>) { initOk = ok; });
    sdk::Attribution::start();
    EXPECT_FALSE(sdk::SocialLogin::open("kakao123://oauth?code=SECRET-CODE", QString("com.example"), std::nullopt));
    kt::runMainQueue();
    EXPECT_EQ(initOk, true);
    const auto calls = sdk::calls();
    // Calls are listed in the order they were made, with the operation's name; opening a link adds
    // its scheme but not the query, where the code is.
    EXPECT_EQ(calls, (std::vector<std::string>{"AppPlatform.configure", "SocialLogin.didFinishLaunching",
                                               "AdvertisingEvents.initialize", "Attribution.start", "SocialLogin.open kakao123"}));
    for (auto& c : calls)
        EXPECT_EQ(c.find("SECRET"), std::string::npos);

    std::optional<std::string> error;
    // Injected after the first initialization has been answered, so the failure affects only the
    // one that follows.
    sdk::AdvertisingEvents::setFailureForTesting("network down");
    sdk::AdvertisingEvents::initialize({"t", "1", "2"}, [&](bool, std::optional<std::string> e) { error = e; });
    kt::runMainQueue();
    EXPECT_EQ(error, "network down");
}

TEST(Sdk, AdsNeedConsentAndLoadOnlyScriptedAds)
{
    kt::useManualScheduler();
    EXPECT_FALSE(sdk::Consent::canRequestAds());
    std::optional<std::string> error;
    sdk::Ads::load(sdk::AdKind::native, "unit", [&](std::optional<sdk::NativeAd> ad, std::optional<std::string> e) {
        EXPECT_FALSE(ad);
        error = e;
    });
    sdk::NativeAd scripted;
    scripted.body = "Body";
    // Scripted after the first load but before the queue runs. The first load still reports that
    // there is no ad, so its outcome was settled when it was called, and the scripted ad goes to
    // the second.
    sdk::Ads::setNextResultForTesting(sdk::AdKind::native, scripted, std::nullopt);
    std::optional<sdk::NativeAd> got;
    sdk::Ads::load(sdk::AdKind::native, "unit", [&](std::optional<sdk::NativeAd> ad, std::optional<std::string>) { got = ad; });
    kt::runMainQueue();
    EXPECT_EQ(error, "No ad to show.");
    ASSERT_TRUE(got);
    // Parts the script leaves unset stay empty in the loaded ad and get no filler text.
    EXPECT_FALSE(got->headline);
    EXPECT_EQ(got->body, "Body");
}
