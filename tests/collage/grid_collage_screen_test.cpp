// The grid collage screen as a person uses it: real clicks on the shown window open the picker
// for a slot, the picked photo lands in that slot (or is dropped when the collage changed while
// it loaded), reset, share and close do what their buttons say, and the screen is laid out and
// painted in windows of every shape (the buttons never over the canvas), down to a window too
// small for a canvas.

#include "collage/grid/CollageControlPanel.h"
#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageView.h"
#include "collage/grid/GridCollage.h"
#include "platform/Haptics.h"
#include "platform/MainQueue.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/RoundSymbolButton.h"

#include "HostilePhotos.h"
#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLineF>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace kiplo {
namespace {

using namespace testing;

// Waits, without running the main queue, until a worker has handed `count` results to it (at
// most kWorkWait: only a guard against a hang).
bool workerPosted(const std::shared_ptr<ManualScheduler>& scheduler, size_t count)
{
    QElapsedTimer waited;
    waited.start();
    while (scheduler->pendingCount() < count && waited.elapsed() < std::chrono::milliseconds(kWorkWait).count())
        QThread::msleep(2);
    return scheduler->pendingCount() >= count;
}

TEST(GridCollageScreen, TheCanvasIsCentredOnItsAreaBesideThePanelColumnAndItsButtons)
{
    Screen s;
    EXPECT_EQ(s.grid->canvasAreaRect(), QRectF(0, 0, 524, 390));
    EXPECT_EQ(s.grid->canvasRect(), QRectF(87, 20, 350, 350)) << "S = 390 − 40, centred on the area";
    EXPECT_EQ(s.canvas()->geometry().size(), QSize(350, 350));
    EXPECT_EQ(s.grid->panelColumn()->geometry(), QRect(524, 0, 320, 390));
    // The column: 38-point circles 20 apart, 24 clear of the area's trailing edge, centred.
    const RoundSymbolButton* buttons[] = {s.grid->resetButton(), s.grid->shareButton(), s.grid->closeButton()};
    const int top = (390 - (3 * 38 + 2 * 20)) / 2;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect frame(buttons[i]->mapTo(s.grid.get(), QPoint(0, 0)), buttons[i]->size());
        EXPECT_EQ(frame, QRect(524 - 24 - 38, top + i * 58, 38, 38));
        EXPECT_TRUE(buttons[i]->style().circle);
        EXPECT_EQ(buttons[i]->style().symbolSize, 14);
    }
    EXPECT_EQ(s.grid->resetButton()->style().symbol, "arrow.counterclockwise");
    EXPECT_EQ(s.grid->shareButton()->style().symbol, "square.and.arrow.up");
    EXPECT_EQ(s.grid->closeButton()->style().symbol, "xmark");
    // Another ratio, another canvas, still centred on the whole area.
    s.model().selectedAspectRatio = AspectRatio::wide;
    EXPECT_NEAR(s.grid->canvasRect().height(), 350 / (16.0 / 9.0), 1e-9);
    EXPECT_EQ(s.grid->canvasRect().center(), QPointF(262, 195));

    const QImage shot = s.painted();
    // Black everywhere but for the glow beside the canvas and the panel's line.
    EXPECT_EQ(qGray(shot.pixel(5, 5)), 0);
    // The glow, white 2 % blurred, 12 points left of the canvas: about 0.02 × 255 × 0.9 (five levels).
    EXPECT_EQ(qGray(shot.pixel(75, 195)), 5) << "the glow beside the canvas";
    // The canvas's edge: a quarter pixel each of its outline (white 10 %) and the slot's frame.
    EXPECT_EQ(qGray(shot.pixel(87, 150)), 10);
    EXPECT_EQ(qGray(shot.pixel(88, 150)), 0) << "the slot's black base";
    // A button's circle, white 5 %, clear of the glow.
    EXPECT_EQ(qGray(shot.pixel(s.inWindow(s.grid->closeButton(), QPointF(30, 19)))), 13);
    EXPECT_EQ(qGray(shot.pixel(835, 195)), 0) << "the panel: black 70 % over the dark blur, beside its controls";
    EXPECT_NEAR(qGray(shot.pixel(524, 195)), 13, 2) << "the panel's leading line, white 5 %";
    EXPECT_EQ(qGray(shot.pixel(524, 3)), 0) << "the line stops short of the top";
}

TEST(GridCollageScreen, WithoutAPhotoResetAndShareAreOffAndFaintAndCloseIsOn)
{
    Screen s;
    EXPECT_FALSE(s.grid->resetButton()->isEnabled());
    EXPECT_FALSE(s.grid->shareButton()->isEnabled());
    EXPECT_EQ(s.grid->resetButton()->visualOpacity(), 0.25);
    EXPECT_EQ(s.grid->shareButton()->visualOpacity(), 0.25);
    EXPECT_TRUE(s.grid->closeButton()->isEnabled());
    EXPECT_EQ(s.grid->closeButton()->visualOpacity(), 1);
    const QImage shot = s.painted();
    const auto face = [&](QWidget* w) { return QRect(s.inWindow(w, QPointF(0, 0)), w->size()); };
    const int reset = brightest(shot, face(s.grid->resetButton())), close = brightest(shot, face(s.grid->closeButton()));
    EXPECT_LT(reset, close / 2) << "drawn at 25 %";

    LogCapture log;
    click(s.grid.get(), s.centreOf(s.grid->shareButton()));
    click(s.grid.get(), s.centreOf(s.grid->resetButton()));
    pumpEvents();
    EXPECT_TRUE(s.shared.empty());
    EXPECT_FALSE(s.model().isSharing.value());
    EXPECT_TRUE(log.lines().empty());
}

TEST(GridCollageScreen, AClickedSlotOpensThePickerAndThePickedPhotoLandsInIt)
{
    auto scheduler = useManualScheduler();
    auto haptics = recordHaptics();
    Screen s;
    s.clickSlot(2);
    ASSERT_TRUE(s.grid->picker());
    EXPECT_EQ(s.model().selectedItemIndex.value(), 2);
    EXPECT_TRUE(s.model().isImagePickerPresented.value());
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);

    s.choose(photoFile("red.jpg", kRed));
    EXPECT_FALSE(s.model().isImagePickerPresented.value()) << "false once the picker closed";
    EXPECT_TRUE(s.model().collageItems.value()[2].isLoading);
    ASSERT_TRUE(s.canvas()->spinner(2));
    EXPECT_TRUE(s.canvas()->spinner(2)->isVisible());

    ASSERT_TRUE(workerPosted(scheduler, 1));
    runMainQueue();
    ASSERT_TRUE(s.photoIn(2));
    EXPECT_FALSE(s.anyLoading());
    EXPECT_FALSE(s.canvas()->spinner(2));
    EXPECT_TRUE(s.grid->resetButton()->isEnabled());
    EXPECT_TRUE(s.grid->shareButton()->isEnabled());
    EXPECT_EQ(s.grid->shareButton()->visualOpacity(), 1);
    // Its display copy is made on a worker too: the worker's answer may already have run with the
    // photo's above, else it runs once it comes.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return s.canvas()->displayCopy(2) != nullptr;
    }, kWorkWait));
    EXPECT_TRUE(sameColor(paintedWindow(s.grid.get()).pixelColor(s.slotCentre(2)), kRed, 8));
    EXPECT_FALSE(sameColor(paintedWindow(s.grid.get()).pixelColor(s.slotCentre(0)), kRed, 40));
}

TEST(GridCollageScreen, ACancelledPickChangesNothing)
{
    Screen s;
    s.pick(0, photoFile("red.jpg", kRed));
    LogCapture log;
    s.clickSlot(1);
    s.grid->picker()->reject();
    pumpEvents();
    EXPECT_FALSE(s.model().isImagePickerPresented.value());
    EXPECT_FALSE(s.anyLoading());
    EXPECT_TRUE(s.photoIn(0));
    EXPECT_FALSE(s.photoIn(1));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("❌"), std::string::npos) << line;
}

TEST(GridCollageScreen, AFileThatGivesNoPhotoLeavesItsSlotAsItWasWithOneLine)
{
    Screen s;
    s.pick(0, photoFile("red.jpg", kRed));
    const auto before = s.photoIn(0)->bitmap().cacheKey();
    const QByteArray jpeg = cameraJpeg(QSize(64, 48));
    struct Case {
        const char* name;
        QByteArray bytes;
        int slot;
    };
    const Case cases[] = {
        {"notes.jpg", "not a photo", 0},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), 0},
        {"huge.png", withPngSize(encodedPhoto(scenePicture(QSize(16, 16)), "png"), QSize(17000, 13000)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        s.pick(c.slot, writeHomeFile(c.name, c.bytes));
        int failures = 0;
        for (const std::string& line : log.lines())
            failures += line.rfind("❌", 0) == 0;
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(s.anyLoading());
        EXPECT_EQ(s.photoIn(0)->bitmap().cacheKey(), before);
        EXPECT_FALSE(s.photoIn(1));
    }
}

TEST(GridCollageScreen, ASecondPickIntoAFullSlotReplacesItsPhoto)
{
    Screen s;
    s.pick(3, photoFile("red.jpg", kRed));
    s.pick(3, photoFile("blue.jpg", kBlue));
    EXPECT_TRUE(sameColor(s.painted().pixelColor(s.slotCentre(3)), kBlue, 8));
    EXPECT_FALSE(s.anyLoading());
}

TEST(GridCollageScreen, APhotoThatArrivesAfterTheCollageChangedIsDroppedAndLeavesNoLoading)
{
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
        int slotAfter; // where the photo would have gone
    };
    const Case cases[] = {
        {"layout switched", [](Screen& s) {
             s.model().selectedLayout = CollageLayout::horizontal3;
             s.model().updateCollageItems();
         }, 1},
        {"reset", [](Screen& s) { click(s.grid.get(), s.centreOf(s.grid->resetButton())); }, 1},
        {"picked again", [](Screen& s) { s.clickSlot(1), s.choose(photoFile("blue.jpg", kBlue)); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scheduler = useManualScheduler();
        Screen s;
        // A photo elsewhere, so reset is on, its display copy made.
        s.model().updateImage(solidPhoto(kGreen), 3);
        for (int i = 0; i < 50 && !s.canvas()->displayCopiesReady(); ++i)
            workerPosted(scheduler, 1), runMainQueue();
        ASSERT_TRUE(s.canvas()->displayCopiesReady());
        s.clickSlot(1);
        s.choose(photoFile("red.jpg", kRed));
        ASSERT_TRUE(workerPosted(scheduler, 1)) << "the red photo is read and waits for the main queue";
        LogCapture log;
        c.change(s);
        // Everything on its way arrives (the newer pick's photo too).
        const auto settled = [&] { return log.contains("came after the collage changed; it is dropped") && !s.grid->isLoadingPick(); };
        for (int i = 0; i < 50 && !settled(); ++i)
            workerPosted(scheduler, 1), runMainQueue();
        EXPECT_TRUE(settled());
        EXPECT_FALSE(s.anyLoading());
        const auto photo = s.photoIn(c.slotAfter);
        if (std::string(c.name) == "picked again") {
            ASSERT_TRUE(photo) << "the newer pick's photo";
            EXPECT_TRUE(sameColor(photo->bitmap().pixelColor(10, 10), kBlue, 8));
        } else {
            EXPECT_FALSE(photo);
        }
    }
}

TEST(GridCollageScreen, APickForASlotTheLayoutDoesNotHaveIsIgnored)
{
    Screen s;
    s.model().selectedLayout = CollageLayout::horizontal2;
    s.model().updateCollageItems();
    s.model().selectedItemIndex = 7;
    s.model().isImagePickerPresented = true;
    LogCapture log;
    s.choose(photoFile("red.jpg", kRed));
    ASSERT_TRUE(pumpUntil([&] { return !s.grid->isLoadingPick(); }));
    EXPECT_FALSE(s.photoIn(0));
    EXPECT_FALSE(s.photoIn(1));
    EXPECT_EQ(s.model().collageItems.value().size(), 2u);
    EXPECT_FALSE(s.anyLoading());
    EXPECT_TRUE(log.contains("No slot 7"));
}

TEST(GridCollageScreen, ResetEmptiesTheSlotsAndKeepsTheLook)
{
    auto haptics = recordHaptics();
    Screen s;
    s.model().selectedLayout = CollageLayout::threeLeft;
    s.model().updateCollageItems();
    s.model().selectedAspectRatio = AspectRatio::portrait;
    s.model().updateBackgroundColor(QColor(20, 40, 60, 128));
    s.model().configuration.modify([](CollageConfiguration& c) { c.spacing = 6; });
    s.pick(0, photoFile("red.jpg", kRed));
    s.pick(2, photoFile("blue.jpg", kBlue));
    const CollageConfiguration look = s.model().configuration.value();
    haptics->clear();

    click(s.grid.get(), s.centreOf(s.grid->resetButton()));
    EXPECT_FALSE(s.model().hasAnyImage());
    EXPECT_EQ(s.model().selectedLayout.value(), CollageLayout::threeLeft);
    EXPECT_EQ(s.model().selectedAspectRatio.value(), AspectRatio::portrait);
    EXPECT_EQ(s.model().configuration.value(), look);
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    EXPECT_EQ(haptics->count(), 1);
    EXPECT_FALSE(s.grid->resetButton()->isEnabled());
    EXPECT_FALSE(s.grid->shareButton()->isEnabled());
}

TEST(GridCollageScreen, ShareHandsOnOneSavedCollageAndIsOffWhileItRuns)
{
    Screen s;
    s.pick(1, photoFile("red.jpg", kRed));
    // From here the saved file's answer waits for the main queue, so the share is still running
    // whatever the click's wait for the paint lets a worker finish.
    auto scheduler = useManualScheduler();
    click(s.grid.get(), s.centreOf(s.grid->shareButton()));
    EXPECT_TRUE(s.model().isSharing.value());
    EXPECT_FALSE(s.grid->shareButton()->isEnabled()) << "off until the share has ended";
    EXPECT_TRUE(s.grid->resetButton()->isEnabled());
    EXPECT_TRUE(s.shared.empty());
    for (int i = 0; i < 50 && s.shared.empty(); ++i)
        workerPosted(scheduler, 1), runMainQueue();
    pumpEvents();
    runMainQueue();
    ASSERT_EQ(s.shared.size(), 1u);
    EXPECT_FALSE(s.model().isSharing.value());
    const QFileInfo file(s.shared[0]);
    EXPECT_TRUE(file.isFile());
    EXPECT_TRUE(QDir::match(QStringLiteral("collage_*.jpg"), file.fileName())) << file.fileName().toStdString();
    EXPECT_TRUE(s.grid->shareButton()->isEnabled());
}

TEST(GridCollageScreen, CloseAsksTheHostThenGivesOneMediumHaptic)
{
    auto haptics = recordHaptics();
    int hapticsAtClose = -1;
    std::unique_ptr<GridCollage> owner;
    owner = std::make_unique<GridCollage>(nullptr, [&] {
        hapticsAtClose = haptics->count();
        owner.reset(); // the host may delete the screen as it closes it
    });
    GridCollage* grid = owner.get();
    ASSERT_TRUE(showWindow(grid, QSize(844, 390)));
    QPointer<QWidget> close = grid->closeButton();
    click(grid, close->mapTo(grid, close->rect().center()));
    EXPECT_FALSE(owner);
    EXPECT_EQ(hapticsAtClose, 0);
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    EXPECT_EQ(haptics->count(), 1);
}

TEST(GridCollageScreen, EitherCollageTypeShowsTheSameScreenAndAMissingCloseDoesNothing)
{
    std::vector<QString> shared;
    for (const CollageType type : {CollageType::basic, CollageType::custom}) {
        CollageView view(type, [&](const QString& path) { shared.push_back(path); });
        ASSERT_TRUE(showWindow(&view, QSize(844, 390)));
        EXPECT_EQ(view.selectedType(), type);
        EXPECT_EQ(view.objectName(), "CollageView");
        ASSERT_TRUE(view.content());
        EXPECT_EQ(view.content()->geometry(), view.rect());
        EXPECT_EQ(view.closeButton(), view.content()->closeButton());
        click(&view, view.closeButton()->mapTo(&view, view.closeButton()->rect().center()));
        EXPECT_TRUE(view.isVisible());
        // Its share reaches onShareImage.
        view.content()->viewModel().updateImage(solidPhoto(kGreen), 0);
        view.content()->exportAndShare();
        ASSERT_TRUE(pumpUntil([&] { return !shared.empty(); }));
        shared.clear();
    }
}

TEST(GridCollageScreen, InWindowsOfEveryShapeTheButtonsLieClearOfTheCanvasAndClicksReachSlotsAndButtons)
{
    struct Case {
        QSize size;
        bool stacked;
        int side; // of the square canvas
    };
    const Case cases[] = {
        // The two phone shapes.
        {{844, 390}, false, 350},
        {{390, 844}, true, 350},
        // Between the two.
        {{600, 600}, true, 272},
        {{700, 844}, true, 516},
        {{800, 800}, true, 472},
        {{844, 600}, false, 422},
        {{900, 500}, false, 460},
        // Large.
        {{1000, 1000}, true, 672},
        {{1024, 768}, false, 602},
        {{1280, 800}, false, 760},
        {{1280, 1000}, false, 858},
        {{1440, 900}, false, 860},
        {{1920, 1080}, false, 1040},
    };
    const std::vector<QColor> colours = {kRed, kBlue, kGreen, QColor(230, 200, 40)};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()));
        Screen s(c.size);
        EXPECT_EQ(s.grid->isStacked(), c.stacked);
        ASSERT_EQ(s.model().collageItems.value().size(), 4u);
        const auto frameOf = [&](QWidget* w) { return QRect(s.inWindow(w, QPointF(0, 0)), w->size()); };
        // The canvas: as large as the window allows, inside it, clear of the panel and of the
        // three buttons.
        const QRect canvas = frameOf(s.canvas());
        EXPECT_EQ(canvas.size(), QSize(c.side, c.side));
        EXPECT_TRUE(s.grid->rect().contains(canvas));
        const QRect panel = s.grid->panelColumn()->geometry();
        EXPECT_FALSE(panel.intersects(canvas));
        EXPECT_TRUE(s.grid->rect().contains(panel));
        RoundSymbolButton* const buttons[] = {s.grid->resetButton(), s.grid->shareButton(), s.grid->closeButton()};
        for (RoundSymbolButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_FALSE(frameOf(button).intersects(canvas));
            EXPECT_FALSE(frameOf(button).intersects(panel));
            EXPECT_TRUE(s.grid->rect().contains(frameOf(button)));
        }
        // Every slot clicked, a photo of its own colour chosen, each painted where it was clicked.
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(slot);
            s.pick(slot, photoFile(QString("slot%1.jpg").arg(slot), colours[size_t(slot)]));
            ASSERT_TRUE(s.photoIn(slot));
        }
        const QImage shot = s.painted();
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_TRUE(sameColor(shot.pixelColor(s.slotCentre(slot)), colours[size_t(slot)], 8)) << "slot " << slot;
        // The photos as painted fill the canvas, and no button is drawn over them.
        const QRect photos = paintedIn(shot, colours);
        EXPECT_TRUE(canvas.contains(photos));
        EXPECT_TRUE(photos.adjusted(-2, -2, 2, 2).contains(canvas));
        for (RoundSymbolButton* button : buttons)
            EXPECT_FALSE(frameOf(button).intersects(photos)) << button->objectName().toStdString();

        // A click on the point of the slots nearest each button, 2 points inside the slot, reaches
        // the slot: the picker opens for it.
        for (RoundSymbolButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            const QPointF centre = QRectF(frameOf(button)).center();
            const std::vector<QRectF> frames = s.canvas()->slotFrames();
            const QPointF origin = s.canvas()->mapTo(s.grid.get(), QPointF(0, 0));
            int nearest = -1;
            QPointF at;
            for (int slot = 0; slot < int(frames.size()); ++slot) {
                const QRectF frame = frames[size_t(slot)].translated(origin).adjusted(2, 2, -2, -2);
                const QPointF point(std::clamp(centre.x(), frame.left(), frame.right()),
                                    std::clamp(centre.y(), frame.top(), frame.bottom()));
                if (nearest < 0 || QLineF(centre, point).length() < QLineF(centre, at).length())
                    nearest = slot, at = point;
            }
            click(s.grid.get(), at.toPoint());
            EXPECT_TRUE(s.grid->picker()) << "a click at " << at.x() << ", " << at.y() << " opens the picker";
            EXPECT_EQ(s.model().selectedItemIndex.value(), nearest);
            if (QFileDialog* picker = s.grid->picker())
                picker->reject();
            pumpEvents();
            EXPECT_TRUE(s.model().hasAnyImage());
        }
        // Each button takes its own click.
        click(s.grid.get(), s.centreOf(s.grid->shareButton()));
        EXPECT_TRUE(pumpUntil([&] { return s.shared.size() == 1; })) << "shared";
        click(s.grid.get(), s.centreOf(s.grid->resetButton()));
        EXPECT_FALSE(s.model().hasAnyImage()) << "reset";
        click(s.grid.get(), s.centreOf(s.grid->closeButton()));
        EXPECT_EQ(s.closes, 1) << "closed";
        // The panel's controls are there to use: a layout tile clicked changes the layout.
        PaintedButton* strip = s.grid->controlPanel()->layoutTile(CollageLayout::horizontal2);
        ASSERT_TRUE(strip);
        const QRect tile = frameOf(strip);
        EXPECT_TRUE(s.grid->rect().contains(tile.center()));
        click(s.grid.get(), tile.center());
        EXPECT_EQ(s.model().selectedLayout.value(), CollageLayout::horizontal2);
    }
}

TEST(GridCollageScreen, APortraitWindowStacksThePanelUnderTheButtonsAndFollowsAResize)
{
    Screen s(QSize(390, 844));
    // The panel across the bottom, the buttons in a row above it, the canvas at the top.
    const QRect panel = s.grid->panelColumn()->geometry();
    EXPECT_EQ(panel.left(), 0);
    EXPECT_EQ(panel.width(), 390);
    EXPECT_EQ(panel.bottom(), 843);
    const QRect reset(s.inWindow(s.grid->resetButton(), QPointF(0, 0)), s.grid->resetButton()->size());
    const QRect close(s.inWindow(s.grid->closeButton(), QPointF(0, 0)), s.grid->closeButton()->size());
    EXPECT_EQ(reset.top(), close.top()) << "in a row";
    EXPECT_EQ(close.left() - reset.left(), 2 * (38 + 20));
    EXPECT_EQ((reset.left() + close.right() + 1) / 2, 195) << "centred";
    EXPECT_LT(reset.bottom(), panel.top());
    EXPECT_GT(reset.top(), s.grid->canvasRect().bottom());
    const QImage shot = s.painted();
    // The panel's line runs along its top edge, faint white; black above it.
    EXPECT_NEAR(qGray(shot.pixel(195, panel.top())), 13, 2);
    EXPECT_EQ(qGray(shot.pixel(3, panel.top())), 0) << "the line stops short of the side";

    // Turned to landscape by the person: the panel goes back to its column on the right.
    s.grid->resize(844, 390);
    pumpEvents();
    EXPECT_FALSE(s.grid->isStacked());
    EXPECT_EQ(s.grid->panelColumn()->geometry(), QRect(524, 0, 320, 390));
    EXPECT_EQ(s.grid->canvasRect(), QRectF(87, 20, 350, 350));
}

TEST(GridCollageScreen, AWindowTooSmallForACanvasDrawsNone)
{
    for (const QSize size : {QSize(300, 200), QSize(360, 60), QSize(844, 30)}) {
        SCOPED_TRACE(size.width());
        Screen s(size);
        EXPECT_GE(s.grid->canvasAreaRect().width(), 0);
        EXPECT_TRUE(s.grid->canvasRect().size().isEmpty());
        EXPECT_GE(s.grid->canvasRect().width(), 0);
        EXPECT_GE(s.grid->canvasRect().height(), 0);
        EXPECT_FALSE(s.canvas()->isVisible());
        const QImage shot = paintedWindow(s.grid.get());
        EXPECT_FALSE(shot.isNull());
    }
}

} // namespace
} // namespace kiplo
