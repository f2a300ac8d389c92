// The application's start as a user meets it: a termination request before the start has got
// anywhere, and a home on a file system that cannot be written.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <signal.h>

#include "shell_test_support.h"

namespace {

using kiplo::testing::ApplicationProcesses;

class ApplicationStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ApplicationProcesses::available())
            GTEST_SKIP() << "no application binary at " << kiplo::testing::applicationPath().toStdString();
    }

    ApplicationProcesses processes;
};

// The lines of a process's output that hold `text`.
int linesWith(const QString& output, const QString& text)
{
    int n = 0;
    for (const QString& line : output.split('\n'))
        n += line.contains(text);
    return n;
}

} // namespace

TEST_F(ApplicationStart, ATerminationRequestBeforeTheStartGotAnywhereEndsKiploNormally)
{
    // Held back by the mask the process starts with, the request is there before the first line
    // of Kiplo runs; it arrives as soon as Kiplo lets it.
    ApplicationProcesses::Options options;
    options.logged = true;
    options.childSetUp = [] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
    };
    QProcess* kiplo = processes.start(options);
    ASSERT_EQ(::kill(pid_t(kiplo->processId()), SIGTERM), 0);
    ASSERT_TRUE(kiplo->waitForFinished(60000)) << "still running: the request was never answered";
    const QString output = QString::fromUtf8(kiplo->readAll());
    EXPECT_EQ(kiplo->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(kiplo->exitCode(), 0) << output.toStdString();
    EXPECT_EQ(linesWith(output, "a termination request ends Kiplo"), 1) << output.toStdString();
}

TEST_F(ApplicationStart, AHomeOnAReadOnlyFileSystemIsSaidOnceWithItsCauseAndKiploRunsWithoutItsStores)
{
    // The home is made read-only in a mount namespace of the application's own.
    if (QProcess::execute("unshare", {"-rm", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const QString settingsText = "{\"mine\": 7}";
    struct Case {
        const char* name;
        bool existing;    // a home an earlier run made, with its settings
        const char* mount; // the shell's words that make $KIPLO_HOME read-only
    };
    const Case cases[] = {
        {"an earlier run's home", true,
         "mount --bind \"$KIPLO_HOME\" \"$KIPLO_HOME\" && mount -o remount,bind,ro \"$KIPLO_HOME\""},
        {"a home still to be made", false, "mount -t tmpfs -o ro none \"$KIPLO_HOME\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = kiplo::testing::homeDir() + "/" + (c.existing ? "earlier" : "new");
        ASSERT_TRUE(QDir().mkpath(home + "/Preferences"));
        if (c.existing) {
            QFile settings(home + "/Preferences/UserDefaults.json");
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write(settingsText.toUtf8());
        }
        ApplicationProcesses::Options options;
        options.logged = true;
        options.home = home;
        options.wrapper = "unshare";
        options.arguments = {"-rm", "sh", "-c", QString(c.mount) + " && exec \"$0\""};
        QProcess* kiplo = processes.start(options);
        QString output;
        // Started: the camera screen's first-run gate shows.
        const bool started = kiplo::testing::pumpUntil(
            [&] {
                output += QString::fromUtf8(kiplo->readAll());
                return output.contains("[StartView]") || kiplo->state() == QProcess::NotRunning;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(started) << output.toStdString();
        ASSERT_EQ(kiplo->state(), QProcess::Running) << output.toStdString();
        kiplo->terminate();
        ASSERT_TRUE(kiplo->waitForFinished(60000));
        output += QString::fromUtf8(kiplo->readAll());
        EXPECT_EQ(kiplo->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kiplo->exitCode(), 0) << output.toStdString();
        EXPECT_EQ(linesWith(output, "Read-only file system"), 1) << output.toStdString();
        EXPECT_EQ(linesWith(output, "The home " + home + " cannot be written: Read-only file system"), 1);
        for (const char* wrong : {"No such file or directory", "Permission denied", "code: 14", "Unresolved error",
                                  "cannot be opened", "could not write"})
            EXPECT_EQ(linesWith(output, wrong), 0) << wrong << "\n" << output.toStdString();
        if (c.existing) {
            QFile settings(home + "/Preferences/UserDefaults.json");
            ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(settings.readAll()), settingsText);
        }
    }
}
