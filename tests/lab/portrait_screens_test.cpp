// kiplo-lab portrait-film-panel and portrait-matte as a person uses them: the stand-in editor's
// arrow keys step the panel's films on the painted window; the matte of a photo is written, or
// its absence told with exit 1.
#include "lab/PortraitFilmPanelLab.h"
#include "lab/PortraitMatteLab.h"

#include "core/film/EditorFilmChoices.h"
#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "film/PortraitFilmPanel.h"
#include "media/metadata/PortraitMatteData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Calls the lab code inside the test process and judges it by painted pixels, the current film
// name and written files. The panel test moves time by hand with advance, then compares the shared
// film name with the cell or button painted red. The matte test builds one photo with a matte and
// one without and passes both to the same command.
QRect frameIn(QWidget* window, QWidget* w) { return {w->mapTo(window, QPoint(0, 0)), w->size()}; }

bool paintedRed(QWidget* window, QWidget* w)
{
    // The mean is taken 4 pixels inside each edge, so borders and neighbours do not count.
    const auto m = meanColor(paintedWindow(window), frameIn(window, w).adjusted(4, 4, -4, -4));
    return m.r > 180 && m.g < 80 && m.b < 80;
}

} // namespace

TEST(PortraitFilmPanelScreen, TheArrowKeysStepTheFilmsAsTheEditorsSwipesDo)
{
    useManualScheduler();
    lab::StandInPortraitEditor editor;
    int renders = 0;
    // Counts one render for each film step: 1 after the first key, 3 after the third.
    editor.rendered = [&] { ++renders; };
    ASSERT_TRUE(showWindow(&editor, QSize(390, 420)));
    advance(0.3);
    advance(0.3);
    PortraitFilmPanel& panel = *editor.panel();
    ASSERT_TRUE(paintedRed(&editor, panel.cellAt(0))) << "the camera's film, Nature";

    // Right: back to the last series film, on the series list.
    editor.setFocus();
    // The panel starts on cell 0, so a step back wraps round to the last name of the series list.
    key(&editor, Qt::Key_Right);
    advance(0.3);
    waitForPaint();
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), FilmSeriesList::seriesFilmNames().back());
    EXPECT_FALSE(panel.showsDefaultFilms());
    EXPECT_EQ(renders, 1);
    SeriesFilmButton* chosen = nullptr;
    // Rows are read until cellAt returns null. The cast is unchecked, so the series list must hold
    // only cells of this type.
    for (int row = 0; auto* cell = panel.seriesCollectionView()->cellAt(row); ++row)
        for (auto* b : static_cast<FilmSeriesCell_Enhanced*>(cell)->filterButtons())
            if (b->isHighlighted())
                chosen = b;
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(paintedRed(&editor, chosen)) << "the chosen series film shown in red";

    // Left twice: Nature, then KD Ektar 100, on the grid.
    key(&editor, Qt::Key_Left);
    // The first Left wraps from the last series film to cell 0, the second moves on to cell 1. No
    // time passes between them, yet both must count.
    key(&editor, Qt::Key_Left);
    advance(0.3);
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "KD Ektar 100.jpg");
    EXPECT_TRUE(panel.showsDefaultFilms());
    EXPECT_EQ(renders, 3);
    EXPECT_TRUE(paintedRed(&editor, panel.cellAt(1)));
    EXPECT_FALSE(paintedRed(&editor, panel.cellAt(0)));
}

TEST(PortraitMatteCommand, WritesTheTurnedMatteOrSaysThereIsNone)
{
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 4, QImage::Format_RGB32).save(&buffer, "JPEG");
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(plain.constData()), std::size_t(plain.size()));
    gpu::PixelBuffer matte(4, 2, gpu::PixelFormat::Gray8);
    // One white pixel in the top left corner makes the turn visible. Orientation 6 is shown a
    // quarter turn clockwise, so the 4 × 2 matte becomes 2 × 4 and (0, 0) lands at (1, 0).
    matte.row(0)[0] = 255;
    const auto portrait = media::withPortraitMatte(*media::withExifOrientation(bytes, 6), matte);
    ASSERT_TRUE(portrait);
    const QDir home(homeDir());
    // The file closes when the lambda returns, so its bytes are written out before the command
    // reads the path.
    const auto write = [&](const QString& name, const char* data, qsizetype size) {
        QFile f(home.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data, size);
        return f.fileName();
    };
    const QString withMatte = write("portrait.jpg", reinterpret_cast<const char*>(portrait->data()), qsizetype(portrait->size()));
    const QString without = write("plain.jpg", plain.constData(), plain.size());

    const QString out = home.filePath("matte.png");
    EXPECT_EQ(lab::portraitMatte({withMatte, out}), 0);
    const QImage written(out);
    ASSERT_EQ(written.size(), QSize(2, 4)) << "turned as the photo is shown";
    EXPECT_EQ(qGray(written.pixel(1, 0)), 255);

    const QString none = home.filePath("none.png");
    // A photo without a matte gives 1 and leaves no output file, while a missing output path gives
    // 2.
    EXPECT_EQ(lab::portraitMatte({without, none}), 1);
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_EQ(lab::portraitMatte({withMatte}), 2);
}
