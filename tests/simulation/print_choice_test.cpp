// The flat print choice and the 8 mm print: index to print, pass-through indices, the stored
// choice and its publication, the film name handed to the strip, and the overlay that follows
// the still and then the overlay video's frames.

#include "print_test_support.h"

#include "TestSupport.h"
#include "core/film/FilterSettings.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The position in this list is the index that callers pass and store. The groups follow each other
// as 7 basic, 2 dot, 4 film, 3 hand and 4 polaroid prints, so they start at 0, 7, 9, 13 and 16.
// Inserting a name shifts the meaning of each stored index after it.
const std::vector<std::string> kFlatNames = {
    "None",       "Date 01",    "Date 03",    "Mono M",      "8mm Frame",   "Dasun",       "Date 02",
    "Dot",        "Dot2",       "Post 36",    "Post 17",     "Post 32",     "Post 18",     "DateHand01",
    "DateHand02", "DateHand03", "Polaroid 03", "Polaroid 08", "Polaroid 09", "Polaroid 11",
};

// Red grows with x and green with y, so a print that shifts, crops or turns the photo also changes
// its pixel values, which a flat colour would hide.
gpu::Image photo(int w, int h)
{
    return makeImage(w, h, [w, h](int x, int y) { return Rgba4{float(x) / float(w), float(y) / float(h), 0.3f, 1}; }, true);
}

// Searching with rfind from position 0 can match at the start of the line alone, so a prefix that
// occurs further in does not count. The log order is kept.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

// A prefix that is not found gives lines.size(). In an order check a missing first line therefore
// fails, but a missing second line would pass, so presence has to be asserted separately where it
// matters.
size_t indexOfLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}

// ---- the print model

TEST(PrintSimulatorModel, FlatIndexNamesThePrintsInGroupOrder)
{
    PrintSimulatorModel model;
    const PrintEffectList all = model.allEffects();
    // Asserted rather than expected, because the loop uses the model's size to index kFlatNames.
    ASSERT_EQ(all.size(), kFlatNames.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->name(), kFlatNames[i]) << i;
        EXPECT_EQ(all[i]->customText(), "Nature") << i;
    }
    // The group sizes add up to the 20 flat indices; a print moved to a neighbouring group would
    // keep the flat list intact and show up here alone.
    EXPECT_EQ(model.groups.basicEffects.size(), 7u);
    EXPECT_EQ(model.groups.dotEffects.size(), 2u);
    EXPECT_EQ(model.groups.filmEffects.size(), 4u);
    EXPECT_EQ(model.groups.handEffects.size(), 3u);
    EXPECT_EQ(model.groups.polaroidEffects.size(), 4u);
    EXPECT_EQ(all[0]->typeName(), "BasicEffectClass");
    EXPECT_EQ(all[19]->typeName(), "PolaroidFrame_Type11");
    // The same instances on every call.
    const PrintEffectList again = model.allEffects();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].get(), again[i].get()) << i;
    // Another model has prints of its own.
    PrintSimulatorModel other;
    // Index 4 is "8mm Frame". Comparing the pointers shows that two models do not share the
    // instance.
    EXPECT_NE(other.allEffects()[4].get(), all[4].get());
}

TEST(PrintSimulatorModel, IndicesOutsideOneToNineteenReturnTheInputAndNineteenIsTheLastCard)
{
    PrintSimulatorModel model;
    const gpu::Image in = photo(96, 64);
    // Comparing identities is stricter than comparing pixels: the very same image has to come
    // back, not a rendered copy of it.
    for (int64_t index : {int64_t(0), int64_t(-1), int64_t(20), int64_t(25), int64_t(1) << 40})
        EXPECT_EQ(model.applyEffectWithoutSaving(in, index).identity(), in.identity()) << index;

    const gpu::Image card = photo(600, 400);
    const gpu::Image printed = model.applyEffectWithoutSaving(card, 19);
    // A print made directly from the class gives the reference, so the index lookup is tested
    // apart from the drawing.
    const gpu::Image expected = PolaroidFrame_Type11().apply(card, QDateTime::currentDateTime());
    const Pixels a = render(printed), b = render(expected);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.maxDifference(b), 0.0f);
    // These two checks give the exact match its meaning: the card must differ from the bare photo
    // and from "Polaroid 09" at index 18, which an index off by one would pick.
    EXPECT_GT(a.maxDifference(render(card)), 0.1f);
    EXPECT_GT(a.maxDifference(render(PolaroidFrame_Type9().apply(card, QDateTime::currentDateTime()))), 0.1f);
}

TEST(PrintSimulatorModel, StoredChoiceIsPublishedOnTheMainQueueAsStored)
{
    struct Case {
        Value stored;
        int64_t published;
    };
    // Loading does not clamp, so 25 and -1 are published although no print has those indices.
    // Numeric text is parsed, other text gives 0, and 9.75 loses its fraction. The value 1 << 40
    // would turn into 0 if it passed through 32 bits.
    const Case cases[] = {
        {Value(int64_t(7)), 7},
        {Value(int64_t(25)), 25},
        {Value(int64_t(-1)), -1},
        {Value(int64_t(20)), 20},
        {Value(int64_t(1) << 40), int64_t(1) << 40},
        {Value(std::string("12")), 12},
        {Value(std::string("Polaroid")), 0},
        {Value(9.75), 9},
    };
    // With the manual scheduler, queued work waits for runMainQueue(), so the test can look at the
    // index between loading and publication.
    useManualScheduler();
    for (const Case& c : cases) {
        // The value has to be stored before the model is built, since the constructor already
        // starts a load.
        UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, c.stored);
        PrintSimulatorModel model;
        EXPECT_EQ(model.selectedEffectIndex.value(), 0) << "nothing before the main queue runs";
        runMainQueue();
        EXPECT_EQ(model.selectedEffectIndex.value(), c.published) << c.published;
    }
    // Nothing stored reads as 0.
    UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, std::nullopt);
    PrintSimulatorModel model;
    // A new model reads 0 anyway. Starting from 5 makes the final 0 proof that a value was really
    // published.
    model.selectedEffectIndex = 5;
    model.loadSettings();
    runMainQueue();
    EXPECT_EQ(model.selectedEffectIndex.value(), 0);
}

TEST(PrintSimulatorModel, AModelGoneBeforeTheMainQueueRunsPublishesNothing)
{
    useManualScheduler();
    UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, Value(int64_t(7)));
    // The capture starts before the model exists, so that it also holds the line logged by the
    // load in the constructor.
    LogCapture logs;
    {
        // The model is built and destroyed inside this scope while its publication is still
        // waiting in the main queue.
        PrintSimulatorModel model;
    }
    runMainQueue();
    // The load did run once, as the next check shows, but the waiting publication must notice that
    // its model is gone and drop the 7.
    EXPECT_FALSE(logs.contains("selectedEffectIndex: 7"));
    EXPECT_EQ(linesStartingWith(logs.lines(), "PrintSimulatorModel loadSettings---").size(), 1u);
}

TEST(PrintSimulatorModel, ApplyCurrentEffectStoresTheChoiceBeforeItPrints)
{
    useManualScheduler();
    PrintSimulatorModel model;
    // Lets the load started by the constructor publish now, so that it cannot replace the 2 chosen
    // below.
    runMainQueue();
    model.selectedEffectIndex = 2;
    LogCapture logs;
    // Writing a log line from the change callback places the store in the same ordered log as the
    // print's "cacheKey : " line, which makes the two comparable.
    Cancellable watch = UserDefaults::standard().onChange([](const std::string& key) {
        if (key == PrintSimulatorModel::selectedEffectKey)
            log("stored: " + toText(UserDefaults::standard().integer(key)));
    });
    const gpu::Image in = photo(300, 200);
    const gpu::Image out = model.applyCurrentEffect(in);
    EXPECT_NE(out.identity(), in.identity());
    const auto lines = logs.lines();
    const size_t stored = indexOfLine(lines, "stored: 2"), printed = indexOfLine(lines, "cacheKey : ");
    // A missing line has the index lines.size(), so both lines must be found before their order
    // says anything.
    ASSERT_LT(stored, lines.size());
    ASSERT_LT(printed, lines.size());
    EXPECT_LT(stored, printed);
    EXPECT_EQ(indexOfLine(lines, "PrintSimulatorModel applyCurrentEffect---"), 0u);
    EXPECT_EQ(lines[1], "selectedEffectIndex: 2");
    // The choice is saved, loaded again and then printed. Loading before saving would bring back
    // the old stored choice.
    EXPECT_LT(indexOfLine(lines, "PrintSimulatorModel saveSettings---"), indexOfLine(lines, "PrintSimulatorModel loadSettings---"));
    EXPECT_LT(indexOfLine(lines, "PrintSimulatorModel loadSettings---"), indexOfLine(lines, "PrintSimulatorModel applyEffectWithoutSaving---"));
    EXPECT_EQ(lines[indexOfLine(lines, "PrintSimulatorModel applyEffectWithoutSaving---") + 1], "effectIndex: 2");
    EXPECT_EQ(UserDefaults::standard().object(PrintSimulatorModel::selectedEffectKey), Value(int64_t(2)));
}

TEST(PrintSimulatorModel, TheFilmStripDrawsTheCurrentFilmsFileName)
{
    struct Case {
        std::optional<Value> stored;
        std::string text;
    };
    // Stored text is used unchanged, with its extension. Both a missing value and one that is not
    // text fall back to "Nature.png".
    const Case cases[] = {
        {std::nullopt, "Nature.png"},
        {Value(std::string("KD Ektar 100.jpg")), "KD Ektar 100.jpg"},
        {Value(int64_t(5)), "Nature.png"},
    };
    PrintSimulatorModel model;
    const gpu::Image in = photo(240, 160);
    for (const Case& c : cases) {
        UserDefaults::standard().set(FilterSettings::filterNameKey, c.stored);
        LogCapture logs;
        // Index 2 is "Date 03", the film strip, whose cache key ends with the photo size followed
        // directly by the film name, as in "_240x160Nature.png".
        model.applyEffectWithoutSaving(in, 2);
        const auto keys = linesStartingWith(logs.lines(), "cacheKey : ");
        ASSERT_EQ(keys.size(), 1u) << c.text;
        EXPECT_TRUE(keys[0].ends_with("_240x160" + c.text)) << keys[0];
        // The shared print keeps its own text.
        EXPECT_EQ(model.allEffects()[2]->customText(), "Nature");
    }
}

TEST(PrintSimulatorModel, SharedModelPrintsFromTwoThreadsAtOnce)
{
    UserDefaults::standard().set(FilterSettings::filterNameKey, Value(std::string("KD Ektar 100.jpg")));
    PrintSimulatorModel& model = PrintSimulatorModel::shared();
    const gpu::Image in = photo(160, 120);
    // Both workers count into this, so it has to be atomic.
    std::atomic<int> printed{0};
    auto worker = [&](std::vector<int64_t> indices) {
        for (int round = 0; round < 3; ++round)
            for (int64_t i : indices)
                if (!render(model.applyEffectWithoutSaving(in, i)).empty())
                    ++printed;
    };
    // Indices 2 and 4 are in both lists, and both threads begin with them, so the same shared
    // prints are likely to be in use twice at once. Three rounds of four indices on two threads
    // make the expected 24.
    std::thread a(worker, std::vector<int64_t>{2, 4, 1, 19});
    std::thread b(worker, std::vector<int64_t>{2, 4, 13, 9});
    // Joining first would block this thread. Pumping keeps its events moving until 24 prints are
    // counted or a minute has passed.
    pumpUntil([&] { return printed >= 24; }, std::chrono::seconds(60));
    a.join();
    b.join();
    // An empty render is not counted, so a print that failed on either thread leaves the total
    // below 24.
    EXPECT_EQ(printed.load(), 24);
    pumpEvents();
}

} // namespace
