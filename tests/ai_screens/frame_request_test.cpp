// A feature screen's request on the frame, with a scripted service call and a manual clock: when
// it starts, the words to the hub before and after it, the result or the failure sheet, what
// stays, what a new photo clears, and a screen that goes while its request runs.
#include "ai/screens/frame/AiFeatureScreen.h"

#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/BoundSheet.h"
#include "ui/controls/ImagePicker.h"
#include "ui/controls/PaintedButton.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "ai_screens_test_support.h"

namespace kiplo {
namespace {

using namespace testing;

// Drives one feature screen through its whole request: a click or startAction() announces the
// start, the scripted service is called, the test answers it, and the pumped main queue brings the
// outcome back to the screen. An answer is given only once calls() has reached 1, so there is a
// call waiting for it. Words records the announcements beside the screen's own state, which lets a
// test check their number and order. Fades and sheets move only with advance(), while request
// outcomes need runUntil() or pumpUntil().
const QColor kRed(210, 30, 30);

// Every "ProcessingStateChanged", with the number of service calls begun when it came.
struct Words {
    struct Word {
        bool isProcessing;
        std::string source;
        int callsBegun;
    };
    std::vector<Word> heard;
    // Holds the observation, whose callback captures this, so a Words must stay where it was built
    // and not be copied or moved while it listens.
    Cancellable watch;

    explicit Words(const ScriptedRequest* request)
    {
        watch = NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [this, request](const Notification& n) {
            // ASSERT_TRUE returns from the callback only: a notification that cannot be read fails
            // the test and is not recorded, but the test body runs on.
            const auto state = ai::processingState(n);
            ASSERT_TRUE(state);
            EXPECT_FALSE(n.object.has_value());
            EXPECT_EQ(n.userInfo.size(), 2u);
            // The call count is read at the moment of the announcement, which is what proves the
            // order of the two. Without a request it is recorded as 0.
            heard.push_back({state->isProcessing, state->source, request ? request->calls() : 0});
        });
    }
    std::vector<bool> flags() const
    {
        std::vector<bool> out;
        for (const Word& w : heard)
            out.push_back(w.isProcessing);
        return out;
    }
};

// Starts through the action button as a person does.
void clickAction(FrameStage& stage)
{
    // The click goes to a point of the hub window and not to the button itself, so a button that
    // is disabled or lies under the overlay does not start anything.
    ai::AiFeatureActionButton* button = stage.screen->actionButton();
    click(stage.hub.get(), stage.centreOf(button));
}

TEST(AiFeatureScreen, NothingStartsWithoutAPhotoOrTheConditionOrWhenTheScreenDeclines)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    Words words(&screen.request);
    // Three attempts, each stopped by a different obstacle: no photo, then a photo without the
    // condition, then the screen's own refusal. The condition is restored before the third so that
    // only the refusal is left to stop it.
    screen.startAction();
    screen.originalImage = solidPhoto(QSize(40, 30), kRed);
    screen.condition = false;
    screen.startAction();
    screen.condition = true;
    screen.refuses = true;
    screen.startAction();
    // Drained first, so that a start that was merely queued would show up in the checks below.
    runMainQueue();
    EXPECT_TRUE(words.heard.empty());
    EXPECT_FALSE(screen.isProcessing.value());
    EXPECT_EQ(screen.request.calls(), 0);
    EXPECT_FALSE(stage.hub->isAnyProcessing.value());
}

TEST(AiFeatureScreen, ARequestSaysTrueBeforeItStartsAndFalseOnceWithTheResult)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    Words words(&screen.request);
    const gpu::PlatformImage photo = solidPhoto(QSize(40, 30), kRed);
    screen.originalImage = photo;
    // Lets the button finish fading in before it is clicked.
    advance(ai::AiFeatureActionButton::kSeconds);

    clickAction(stage);
    // Checked without pumping the queue in between: the announcement belongs to the click itself,
    // while the service call is waited for further down.
    ASSERT_EQ(words.heard.size(), 1u);
    EXPECT_TRUE(words.heard[0].isProcessing);
    EXPECT_EQ(words.heard[0].source, "restore");
    EXPECT_EQ(words.heard[0].callsBegun, 0) << "said before the service is called";
    EXPECT_TRUE(screen.isProcessing.value());
    EXPECT_TRUE(stage.hub->isAnyProcessing.value());
    EXPECT_FALSE(stage.hub->headerButton()->isEnabled());
    ASSERT_TRUE(stage.runUntil([&] { return screen.request.calls() == 1; }));
    EXPECT_EQ(screen.request.photos()[0].bitmap(), photo.bitmap());

    // Started again while it runs: nothing.
    screen.startAction();
    clickAction(stage);
    EXPECT_EQ(words.heard.size(), 1u);

    const gpu::PlatformImage result = solidPhoto(QSize(80, 60), Qt::blue);
    screen.request.answer(result);
    ASSERT_TRUE(stage.runUntil([&] { return !screen.isProcessing.value(); }));
    EXPECT_EQ(words.flags(), (std::vector<bool>{true, false}));
    ASSERT_TRUE(screen.resultImage.value());
    EXPECT_EQ(screen.resultImage.value()->bitmap(), result.bitmap());
    EXPECT_FALSE(stage.hub->isAnyProcessing.value());
    EXPECT_TRUE(screen.resultButtons()->isVisible());
    EXPECT_FALSE(screen.resultButtons()->isProcessing());
    EXPECT_FALSE(screen.failureSheet());
    // One more drain after the end, so that a second "false" or a repeated call would be counted.
    runMainQueue();
    EXPECT_EQ(screen.request.calls(), 1);
    EXPECT_EQ(words.heard.size(), 2u);
}

TEST(AiFeatureScreen, AFailureSaysFalseOnceOpensTheSheetAndKeepsThePhotoAndTheEarlierResult)
{
    struct Case {
        const char* what;
        web::ServiceTask::Result outcome;
        QString sheet;
    };
    // The first two cases show the error's own text. An empty description falls back to the
    // feature's general sentence, and so does an answer that counts as a success but holds an
    // image without pixels.
    const Case cases[] = {
        {"the client's error", unexpected(web::ServiceError(APIError::serverError)), "Server error occurred"},
        {"a message of the service", unexpected(web::ServiceError(GenerativeAPIError::apiError("Quota exceeded"))),
         "Quota exceeded"},
        {"an empty description", unexpected(web::ServiceError(GenerativeAPIError::apiError(""))), "Failed to restore photo."},
        {"an image without pixels", gpu::PlatformImage(), "Failed to restore photo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameStage stage;
        ASSERT_TRUE(stage.opened);
        TestFeatureScreen& screen = *stage.screen;
        const gpu::PlatformImage photo = solidPhoto(QSize(40, 30), kRed);
        const gpu::PlatformImage earlier = solidPhoto(QSize(40, 30), Qt::green);
        screen.originalImage = photo;
        // Set after the photo, because a new photo clears the result. Green tells it from the red
        // photo when the bitmaps are compared.
        screen.resultImage = earlier;
        advance(ai::AiFeatureActionButton::kSeconds);
        Words words(&screen.request);

        clickAction(stage);
        ASSERT_TRUE(stage.runUntil([&] { return screen.request.calls() == 1; }));
        screen.request.answer(c.outcome);
        ASSERT_TRUE(stage.runUntil([&] { return !screen.isProcessing.value(); }));
        EXPECT_EQ(words.flags(), (std::vector<bool>{true, false}));
        EXPECT_TRUE(screen.showConversionFailureSheet.value());
        EXPECT_EQ(screen.failureText(), c.sheet);
        BoundSheet* sheet = screen.failureSheet();
        ASSERT_TRUE(sheet);
        auto* view = qobject_cast<ConversionFailureView*>(sheet->content());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->errorMessage(), c.sheet);
        EXPECT_EQ(screen.originalImage.value()->bitmap(), photo.bitmap());
        ASSERT_TRUE(screen.resultImage.value());
        EXPECT_EQ(screen.resultImage.value()->bitmap(), earlier.bitmap());
        EXPECT_FALSE(stage.hub->isAnyProcessing.value());

        // The sheet risen shows the whole message, unscrolled.
        advance(BoundSheet::kSeconds);
        waitForPaint();
        const auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(view->messageLines().size(), 1u);
        // Escape closes it and clears the Boolean.
        key(sheet, Qt::Key_Escape);
        EXPECT_FALSE(screen.showConversionFailureSheet.value());
    }
}

TEST(AiFeatureScreen, AScreenGoneWhileItsRequestRunsStopsItAndSaysNothingMore)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    Words words(&stage.screen->request);
    stage.screen->originalImage = solidPhoto(QSize(40, 30), kRed);
    advance(ai::AiFeatureActionButton::kSeconds);
    clickAction(stage);
    ASSERT_TRUE(stage.runUntil([&] { return stage.screen->request.calls() == 1; }));
    // Copied because the screen's own member goes with the screen. The copy must still report the
    // stop of a call begun through the original.
    const ScriptedRequest request = stage.screen->request;

    stage.hub.reset(); // the window closes
    EXPECT_TRUE(stage.screen.isNull());
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return request.stopped() == 1;
    })) << "the call was stopped, not waited out";
    // Whatever is still queued gets its chance here. The list must stay at the single "true": a
    // screen that has gone does not announce an end, unlike one whose request fails or is
    // cancelled.
    runMainQueue();
    EXPECT_EQ(words.flags(), std::vector<bool>{true});
}

TEST(AiFeatureScreen, TheApplicationsEndCancelsTheRequestWithoutASheet)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    Words words(&screen.request);
    screen.originalImage = solidPhoto(QSize(40, 30), kRed);
    // Called directly, so there is no button to wait for and no fade to advance.
    screen.startAction();
    ASSERT_TRUE(stage.runUntil([&] { return screen.request.calls() == 1; }));
    // Cancelling is an ending of its own: the screen lives on and says "false" as after a failure,
    // but shows neither sheet nor result.
    web::ServiceTask::cancelAll();
    ASSERT_TRUE(stage.runUntil([&] { return !screen.isProcessing.value(); }));
    EXPECT_EQ(words.flags(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(screen.showConversionFailureSheet.value());
    EXPECT_FALSE(screen.resultImage.value());
    EXPECT_FALSE(stage.hub->isAnyProcessing.value());
}

TEST(AiFeatureScreen, AnotherPhotoClearsTheResult)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    screen.originalImage = solidPhoto(QSize(40, 30), kRed);
    screen.resultImage = solidPhoto(QSize(40, 30), Qt::blue);
    ASSERT_TRUE(screen.resultButtons()->isVisible());
    // Taking the photo away and replacing it are different cases: the result survives the first
    // and is cleared by the second.
    screen.originalImage = std::nullopt;
    EXPECT_TRUE(screen.resultImage.value()) << "no photo clears nothing";
    screen.originalImage = solidPhoto(QSize(40, 30), Qt::green);
    EXPECT_FALSE(screen.resultImage.value());
    EXPECT_FALSE(screen.resultButtons()->isVisible());
    EXPECT_TRUE(screen.actionButton()->isPresent());
}

TEST(AiFeatureScreen, TheWellAndTheBarOpenThePickerWhichWritesThePhotoOnlyWhileTheScreenLives)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    // The cast gives both elements one type, which the braced list needs to be deduced.
    for (QWidget* opener : {screen.photoWell(), static_cast<QWidget*>(screen.changePhotoBar())}) {
        click(stage.hub.get(), stage.centreOf(opener));
        EXPECT_TRUE(screen.showImagePicker.value());
        QFileDialog* dialog = screen.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        dialog->reject();
        EXPECT_FALSE(screen.showImagePicker.value());
        // Events are let through before the next round, because findChild() takes whichever file
        // dialog it meets first.
        pumpEvents();
    }
    // A photo read after the screen has gone writes into nothing.
    const QString path = homeDir() + "/photo.png";
    ASSERT_TRUE(solidPhoto(QSize(40, 30), kRed).bitmap().save(path));
    bool delivered = false;
    // The binding is taken while the screen lives and the hub is destroyed straight after, so the
    // load may finish with no screen to write to. Its completion must be reported all the same.
    ImagePicker::load(path, screen.originalImageBinding(), {.onSelectionCompleted = [&] { delivered = true; }});
    stage.hub.reset();
    // pumpUntil runs the main queue itself: the wait is for the pick's end, not for a queued job.
    ASSERT_TRUE(pumpUntil([&] { return delivered; }));
}

TEST(AiFeatureScreen, TheErrorAlertAndTheBeforeAfterSheetOpenOnlyWithSomethingToShow)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    // No message has been set yet, so the alert falls back to its general text. The second time
    // the message is set before the flag, as the alert opens as soon as the flag turns true.
    screen.showError = true;
    ASSERT_TRUE(screen.errorAlert());
    EXPECT_EQ(screen.errorAlert()->title(), "Error");
    EXPECT_EQ(screen.errorAlert()->message(), "Unknown error occurred");
    screen.errorAlert()->trigger("OK");
    EXPECT_FALSE(screen.showError.value());
    screen.errorMessage = std::string("Invalid data");
    screen.showError = true;
    ASSERT_TRUE(screen.errorAlert());
    EXPECT_EQ(screen.errorAlert()->message(), "Invalid data");

    // With no beforeAfter function the request to open is taken back: the flag returns to false
    // and does not stay true without a sheet.
    screen.showBeforeAfterView = true;
    EXPECT_FALSE(screen.beforeAfterSheet()) << "a screen without the comparison";
    EXPECT_FALSE(screen.showBeforeAfterView.value());
    auto* comparison = new QWidget;
    comparison->setFixedSize(300, 200);
    screen.beforeAfter = [comparison] { return comparison; };
    screen.showBeforeAfterView = true;
    ASSERT_TRUE(screen.beforeAfterSheet());
    // The same pointer, so the sheet shows the very widget the function returned.
    EXPECT_EQ(screen.beforeAfterSheet()->content(), comparison);
}

} // namespace
} // namespace kiplo
