// kiplo-lab filter-sheet and film-panel, used as a person uses them: the FILTER button and taps
// beside the sheet, the panel's tabs and the editor's arrow keys; the painted windows show each
// step, with nothing of what the step replaced left on screen.
#include "lab/FilmPanel.h"
#include "lab/FilterSheet.h"

#include "film/EditorFilmPanel.h"
#include "film/FilmSeriesView.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Pixels of the selection reds (the grid's 253/32/29 and the series' 226/9/19) in `rect`.
int redPixels(const QImage& image, QRect rect)
{
    int count = 0;
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return count;
}

QRect frameIn(QWidget* window, QWidget* w) { return {w->mapTo(window, QPoint(0, 0)), w->size()}; }

} // namespace

// The FILTER button shows the sheet, a tap beside it or its close button takes it away, again
// and again, and the sheet follows the window's size.
TEST(FilterSheetScreen, EveryShowingOfTheSheetIsPaintedAtTheCurrentSize)
{
    useManualScheduler();
    lab::StandInCameraScreen host;
    auto* presenter = host.presenter();
    QPushButton* button = host.filterButton();
    QWidget* camera = host.cameraView();
    ASSERT_TRUE(showWindow(&host, QSize(390, 700)));

    // The sheet is black, the camera beside it grey.
    auto sheetShown = [&](int width) {
        const QImage shot = paintedWindow(&host);
        const int edge = FilterSheetPresenter::sheetWidth(camera->size());
        EXPECT_EQ(presenter->sheet()->width(), edge);
        return meanColor(shot, QRect(20, 200, edge - 40, 300)).luma() < 40
            && std::abs(meanColor(shot, QRect(edge + 10, 200, width - edge - 20, 300)).luma() - 96) < 4;
    };
    auto cameraOnly = [&](int width) {
        return std::abs(meanColor(paintedWindow(&host), QRect(0, 0, width, 600)).luma() - 96) < 2;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        click(button, button->rect().center());
        presenter->finishAnimations();
        EXPECT_TRUE(sheetShown(390));
        if (round == 1) {
            auto* close = presenter->sheet()->closeButton();
            click(close, close->rect().center());
        } else {
            click(camera, QPoint(camera->width() - 15, 300));
        }
        presenter->finishAnimations();
        EXPECT_TRUE(cameraOnly(390));
    }

    // Shown, then the window grows: the sheet takes the width of the new view, and the tap area
    // its place.
    click(button, button->rect().center());
    presenter->finishAnimations();
    host.resize(600, 700);
    waitForPaint();
    EXPECT_TRUE(sheetShown(600));
    click(camera, QPoint(580, 300));
    presenter->finishAnimations();
    EXPECT_TRUE(cameraOnly(600));
}

// Switching tabs and stepping repaint what the lists leave: no film of the other tab, no
// highlight of the film before, stays on screen.
TEST(FilmPanelScreen, TabsAndStepsLeaveNothingOfTheOtherListOnScreen)
{
    useManualScheduler();
    lab::StandInFilmEditor editor;
    ASSERT_TRUE(showWindow(&editor, QSize(390, 420)));
    advance(0.3);
    advance(0.3);
    FilterViewControllerEdit& panel = *editor.panel();
    const QRect listArea = frameIn(&editor, panel.seriesCollectionView()->parentWidget());
    const QImage shown = paintedWindow(&editor);
    const QRect nature = frameIn(&editor, panel.cellAt(0));
    ASSERT_GT(redPixels(shown, nature), nature.width() * nature.height() / 2) << "the grid shows its film in red";

    click(panel.seriesButton(), panel.seriesButton()->rect().center());
    EXPECT_EQ(redPixels(paintedWindow(&editor), listArea), 0) << "no series film is chosen, and the grid is gone";
    click(panel.defaultButton(), panel.defaultButton()->rect().center());
    EXPECT_EQ(redPixels(paintedWindow(&editor), listArea), redPixels(shown, listArea));

    // Right steps back to the last series films: one highlighted button at a time.
    editor.setFocus();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        key(&editor, Qt::Key_Right);
        advance(0.3);
        waitForPaint();
        std::vector<SeriesFilmButton*> highlighted;
        for (int row = 0; auto* cell = panel.seriesCollectionView()->cellAt(row); ++row)
            for (auto* b : static_cast<FilmSeriesCell_Enhanced*>(cell)->filterButtons())
                if (b->isHighlighted())
                    highlighted.push_back(b);
        ASSERT_EQ(highlighted.size(), 1u);
        const QRect button = frameIn(&editor, highlighted[0]);
        ASSERT_TRUE(listArea.contains(button)) << "the chosen film is scrolled into view";
        const QImage after = paintedWindow(&editor);
        const int inButton = redPixels(after, button);
        EXPECT_GT(inButton, button.width() * button.height() / 2);
        EXPECT_EQ(redPixels(after, listArea), inButton) << "only the chosen film is red";
    }
}
