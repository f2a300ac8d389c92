// The home lock: one holder at a time, a dead holder's lock taken over, and the reason when the
// home cannot hold a lock at all.
#include "platform/HomeLock.h"

#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;

TEST(HomeLock, OneHolderAtATime)
{
    EXPECT_FALSE(HomeLock::heldByThisProcess());
    auto first = std::make_unique<HomeLock>();
    ASSERT_EQ(first->state(), HomeLock::State::held) << first->problem().toStdString();
    EXPECT_EQ(first->path(), kiplo::testing::homeDir() + "/Kiplo.lock");
    EXPECT_TRUE(HomeLock::heldByThisProcess());
    {
        HomeLock second;
        EXPECT_EQ(second.state(), HomeLock::State::heldByAnother);
        EXPECT_EQ(second.ownerPid(), qint64(::getpid()));
    }
    EXPECT_TRUE(HomeLock::heldByThisProcess()) << "a refused second lock leaves the holder's mark";
    first.reset();
    EXPECT_FALSE(HomeLock::heldByThisProcess());
    EXPECT_FALSE(QFile::exists(kiplo::testing::homeDir() + "/Kiplo.lock"));
    HomeLock third;
    EXPECT_EQ(third.state(), HomeLock::State::held);

    // Another home is not held by a lock of this one.
    const kiplo::testing::ScopedEnv other("KIPLO_HOME", (kiplo::testing::homeDir() + "/other").toUtf8());
    EXPECT_FALSE(HomeLock::heldByThisProcess());
}

TEST(HomeLock, ALockWhoseOwnerNoLongerRunsIsTakenOver)
{
    // A process id nobody has (found without forking: a fork in a threaded test process is
    // not something ThreadSanitizer runs).
    qint64 deadPid = 0;
    {
        QFile max("/proc/sys/kernel/pid_max");
        qint64 pid = max.open(QIODevice::ReadOnly) ? max.readAll().trimmed().toLongLong() - 1 : 32767;
        for (; pid > 1 && !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH); --pid) {
        }
        deadPid = pid;
    }
    ASSERT_GT(deadPid, 1);
    QFile stale(kiplo::testing::homeDir() + "/Kiplo.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + "\nkiplo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    HomeLock lock;
    EXPECT_EQ(lock.state(), HomeLock::State::held);
}

TEST(HomeLock, AHomeThatCannotHoldALockSaysWhy)
{
    const QString file = kiplo::testing::homeDir() + "/not-a-folder";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    std::optional<kiplo::testing::ScopedEnv> home(std::in_place, "KIPLO_HOME", file.toUtf8());
    HomeLock lock;
    home.reset();
    EXPECT_EQ(lock.state(), HomeLock::State::unavailable);
    EXPECT_EQ(lock.problem(), "cannot create " + file + ": " + file + " is not a folder");
}
