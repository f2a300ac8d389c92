// The home lock: one holder at a time, a dead holder's lock taken over, the reason when the
// home cannot hold a lock at all, the mark of a holder that is ending and the start that waits
// for it.
#include "platform/BackgroundWork.h"
#include "platform/HomeLock.h"

#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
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

namespace {

// What QLockFile, the lock's other reader, reads of the holder (0 when it reads nothing).
qint64 pidQLockFileReads(const QString& path)
{
    qint64 pid = 0;
    QString host, app;
    return QLockFile(path).getLockInfo(&pid, &host, &app) ? pid : 0;
}

} // namespace

// A start that may wait: for a holder that is ending, until it lets go (here it lets go once told
// that the start waits); a holder that is not ending refuses it at once, whatever the limit; a
// holder that is ending but keeps the home past the limit refuses it then.
TEST(HomeLock, AStartWaitsForAHolderThatIsEndingAndNotForOneThatRuns)
{
    struct Case {
        const char* name;
        bool ending;         // the holder marked its lock as ending
        bool letsGoWhenTold; // the holder lets go when the start says it waits
        double seconds;      // the start's limit
        HomeLock::State result;
        int toldWaiting;     // how often the start said it waits
        bool ownerEnding;    // as the refused start reads the holder
    };
    const Case cases[] = {
        {"ending, lets go", true, true, 3600, HomeLock::State::held, 1, false},
        // Were it told, it would let go and the start would hold the home.
        {"running", false, true, 3600, HomeLock::State::heldByAnother, 0, false},
        {"ending, keeps the home past the limit", true, false, 0.2, HomeLock::State::heldByAnother, 1, true},
        {"ending, a start that does not wait", true, true, 0, HomeLock::State::heldByAnother, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_unique<HomeLock>();
        ASSERT_EQ(holder->state(), HomeLock::State::held);
        if (c.ending) {
            ASSERT_TRUE(holder->markEnding());
        }
        EXPECT_EQ(pidQLockFileReads(holder->path()), qint64(::getpid())) << "the mark leaves QLockFile's reading alone";

        int told = 0;
        qint64 toldPid = 0;
        HomeLock start(HomeLock::WaitForEnding{c.seconds, [&](qint64 pid) {
            ++told;
            toldPid = pid;
            if (c.letsGoWhenTold)
                holder.reset();
        }});
        EXPECT_EQ(start.state(), c.result);
        EXPECT_EQ(told, c.toldWaiting);
        if (told > 0) {
            EXPECT_EQ(toldPid, qint64(::getpid()));
        }
        if (c.result == HomeLock::State::heldByAnother) {
            EXPECT_EQ(start.ownerPid(), qint64(::getpid()));
            EXPECT_EQ(start.ownerEnding(), c.ownerEnding);
            EXPECT_TRUE(holder) << "refused while the holder still holds the home";
        } else {
            EXPECT_EQ(pidQLockFileReads(start.path()), qint64(::getpid()));
            EXPECT_TRUE(HomeLock::heldByThisProcess());
        }
    }
}

// In a process of its own: the home held, the process ends through its last step. A start that
// looks before that step finds a running holder; one that looks as the step runs (a step asked
// for after the lock's own) finds it ending, and QLockFile still reads the holder.
[[noreturn]] void endHoldingTheHome()
{
    const HomeLock lock;
    auto look = [&](const char* when) {
        const HomeLock start;
        std::fprintf(stderr, "%s: %s, %s, %s;", when,
                     start.state() == HomeLock::State::heldByAnother ? "held" : "not held",
                     start.ownerEnding() ? "ending" : "running",
                     pidQLockFileReads(lock.path()) == qint64(::getpid()) ? "read" : "not read");
    };
    look("before");
    const Cancellable atEnd = BackgroundWork::whenEnding([&] { look("at the end"); });
    const int status = BackgroundWork::finishProcess(7, 60);
    std::fflush(stderr);
    std::_Exit(lock.state() == HomeLock::State::held ? status : 1);
}

TEST(HomeLockDeathTest, TheProcessLastStepMarksItsLockAsEnding)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endHoldingTheHome(), ::testing::ExitedWithCode(7),
                "before: held, running, read;at the end: held, ending, read;");
}
