// The best-photo view model against the stand-in service: the guard, a failure told with the
// client's text, superseded outcomes dropped, and the share file named by the time, written in a
// private folder and gone once the sheet closes or when none can open.
#include "ai/screens/bestphoto/BestPhotoViewModel.h"
#include "platform/Dispatch.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "ui/controls/ShareSheet.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include "profile_stage.h"

namespace kiplo {
namespace {

using namespace testing;

struct BestPhotoStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<BestPhotoViewModel> vm;
    bool ready = false;

    BestPhotoStage()
    {
        if (!fake.start())
            return;
        fake.writeConfigurationFile();
        vm = std::make_unique<BestPhotoViewModel>();
        ready = true;
    }
    bool process()
    {
        vm->processImage();
        return pumpUntil([&] {
            runMainQueue();
            return !vm->isProcessing.value();
        });
    }
};

TEST(BestPhotoViewModel, NeedsAPhotoAndTellsAFailureWithTheClientsText)
{
    BestPhotoStage stage;
    ASSERT_TRUE(stage.ready);
    BestPhotoViewModel& vm = *stage.vm;
    // No photo is set yet, so the call ends without a request and the pump finds isProcessing
    // false.
    ASSERT_TRUE(stage.process());
    EXPECT_EQ(vm.errorMessage.value(), "Please select an image first");
    EXPECT_TRUE(vm.showError.value());
    EXPECT_EQ(stage.fake.requestCount(), 0u);

    // Cleared by hand so that the error seen after the no-image reply can only come from that
    // reply.
    vm.showError = false;
    vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
    ASSERT_TRUE(stage.process());
    ASSERT_TRUE(vm.processedImage.value());
    EXPECT_EQ(vm.processedImage.value()->pixelSize(), QSize(40, 30));
    EXPECT_EQ(sentPrompts(stage.fake), std::vector<std::string>{BestPhotoAPIService::kRemovePeoplePrompt});

    stage.fake.setMode("no-image");
    ASSERT_TRUE(stage.process());
    EXPECT_TRUE(vm.showError.value());
    EXPECT_EQ(vm.errorMessage.value(), "No response from server");
    EXPECT_FALSE(vm.isProcessing.value());
}

TEST(BestPhotoViewModel, AResetOrANewerRequestDropsTheEarlierOutcome)
{
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "newer request");
        BestPhotoStage stage;
        ASSERT_TRUE(stage.ready);
        BestPhotoViewModel& vm = *stage.vm;
        vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
        stage.fake.script(imageAnswer(Qt::yellow, true));
        vm.processImage();
        // The first request has to be at the service before it is superseded; only then is there
        // an earlier outcome to drop.
        ASSERT_TRUE(stage.fake.waitForRequests(1, 60));
        if (reset) {
            vm.reset();
            EXPECT_FALSE(vm.isProcessing.value());
        } else {
            // The second photo has another size, so the 20 by 20 result expected below cannot be
            // the first request's 40 by 30.
            vm.selectedImage = solidPhoto(QSize(20, 20), Qt::blue);
            vm.processImage();
        }
        stage.fake.release();
        ASSERT_TRUE(pumpUntil([&] {
            runMainQueue();
            return !vm.isProcessing.value();
        }));
        runMainQueue();
        if (reset) {
            EXPECT_FALSE(vm.processedImage.value());
        } else {
            ASSERT_TRUE(vm.processedImage.value());
            EXPECT_EQ(vm.processedImage.value()->pixelSize(), QSize(20, 20)) << "the newer photo's result";
        }
        EXPECT_FALSE(vm.showError.value());
    }
}

TEST(BestPhotoViewModel, ShareNamesTheFileByTheTimeAndLeavesNothingBehind)
{
    EXPECT_EQ(BestPhotoViewModel::shareFileName(1765836123.25), "BestPhoto_1765836123.25.jpg");
    EXPECT_EQ(BestPhotoViewModel::shareFileName(1765836123), "BestPhoto_1765836123.0.jpg");

    const auto scheduler = useManualScheduler();
    BestPhotoViewModel vm(std::make_shared<BestPhotoAPIService>("unused", "http://127.0.0.1:9", "model"));
    // Waits for the background queue first and runs the main queue second, so that whatever the
    // background work posted there is delivered before the checks.
    const auto settle = [] {
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        runMainQueue();
    };
    vm.shareImage(); // nothing to share
    settle();
    EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty());

    vm.processedImage = solidPhoto(QSize(30, 20), Qt::green);
    QWidget presenter;
    QPointer<ShareSheet> sheet;
    vm.sharePresenter = [&presenter] { return &presenter; };
    vm.shareSheetOpened = [&](ShareSheet* opened) { sheet = opened; };
    // Whole seconds bracket the share: one made at 100.7 gives 100 before and 101 after, and 100.7
    // lies between them.
    const double before = double(QDateTime::currentSecsSinceEpoch());
    vm.shareImage();
    settle();
    const double after = double(QDateTime::currentSecsSinceEpoch()) + 1;
    ASSERT_TRUE(sheet);
    const QString name = sheet->item().fileName();
    // The prefix has 10 characters and the ending 4, which is what the cut below removes: of the
    // 26 in BestPhoto_1765836123.0.jpg it keeps 12, the number alone.
    EXPECT_TRUE(name.startsWith("BestPhoto_"));
    EXPECT_TRUE(name.endsWith(".jpg"));
    // The name's number is the moment of the share, in seconds.
    const double seconds = name.mid(10, name.size() - 14).toDouble();
    EXPECT_GE(seconds, before) << name.toStdString();
    EXPECT_LE(seconds, after) << name.toStdString();
    EXPECT_EQ(QImage(sheet->item().path()).size(), QSize(30, 20));
    sheet->reject();
    runMainQueue();
    EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty());

    // The processed image is still set, so there is something to share; with no presenter the call
    // must end with neither an error nor a file.
    vm.sharePresenter = [] { return nullptr; };
    vm.shareImage();
    settle();
    EXPECT_FALSE(vm.showError.value());
    EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty());
}

} // namespace
} // namespace kiplo
