// Shared test main: an offscreen QApplication, a fresh KIPLO_HOME for every test.
#include "TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kiplo::testing {
void setHomeDir(const QString& dir);
void runResetHooks();
} // namespace kiplo::testing

namespace {

class FreshHome : public ::testing::EmptyTestEventListener {
    std::unique_ptr<QTemporaryDir> dir_;

    void OnTestStart(const ::testing::TestInfo&) override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("KIPLO_HOME", dir_->path().toUtf8());
        qputenv("KIPLO_PICTURES", (dir_->path() + "/Pictures").toUtf8());
        kiplo::testing::setHomeDir(dir_->path());
        kiplo::testing::runResetHooks();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        kiplo::testing::pumpEvents();
        kiplo::testing::runResetHooks();
        dir_.reset();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
    return RUN_ALL_TESTS();
}
