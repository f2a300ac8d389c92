// The print lists and the random pick.

#include "print_test_support.h"

#include "TestSupport.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/PrintEffectLists.h"

#include <gtest/gtest.h>

#include <set>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

TEST(PrintLists, TitlesAndMembers)
{
    EXPECT_EQ(FrameEffectClassList().listName(), "FRAME");
    ASSERT_EQ(FrameEffectClassList().effects().size(), 1u);
    const auto photo = flatImage(8, 8, {0.5f, 0.5f, 0.5f, 1});
    // Identity is compared instead of pixels, so the list's one effect has to hand back the very
    // image it was given.
    EXPECT_EQ(FrameEffectClassList().effects()[0]->apply(photo, day(2026, 3, 7)).identity(), photo.identity());

    EXPECT_EQ(DatePrintEffectList().listName(), "DATE");
    std::vector<std::string> dates;
    for (const auto& p : DatePrintEffectList().effects())
        dates.push_back(p->name());
    EXPECT_EQ(dates, (std::vector<std::string>{"Date 01", "Date 02", "Date 03", "Mono M", "DateHand01", "DateHand02",
                                               "DateHand03"}));

    EXPECT_EQ(PolaroidEffectList().listName(), "POLAROID");
    std::vector<std::string> cards;
    for (const auto& p : PolaroidEffectList().effects())
        cards.push_back(p->name());
    EXPECT_EQ(cards, (std::vector<std::string>{"Polaroid 01", "Polaroid 02", "Polaroid 03", "Polaroid 04", "Polaroid 08",
                                               "Polaroid 09", "Polaroid 10", "Polaroid 11", "Polaroid 12"}));
}

TEST(PrintLists, FilmOverlayEntriesByNumber)
{
    const auto list = FilmOverlayEffectList().effects();
    EXPECT_EQ(FilmOverlayEffectList().listName(), "FILM 1");
    ASSERT_EQ(list.size(), 32u);
    struct Case {
        size_t index;
        const char *name, *picture;
    };
    // Position and number drift apart: index 4 already holds number 7 and index 11 holds 23, so
    // the pairs are spelled out. Name and picture share the number.
    for (const Case c : {Case{0, "FilmOverlay 1", "Post 1.png"}, Case{4, "FilmOverlay 7", "Post 7.png"},
                         Case{11, "FilmOverlay 23", "Post 23.png"}, Case{12, "FilmOverlay 26", "Post 26.png"},
                         Case{31, "FilmOverlay 55", "Post 55.png"}}) {
        const auto* frame = dynamic_cast<const OverayFrame*>(list[c.index].get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->name(), c.name);
        EXPECT_EQ(frame->frameImageName(), c.picture);
        EXPECT_FALSE(frame->useNineScale());
    }
}

TEST(PrintLists, EveryCallMakesNewPrints)
{
    DatePrintEffectList list;
    auto first = list.effects();
    first[0]->setCustomText("KD Gold 200.jpg");
    EXPECT_EQ(list.effects()[0]->customText(), "Nature");
    // `first` still owns its prints here, so a new print cannot reuse the same address and the
    // pointer comparison is meaningful.
    EXPECT_NE(list.effects()[0].get(), first[0].get());
}

TEST(RandomPick, EveryPrintOnceThenStartOver)
{
    // A fixed start value makes the picks repeatable. The shift keeps the upper 31 bits of the
    // state, and the remainder brings them into 0 to count - 1.
    uint64_t state = 42;
    FrameEffectClassList::setRandomSource([&state](size_t count) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return size_t(state >> 33) % count;
    });
    LogCapture logs;
    std::set<std::string> names;
    for (int i = 0; i < 48; ++i) {
        const auto pick = FrameEffectClassList::randomEffect();
        // `insert` reports false for a name already in the set, so a repeat fails at the pick that
        // caused it.
        EXPECT_TRUE(names.insert(pick->name()).second) << pick->name();
        EXPECT_EQ(pick->customText(), "Nature");
    }
    EXPECT_EQ(names.size(), 48u);
    EXPECT_FALSE(logs.contains("### 랜덤 모두 사용"));
    EXPECT_TRUE(logs.contains("recentRandomArray count > 47"));
    // The 49th pick finds the 48 names used up: it logs that, empties the record and leaves just
    // its own name there.
    const auto again = FrameEffectClassList::randomEffect();
    EXPECT_TRUE(logs.contains("### 랜덤 모두 사용"));
    EXPECT_EQ(FrameEffectClassList::recentRandomNames(), std::vector<std::string>{again->name()});
    // The source is static and captures the local `state` by reference, so it has to be removed
    // before this test returns.
    FrameEffectClassList::setRandomSource(nullptr);
}

} // namespace
