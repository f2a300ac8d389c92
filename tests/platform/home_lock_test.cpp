// The home lock: one holder at a time, a dead holder's lock taken over, and the reason when the
// home cannot hold a lock at all.
#include "platform/HomeLock.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"

using namespace kiplo;

TEST(HomeLock, OneHolderAtATime)
{
    auto first = std::make_unique<HomeLock>();
    ASSERT_EQ(first->state(), HomeLock::State::held) << first->problem().toStdString();
    EXPECT_EQ(first->path(), kiplo::testing::homeDir() + "/Kiplo.lock");
    {
        HomeLock second;
        EXPECT_EQ(second.state(), HomeLock::State::heldByAnother);
        EXPECT_EQ(second.ownerPid(), qint64(::getpid()));
    }
    first.reset();
    EXPECT_FALSE(QFile::exists(kiplo::testing::homeDir() + "/Kiplo.lock"));
    HomeLock third;
    EXPECT_EQ(third.state(), HomeLock::State::held);
}

TEST(HomeLock, ALockWhoseOwnerNoLongerRunsIsTakenOver)
{
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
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
    const QByteArray previous = qgetenv("KIPLO_HOME");
    qputenv("KIPLO_HOME", file.toUtf8());
    HomeLock lock;
    qputenv("KIPLO_HOME", previous);
    EXPECT_EQ(lock.state(), HomeLock::State::unavailable);
    EXPECT_EQ(lock.problem(), "cannot create " + file + ": " + file + " is not a folder");
}
