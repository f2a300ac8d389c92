// The print studio screen and its result view, driven as a user would.

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include "gpu/ImageView.h"
#include "simulation/studio/RandomPhotoDetailView.h"
#include "simulation/studio/RandomPhotoPrintView.h"
#include "ui/controls/ShareSheet.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::pumpUntil;
using Tool = RandomPhotoPrintView::Tool;

gpu::PlatformImage photo(int w, int h)
{
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.fill(QColor(120, 140, 90));
    return gpu::PlatformImage(bitmap);
}

// Prints return their input and the seed is fixed, so the screen tests get repeatable batches
// without the cost of drawing prints.
std::shared_ptr<RandomPhotoPrintViewModel> quickModel()
{
    RandomPhotoPrintViewModel::Dependencies d;
    d.print = StudioPrintStage{[] { return int64_t(20); }, [](const gpu::Image& image, int64_t) { return image; }};
    d.random = std::make_shared<CombinationRandom>(17);
    return RandomPhotoPrintViewModel::make(std::move(d));
}

// This also holds before a batch has begun, which is why tests that need results also wait for
// nine cells.
bool idle(RandomPhotoPrintView& view) { return !view.viewModel().isProcessing.value(); }

TEST(PrintStudioScreen, ToolbarFollowsInputResultsAndProcessing)
{
    struct Case {
        bool input;
        bool results;
        bool processing;
        std::vector<QString> items;
        bool generateEnabled;
        bool regenerateEnabled;
    };
    const std::vector<QString> all{"pick", "dot", "generate", "dot", "regenerate", "dot", "close"};
    // The first three columns are a photo given at construction, results present, and processing.
    // A given photo removes pick and generate from the bar. Generate is disabled where there is no
    // photo, regenerate while a batch runs.
    const Case cases[] = {
        {false, false, false, {"pick", "dot", "generate", "dot", "close"}, false, true},
        {false, true, false, all, true, true},
        {false, true, true, all, true, false},
        {true, false, true, {"close"}, true, false},
        {true, true, false, {"regenerate", "dot", "close"}, true, true},
    };
    for (const auto& c : cases) {
        auto model = quickModel();
        RandomPhotoPrintView view(c.input ? std::optional(photo(40, 30)) : std::nullopt, std::nullopt, nullptr, model);
        testing::showAtPhoneSize(&view);
        // Setting the photo on the model starts a batch, just as a photo passed to the constructor
        // does.
        if (!c.input && c.results)
            model->selectedImage = photo(40, 30);
        // The state is forced by hand below, so the real batch has to finish first; otherwise its
        // results would overwrite the values set here.
        ASSERT_TRUE(pumpUntil([&] { return idle(view); }));
        if (!c.results)
            model->processedImages = std::vector<StudioImage>{};
        model->isProcessing = c.processing;
        EXPECT_EQ(view.toolbarItems(), c.items) << c.input << c.results << c.processing;
        // The buttons exist even when the bar leaves them out, so their state can be checked in
        // each case.
        EXPECT_EQ(view.button(Tool::generate)->isEnabled(), c.generateEnabled) << c.input << c.results;
        EXPECT_EQ(view.button(Tool::regenerate)->isEnabled(), c.regenerateEnabled);
        EXPECT_EQ(view.button(Tool::regenerate)->visualOpacity(), c.processing ? 0.5 : 1.0);
        EXPECT_EQ(view.isProcessingOverlayShown(), c.processing);
        model->isProcessing = false;
    }
}

TEST(PrintStudioScreen, ToolbarButtonsLookAsTheTableSays)
{
    RandomPhotoPrintView view(std::nullopt, std::nullopt, nullptr, quickModel());
    auto white = [](double a) {
        QColor c(Qt::white);
        c.setAlphaF(float(a));
        return c;
    };
    struct Case {
        Tool tool;
        const char* symbol;
        double symbolSize;
        QColor symbolColor;
        QColor fill;
        QColor outline;
    };
    const Case cases[] = {
        {Tool::pick, "photo.on.rectangle", 16, Qt::white, white(0.08), white(0.1)},
        {Tool::generate, "film", 16, Qt::white, white(0.05), Qt::transparent},
        {Tool::regenerate, "arrow.clockwise", 16, Qt::white, white(0.08), white(0.1)},
        {Tool::close, "xmark", 12, white(0.7), white(0.04), Qt::transparent},
    };
    for (const Case& c : cases) {
        const auto& style = view.button(c.tool)->style();
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(style.symbol, c.symbol);
        EXPECT_EQ(style.symbolSize, c.symbolSize);
        // Colours are compared at eight bits per channel, so an alpha of 0.08 counts as 20 and
        // finer rounding plays no part.
        EXPECT_EQ(style.symbolColor.rgba(), c.symbolColor.rgba());
        // The pale fill of the generate button belongs to the state without a photo; once there is
        // one, the button turns red.
        EXPECT_EQ(style.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(style.outline.rgba(), c.outline.rgba());
        // An outline colour with alpha 0 goes with width 0, so the width is derived from the
        // colour instead of having its own column.
        EXPECT_EQ(style.outlineWidth, c.outline.alpha() ? 0.5 : 0.0);
        EXPECT_EQ(style.size, QSize(36, 36));
        EXPECT_EQ(style.cornerRadius, 18);
    }
    // 104 points are taken up beside the three columns. A width of 104 leaves nothing for the
    // cells, and 50 would give (50 - 104) / 3 = -18, which is raised to 0.
    EXPECT_EQ(RandomPhotoPrintView::cellSize(104, 0.75).width(), 0) << "no room: an empty cell";
    EXPECT_EQ(RandomPhotoPrintView::cellSize(50, 0.75).width(), 0);
}

TEST(PrintStudioScreen, EmptyStateUntilAPhotoThenOneBatchOfCellsShapedLikeThePhoto)
{
    auto model = quickModel();
    int batches = 0;
    // Adding the flag counts just the rises, so the fall at the end of a batch does not count as a
    // second one.
    auto counter = model->isProcessing.subscribeDropFirst([&](bool on) { batches += on; });
    RandomPhotoPrintView view(std::nullopt, std::nullopt, nullptr, model);
    testing::showAtPhoneSize(&view);
    EXPECT_TRUE(view.isEmptyStateShown());
    EXPECT_TRUE(view.pulseAnimation());
    EXPECT_EQ(view.button(Tool::generate)->visualScale(), 1) << "no pulse without a photo";

    // No events are pumped before the next two checks, so the screen has to react within the
    // assignment itself.
    model->selectedImage = photo(400, 300);
    EXPECT_FALSE(view.isEmptyStateShown()) << "a photo without results shows the (empty) grid";
    EXPECT_TRUE(view.isProcessingOverlayShown());
    ASSERT_TRUE(pumpUntil([&] { return idle(view); }));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(view.button(Tool::generate)->style().fill, KiploViewTheme::red());
    ASSERT_EQ(view.cells().size(), 9u);
    // At a width of 390 a cell is (390 - 104) / 3 = 95.33 wide and 71.5 high. Widgets have whole
    // sizes, hence the tolerance of 1 below.
    const QSizeF expected = RandomPhotoPrintView::cellSize(390, 0.75);
    EXPECT_NEAR(expected.width(), (390 - 104) / 3.0, 1e-9);
    EXPECT_NEAR(expected.height(), expected.width() * 0.75, 1e-9);
    for (QWidget* cell : view.cells()) {
        EXPECT_NEAR(cell->width(), expected.width(), 1);
        EXPECT_NEAR(cell->height(), expected.height(), 1);
    }
    // The set holds the indices of the cells that have already faded in.
    EXPECT_EQ(view.animatedIndices(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PrintStudioScreen, InLandscapeTheResultsScrollWithTheThinIndicatorOfTheGalleryGrid)
{
    // Three rows of results do not fit 390 points high: the grid scrolls, and its edge shows the
    // thin grey indicator, no bevelled bar with outlined arrow boxes.
    auto model = quickModel();
    RandomPhotoPrintView view(photo(400, 300), std::nullopt, nullptr, model);
    // At 844 points wide `cellSize` gives 246.7 × 185 for this photo, so three rows need 555
    // points where the window has 390.
    ASSERT_TRUE(testing::showWindow(&view, QSize(844, 390)));
    QScrollBar* bar = nullptr;
    // The bar becomes visible only once the results are laid out, so each poll searches again and
    // leaves the match in `bar` for the checks below.
    auto shownBar = [&] {
        for (QScrollBar* b : view.findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical && b->isVisible())
                bar = b;
        return bar != nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9 && shownBar(); })) << "the results scroll";
    EXPECT_LE(bar->width(), 6);
    // The bar's position is mapped to the view, because the pixels are read from a picture of the
    // whole window.
    const QRect at(bar->mapTo(&view, QPoint(0, 0)), bar->size());
    const QImage painted = testing::paintedWindow(&view);
    int brightest = 0, lit = 0;
    // `QRect::bottom` and `right` name the last row and column inside the rectangle, so both loops
    // include them.
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x) {
            const int g = qGray(painted.pixel(x, y));
            brightest = std::max(brightest, g);
            lit += g > 40;
        }
    // The two thresholds bracket the handle: something in the strip must be lighter than 40, and
    // nothing may reach 130, where a white bar would show.
    EXPECT_LT(brightest, 130) << "a grey handle on the black screen, nothing white";
    EXPECT_GT(lit, 0) << "the handle shows";
}

TEST(PrintStudioScreen, TheButtonsForgetFadedCellsAnImageChangeDoesNot)
{
    auto model = quickModel();
    RandomPhotoPrintView view(photo(40, 30), std::nullopt, nullptr, model);
    testing::showAtPhoneSize(&view);
    ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9; }));
    ASSERT_EQ(view.animatedIndices().size(), 9u);

    model->selectedImage = photo(30, 40);
    // This is read before the new batch is done, so it shows the set surviving the change and not
    // being refilled later.
    EXPECT_EQ(view.animatedIndices().size(), 9u);
    ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9; }));
    EXPECT_DOUBLE_EQ(model->imageAspectRatio.value(), 40.0 / 30.0);

    // The -1 tells a set that was cleared from a callback that did not run: only a real call with
    // an empty set passes.
    std::set<int> whenStarted{-1};
    // The set fills again as the new cells appear, so it is captured at the moment processing
    // starts. The click has to clear it before it starts the batch.
    auto sub = model->isProcessing.subscribeDropFirst([&](bool on) {
        if (on)
            whenStarted = view.animatedIndices();
    });
    QTest::mouseClick(view.button(Tool::regenerate), Qt::LeftButton);
    EXPECT_TRUE(whenStarted.empty());
    ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9; }));
}

TEST(PrintStudioScreen, ATappedResultOpensFullScreenAndClosingClearsTheSelection)
{
    auto model = quickModel();
    RandomPhotoPrintView view(photo(40, 30), std::nullopt, nullptr, model);
    testing::showAtPhoneSize(&view);
    ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9; }));

    QTest::mouseClick(view.cells()[4], Qt::LeftButton);
    // Cells and results share their order, so the fifth cell selects the fifth image, and by
    // pointer rather than as a copy.
    EXPECT_EQ(model->selectedImageForDetail.value(), model->processedImages.value()[4]);
    EXPECT_TRUE(view.showDetailView());
    ASSERT_TRUE(view.detailView());
    EXPECT_EQ(view.detailView()->image(), model->processedImages.value()[4]);

    // Closing has to undo three things: the shown view, the chosen image and any image prepared
    // for sharing.
    QTest::mouseClick(view.detailView()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(view.showDetailView());
    EXPECT_FALSE(model->selectedImageForDetail.value());
    EXPECT_FALSE(model->fullResImageForShare.value());
}

TEST(PrintStudioScreen, AResultOpenedLargeShowsTheWholePrintWithItsBorderInsideTheWindow)
{
    // A print with a white border round a green picture, portrait and landscape, in both windows.
    struct Case {
        QSize window;
        QSize print;
    };
    // Crossing both windows with both prints covers fits limited by height, such as 300 × 400 in
    // 844 × 390, and by width, such as 400 × 300 in 390 × 844.
    const Case cases[] = {{{844, 390}, {300, 400}}, {{844, 390}, {400, 300}}, {{390, 844}, {300, 400}}, {{390, 844}, {400, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) + " print " +
                     std::to_string(c.print.width()) + "x" + std::to_string(c.print.height()));
        QImage bitmap(c.print, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so the bitmap is no longer
        // being painted on when it is copied. On a 300 × 400 print the green area is 276 × 376.
        QPainter(&bitmap).fillRect(QRect(QPoint(0, 0), c.print).adjusted(12, 12, -12, -12), QColor(40, 160, 60));
        auto model = quickModel();
        RandomPhotoPrintView view(gpu::PlatformImage(bitmap), std::nullopt, nullptr, model);
        ASSERT_TRUE(testing::showWindow(&view, c.window));
        ASSERT_TRUE(pumpUntil([&] { return idle(view) && view.cells().size() == 9; }));
        QWidget* cell = view.cells()[0];
        // The click goes through the window at the cell's mapped centre, so it would miss if
        // something else lay on top.
        testing::click(&view, cell->mapTo(&view, cell->rect().center()));
        ASSERT_TRUE(view.detailView());
        // Without this the edges could be measured while the opening animation is still moving
        // them.
        view.detailView()->finishAnimations();
        // The print's four edges are painted, each with the black ground beyond it.
        const QImage shown = testing::paintedWhen(&view, [](const QImage& shot) {
            return shot.pixelColor(shot.width() / 2, shot.height() / 2).green() > 120;
        });
        const int cx = shown.width() / 2, cy = shown.height() / 2;
        // The green (40, 160, 60) has a grey value of 103 before any effects and white has 255, so
        // 30 leaves a wide gap between print and ground.
        const auto black = [&](int x, int y) { return qGray(shown.pixel(x, y)) < 30; };
        int bottom = cy, top = cy, left = cx, right = cx;
        // Each walk starts at the centre and stops before the first black pixel. If there is none
        // it ends on the window's last row or column, which the checks below reject.
        while (bottom + 1 < shown.height() && !black(cx, bottom + 1))
            ++bottom;
        while (top > 0 && !black(cx, top - 1))
            --top;
        while (left > 0 && !black(left - 1, cy))
            --left;
        while (right + 1 < shown.width() && !black(right + 1, cy))
            ++right;
        EXPECT_LT(bottom, shown.height() - 1) << "the print runs to the window's bottom";
        EXPECT_GT(top, 0) << "the print runs to the window's top";
        EXPECT_GT(left, 0) << "the print runs to the window's left";
        EXPECT_LT(right, shown.width() - 1) << "the print runs to the window's right";
        // The see-through close and share buttons stand on the black ground beside the print:
        // the ring just round each one is ground, not print.
        const std::pair<const char*, QWidget*> buttons[] = {{"close", view.detailView()->closeButton()},
                                                            {"share", view.detailView()->shareButton()}};
        for (const auto& [name, button] : buttons) {
            // The ring lies 4 points outside the button, so the button's own see-through face is
            // not sampled.
            const QRect ring = QRect(button->mapTo(&view, QPoint(0, 0)), button->size()).adjusted(-4, -4, 4, 4);
            int onPrint = 0;
            // The corners are counted in both loops, which does no harm as the expected sum is 0.
            for (int x = ring.left(); x <= ring.right(); ++x)
                onPrint += !black(x, ring.top()) + !black(x, ring.bottom());
            for (int y = ring.top(); y <= ring.bottom(); ++y)
                onPrint += !black(ring.left(), y) + !black(ring.right(), y);
            EXPECT_EQ(onPrint, 0) << "the " << name << " button lies over the print";
        }
    }
}

TEST(PrintStudioScreen, TheCloseButtonDismisses)
{
    RandomPhotoPrintView view(std::nullopt, std::nullopt, nullptr, quickModel());
    int dismissed = 0;
    // The view reports the wish to close through this callback and stays alive, so leaving the
    // screen is up to its owner.
    view.onDismiss = [&] { ++dismissed; };
    testing::showAtPhoneSize(&view);
    QTest::mouseClick(view.button(Tool::close), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}

TEST(PrintStudioDetail, PinchSpringsBackIntoOneToFourAndDoubleTapToggles)
{
    auto model = quickModel();
    auto image = std::make_shared<const gpu::PlatformImage>(photo(40, 30));
    struct Pinch {
        double magnification;
        double kept;
    };
    // A pinch may go past the limits while it lasts; its end brings the scale into 1 to 4. So 0.5
    // becomes 1, 6 becomes 4, and 2.5 stays.
    for (const Pinch p : {Pinch{0.5, 1}, Pinch{6, 4}, Pinch{2.5, 2.5}}) {
        RandomPhotoDetailView detail(model, image);
        detail.pinchChanged(p.magnification);
        EXPECT_DOUBLE_EQ(detail.scale(), p.magnification);
        detail.pinchEnded();
        EXPECT_DOUBLE_EQ(detail.scale(), p.kept);
        EXPECT_DOUBLE_EQ(detail.lastScale(), p.kept);
        detail.finishAnimations();
        EXPECT_DOUBLE_EQ(detail.displayedScale(), p.kept);
        // The magnification multiplies the kept scale, not the one on show when the fingers left:
        // after 6 the next pinch gives 4 × 1.2 = 4.8.
        detail.pinchChanged(1.2);
        EXPECT_DOUBLE_EQ(detail.scale(), p.kept * 1.2) << "the next pinch starts from the kept value";
    }
    struct Tap {
        double from;
        double to;
    };
    // Any scale above 1 goes back to 1, and 1 or less goes to 2. So 1.5 ends at 1 and 0.8 at 2.
    for (const Tap t : {Tap{1, 2}, Tap{1.5, 1}, Tap{3, 1}, Tap{0.8, 2}}) {
        RandomPhotoDetailView detail(model, image);
        // The pinch is deliberately not ended, so the kept scale is still 1. The tap must
        // therefore decide by the current scale, or 1.5 would end at 2.
        detail.pinchChanged(t.from);
        detail.doubleTap();
        EXPECT_DOUBLE_EQ(detail.scale(), t.to) << t.from;
        EXPECT_DOUBLE_EQ(detail.lastScale(), t.to);
    }

    RandomPhotoDetailView detail(model, image);
    testing::showAtPhoneSize(&detail);
    // The fitted width is measured before zooming, as the base for the doubled width below.
    const int fitted = detail.imagePreviewView()->width();
    QTest::mouseDClick(&detail, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_DOUBLE_EQ(detail.scale(), 2);
    detail.finishAnimations();
    EXPECT_NEAR(detail.imagePreviewView()->width(), 2 * fitted, 1);
    // A wheel notch is 120 units, so this is twenty notches backwards. It takes the scale from 2
    // to below 1, and the end of the pinch raises it to 1.
    QWheelEvent wheel(QPointF(100, 400), QPointF(100, 400), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&detail, &wheel);
    EXPECT_DOUBLE_EQ(detail.scale(), 1) << "Ctrl + wheel pinches and springs back to 1";
}

TEST(PrintStudioDetail, SharingAKnownResultShowsTheOverlayThenTheShareSheet)
{
    auto model = quickModel();
    model->selectedImage = photo(1600, 1200);
    // The image must come from a batch of this model, so that its combination is known and sharing
    // renders it again.
    model->generateRandomPhotos(1);
    ASSERT_TRUE(pumpUntil([&] { return !model->isProcessing.value(); }));
    RandomPhotoDetailView detail(model, model->processedImages.value().front());
    testing::showAtPhoneSize(&detail);

    QTest::mouseClick(detail.shareButton(), Qt::LeftButton);
    // Nothing has been pumped since the click, so the overlay and the disabled button appear
    // before the render can report back.
    EXPECT_TRUE(detail.isGeneratingOverlayShown());
    EXPECT_FALSE(detail.shareButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return detail.shareSheet() != nullptr; }));
    EXPECT_FALSE(detail.isGeneratingOverlayShown());
    EXPECT_TRUE(detail.shareButton()->isEnabled());
    EXPECT_TRUE(detail.showShareSheet());
    const ShareItem& item = detail.shareSheet()->item();
    EXPECT_EQ(item.kind(), ShareItem::Kind::data);
    EXPECT_TRUE(item.fileName().endsWith(".jpg"));
    QImage shared;
    ASSERT_TRUE(shared.loadFromData(item.bytes(), "JPG")) << "the JPEG data of the result";
    // The tapped result is a preview limited to 1200 points, so 1600 × 1200 in the decoded file
    // can only come from a new render.
    EXPECT_EQ(shared.size(), QSize(1600, 1200)) << "rendered again at the photo's full size";

    // Dismissing the sheet also drops the prepared image, so the next share starts from nothing.
    // The item read above belongs to the sheet and is not used after this.
    detail.shareSheet()->reject();
    ASSERT_TRUE(pumpUntil([&] { return !detail.showShareSheet(); }));
    EXPECT_FALSE(model->fullResImageForShare.value());
}

TEST(PrintStudioDetail, AnImageThatCannotBeEncodedShowsAnErrorAndNoDialog)
{
    auto model = quickModel();
    // This image belongs to no batch, so it is passed on without a render, and having no pixels it
    // cannot become a JPEG.
    auto empty = std::make_shared<const gpu::PlatformImage>();
    RandomPhotoDetailView detail(model, empty);
    testing::showAtPhoneSize(&detail);
    QTest::mouseClick(detail.shareButton(), Qt::LeftButton);
    EXPECT_FALSE(detail.isGeneratingOverlayShown()) << "an unknown result is shared as it is";
    // The error text appears through the event loop, so it is awaited; the checks after it then
    // see the final state, with the prepared image cleared as well.
    ASSERT_TRUE(pumpUntil([&] { return !detail.errorText().isEmpty(); }));
    EXPECT_EQ(detail.shareSheet(), nullptr);
    EXPECT_FALSE(model->fullResImageForShare.value());
    EXPECT_FALSE(detail.showShareSheet());
}

} // namespace
} // namespace kiplo
