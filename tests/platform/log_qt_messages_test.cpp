// Qt's own messages through the log: deployment values and the queries of URLs never reach it.
#include "ScopedEnv.h"
#include "TestSupport.h"

#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/Log.h"

#include <QDesktopServices>
#include <QFile>
#include <QLoggingCategory>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

void writeConfiguration(const std::string& json)
{
    QFile f(Configuration::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json.c_str());
    f.close();
    Configuration::reload();
}

// Installs the handler for the test's span and puts Qt's back after it.
class QtMessagesRouted {
public:
    QtMessagesRouted()
    {
        installQtMessageHandler();
        previous_ = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(previous_);
    }
    ~QtMessagesRouted() { qInstallMessageHandler(nullptr); }

private:
    QtMessageHandler previous_ = nullptr;
};

Q_LOGGING_CATEGORY(lcTest, "kiplo.test")

} // namespace

TEST(LogRedaction, DeploymentValuesAndUrlQueriesAreRedacted)
{
    writeConfiguration(R"({"permissions.settingsUrl": "https://settings.example/open?token=s3cr3t-T0KEN",
                           "ads.nativeUnitId": "unit-4711-XYZ", "flag": "1"})");
    ASSERT_TRUE(Configuration::value("ads.nativeUnitId")); // looked up: from now on it is known
    const kt::ScopedEnv token("KIPLO_SDK_ACCESSTOKEN", "env-token-99887");
    ASSERT_TRUE(Configuration::value("sdk.accessToken"));
    struct Case {
        const char* text;
        const char* redacted;
    };
    const Case cases[] = {
        {"Unable to detect a web browser to launch 'https://settings.example/open?token=s3cr3t-T0KEN'",
         "Unable to detect a web browser to launch '<redacted>'"},
        {"unit unit-4711-XYZ failed", "unit <redacted> failed"},
        {"token env-token-99887 refused", "token <redacted> refused"},
        // In any spelling a reader decodes, the text around it as written.
        {"unit %75nit-4711-XYZ failed, 100%25 sure", "unit <redacted> failed, 100%25 sure"},
        {"unit unit&#45;4711&#x2D;XYZ &amp; more", "unit <redacted> &amp; more"},
        {"token \\x65nv%252Dtoken-9988\\u0037 refused", "token <redacted> refused"},
        {"GET https://api.example/v1/run?key=abc&x=1#part done", "GET https://api.example/v1/run?<redacted>#part done"},
        {"https://user:pa55@host.example/path", "https://user:<redacted>@host.example/path"},
        {"mailto:a@b.example?subject=hello", "mailto:a@b.example?<redacted>"},
        {"1 file, no question? fine", "1 file, no question? fine"}, // "1" is too short to hide
        {"QFont::setPointSizeF: Point size <= 0 (-1.000000)", "QFont::setPointSizeF: Point size <= 0 (-1.000000)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactedForLog(QString::fromUtf8(c.text)).toStdString(), c.redacted) << c.text;
}

TEST(LogRedaction, QtsMessagesReachTheLogRedactedAndMarked)
{
    QtMessagesRouted routed;
    kt::LogCapture log;
    qWarning("Unable to detect a web browser to launch '%s'", "https://x.example/s?token=abc");
    qCWarning(lcTest) << "category warning";
    qCritical("bad %d", 3);
    qInfo("note");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "⚠️ [Qt] Unable to detect a web browser to launch 'https://x.example/s?<redacted>'",
                               "⚠️ [Qt] kiplo.test: category warning",
                               "❌ [Qt] bad 3",
                               "ℹ️ [Qt] note",
                           }));
}

TEST(LogRedaction, OpeningTheConfiguredSettingsAddressWithoutABrowserLogsNoToken)
{
    writeConfiguration(R"({"permissions.settingsUrl": "kiplo-settings://open/path?token=T0K3N-abcdef"})");
    const auto url = Configuration::value("permissions.settingsUrl");
    ASSERT_TRUE(url);
    QtMessagesRouted routed;
    Desktop::setOpener({}); // the real opener: no handler for the scheme on this machine
    std::optional<kt::ScopedEnv> path(std::in_place, "PATH", "");
    kt::LogCapture log;
    bool answered = false;
    Desktop::openUrl(QString::fromStdString(*url), [&](bool) { answered = true; });
    EXPECT_TRUE(kt::pumpUntil([&] { return answered; }));
    path.reset();
    // Qt says it could not open the address, and says it without the address's token.
    EXPECT_TRUE(log.contains("[Qt] ")) << "Qt said nothing";
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("T0K3N"), std::string::npos) << line;
}
