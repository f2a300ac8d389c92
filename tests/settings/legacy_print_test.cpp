// The print page: its 19 styles, the saved row selected after the first layout, layouts after the
// first building nothing, the cells' looks and reuse, and the preview rendered off the interface
// thread with the newest choice winning; the lens page's icon.
#include "settings/legacy/Setting_Print.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effects/print/BasicEffectClass.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"

#include <QDateTime>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

struct PrintPage : ::testing::Test {
    void SetUp() override { kt::useManualScheduler(); }
};

} // namespace

TEST_F(PrintPage, ListsTheNineteenStylesInOrderEachTimeNew)
{
    std::vector<std::string> types;
    for (const auto& style : Setting_Print::printStyleList())
        types.push_back(style->typeName());
    EXPECT_EQ(types, (std::vector<std::string>{
                         "BasicEffectClass", "DatePrintFrame", "DatePrintFrame_film", "DatePrintFrame_Mono", "DatePrintFrame_nn",
                         "DatePrintFrame_white", "DatePrintFrame_dots", "DatePrintFrame_dot2", "FilmOverFrame_01",
                         "FilmOverFrame_02", "FilmOverFrame_03", "FilmOverFrame_04", "DatePrintFrame_hand01",
                         "DatePrintFrame_hand02", "DatePrintFrame_hand03", "PolaroidFrame_Type3", "PolaroidFrame_Type8",
                         "PolaroidFrame_Type9", "PolaroidFrame_Type11"}));
    // Each call must make new style objects. Both lists live until the comparison ends, so the two
    // addresses cannot match by reuse of freed memory.
    EXPECT_NE(Setting_Print::printStyleList().front(), Setting_Print::printStyleList().front());
    EXPECT_EQ(Setting_Lens().menuIcon(), BundlePicture::symbol("camera.aperture"));
}

TEST_F(PrintPage, TheSavedRowIsSelectedATenthAfterTheFirstLayoutWhichAloneBuilds)
{
    // Row 3 exists and is selected. Row 25 is past the 19 styles, so the selection stays at -1 and
    // the stored number is left as it was.
    for (const auto& [saved, row] : {std::pair{std::int64_t(3), 3}, {std::int64_t(25), -1}}) {
        UserDefaults::standard().set("key_datePrintKey", Value(saved));
        Setting_Print page;
        EXPECT_EQ(page.menuIcon(), BundlePicture::symbol("film.fill"));
        EXPECT_FALSE(page.isSetup);
        ASSERT_TRUE(kt::showWindow(&page, QSize(600, 390)));
        ASSERT_TRUE(page.isSetup);
        ASSERT_EQ(page.cells().size(), 19u);
        const double aspect = double(page.samplePhoto.height()) / page.samplePhoto.width();
        // Cells are 80 wide and take their height from the sample photo's proportions, so the
        // expectation follows the photo.
        EXPECT_EQ(page.itemSize, QSizeF(80, 80 * aspect));
        // The list keeps 20 free at the right edge: 600 - 80 - 20 = 500. After the resize to 700
        // the same sum gives 600.
        EXPECT_EQ(page.collectionView->geometry(), QRect(500, 0, 80, 390));
        // The preview is 460 wide here, keeps the photo's proportions and is centred in the page's
        // height.
        const int w = 600 - 140, h = int(w * aspect);
        EXPECT_EQ(page.previewImageView->geometry(), QRect(10, (390 - h) / 2, w, h));
        // The two steps add up to 0.11 seconds, so the selection is seen missing before the tenth
        // and present just after it.
        kt::advance(0.05);
        EXPECT_EQ(page.selectedRow(), -1);
        kt::advance(0.06);
        EXPECT_EQ(page.selectedRow(), row);
        EXPECT_TRUE(UserDefaults::standard().object("key_datePrintKey") == Value(saved));

        // Only the list follows the new size. The preview keeps the frame worked out from 600 by
        // 390, which is why `h` and 390 are used again below.
        page.resize(700, 500);
        kt::pumpEvents();
        EXPECT_EQ(page.cells().size(), 19u) << "a later layout builds nothing";
        EXPECT_EQ(page.previewImageView->geometry(), QRect(10, (390 - h) / 2, w, h)) << "the frame of the first layout";
        EXPECT_EQ(page.collectionView->geometry(), QRect(600, 0, 80, 500));
    }
}

TEST_F(PrintPage, CellsShowTheirLookAndReuseUnselects)
{
    EffectCell cell(QRect(0, 0, 80, 53));
    EXPECT_EQ(cell.label->geometry(), QRect(0, 0, 80, 53));
    EXPECT_EQ(cell.label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(cell.backgroundColor(), KiploTheme::surface());
    cell.setSelected(true);
    EXPECT_EQ(cell.backgroundColor(), KiploTheme::red());
    kt::LogCapture log;
    // Starts from a selected cell, so a reused one must lose both the flag and the red background.
    cell.prepareForReuse();
    EXPECT_TRUE(log.contains("EffectCell prepareForReuse"));
    EXPECT_FALSE(cell.isSelected());
    EXPECT_EQ(cell.backgroundColor(), KiploTheme::surface());
}

TEST_F(PrintPage, ATapStoresNothingAndThePreviewShowsTheNewestChoice)
{
    UserDefaults::standard().set("key_datePrintKey", Value(std::int64_t(0)));
    Setting_Print page;
    ASSERT_TRUE(kt::showWindow(&page, QSize(600, 390)));
    // Long enough for the saved row 0 to be selected. That selection by the page itself must not
    // start a render; only a choice does.
    kt::advance(0.2);
    EXPECT_TRUE(page.previewImage().isNull()) << "nothing rendered before a choice";
    // Starts a render that the tap on row 3 replaces right away, so two results may come back and
    // only the second may be shown.
    page.didSelectItem(15);
    EffectCell* cell = page.cells()[3];
    kt::click(&page, cell->mapTo(&page, cell->rect().center()));
    EXPECT_EQ(page.selectedRow(), 3);
    // The render ends off the interface thread, so the test keeps pumping until its result has
    // passed through the main queue.
    ASSERT_TRUE(kt::pumpUntil([&] {
        kt::runMainQueue();
        return !page.previewImage().isNull();
    }));
    for (int i = 0; i < 20; ++i) { // any later result is dropped
        kt::pumpEvents();
        kt::runMainQueue();
    }
    // The expected picture is rendered here from the same photo with a new style of row 3. A
    // leftover result of row 15 would differ from it.
    const auto style = Setting_Print::printStyleList()[3];
    const auto expected = Kiplo_GpuContextHelper::shared().uiImage(
        style->apply(gpu::Image::fromQImage(page.samplePhoto, true), QDateTime::currentDateTime()));
    ASSERT_TRUE(expected);
    EXPECT_EQ(page.previewImage().convertToFormat(QImage::Format_ARGB32),
              expected->bitmap().convertToFormat(QImage::Format_ARGB32));
    // Rows 15 and 3 were both chosen, yet the key still holds the 0 set at the start.
    EXPECT_EQ(UserDefaults::standard().object("key_datePrintKey"), Value(std::int64_t(0))) << "stored nothing";
}
