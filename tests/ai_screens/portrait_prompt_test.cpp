// The portrait edit's option table and the instruction composed from a selection.

#include "ai/screens/portrait/BananaFaceOptions.h"

#include <gtest/gtest.h>

#include <set>

namespace kiplo {
namespace {

// Held as std::string so that the expected instructions can be joined to literals with +.
const std::string kOpening = BananaFacePromptBuilder::kOpening;
const std::string kClosing = BananaFacePromptBuilder::kClosing;

TEST(BananaFaceOptions, TableHoldsItsGroupsCategoriesAndValues)
{
    const auto& groups = bananaFaceControlGroups();
    // Asserted rather than expected, because the lines below index the three groups directly.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name.en, "Character");
    EXPECT_EQ(groups[1].name.zh, "风格");
    EXPECT_EQ(groups[2].name.en, "Background");
    std::vector<std::string> ids;
    std::size_t options = 0;
    for (const auto& g : groups)
        for (const auto& c : g.controls) {
            ids.push_back(c.id);
            options += c.options.size();
            ASSERT_FALSE(c.options.empty());
            // Row 0 of each category is the Default with an empty value, which stands for no
            // change; the prompt builder leaves such a value out.
            EXPECT_EQ(c.options[0].label.en, "Default") << c.id;
            EXPECT_EQ(c.options[0].label.zh, "默认") << c.id;
            EXPECT_EQ(c.options[0].value, "") << c.id;
            // Made anew for each category, so values must differ within a category but may recur
            // in another. The loop starts at 1 to pass over the empty Default.
            std::set<std::string> values;
            for (std::size_t i = 1; i < c.options.size(); ++i) {
                EXPECT_FALSE(c.options[i].value.empty()) << c.id;
                EXPECT_TRUE(values.insert(c.options[i].value).second) << c.id << " repeats a value";
                EXPECT_FALSE(c.options[i].label.zh.empty());
            }
        }
    // Compared as a vector, so the order counts too: the lines of an instruction follow the
    // table's order.
    EXPECT_EQ(ids, (std::vector<std::string>{"gender", "age", "nationality", "body_weight", "face_shape", "expression",
                                             "hair_style", "hair_color", "artistic_style", "color_tone", "mood",
                                             "background", "background_effect"}));
    // The total includes the 13 Defaults, which leaves 80 options that change something. Adding an
    // option to the table means raising this number.
    EXPECT_EQ(options, 93u);
    EXPECT_EQ(groups[0].controls.size() + groups[1].controls.size() + groups[2].controls.size(), 13u);

    // The values that differ from their labels; the rest equal their English label.
    const ControlCategory* age = bananaFaceCategory("age");
    ASSERT_NE(age, nullptr);
    // A selection stores the value while the instruction shows the label, here "Teenager (13-19)".
    // Mixing up the two would go unnoticed for options where both are equal.
    EXPECT_EQ(age->options[1].value, "Teenager");
    EXPECT_EQ(age->options[5].label.en, "Senior (70+)");
    EXPECT_EQ(age->options[5].value, "Senior");
    const ControlCategory* nationality = bananaFaceCategory("nationality");
    EXPECT_EQ(nationality->options[2].label.en, "Korean");
    EXPECT_EQ(nationality->options[2].value, "South Korean");
    EXPECT_EQ(bananaFaceCategory("background")->name.zh, "🏞️ 背景类型");
    EXPECT_EQ(bananaFaceCategory("hair_style")->name.en, "Hairstyle");
    EXPECT_EQ(bananaFaceCategory("background_effect")->options.back().value, "Particles");
    // An unknown id gives a null pointer, so callers must check before using the result.
    EXPECT_EQ(bananaFaceCategory("nope"), nullptr);
    // One table, made once.
    EXPECT_EQ(&bananaFaceControlGroups(), &groups);
}

// The other tests build their expected text from these same constants and would not notice a
// change in them. The lengths, counted in bytes, catch an accidental edit; a deliberate one must
// update them.
TEST(BananaFacePromptBuilder, FixedTextsHaveTheirLengths)
{
    EXPECT_EQ(std::string(BananaFacePromptBuilder::kEnhanceOnly).size(), 265u);
    EXPECT_EQ(kOpening.size(), 196u);
    EXPECT_EQ(kClosing.size(), 111u);
}

TEST(BananaFacePromptBuilder, Instructions)
{
    const BananaFacePromptBuilder builder;
    const std::string enhance = BananaFacePromptBuilder::kEnhanceOnly;
    struct Case {
        const char* what;
        BananaFaceSelection selection;
        // No text and empty text give the same instruction, while blanks alone count as text.
        std::optional<std::string> text;
        std::string expected;
    };
    // In the case with two groups, mood, hair_color and gender come out as Gender and Hair Color
    // under Character, then Mood under Style, with a blank line between sections. Background has
    // no change and gets no heading. Entries that the table does not know, such as gender "woman"
    // in lower case, are dropped silently; if nothing is left and there is no text, the result is
    // the plain enhance instruction.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, enhance},
        {"empty text", {}, std::string(), enhance},
        {"text only", {}, std::string("Add glasses"),
         kOpening + "**Additional Instructions:**\n- Add glasses" + kClosing},
        {"spaces are text", {}, std::string("  "), kOpening + "**Additional Instructions:**\n-   " + kClosing},
        {"text kept untrimmed", {}, std::string(" smile \n"),
         kOpening + "**Additional Instructions:**\n-  smile \n" + kClosing},
        {"two groups and text",
         {{"mood", "Dreamy"}, {"hair_color", "Red"}, {"gender", "Woman"}},
         std::string("Soft light"),
         kOpening
             + "**Character Changes:**\n- Gender: Woman\n- Hair Color: Red\n\n**Style Changes:**\n- Mood: Dreamy"
               "\n\n**Additional Instructions:**\n- Soft light"
             + kClosing},
        {"age label for its value", {{"age", "Teenager"}}, std::nullopt,
         kOpening + "**Character Changes:**\n- Age: Teenager (13-19)" + kClosing},
        {"nationality label for its value", {{"nationality", "South Korean"}}, std::nullopt,
         kOpening + "**Character Changes:**\n- Nationality: Korean" + kClosing},
        {"a label is no value", {{"nationality", "Korean"}}, std::nullopt, enhance},
        {"empty values", {{"gender", ""}, {"mood", ""}}, std::nullopt, enhance},
        {"unknown keys", {{"shoes", "Red"}, {"Gender", "Man"}}, std::nullopt, enhance},
        {"value of another category", {{"gender", "Red"}}, std::nullopt, enhance},
        {"background alone",
         {{"background", "Solid Color"}, {"background_effect", "Light Rays"}},
         std::nullopt,
         kOpening + "**Background Changes:**\n- Background Type: Solid Color\n- Background Effect: Light Rays" + kClosing},
        {"case matters", {{"gender", "woman"}}, std::nullopt, enhance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(builder.buildPrompt(c.selection, c.text), c.expected);
    }
}

TEST(BananaFacePromptBuilder, ChangesFollowTheTableNotTheChoice)
{
    const BananaFacePromptBuilder builder;
    // Hair colour is given first and gender third, yet Gender leads the result, as it does in the
    // table. The key "x" has no category and disappears.
    const auto changes = builder.collectSelectedChanges(
        {{"hair_color", "Gray"}, {"background", "Urban"}, {"gender", "Man"}, {"color_tone", "Sepia"}, {"x", "y"}});
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].first, "Character");
    EXPECT_EQ(changes[0].second, (std::vector<std::string>{"Gender: Man", "Hair Color: Gray"}));
    EXPECT_EQ(changes[1].first, "Style");
    EXPECT_EQ(changes[1].second, (std::vector<std::string>{"Color Tone: Sepia"}));
    EXPECT_EQ(changes[2].first, "Background");
    EXPECT_EQ(changes[2].second, (std::vector<std::string>{"Background Type: Urban"}));
    EXPECT_TRUE(builder.collectSelectedChanges({}).empty());
    // "Calm" is not one of the mood values, so the whole Style group is left out rather than
    // returned with an empty list.
    EXPECT_TRUE(builder.collectSelectedChanges({{"mood", "Calm"}}).empty());
}

TEST(BananaFacePromptBuilder, RandomOptionsChooseEveryCategoryButNeverDefault)
{
    const BananaFacePromptBuilder builder;
    // The lowest draw takes each category's first real option, the highest its last.
    const auto first = builder.randomOptions([](std::size_t) { return std::size_t(0); });
    // The draw function receives the number of real options, without Default, and returns an index
    // from 0 to count - 1; the builder shifts it by one to pass over Default. Age has six rows, so
    // count is 5, and the draw 4 takes row 5, "Senior".
    const auto last = builder.randomOptions([](std::size_t count) { return count - 1; });
    ASSERT_EQ(first.size(), 13u);
    ASSERT_EQ(last.size(), 13u);
    for (const auto& group : bananaFaceControlGroups())
        for (const auto& c : group.controls) {
            // With 13 entries and each category's id found, the result holds exactly one choice
            // per category.
            EXPECT_EQ(first.at(c.id), c.options[1].value);
            EXPECT_EQ(last.at(c.id), c.options.back().value);
        }
    EXPECT_EQ(first.at("age"), "Teenager");
    EXPECT_EQ(last.at("age"), "Senior");

    // The system's source: every draw is a real option, and draws vary.
    std::set<std::string> moods;
    // Sixty draws make it practically impossible that an even choice among several moods gives the
    // same one each time, so the check on variety below does not fail by chance.
    for (int i = 0; i < 60; ++i) {
        const auto drawn = builder.randomOptions();
        ASSERT_EQ(drawn.size(), 13u);
        for (const auto& [id, value] : drawn) {
            const ControlCategory* c = bananaFaceCategory(id);
            ASSERT_NE(c, nullptr);
            EXPECT_FALSE(value.empty());
            // The lookup is made in the drawn category, so a value that belongs to another
            // category would fail here.
            EXPECT_NE(c->option(value), nullptr);
        }
        moods.insert(drawn.at("mood"));
    }
    EXPECT_GT(moods.size(), 1u);
    // Its instruction names every category.
    const std::string prompt = builder.buildPrompt(first);
    // The lowest draw is fixed, so its labels are known in advance. Age shows again that the
    // stored "Teenager" is written out as its longer label.
    for (const char* name : {"Gender: Man", "Age: Teenager (13-19)", "Background Effect: Blur", "Mood: Cheerful"})
        EXPECT_NE(prompt.find(name), std::string::npos) << name;
}

} // namespace
} // namespace kiplo
