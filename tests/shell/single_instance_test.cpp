// One Kiplo per home, as a user meets it: the application started twice on one home, started
// while the Kiplo on it is closing, and started again after the first one was killed.
#include "platform/HomeLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include "shell_test_support.h"

#include <unistd.h>

namespace {

using kiplo::testing::ApplicationProcesses;

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ApplicationProcesses::available())
            GTEST_SKIP() << "no application binary at " << kiplo::testing::applicationPath().toStdString();
        lockPath = kiplo::testing::homeDir() + "/Kiplo.lock";
    }

    QProcess* start() { return processes.start(); }

    // The process id the lock file names (0 when there is none).
    qint64 lockOwner() const
    {
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host, app;
        return probe.getLockInfo(&pid, &host, &app) ? pid : 0;
    }

    bool waitForLockOf(const QProcess* p) const
    {
        return kiplo::testing::pumpUntil([&] { return lockOwner() == p->processId(); }, std::chrono::seconds(60));
    }

    QString lockPath;
    ApplicationProcesses processes;
};

} // namespace

TEST_F(SingleInstance, ASecondStartOnTheSameHomeSaysSoAndLeavesTheFirstAlone)
{
    const QString settings = kiplo::testing::homeDir() + "/Preferences/UserDefaults.json";
    {
        QDir().mkpath(kiplo::testing::homeDir() + "/Preferences");
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"mine\": 7}");
    }
    QProcess* first = start();
    ASSERT_TRUE(waitForLockOf(first)) << first->readAll().toStdString();

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_NE(second->exitCode(), 0);
    const QString said = QString::fromUtf8(second->readAll()).trimmed();
    EXPECT_TRUE(said.startsWith("Kiplo is already running with this home: " + kiplo::testing::homeDir()))
        << said.toStdString();
    EXPECT_EQ(said.count('\n'), 0) << "one line: " << said.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(lockOwner(), first->processId());

    first->terminate(); // quits normally and writes its settings
    ASSERT_TRUE(first->waitForFinished(60000));
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"mine\": 7"));
    EXPECT_FALSE(QFileInfo::exists(lockPath)) << "released at exit";
}

// The home held by a Kiplo that is closing (this test process, its lock marked as the last step
// marks it): a start says once that it waits, holds on, and opens once the home is let go.
TEST_F(SingleInstance, AStartWhileTheKiploOnTheHomeIsClosingWaitsForItThenOpens)
{
    auto closing = std::make_unique<kiplo::HomeLock>();
    ASSERT_EQ(closing->state(), kiplo::HomeLock::State::held);
    ASSERT_TRUE(closing->markEnding());

    QProcess* next = start();
    QString said;
    const QString waiting = QStringLiteral("Waiting for the Kiplo that is closing (process %1) to finish with this home: ")
                                .arg(::getpid()) + kiplo::testing::homeDir();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        said += QString::fromUtf8(next->readAll());
        return said.contains(waiting) || next->state() == QProcess::NotRunning;
    }, std::chrono::seconds(60))) << said.toStdString();
    ASSERT_TRUE(said.contains(waiting)) << said.toStdString();
    EXPECT_EQ(next->state(), QProcess::Running) << said.toStdString();
    EXPECT_EQ(lockOwner(), qint64(::getpid()));

    closing.reset();
    ASSERT_TRUE(waitForLockOf(next)) << (said + next->readAll()).toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
    said += QString::fromUtf8(next->readAll());
    EXPECT_EQ(said.count(waiting), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("already running")) << said.toStdString();
}

TEST_F(SingleInstance, TheLockOfAKilledKiploIsTakenOver)
{
    QProcess* killed = start();
    ASSERT_TRUE(waitForLockOf(killed));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockPath)) << "a killed process leaves its lock behind";

    QProcess* next = start();
    ASSERT_TRUE(waitForLockOf(next)) << next->readAll().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
}
