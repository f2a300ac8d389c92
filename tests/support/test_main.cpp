// Shared test main: an offscreen QApplication, a fresh KIPLO_HOME for every test, and the
// platform layer brought back to a clean state around each test.
#include "TestSupport.h"

#include "platform/BackgroundWork.h"
#include "platform/Bundle.h"
#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Sdk.h"
#include "platform/SharedInstance.h"

#include <QApplication>
#include <opencv2/core/utility.hpp>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kiplo::testing {
void setHomeDir(const QString& dir);
void runResetHooks();
} // namespace kiplo::testing

namespace {

void resetPlatform()
{
    kiplo::MainQueue::setScheduler(nullptr);
    kiplo::resetSharedInstances();
    kiplo::Configuration::reload();
    kiplo::Haptics::setSink(nullptr);
    kiplo::Locale::setPreferredLanguagesForTesting({});
    // Tests never launch a browser or mail program.
    kiplo::Desktop::setOpener([](const QString&) { return true; });
    kiplo::Desktop::clearOpenedUrls();
    kiplo::ReviewPrompt::resetForTesting();
    kiplo::sdk::resetForTesting();
}

class FreshHome : public ::testing::EmptyTestEventListener {
    std::unique_ptr<QTemporaryDir> dir_;

    void OnTestStart(const ::testing::TestInfo&) override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("KIPLO_HOME", dir_->path().toUtf8());
        qputenv("KIPLO_PICTURES", (dir_->path() + "/Pictures").toUtf8());
        kiplo::testing::setHomeDir(dir_->path());
        resetPlatform();
        kiplo::testing::runResetHooks();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        kiplo::testing::pumpEvents();
        kiplo::testing::runResetHooks();
        // Shared stores flush into the old home before it goes.
        resetPlatform();
        dir_.reset();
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
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
    const int status = RUN_ALL_TESTS();
    // A photo the camera is still rendering reads tables the exit tears down.
    kiplo::BackgroundWork::waitUntilIdle(10.0);
    return status;
}
