// The collage view model: its start, the stored look, and the slot operations.

#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageViewModel.h"
#include "platform/UserDefaults.h"

#include "TestSupport.h"
#include "collage_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace kiplo;
using kiplo::testing::LogCapture;
using kiplo::testing::solidPhoto;

namespace {

// Exercises the collage view model through its observable values: the look a new model starts
// with, how photos move between slots, what observers are told and in which order, and what gets
// painted. Colour and spacing pass from one model to the next through the shared UserDefaults
// store, so a test that needs a stored look must write it before it builds the model. Setting
// selectedLayout does not rebuild the slots; updateCollageItems does that, while chooseLayout does
// both. The small helpers turn the slot list into colours or ids, so that whole collages can be
// compared at once.
void store(const char* key, double value) { UserDefaults::standard().set(key, Value(value)); }

// The colour of each slot's photo (invalid for an empty slot).
std::vector<QColor> photoColors(const CollageViewModel& model)
{
    std::vector<QColor> colors;
    // Pixel (0, 0) stands for the whole photo, so this suits only photos of a single colour.
    for (const CollageItem& item : model.collageItems.value())
        colors.push_back(item.image ? item.image->bitmap().pixelColor(0, 0) : QColor());
    return colors;
}

// A set drops duplicates, so a result as large as the slot list proves that the ids are all
// different.
std::set<QUuid> ids(const CollageViewModel& model)
{
    std::set<QUuid> out;
    for (const CollageItem& item : model.collageItems.value())
        out.insert(item.id);
    return out;
}

} // namespace

TEST(CollageViewModelStart, FourEmptySlotsInGridAtSquareWithTheDefaultLook)
{
    CollageViewModel model;
    const auto items = model.collageItems.value();
    // Stops the test on a wrong count, because the loop below indexes four items.
    ASSERT_EQ(items.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[size_t(i)].position, i);
        EXPECT_FALSE(items[size_t(i)].image);
        EXPECT_FALSE(items[size_t(i)].isLoading);
    }
    EXPECT_EQ(ids(model).size(), 4u);
    EXPECT_EQ(model.selectedLayout.value(), CollageLayout::grid2x2);
    EXPECT_EQ(model.selectedAspectRatio.value(), AspectRatio::square);
    EXPECT_FALSE(model.isImagePickerPresented.value());
    EXPECT_FALSE(model.selectedItemIndex.value());
    EXPECT_FALSE(model.isSharing.value());
    EXPECT_FALSE(model.hasAnyImage());
    const CollageConfiguration c = model.configuration.value();
    EXPECT_EQ(c.backgroundColor, QColor::fromRgbF(0, 0, 0, 1));
    EXPECT_EQ(c.cornerRadius, 0);
    EXPECT_EQ(c.spacing, 0);
    EXPECT_EQ(c.aspectRatio, 1.0);
    EXPECT_EQ(c.backgroundOpacity, 1.0);
}

TEST(CollageViewModelStart, ANewModelReadsTheStoredColourAndSpacing)
{
    {
        // The inner scope destroys this model before the second is built, so the values can reach
        // the second one only through the store.
        CollageViewModel first;
        first.updateBackgroundColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
        first.savedSpacing = 7.5;
        // What is shown now is the colour given.
        EXPECT_EQ(first.configuration.value().backgroundColor, QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    }
    // The tolerance allows for QColor keeping a channel in 16 bits: 0.5 · 65535 = 32767.5 has no
    // exact step, so the alpha comes back off by about 0.000008.
    EXPECT_NEAR(UserDefaults::standard().doubleValue("collageBackgroundColorGreen"), 0.4, 1e-4);
    CollageViewModel second;
    const QColor c = second.configuration.value().backgroundColor;
    EXPECT_NEAR(c.redF(), 0.2, 1e-4);
    EXPECT_NEAR(c.greenF(), 0.4, 1e-4);
    EXPECT_NEAR(c.blueF(), 0.6, 1e-4);
    EXPECT_NEAR(c.alphaF(), 0.5, 1e-4);
    // Spacing is a plain double that never passes through a QColor, so it is compared exactly.
    EXPECT_EQ(second.configuration.value().spacing, 7.5);
}

TEST(CollageViewModelStart, StoredValuesThatAreNotFiniteOrOutOfRangeReadAsDefaultsOrBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double component, opacity, spacing;
        double wantComponent, wantOpacity, wantSpacing;
    };
    // Finiteness has to be tested before the range. Clamping alone would turn an opacity of -inf
    // into 0 and a spacing of inf into 10, but the rows want the defaults 1 and 0. A finite
    // opacity of -0.5 does clamp to 0.
    const Case cases[] = {
        {nan, nan, nan, 0, 1, 0},    // not finite: the defaults
        {inf, -inf, inf, 0, 1, 0},
        {1e300, 1e300, 1e300, 1, 1, 10}, // clamped to the ranges
        {-4, -0.5, -3, 0, 0, 0},
        {0.25, 0.75, 4, 0.25, 0.75, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        store("collageBackgroundColorRed", c.component);
        store("collageBackgroundColorGreen", c.component);
        store("collageBackgroundColorBlue", c.component);
        store("collageBackgroundColorOpacity", c.opacity);
        store("collageSpacing", c.spacing);
        // Built after the five writes and anew for each row, since the stored look is read when a
        // model starts.
        CollageViewModel model;
        const CollageConfiguration config = model.configuration.value();
        EXPECT_NEAR(config.backgroundColor.redF(), c.wantComponent, 1e-4);
        EXPECT_NEAR(config.backgroundColor.blueF(), c.wantComponent, 1e-4);
        EXPECT_NEAR(config.backgroundColor.alphaF(), c.wantOpacity, 1e-4);
        EXPECT_EQ(config.spacing, c.wantSpacing);
    }
}

TEST(CollageViewModelStart, AColourThatCannotBeReadLeavesTheStoredOneAlone)
{
    CollageViewModel model;
    model.updateBackgroundColor(QColor(255, 0, 0));
    model.updateBackgroundColor(QColor());
    // The invalid colour does reach the shown configuration; only the stored components keep the
    // last valid colour, here red with opacity 1.
    EXPECT_FALSE(model.configuration.value().backgroundColor.isValid());
    EXPECT_EQ(UserDefaults::standard().doubleValue("collageBackgroundColorRed"), 1.0);
    EXPECT_EQ(UserDefaults::standard().doubleValue("collageBackgroundColorOpacity"), 1.0);
    CollageViewModel next;
    EXPECT_EQ(next.configuration.value().backgroundColor, QColor::fromRgbF(1, 0, 0, 1));
}

TEST(CollageViewModelSlots, ALayoutChangeKeepsThePhotosInOrderOverEmptySlots)
{
    const QColor a(200, 0, 0), b(0, 200, 0), c(0, 0, 200);
    struct Case {
        const char* name;
        CollageLayout from;
        std::vector<std::pair<int, QColor>> placed;
        CollageLayout to;
        std::vector<QColor> want;
    };
    // Photos are taken in slot order and packed from slot 0. With a, b and c in slots 0, 4 and 8
    // of a 3x3 grid, two slots receive a and b, and c is lost. With a and b in slots 1 and 3, a
    // 2x2 grid gets them in 0 and 1, followed by two empty slots.
    const Case cases[] = {
        {"a third photo is dropped", CollageLayout::grid3x3, {{0, a}, {4, b}, {8, c}}, CollageLayout::horizontal2, {a, b}},
        {"gaps close", CollageLayout::grid2x2, {{1, a}, {3, b}}, CollageLayout::horizontal2, {a, b}},
        {"the same layout closes gaps", CollageLayout::grid2x2, {{1, a}, {3, b}}, CollageLayout::grid2x2,
         {a, b, QColor(), QColor()}},
        {"more slots stay empty", CollageLayout::vertical2, {{1, c}}, CollageLayout::grid3x3,
         {c, {}, {}, {}, {}, {}, {}, {}, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CollageViewModel model;
        model.selectedLayout = k.from;
        model.updateCollageItems();
        for (const auto& [slot, color] : k.placed) {
            model.setLoading(slot, true);
            model.updateImage(solidPhoto(color), slot);
        }
        // Marked after the photos are placed, because placing one clears its slot's mark. The
        // check below then shows that a rebuild does not carry the mark over.
        model.setLoading(0, true);
        // Taken before the rebuild, so that the new slots can be shown to share no id with the old
        // ones, even where a photo stays in place.
        const std::set<QUuid> before = ids(model);
        model.selectedLayout = k.to;
        int deliveries = 0;
        auto watch = model.collageItems.subscribeDropFirst([&](const auto&) { ++deliveries; });
        model.updateCollageItems();
        // One delivery means observers receive the finished list in a single step, not slot by
        // slot.
        EXPECT_EQ(deliveries, 1);
        EXPECT_EQ(photoColors(model), k.want);
        const auto items = model.collageItems.value();
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].position, int(i));
            EXPECT_FALSE(items[i].isLoading);
            EXPECT_FALSE(before.count(items[i].id));
        }
        EXPECT_EQ(ids(model).size(), items.size());
    }
}

TEST(CollageViewModelSlots, GoingToTwoSlotsAndBackKeepsBothPhotosFirst)
{
    const QColor a(200, 0, 0), b(0, 200, 0);
    CollageViewModel model;
    model.updateImage(solidPhoto(a), 1);
    model.updateImage(solidPhoto(b), 3);
    model.selectedLayout = CollageLayout::horizontal2;
    model.updateCollageItems();
    // Both photos fit into two slots, so nothing is lost here. Going back does not restore their
    // old places: they started in slots 1 and 3 and end in 0 and 1.
    EXPECT_EQ(photoColors(model), (std::vector<QColor>{a, b}));
    model.selectedLayout = CollageLayout::grid2x2;
    model.updateCollageItems();
    EXPECT_EQ(photoColors(model), (std::vector<QColor>{a, b, QColor(), QColor()}));
}

TEST(CollageViewModelSlots, IndicesOutsideTheSlotsChangeNothing)
{
    CollageViewModel model;
    model.selectedLayout = CollageLayout::horizontal2;
    model.updateCollageItems();
    int deliveries = 0;
    auto watch = model.collageItems.subscribeDropFirst([&](const auto&) { ++deliveries; });
    LogCapture log;
    // Two slots make 0 and 1 the valid indices, so -1 and 2 are the nearest ones outside on either
    // side.
    for (const int index : {-1, 2, 100}) {
        model.setLoading(index, true);
        model.updateImage(solidPhoto(Qt::red), index);
    }
    EXPECT_EQ(deliveries, 0);
    EXPECT_FALSE(model.hasAnyImage());
    // Six calls give three lines: setLoading ignores a bad index silently, while updateImage
    // reports it.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "⚠️ [CollageViewModel] No slot -1 for the photo: the collage has 2 slots",
                               "⚠️ [CollageViewModel] No slot 2 for the photo: the collage has 2 slots",
                               "⚠️ [CollageViewModel] No slot 100 for the photo: the collage has 2 slots",
                           }));
}

TEST(CollageViewModelSlots, APhotoOfNoSizeIsNotPlaced)
{
    CollageViewModel model;
    model.setLoading(1, true);
    LogCapture log;
    model.updateImage(gpu::PlatformImage(), 1);
    model.updateImage(gpu::PlatformImage(QImage(0, 10, QImage::Format_RGB32)), 1);
    EXPECT_FALSE(model.hasAnyImage());
    // A refused photo does not end the loading, so the mark set above is still there.
    EXPECT_TRUE(model.collageItems.value()[1].isLoading);
    // The parentheses choose the vector constructor that repeats one line twice, once for each
    // refused photo.
    EXPECT_EQ(log.lines(), (std::vector<std::string>(
                               2, "⚠️ [CollageViewModel] The photo for slot 1 has no size; it is not placed")));
}

TEST(CollageViewModelSlots, APlacedPhotoEndsItsLoadingAndClearingKeepsMarksAndIds)
{
    CollageViewModel model;
    model.setLoading(0, true);
    model.setLoading(2, true);
    EXPECT_TRUE(model.collageItems.value()[2].isLoading);
    model.updateImage(solidPhoto(Qt::blue), 0);
    EXPECT_TRUE(model.hasAnyImage());
    EXPECT_FALSE(model.collageItems.value()[0].isLoading);
    EXPECT_TRUE(model.collageItems.value()[2].isLoading);
    // A new photo replaces the old one.
    model.updateImage(solidPhoto(Qt::green), 0);
    EXPECT_EQ(photoColors(model)[0], QColor(Qt::green));

    const std::set<QUuid> before = ids(model);
    model.clearAllImages();
    EXPECT_FALSE(model.hasAnyImage());
    // Clearing empties the slots in place, so their ids and loading marks survive, unlike a
    // rebuild by updateCollageItems, which makes new slots.
    EXPECT_EQ(ids(model), before);
    EXPECT_TRUE(model.collageItems.value()[2].isLoading);
    EXPECT_EQ(model.selectedLayout.value(), CollageLayout::grid2x2);
}

// The panel's choices: while one changes its value the model says so (a screen animates only
// those), and each but the spacing is told once made, after the value; a value set directly is
// no choice.
TEST(CollageViewModelChoices, AChoiceIsSeenWhileItChangesTheValueAndToldAfterIt)
{
    CollageViewModel model;
    std::vector<std::string> seen;
    // The label is captured by value because the parameter ends when follow returns. The flag is
    // read inside the observer, so each entry records whether a choice was under way at the moment
    // of delivery.
    const auto follow = [&](const char* what) { return [&seen, &model, what](const auto&) {
        seen.push_back(std::string(what) + (model.isChoosing() ? " chosen" : " set"));
    }; };
    auto layout = model.selectedLayout.subscribeDropFirst(follow("layout"));
    auto ratio = model.selectedAspectRatio.subscribeDropFirst(follow("ratio"));
    auto items = model.collageItems.subscribeDropFirst(follow("items"));
    auto told = model.chosen.connect([&](CollageChoice c) {
        // The flag is already down when the choice is told, so a listener here cannot use it to
        // recognise a choice.
        EXPECT_FALSE(model.isChoosing());
        seen.push_back("told " + std::to_string(int(c)));
    });

    model.chooseLayout(CollageLayout::horizontal3);
    // The slots are rebuilt between the layout's change and the telling, so whoever is told 0
    // already finds three slots.
    EXPECT_EQ(seen, (std::vector<std::string>{"layout chosen", "items chosen", "told 0"}));
    EXPECT_EQ(model.collageItems.value().size(), 3u);
    seen.clear();
    model.chooseLayout(CollageLayout::horizontal3); // the same one: its slots made anew, told again
    EXPECT_EQ(seen.back(), "told 0");
    seen.clear();
    model.chooseAspectRatio(AspectRatio::portrait);
    EXPECT_EQ(seen, (std::vector<std::string>{"ratio chosen", "told 1"}));
    seen.clear();
    model.chooseCustomRatio();
    model.chooseSpacing(2.5);
    // A custom ratio is told as 2 without changing selectedAspectRatio, and the spacing adds no
    // entry at all, though its value does change.
    EXPECT_EQ(seen, std::vector<std::string>{"told 2"});
    EXPECT_EQ(model.configuration.value().spacing, 2.5);
    seen.clear();
    model.selectedLayout = CollageLayout::grid2x2;
    model.selectedAspectRatio = AspectRatio::square;
    // No items entry appears: a directly set layout leaves the old slots until updateCollageItems
    // is called.
    EXPECT_EQ(seen, (std::vector<std::string>{"layout set", "ratio set"}));
    EXPECT_FALSE(model.isChoosing());
}

TEST(CollageViewModelDrawing, EachLayoutDrawsItsOwnCellsWithTheSpacing)
{
    const QColor colors[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    auto paint = [](const std::function<void(QPainter&)>& draw) {
        QImage canvas(120, 90, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without the fill two equal drawings could differ
        // wherever no photo is painted.
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        draw(painter);
        return canvas;
    };
    for (const CollageLayout& layout : CollageLayout::allCases()) {
        SCOPED_TRACE(int(layout.kind()));
        CollageViewModel model;
        model.selectedLayout = layout;
        model.updateCollageItems();
        // Layouts with fewer than four slots ignore the surplus indices, and a 3x3 grid keeps five
        // slots empty, so empty cells are compared as well.
        for (int slot = 0; slot < 4; ++slot)
            model.updateImage(solidPhoto(colors[slot]), slot);
        // The configuration is replaced as a whole value: copied, changed and assigned back. The
        // spacing must equal the 6 given to exportCells below, or the cells would not line up.
        auto configuration = model.configuration.value();
        configuration.spacing = 6;
        model.configuration = configuration;
        const QImage drawn = paint([&](QPainter& p) { model.drawLayout(p, 120, 90); });
        const QImage cells = paint([&](QPainter& p) {
            collage::drawCells(p, model.collageItems.value(), collage::exportCells(layout, 120, 90, 6));
        });
        EXPECT_EQ(drawn, cells);
        // The comparison above would also hold if both drawings were blank, so this one checks
        // against the untouched black canvas.
        EXPECT_NE(drawn, paint([](QPainter&) {})) << "the photos are drawn";
    }
}
