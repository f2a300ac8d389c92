// The profile portrait screen in the hub against the stand-in service: the first look, the pick
// and its crop cover (Done, Cancel, files that hold no photo), the steps GENERATE and BACK lead to,
// a crop or the screen's end during a generation, the words to the hub, and what is painted.
#include "ai/screens/widgets/AiEditImagePreview.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "platform/Dispatch.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewUtils.h"

#include <QScrollArea>

#include <gtest/gtest.h>

#include "profile_stage.h"

namespace kiplo {
namespace {

using namespace testing;

const QColor kRed(220, 30, 30);

TEST(SimpleBananaProfileHorizontalView, OpensOnTheFemalePresetsWithAnEmptyWellAndNoGenerate)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    SimpleBananaProfileHorizontalView& screen = *stage.screen;
    EXPECT_EQ(screen.currentStep.value(), ProfileStep::selectImageAndStyle);
    EXPECT_TRUE(screen.selectionView()->isVisible());
    EXPECT_FALSE(screen.resultView()->isVisible());
    const auto& tiles = stage.panel().tiles();
    ASSERT_EQ(tiles.size(), 8u);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->prompt().thumbnailName, femaleProfilePrompts()[i].thumbnailName);
        EXPECT_TRUE(tiles[i]->hasThumbnail()) << tiles[i]->prompt().thumbnailName;
        // Only the first tile is selected, in step with the model's starting index 0.
        EXPECT_EQ(tiles[i]->isSelected(), i == 0);
    }
    EXPECT_FALSE(stage.panel().generateButton()->isVisible());
    EXPECT_FALSE(stage.vm().selectedImage.value());

    // The divider between the grid and the column, white at 10 % over the ground; FEMALE chosen
    // (white), MALE not (white at 2 %).
    waitForPaint();
    const QImage painted = stage.painted();
    // The divider is the pixel column just left of the column widget. Its ground is sampled three
    // pixels further right, inside the column and clear of the line.
    const int dividerX = stage.panel().column()->mapTo(stage.hub.get(), QPoint(0, 0)).x() - 1;
    const int y = stage.panel().column()->height() / 2;
    const int ground = qGray(painted.pixel(dividerX + 3, y));
    // White at 10 % lifts the ground by a tenth of its distance to 255: over a ground of 0 that is
    // 25, over 55 it is 20.
    EXPECT_NEAR(qGray(painted.pixel(dividerX, y)) - ground, int(0.1 * (255 - ground)), 4);
    // Points near the buttons' corners, which sample the fill and not the caption.
    const QPoint female = stage.panel().femaleButton()->mapTo(stage.hub.get(), QPoint(4, 4));
    const QPoint male = stage.panel().maleButton()->mapTo(stage.hub.get(), QPoint(4, 4));
    EXPECT_GT(qGray(painted.pixel(female)), 245);
    EXPECT_LT(qGray(painted.pixel(male)), 20);

    // MALE swaps the tiles, keeps the chosen place.
    click(stage.hub.get(), stage.centreOf(tiles[5]));
    // 5 is a place other than the first, so its survival of the switch to MALE below cannot be
    // mistaken for a reset to 0.
    EXPECT_EQ(stage.vm().selectedPromptIndex.value(), 5);
    click(stage.hub.get(), stage.centreOf(stage.panel().maleButton()));
    EXPECT_EQ(stage.vm().selectedGender.value(), SimpleGender::male);
    // The tiles are asked for anew, as the switch of gender replaces the presets they show.
    ASSERT_EQ(stage.panel().tiles().size(), 8u);
    EXPECT_EQ(stage.panel().tiles()[5]->prompt().thumbnailName, "Male_Professional_Studio.JPG");
    EXPECT_TRUE(stage.panel().tiles()[5]->isSelected());
}

// Both steps as a person sees them in a landscape and a portrait window: preset cards wide
// enough for their pictures and captions, clear of the column (a band under the grid in the
// portrait window), chosen by clicks; then the portrait with SAVE, SHARE and BACK beside or
// under it.
TEST(SimpleBananaProfileHorizontalView, BothStepsAreUsableInALandscapeAndAPortraitWindow)
{
    for (const QSize size : {QSize(844, 390), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        ProfileStage stage(size);
        ASSERT_TRUE(stage.opened);
        CombinedSelectionView& panel = stage.panel();
        // Brings a widget's rectangle into the hub's coordinates. The widgets have different
        // parents, so their own positions cannot be compared with each other.
        const auto inHub = [&](const QWidget* w) { return QRect(w->mapTo(stage.hub.get(), QPoint(0, 0)), w->size()); };
        const QRect grid = inHub(panel.grid());
        const QRect column = inHub(panel.column());
        EXPECT_FALSE(grid.intersects(column));
        // The casts give the list one element type; the pointers are of different widget classes
        // and a braced list cannot deduce a common one.
        for (const QWidget* part : {static_cast<const QWidget*>(panel.photoWell()), static_cast<const QWidget*>(panel.changePhotoBar()),
                                    static_cast<const QWidget*>(panel.maleButton()), static_cast<const QWidget*>(panel.femaleButton())}) {
            EXPECT_TRUE(column.contains(inHub(part))) << part->objectName().toStdString();
            EXPECT_TRUE(stage.hub->rect().contains(inHub(part))) << part->objectName().toStdString();
        }
        const auto& tiles = panel.tiles();
        ASSERT_EQ(tiles.size(), 8u);
        for (StyleGridItem* tile : tiles) {
            SCOPED_TRACE(tile->prompt().title);
            EXPECT_GE(tile->width(), 70) << "a card, not a sliver";
            // The picture is a square as wide as the card, so any height beyond the width is room
            // for the caption.
            EXPECT_GT(tile->height(), tile->width()) << "its square and the caption under it";
        }
        // The first card painted: its picture, and its title in the caption band (one line).
        waitForPaint();
        const QImage painted = stage.painted();
        // The second card is not the chosen one, which matters for the brightness below: the veil
        // of a chosen tile alone adds 255 * 0.3 = 76 and would pass the bound of 60 without any
        // picture.
        const QRect card = inHub(tiles[1]);
        EXPECT_GT(meanColor(painted, QRect(card.topLeft(), QSize(card.width(), card.width())).adjusted(6, 6, -6, -6)).luma(), 60)
            << "the thumbnail";
        // The caption begins where the square ends, one card width below the top, and its text
        // starts after the padding.
        const int captionTop = card.top() + card.width() + int(StyleGridItem::kCaptionPadding);
        const QRect title(card.left() + 4, captionTop, card.width() - 8, 12);
        EXPECT_GT(brightest(painted, title), 150) << "the title";
        // A card and MALE chosen through the window.
        panel.grid()->ensureWidgetVisible(tiles[6], 0, 0);
        pumpEvents();
        EXPECT_TRUE(grid.contains(stage.centreOf(tiles[6])));
        click(stage.hub.get(), stage.centreOf(tiles[6]));
        EXPECT_EQ(stage.vm().selectedPromptIndex.value(), 6);
        click(stage.hub.get(), stage.centreOf(panel.maleButton()));
        EXPECT_EQ(stage.vm().selectedGender.value(), SimpleGender::male);

        // The result step: the portrait in its pane, the buttons beside or under it.
        ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
        EXPECT_TRUE(column.contains(inHub(panel.generateButton()))) << "GENERATE in the column";
        ASSERT_TRUE(stage.generate());
        ResultFullView& result = *stage.screen->resultView();
        ASSERT_TRUE(result.isVisible());
        waitForPaint();
        const QImage shown = stage.painted();
        // portraitFrame() is given in the result view's coordinates and is moved into the hub's to
        // compare it with the buttons and the painted picture.
        const QRectF portrait = QRectF(result.portraitFrame()).translated(result.mapTo(stage.hub.get(), QPoint(0, 0)));
        EXPECT_GE(portrait.width(), 150);
        EXPECT_TRUE(QRectF(stage.hub->rect()).contains(portrait));
        EXPECT_TRUE(near(shown.pixel(portrait.center().toPoint()), QColor(35, 225, 225), 40)) << "the portrait";
        for (const QWidget* button : {static_cast<const QWidget*>(result.buttons()->saveButton()),
                                      static_cast<const QWidget*>(result.buttons()->shareButton()),
                                      static_cast<const QWidget*>(result.backButton())}) {
            const QRect frame = inHub(button);
            EXPECT_TRUE(stage.hub->rect().contains(frame));
            EXPECT_FALSE(QRectF(frame).intersects(portrait));
            // The rim of 4 pixels is left out, so that a bright outline cannot pass for the
            // button's symbol and text.
            EXPECT_GT(brightest(shown, frame.adjusted(4, 4, -4, -4)), 150) << "its symbol and text";
        }
        // BACK clicked where it is painted leads back to the presets.
        click(stage.hub.get(), stage.centreOf(result.backButton()));
        // The step changes with the click itself; only the fade between the two views needs time.
        EXPECT_EQ(stage.screen->currentStep.value(), ProfileStep::selectImageAndStyle);
    }
}

TEST(StyleGridItem, AMissingThumbnailIsAGreySquareAndAChosenTileIsVeiledCaptionedAndOutlined)
{
    struct Case {
        bool selected;
        int square;  // the grey square, veiled when chosen
        int caption; // the caption's ground
        double outline; // its alpha, over the square
        double description; // its text's alpha, over the caption's ground
    };
    // The bare square is white at 5 % over black, 255 * 0.05 = 12.75. The veil keeps 70 % of that
    // and adds 30 % white: 8.9 + 76.5 = 85.4, rounded to 85.
    const double veiled = 255 * 0.05 * 0.7 + 255 * 0.3;
    const Case cases[] = {
        {false, overBlack(0.05), 0, 0.2, 0.5},
        {true, int(std::lround(veiled)), overBlack(0.15), 0.6, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // The null image stands for a thumbnail that could not be found.
        StyleGridItem tile(femaleProfilePrompts()[6], QImage(), c.selected, {});
        const int side = 120;
        // With a width of 120 the square fills rows 0 to 119 and the caption starts at row 120.
        // Its height is rounded up so that no fraction of the last line is cut off.
        tile.setFixedSize(side, side + int(std::ceil(StyleGridItem::captionHeight())));
        QImage painted(tile.size(), QImage::Format_RGB32);
        painted.fill(Qt::black);
        // DrawChildren without DrawWindowBackground keeps the window's own background out, so the
        // tile's translucent colours mix with the black fill and can be worked out exactly.
        tile.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_NEAR(qGray(painted.pixel(10, 10)), c.square, 3);
        // The middle third of the square in both directions, where the symbol replacing the
        // picture must stand out from the grey.
        EXPECT_GT(brightest(painted, QRect(40, 40, 40, 40)), c.square + 10) << "the symbol";
        EXPECT_NEAR(qGray(painted.pixel(4, side + 3)), c.caption, 3);
        // Column 0 lies on the outline. White at 20 % over the bare square gives about 13 + 0.2 *
        // 242 = 61; at 60 % over the veiled one, 85 + 0.6 * 170 = 187.
        EXPECT_NEAR(qGray(painted.pixel(0, side / 2)), c.square + c.outline * (255 - c.square), 4);
        // The title in capitals: brighter than the description below it.
        const QRect title(10, side + 10, side - 20, 12);
        EXPECT_GT(brightest(painted, title), c.caption + 100);
        // Starts below the title's band, which ends at side + 22, so the brighter title cannot be
        // measured as the description.
        const QRect description(10, side + 24, side - 20, tile.height() - side - 24);
        // The description dimmed more on a tile not chosen (its small text never quite reaches its pen).
        const double pen = c.caption + c.description * (255 - c.caption);
        EXPECT_LE(brightest(painted, description), pen + 1);
        EXPECT_GE(brightest(painted, description), pen - 25);
        EXPECT_FALSE(tile.hasThumbnail());
    }
}

TEST(SimpleBananaProfileHorizontalView, EveryPresetShowsItsWholeDescriptionWrappedInATileThatMakesRoomForIt)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    // Found by its object name, so renaming the scroll area breaks this test.
    auto* grid = stage.panel().findChild<QScrollArea*>(QStringLiteral("presetGrid"));
    ASSERT_TRUE(grid);
    // Counts the tiles really measured. Tiles whose description fits on one line are skipped, so
    // without the count the test could pass having checked nothing.
    int wrapped = 0;
    for (const SimpleGender gender : {SimpleGender::female, SimpleGender::male}) {
        click(stage.hub.get(), stage.centreOf(gender == SimpleGender::female ? stage.panel().femaleButton()
                                                                             : stage.panel().maleButton()));
        // Asked for after the click on the gender, since the click changes which tiles are shown.
        for (StyleGridItem* tile : stage.panel().tiles()) {
            const QString description = QString::fromStdString(tile->prompt().description);
            SCOPED_TRACE(description.toStdString());
            const double side = tile->width();
            // The lines under the first that the description needs at the tile's width.
            const double more = StyleGridItem::captionHeight(description, side) - StyleGridItem::captionHeight();
            // Without arguments captionHeight() allows for a single description line. No
            // difference means that this description fits on it and there is no second line to
            // look for.
            if (more <= 0)
                continue;
            ++wrapped;
            // The painting of the hub shows only what is scrolled into view, so the tile is
            // brought there before it is taken.
            grid->ensureWidgetVisible(tile, 0, 0);
            const QImage painted = stage.painted();
            const QPoint origin = tile->mapTo(stage.hub.get(), QPoint(0, 0));
            // Under the first line of the description, inside the tile: its next lines, painted.
            const int top = int(side + StyleGridItem::captionHeight() - StyleGridItem::kCaptionPadding);
            const int bottom = tile->height() - int(StyleGridItem::kCaptionPadding);
            // The paddings cancel out, so bottom - top is the tile's height less the square and
            // the one-line caption, which is just what the extra lines need. The 1 allows for the
            // fractions cut off by the conversions to int.
            ASSERT_GE(bottom - top, int(more) - 1) << "the tile has no room for the description's next line";
            // Six pixels are left out on each side, so the tile's outline cannot pass for text.
            const QRect band(origin.x() + 6, origin.y() + top, int(side) - 12, bottom - top);
            ASSERT_TRUE(painted.rect().contains(band));
            EXPECT_GT(brightest(painted, band), 80) << "the description's next line is painted";
        }
    }
    EXPECT_GE(wrapped, 1) << "a description longer than its tile is wide";
}

TEST(SimpleBananaProfileHorizontalView, APickOpensTheCropCoverWhoseDoneSetsThePhotoAndCancelKeepsIt)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    const QString red = photoFile("red.jpg", QSize(300, 200), kRed);
    PhotoCropView* cover = stage.pick(red);
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->image().pixelSize(), QSize(300, 200));
    EXPECT_FALSE(stage.screen->selectedItem.value()) << "the same file may be picked again";
    EXPECT_FALSE(cover->cropView()->ratio()) << "no ratio chosen at start";
    // The box is in the photo's pixels and lies inside its 300 x 200: 50 + 120 = 170 and 20 + 160
    // = 180. The cropped photo must therefore measure 120 x 160.
    cover->cropView()->setCropBox(QRectF(50, 20, 120, 160));
    click(stage.hub.get(), stage.centreOf(cover->cropView()->doneButton()));
    // The crop is not handed over within the click, so the photo is read only after the cover has
    // gone.
    ASSERT_TRUE(stage.runUntil([&] { return !stage.screen->cropCover(); }));
    ASSERT_TRUE(stage.vm().selectedImage.value());
    EXPECT_EQ(stage.vm().selectedImage.value()->pixelSize(), QSize(120, 160));
    // Moves the clock on so that GENERATE has time to appear before its visibility is checked.
    advance(0.3);
    EXPECT_TRUE(stage.panel().generateButton()->isVisible());
    waitForPaint();
    // The well shows the red photo.
    const QImage painted = stage.painted();
    const QRect well(stage.panel().photoWell()->mapTo(stage.hub.get(), QPoint(0, 0)), stage.panel().photoWell()->size());
    EXPECT_TRUE(near(painted.pixel(well.center()), kRed, 30));

    // Cancel: the earlier photo stays.
    const qint64 before = stage.vm().selectedImage.value()->bitmap().cacheKey();
    cover = stage.pick(photoFile("blue.jpg", QSize(200, 200), Qt::blue));
    ASSERT_TRUE(cover);
    // Escape in the crop view acts as Cancel.
    key(cover->cropView(), Qt::Key_Escape);
    ASSERT_TRUE(stage.runUntil([&] { return !stage.screen->cropCover(); }));
    EXPECT_EQ(stage.vm().selectedImage.value()->bitmap().cacheKey(), before);
}

TEST(SimpleBananaProfileHorizontalView, AFileWithoutAPhotoChangesNothingAndLogsOneLine)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    const QString empty = homeDir() + "/empty.jpg";
    // The temporary object creates the file and closes it at the end of the statement, leaving a
    // file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = homeDir() + "/notes.jpg";
    {
        // Lives in its own block so that the destructor closes the file and the text is on disk
        // before it is picked.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a photo at all");
    }
    for (const QString& path : {empty, text, homeDir() + "/missing.jpg"}) {
        SCOPED_TRACE(path.toStdString());
        // A fresh capture for each file, so the count of one line holds for each file separately.
        LogCapture log;
        // pick() gives no cover when the file cannot be read as a photo, whatever its ending says.
        EXPECT_FALSE(stage.pick(path));
        int lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("The picked photo cannot be used") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_FALSE(stage.vm().selectedImage.value());
        EXPECT_FALSE(stage.screen->showingCropView.value());
    }
}

TEST(PhotoCropView, DoneHandsTheCropOverOnceBeforeClosingAndCancelOnlyCloses)
{
    const auto scheduler = useManualScheduler();
    QImage photo(200, 100, QImage::Format_RGB32);
    photo.fill(Qt::green);
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "done" : "cancel");
        std::vector<std::string> events;
        // The view refers to events, which is declared before it and so outlives it.
        PhotoCropView view(gpu::PlatformImage(photo), [&](const gpu::PlatformImage& cropped) {
            events.push_back("cropped " + std::to_string(cropped.pixelSize().width()) + "x"
                             + std::to_string(cropped.pixelSize().height()));
        });
        view.dismiss = [&] { events.push_back("dismissed"); };
        ASSERT_TRUE(showWindow(&view, QSize(600, 400)));
        // The largest square in a photo of 200 x 100 has sides of 100, hence the "cropped 100x100"
        // expected below.
        view.cropView()->setRatio(CropRatio::square);
        // The buttons' geometry is relative to the crop view, so its centre is mapped to the outer
        // view that receives the click.
        click(&view, view.cropView()->mapTo(&view, (done ? view.cropView()->doneButton()
                                                         : view.cropView()->cancelButton())->geometry().center()));
        // Waits for the dismissal as the last event. The whole list is then compared, which
        // catches a crop handed over twice, after closing, or on Cancel.
        ASSERT_TRUE(pumpUntil([&] {
            runMainQueue();
            return !events.empty() && events.back() == "dismissed";
        }));
        if (done)
            EXPECT_EQ(events, (std::vector<std::string>{"cropped 100x100", "dismissed"}));
        else
            EXPECT_EQ(events, (std::vector<std::string>{"dismissed"}));
    }
}

TEST(SimpleBananaProfileHorizontalView, GenerateShowsThePortraitAndTellsTheHub)
{
    // Declared before the stage, so it listens from the start and still exists while the stage is
    // taken down.
    ProcessingPosts posts;
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    ASSERT_TRUE(stage.generate());
    // One post when the generation begins and one when it ends; a missing second one would leave
    // the hub believing that work goes on.
    EXPECT_EQ(posts.heard, (std::vector<std::string>{"true profile", "false profile"}));
    EXPECT_EQ(stage.screen->currentStep.value(), ProfileStep::result);
    // The step to the result has run to its end, so what is painted below is no longer a mixture
    // of two views.
    EXPECT_EQ(stage.screen->stepProgress(), 1.0);
    EXPECT_FALSE(stage.screen->selectionView()->isVisible());
    ResultFullView& result = *stage.screen->resultView();
    ASSERT_TRUE(result.isVisible());
    EXPECT_TRUE(result.buttons()->saveButton()->isVisible());
    EXPECT_TRUE(result.buttons()->shareButton()->isVisible());
    EXPECT_FALSE(result.buttons()->restartButton()) << "RESTART is not offered";
    EXPECT_TRUE(result.backButton()->isVisible());
    waitForPaint();
    // The negative of red fills the portrait's frame.
    const QImage painted = stage.painted();
    // The centre of the portrait's frame, taken from the result view's coordinates to those of the
    // hub's painting.
    const QPoint centre = result.mapTo(stage.hub.get(), result.portraitFrame().center().toPoint());
    EXPECT_TRUE(near(painted.pixel(centre), QColor(35, 225, 225), 40));
    EXPECT_EQ(sentPrompts(stage.fake), std::vector<std::string>{femaleProfilePrompts()[0].prompt});
}

// SHARE clicked on the shown result opens the sheet over the screen itself, with no key window to
// find it through; the sheet shows the portrait's file and takes it away when it closes.
TEST(SimpleBananaProfileHorizontalView, ShareOnTheShownResultOpensTheSheetOverTheScreen)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    ASSERT_TRUE(stage.generate());
    QPointer<ShareSheet> opened;
    stage.vm().shareSheetOpened = [&opened](ShareSheet* sheet) { opened = sheet; };
    LogCapture log;
    // No window is the key one (as under the lab, or with focus elsewhere).
    struct NoKeyWindow {
        // Installs an empty window list and keeps the former one. The destructor puts it back even
        // when an ASSERT leaves the test early, so later tests find their windows again.
        ApplicationWindowList previous = setApplicationWindowList([] { return std::vector<ApplicationWindow>{}; });
        ~NoKeyWindow() { setApplicationWindowList(previous); }
    } noKeyWindow;
    click(stage.hub.get(), stage.centreOf(stage.screen->resultView()->buttons()->shareButton()));
    // The wait also ends when sharing stops without a sheet. A share that failed is then reported
    // by the checks below at once.
    ASSERT_TRUE(stage.runUntil([&] {
        // The file is written on this queue; only after that can the main queue open the sheet.
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        return opened || !stage.vm().isSharing();
    }));
    EXPECT_FALSE(log.contains("No screen to share from"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->parentWidget()->window(), stage.hub->window()) << "over the screen it was asked from";
    ASSERT_TRUE(pumpUntil([&] { return opened->isVisible(); }));
    EXPECT_TRUE(opened->item().fileName().endsWith(".jpg"));
    // The file must still be there and readable as an image for as long as the sheet is open.
    EXPECT_EQ(QImage(opened->item().path()).isNull(), false);
    opened->reject();
    // The file is removed as part of ending the share, so the folder is looked at only after
    // isSharing() has fallen.
    stage.runUntil([&] { return !stage.vm().isSharing(); });
    EXPECT_TRUE(OwnFiles::entries(Paths::temporary()).isEmpty()) << "the file goes with the sheet";
}

// BACK fades the result out over the selection: at each point of the step the window shows the
// two pictures mixed as far as the step has come, the result gone wholly at its end.
TEST(SimpleBananaProfileHorizontalView, BackFadesTheResultOutOverTheSelectionAsTheStepGoesOn)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    ASSERT_TRUE(stage.generate());
    ResultFullView& result = *stage.screen->resultView();
    // Taken while the result is fully shown, so that every later measurement looks at the same
    // place in the window.
    const QPoint centre = result.mapTo(stage.hub.get(), result.portraitFrame().center().toPoint());
    const QRect spot(centre - QPoint(6, 6), QSize(12, 12));
    click(stage.hub.get(), stage.centreOf(result.backButton()));
    ASSERT_EQ(stage.screen->currentStep.value(), ProfileStep::selectImageAndStyle);
    // The click changes the step but the clock has not moved, so the picture taken next is still
    // wholly the result.
    ASSERT_EQ(stage.screen->stepProgress(), 0.0);
    const MeanColor leaving = meanColor(stage.painted(), spot);
    EXPECT_GT(leaving.g, 180) << "the portrait (the negative of red) still shows as the step begins";

    // Points of the step: the middle, and near its end where the result has all but gone.
    std::vector<std::pair<double, MeanColor>> seen;
    for (const double wanted : {0.5, 0.96}) {
        // Steps of a 200th of the duration keep the progress from jumping past the wanted point,
        // above all past 0.96 to the end.
        while (stage.screen->stepProgress() < wanted)
            advance(SimpleBananaProfileHorizontalView::kStepSeconds / 200);
        ASSERT_LT(stage.screen->stepProgress(), 1.0);
        // Stores the progress really reached, not the one wanted, as the expected mixture is
        // worked out from it.
        seen.emplace_back(stage.screen->stepProgress(), meanColor(stage.painted(), spot));
    }
    // A whole duration from any point of the step is enough to finish it, which gives the second
    // of the two pictures.
    advance(SimpleBananaProfileHorizontalView::kStepSeconds);
    ASSERT_EQ(stage.screen->stepProgress(), 1.0);
    const MeanColor arriving = meanColor(stage.painted(), spot);
    // If the two pictures were nearly alike at the spot, any progress would fit the mixture and
    // the comparison would say nothing.
    ASSERT_GT(std::abs(leaving.g - arriving.g), 100) << "the two pictures differ at the spot";
    // Compared only now, as the colour the fade ends on was not known while it ran.
    for (const auto& [progress, shown] : seen) {
        SCOPED_TRACE(progress);
        // A straight mixture for each channel: from 225 to 25 at a progress of 0.5 gives 225 - 200
        // * 0.5 = 125.
        const auto mixed = [&](double from, double to) { return from + (to - from) * progress; };
        EXPECT_NEAR(shown.r, mixed(leaving.r, arriving.r), 3);
        EXPECT_NEAR(shown.g, mixed(leaving.g, arriving.g), 3);
        EXPECT_NEAR(shown.b, mixed(leaving.b, arriving.b), 3);
    }
}

TEST(SimpleBananaProfileHorizontalView, AfterBackAFailingGenerateStaysOnTheSelectionWithTheAlert)
{
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    ASSERT_TRUE(stage.generate());
    // Remembered to show that the failure further down leaves this very portrait in the model.
    const qint64 portrait = stage.vm().generatedImage.value()->bitmap().cacheKey();
    click(stage.hub.get(), stage.centreOf(stage.screen->resultView()->backButton()));
    advance(SimpleBananaProfileHorizontalView::kStepSeconds);
    ASSERT_EQ(stage.screen->currentStep.value(), ProfileStep::selectImageAndStyle);
    EXPECT_TRUE(stage.vm().selectedImage.value()) << "BACK keeps the photo";

    stage.fake.setMode("http:500");
    // True here means that the generation ran to its end, not that it succeeded: the service
    // answers with an error and the alert is expected next.
    ASSERT_TRUE(stage.generate());
    EXPECT_EQ(stage.screen->currentStep.value(), ProfileStep::selectImageAndStyle);
    ASSERT_TRUE(stage.screen->errorAlert());
    EXPECT_EQ(stage.screen->errorAlert()->title(), "Error");
    EXPECT_FALSE(stage.screen->errorAlert()->message().isEmpty());
    // The portrait survives the failure although the selection is on screen, so a kept portrait
    // does not by itself lead to the result step.
    EXPECT_EQ(stage.vm().generatedImage.value()->bitmap().cacheKey(), portrait);
    // The alert is answered through its button, which has to clear the model's flag as well as the
    // alert.
    stage.screen->errorAlert()->trigger("OK");
    EXPECT_FALSE(stage.vm().showError.value());

    // A new crop clears the portrait.
    ASSERT_TRUE(stage.pickAndCrop(photoFile("blue.jpg", QSize(200, 200), Qt::blue)));
    // The portrait belongs to the photo before, so it must not outlive that photo.
    EXPECT_FALSE(stage.vm().generatedImage.value());
}

TEST(SimpleBananaProfileHorizontalView, APortraitOfAPhotoCroppedAwayIsDroppedAndGenerateWaitsForTheRequest)
{
    ProcessingPosts posts;
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    stage.fake.script(imageAnswer(Qt::yellow, true));
    // Clicked directly instead of through stage.generate(), which would wait for an end that
    // release() has yet to allow.
    click(stage.hub.get(), stage.centreOf(stage.panel().generateButton()));
    ASSERT_TRUE(stage.vm().isProcessing.value());
    ASSERT_TRUE(stage.fake.waitForRequests(1, 60));
    // The new photo arrives while the request for the old one is still unanswered, which makes
    // that answer obsolete.
    ASSERT_TRUE(stage.pickAndCrop(photoFile("blue.jpg", QSize(200, 200), Qt::blue)));
    EXPECT_FALSE(stage.panel().generateButton()->isEnabled()) << "disabled until the request ends";
    click(stage.hub.get(), stage.centreOf(stage.panel().generateButton()));
    // Still the one request from before: the click on the disabled button sent nothing.
    EXPECT_EQ(stage.fake.requestCount(), 1u);
    stage.fake.release();
    ASSERT_TRUE(stage.runUntil([&] { return !stage.vm().isProcessing.value(); }));
    // Gives a step to the result the time it would need, so the checks below would see one started
    // in error.
    advance(SimpleBananaProfileHorizontalView::kStepSeconds);
    EXPECT_FALSE(stage.vm().generatedImage.value());
    EXPECT_EQ(stage.screen->currentStep.value(), ProfileStep::selectImageAndStyle);
    EXPECT_FALSE(stage.vm().showError.value());
    // One pair only. The dropped portrait still ends the generation for the hub, and the click on
    // the disabled button began no other.
    EXPECT_EQ(posts.heard, (std::vector<std::string>{"true profile", "false profile"}));
    // The button becomes usable again after a short time on the clock, not at the moment the
    // request ends.
    advance(0.3);
    EXPECT_TRUE(stage.panel().generateButton()->isEnabled());
}

TEST(SimpleBananaProfileHorizontalView, LeavingDuringAGenerationDropsItsOutcomeAndTellsTheHubItEnded)
{
    ProcessingPosts posts;
    ProfileStage stage;
    ASSERT_TRUE(stage.opened);
    ASSERT_TRUE(stage.pickAndCrop(photoFile("red.jpg", QSize(300, 200), kRed)));
    stage.fake.script(imageAnswer(Qt::yellow, true));
    click(stage.hub.get(), stage.centreOf(stage.panel().generateButton()));
    ASSERT_TRUE(stage.fake.waitForRequests(1, 60));
    // Leaving is staged by deleting the screen while its request is open. Only then is the answer
    // let go, so it arrives when the screen no longer exists.
    delete stage.screen.data();
    stage.fake.release();
    runMainQueue();
    // The end is posted even though no outcome reached the screen, so the hub is not left waiting
    // for a screen that has gone.
    EXPECT_EQ(posts.heard, (std::vector<std::string>{"true profile", "false profile"}));
}

} // namespace
} // namespace kiplo
