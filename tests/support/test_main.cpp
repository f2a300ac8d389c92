// Shared test main: an offscreen QApplication, a fresh KIPLO_HOME for every test, and the
// platform layer brought back to a clean state around each test.
#include "Slowdown.h"
#include "TestSupport.h"

#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/Bundle.h"
#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Sdk.h"
#include "platform/SharedInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <opencv2/core/utility.hpp>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kiplo::testing {
void setHomeDir(const QString& dir);
void runResetHooks();
} // namespace kiplo::testing

namespace {

// The test that runs now, for a crash report (written before the test starts, read only then).
char g_runningTest[512] = "(between tests)";

void writeText(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// A crash names the test and the crashing thread's frames before the process ends as it would
// have (gtest reports only that the executable died).
void reportCrash(int signal)
{
    writeText("\n*** crashed with signal ");
    writeText(strsignal(signal));
    writeText(" in ");
    writeText(g_runningTest);
    writeText("; frames (module+offset):\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installCrashReport()
{
    void* warm[1];
    backtrace(warm, 1); // loads the unwinder now, not inside the handler
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, reportCrash);
}

void resetPlatform()
{
    kiplo::MainQueue::setScheduler(nullptr);
    kiplo::resetSharedInstances();
    kiplo::Configuration::reload();
    kiplo::Haptics::setSink(nullptr);
    kiplo::Locale::setPreferredLanguagesForTesting({});
    // Tests never launch a browser or mail program.
    kiplo::Desktop::setOpener([](const QString&) { return true; });
    // The web and mail have handlers, other schemes none, whatever this machine has installed.
    kiplo::Desktop::setHandledSchemes(QStringList{"http", "https", "mailto"});
    kiplo::Desktop::clearOpenedUrls();
    kiplo::sdk::resetForTesting();
}

// Waits until no background work is held and the global queues are idle, keeping the
// interface thread's events going (work may wait for them). False after a long wait.
bool workEnded()
{
    const auto limit = std::chrono::milliseconds(kiplo::testing::kWorkWait) * kiplo::testing::sanitizerSlowdown();
    QElapsedTimer waited;
    waited.start();
    // Main-queue work on the test's own clock never runs once the test is over, whatever it
    // holds, also what the test's workers hand over meanwhile.
    const bool ownClock = dynamic_cast<kiplo::ManualScheduler*>(&kiplo::MainQueue::scheduler()) != nullptr;
    for (;;) {
        if (ownClock)
            kiplo::MainQueue::dropHeldWork();
        if (kiplo::BackgroundWork::inProgress() == 0 && kiplo::DispatchQueue::waitForGlobalWork(0.005) &&
            kiplo::BackgroundWork::inProgress() == 0)
            return true;
        if (waited.elapsed() > limit.count())
            return false;
        kiplo::testing::pumpEvents();
    }
}

// A test whose work still runs after that wait fails by name, and the run ends there: the reset
// would drop shared instances under the work, and each later test would wait for it again.
[[noreturn]] void endWithWorkLeft(const ::testing::TestInfo& info)
{
    std::string line = std::string("\n*** ") + info.test_suite_name() + "." + info.name()
                       + " FAILED: work it began is still under way "
                       + std::to_string(kiplo::testing::kWorkWait.count() * kiplo::testing::sanitizerSlowdown())
                       + " s after it ended (" + std::to_string(kiplo::BackgroundWork::inProgress())
                       + " holding the process's end";
    std::string named;
    for (const std::string& what : kiplo::BackgroundWork::namedInProgress())
        named += (named.empty() ? ": " : ", ") + what;
    line += named;
    if (!kiplo::DispatchQueue::waitForGlobalWork(0))
        line += "; work on the global queues";
    line += "); the run ends here rather than reset the shared instances under it\n";
    writeText(line.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

class FreshHome : public ::testing::EmptyTestEventListener {
    std::unique_ptr<QTemporaryDir> dir_;

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::snprintf(g_runningTest, sizeof g_runningTest, "%s.%s", info.test_suite_name(), info.name());
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("KIPLO_HOME", dir_->path().toUtf8());
        qputenv("KIPLO_PICTURES", (dir_->path() + "/Pictures").toUtf8());
        kiplo::testing::setHomeDir(dir_->path());
        resetPlatform();
        kiplo::testing::runResetHooks();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        // What the test left under way (a photo its camera still renders, work handed to the
        // global queues) reads shared instances that the reset below drops: it ends first, as it
        // does before the process ends.
        if (!workEnded())
            endWithWorkLeft(info);
        kiplo::testing::pumpEvents();
        kiplo::testing::runResetHooks();
        // Shared stores flush into the old home before it goes.
        resetPlatform();
        dir_.reset();
        std::snprintf(g_runningTest, sizeof g_runningTest, "(after %s)", info.name());
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KIPLO_QUIET"))
        qputenv("KIPLO_QUIET", "1");
#ifdef __SANITIZE_THREAD__
    // OpenCV's thread pool is not instrumented: its hand-offs are invisible to the thread
    // sanitizer. OpenCV runs its loops on the calling thread there, so the reports are about ours.
    cv::setNumThreads(0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    installCrashReport(); // the sanitizers report crashes themselves
#endif
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
    const int status = RUN_ALL_TESTS();
    // A photo the camera is still rendering, or work still running on a worker, reads tables
    // and shared instances the exit tears down.
    return kiplo::BackgroundWork::finishProcess(status, 10.0);
}
