// The guard that sets a link aside in the place of one of Kiplo's folders, with many threads, or
// another process, at the same folder: only the link is ever renamed, once, with one line, and
// the folder made in its place keeps what is written there.
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HostileFiles.h"
#include "TestSupport.h"

using namespace kiplo;
using Kind = OwnFiles::Kind;
namespace kt = kiplo::testing;

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

int linesSaying(const kt::LogCapture& log, const std::string& fragment)
{
    const auto lines = log.lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
}

// Holds each thread that saw the link until every one has, so that all of them saw it before
// any sets it aside; then lets them on together, or one at a time, each once the one before it
// is done with the folder.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int threads = 0;
    bool inTurn = false;
    int seen = 0;
    int done = 0;

    void hold()
    {
        std::unique_lock lock(mutex);
        const int turn = seen++;
        if (turn >= threads)
            return;
        changed.notify_all();
        changed.wait(lock, [&] { return seen >= threads && (!inTurn || done == turn); });
    }
    void finished()
    {
        std::lock_guard lock(mutex);
        ++done;
        changed.notify_all();
    }
};

Gate* g_gate = nullptr;

// Whether the kernel lists someone waiting for a lock on the file `inode`.
bool lockAwaited(ino_t inode)
{
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray suffix = ':' + QByteArray::number(qulonglong(inode)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains(" -> ") && line.contains(suffix))
            return true;
    return false;
}

} // namespace

TEST(PathsLinkGuard, ThreadsAtOneLinkSetOnlyTheLinkAsideOnceAndKeepTheFolderMadeInItsPlace)
{
    const QString folder = Paths::caches() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(Paths::caches()));
    struct Case {
        const char* name;
        bool toFolder; // else to nothing
        bool inTurn;
    };
    const Case cases[] = {
        {"a link to nothing, threads on one at a time", false, true},
        {"a link to a folder, threads on one at a time", true, true},
        {"a link to nothing, threads on together", false, false},
        {"a link to a folder, threads on together", true, false},
    };
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    for (const Case& c : cases)
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            kt::OutsideFolder outside;
            const QString target = c.toFolder ? outside.folder : outside.folder + "/missing";
            ASSERT_TRUE(QFile::link(target, folder));
            Gate gate;
            gate.threads = kThreads;
            gate.inTurn = c.inTurn;
            g_gate = &gate;
            Paths::setLinkSeenForTesting([](const QString&) { g_gate->hold(); });
            kt::LogCapture log;
            std::vector<QString> why(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    why[i] = Paths::makePrivateFolder(folder);
                    // What each writes in the folder stays there.
                    kt::writeBytes(folder + "/written-" + QString::number(i), "x");
                    gate.finished();
                });
            for (auto& t : threads)
                t.join();
            Paths::setLinkSeenForTesting(nullptr);
            g_gate = nullptr;

            for (int i = 0; i < kThreads; ++i)
                EXPECT_EQ(why[i], QString()) << "thread " << i;
            EXPECT_EQ(gate.seen, kThreads) << "every thread saw the link";
            EXPECT_EQ(OwnFiles::kindOf(folder), Kind::folder);
            EXPECT_EQ(modeOf(folder), 0700);
            EXPECT_EQ(OwnFiles::entries(folder).size(), kThreads) << "nothing written there was moved away";
            EXPECT_EQ(QFileInfo(folder + " (link)").symLinkTarget(), QFileInfo(target).absoluteFilePath());
            EXPECT_EQ(OwnFiles::kindOf(folder + " (link 2)"), Kind::missing)
                << OwnFiles::entries(Paths::caches()).join(", ").toStdString();
            EXPECT_EQ(linesSaying(log, "was a link to"), 1);
            EXPECT_TRUE(outside.intact());
            QDir(Paths::caches()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(Paths::caches()));
            if (HasFailure())
                return;
        }
}

// Another process guarding the same folder holds the lock of the folder the link is in while it
// sets the link aside and makes the folder anew: this one waits for it, then finds the folder
// made and says nothing.
TEST(PathsLinkGuard, AGuardInAnotherProcessIsWaitedForAndItsFolderKept)
{
    const QString caches = Paths::caches();
    const QString folder = caches + "/tmp";
    ASSERT_TRUE(QDir().mkpath(caches));
    kt::OutsideFolder outside;
    ASSERT_TRUE(QFile::link(outside.folder + "/missing", folder));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(caches).constData(), &st), 0);
    // The other process's hold: a lock of its own open folder.
    const int other = ::open(QFile::encodeName(caches).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    kt::LogCapture log;
    QString why = QStringLiteral("not done");
    std::thread guard([&] { why = Paths::makePrivateFolder(folder); });
    const bool waited = kt::pumpUntil([&] { return lockAwaited(st.st_ino); });
    EXPECT_TRUE(waited) << "the guard waits for the folder's lock";
    // What the other process does meanwhile.
    const auto renamed = OwnFiles::renameUnlessTaken(folder, folder + " (link)");
    EXPECT_TRUE(renamed && *renamed);
    const bool made = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0;
    EXPECT_TRUE(made);
    EXPECT_TRUE(kt::writeBytes(folder + "/written", "x"));
    ::flock(other, LOCK_UN);
    ::close(other);
    guard.join();

    EXPECT_EQ(why, QString());
    EXPECT_EQ(OwnFiles::entries(folder), QStringList{"written"});
    EXPECT_EQ(OwnFiles::kindOf(folder + " (link)"), Kind::other);
    EXPECT_EQ(OwnFiles::kindOf(folder + " (link 2)"), Kind::missing);
    EXPECT_EQ(linesSaying(log, "was a link to"), 0) << "the other process said so";
    EXPECT_TRUE(outside.intact());
}
