// The generator's machinery: recipe parsing, tone curves, the table lookup and the job runner.
#include "LutRecipe.h"
#include "Producer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <stdexcept>

using namespace kiplo::resgen;

TEST(ToneCurve, StaysMonotoneAndPassesThroughItsPoints)
{
    // A steep rise followed by a plateau: plain cubic splines overshoot here.
    const std::vector<std::array<float, 2>> pts = {{0, 0}, {0.1f, 0.5f}, {0.2f, 0.52f}, {0.9f, 0.55f}, {1, 1}};
    const ToneCurve curve(pts);
    for (const auto& p : pts)
        EXPECT_NEAR(curve(p[0]), p[1], 1e-6);
    // Checks a thousand small steps, not just the given points, since an overshoot would show
    // between them. The tolerance only absorbs float error.
    float previous = curve(0);
    for (int i = 1; i <= 1000; ++i) {
        const float v = curve(i / 1000.0f);
        EXPECT_GE(v, previous - 1e-6f) << "at " << i / 1000.0f;
        EXPECT_LE(v, 1.0f);
        previous = v;
    }
    // Flat outside its end points.
    const ToneCurve lifted({{0.1f, 0.2f}, {0.9f, 0.8f}});
    // Inputs before the first point or after the last take that point's value; the curve is not
    // extended towards 0 or 1.
    EXPECT_FLOAT_EQ(lifted(0), 0.2f);
    EXPECT_FLOAT_EQ(lifted(1), 0.8f);
}

TEST(LutRecipe, RejectsRecipesThatAreWrongOrWouldNotDoWhatTheySay)
{
    // Each case must fail for its own reason: the message has to contain the fragment, so a recipe
    // refused by some other check does not pass.
    const struct {
        const char* json;
        const char* fragment; // expected in the message
    } cases[] = {
        {R"({"saturaton": 1.2})", "unknown field"},
        {R"({"curve": [[0, 0], [0.5, 0.4], [0.4, 0.6], [1, 1]]})", "increase"},
        {R"({"curve": [[0, 0], [1, 1.2]]})", "[0, 1]"},
        {R"({"gains": [1, 1]})", "gains"},
        {R"({"contrast": 0.8})", "monotone"},
        {R"({"monochrome": true, "shadows": {"hue": 30, "amount": 0.1}})", "monochrome"},
        {R"({"monochrome": true, "blacks": [0.1, 0.05, 0.0]})", "monochrome"},
        {R"({"hues": [{"center": 120, "width": 0}]})", "width"},
        {R"({"hues": [{"center": 110, "width": 60, "shift": 45}]})", "past each other"},
        {R"({"saturation": 1})", "changes nothing"},
        {R"({"identity": true, "gamma": 1.2})", "identity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            LutRecipe::fromJson(nlohmann::json::parse(c.json));
            // Reached only when fromJson() returns normally. An exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(LutRecipe, MonochromeGivesGreyAndIdentityChangesNothing)
{
    // The uneven gains and the saturation would tint a colour film, so they show that the result
    // still ends up grey. A single blacks value is accepted here, while the per-channel list in
    // the cases above is refused.
    const auto mono = LutRecipe::fromJson(nlohmann::json::parse(R"({"monochrome": true, "contrast": 0.3,
        "gains": [1.1, 1.0, 0.8], "saturation": 1.4, "gamma": 1.2, "blacks": 0.05})"));
    const auto neutral = LutRecipe::fromJson(nlohmann::json::parse(R"({"identity": true})"));
    for (Rgb c : {Rgb{0.9f, 0.1f, 0.2f}, Rgb{0.1f, 0.8f, 0.3f}, Rgb{0.2f, 0.3f, 1.0f}, Rgb{0.5f, 0.5f, 0.5f}}) {
        const Rgb m = mono.apply(c);
        // Exact equality on purpose: the channels have to carry the same float, not merely close
        // ones.
        EXPECT_EQ(m[0], m[1]);
        EXPECT_EQ(m[1], m[2]);
        EXPECT_EQ(neutral.apply(c), c);
    }
}

TEST(LutCube, LayoutAndTrilinearLookup)
{
    const LutCube identity = LutCube::identity();
    // Between grid points the lookup interpolates: the identity cube returns its input.
    for (Rgb c : {Rgb{0.3f, 0.6f, 0.9f}, Rgb{0.0f, 1.0f, 0.01f}, Rgb{1.0f, 1.0f, 1.0f}}) {
        const Rgb out = identity.lookup(c);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[size_t(k)], c[size_t(k)], 1e-5);
    }
    // Blue picks the tile in row order, red the column, green the row inside it.
    LutCube marked = LutCube::identity();
    // This colour is far from the identity value at that point, and the three indices differ, so
    // swapped axes would show. Its channels are 0 or 1, which survive 8 bits exactly and allow the
    // exact comparison after the round trip.
    marked.at(5, 7, 9) = {1, 0, 1};
    const QImage image = marked.toImage();
    EXPECT_EQ(image.pixel(64 * 1 + 5, 64 * 1 + 7), qRgb(255, 0, 255)); // tile 9: second row, second column
    const auto back = LutCube::fromImage(image);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at(5, 7, 9), (Rgb{1, 0, 1}));
    EXPECT_FALSE(LutCube::fromImage(QImage(256, 512, QImage::Format_RGB888)).has_value());
    // Intensity mixes the input with the looked-up colour.
    const LutCube black = LutCube::build(LutRecipe::fromJson(nlohmann::json::parse(R"({"gains": 0})")));
    // A quarter of black leaves three quarters of the input: 0.8 * 0.75 = 0.6 and 0.2 * 0.75 =
    // 0.15.
    const Rgb half = black.apply({0.8f, 0.4f, 0.2f}, 0.25f);
    EXPECT_NEAR(half[0], 0.6f, 1e-6);
    EXPECT_NEAR(half[2], 0.15f, 1e-6);
}

namespace {

// Each job writes its destination first and only then throws if it is marked as failing, so the
// runner is left with a partial file to clear away.
class FakeProducer : public Producer {
public:
    FakeProducer(std::string name, std::vector<std::pair<std::string, bool>> files)
        : name_(std::move(name)), files_(std::move(files))
    {
    }
    std::string_view name() const override { return name_; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> out;
        // The flag is copied into the lambda, because the job runs after this loop and its
        // bindings are gone.
        for (const auto& [file, ok] : files_)
            out.push_back({file, [ok = ok](const std::filesystem::path& dest) {
                               const char text[] = "partial";
                               writeFile(dest, text, sizeof text);
                               if (!ok)
                                   throw std::runtime_error("drawing failed");
                           }});
        return out;
    }

private:
    std::string name_;
    std::vector<std::pair<std::string, bool>> files_;
};

} // namespace

TEST(Runner, WritesFilesAtomicallyAndReportsEveryFailure)
{
    QTemporaryDir dir;
    const std::filesystem::path out = dir.path().toStdString() + "/bundle";
    std::vector<std::unique_ptr<Producer>> producers;
    producers.push_back(std::make_unique<FakeProducer>(
        "a", std::vector<std::pair<std::string, bool>>{{"one.png", true}, {"sub/two.jpg", true}, {"bad.jpg", false}}));
    producers.push_back(std::make_unique<FakeProducer>(
        "b", std::vector<std::pair<std::string, bool>>{{"one.png", true}, {"three.png", true}}));

    const RunReport report = runProducers(producers, {{}, out}, {2, {}, false});
    // Five jobs are offered: bad.jpg throws and the second one.png is refused, which leaves three
    // written.
    EXPECT_EQ(report.written, 3u);
    ASSERT_EQ(report.errors.size(), 2u);
    // The order of the messages is part of the expectation, as is the file name in front of each.
    EXPECT_EQ(report.errors[0], "bad.jpg: drawing failed");
    EXPECT_EQ(report.errors[1], "one.png: produced twice");
    // Nothing in this test creates the bundle folder or its subfolder; they have to come into
    // being during the run.
    EXPECT_TRUE(std::filesystem::exists(out / "sub/two.jpg"));
    EXPECT_TRUE(std::filesystem::exists(out / "three.png"));
    // A failed job leaves neither its file nor its temporary behind.
    EXPECT_FALSE(std::filesystem::exists(out / "bad.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out / "bad.jpg.part"));

    // Selecting producers by name.
    const std::filesystem::path only = dir.path().toStdString() + "/only";
    // With only "b" selected, one.png has a single producer, so the clash of the first run is gone
    // and no error is expected.
    const RunReport selected = runProducers(producers, {{}, only}, {1, {"b"}, false});
    EXPECT_TRUE(selected.errors.empty());
    EXPECT_TRUE(std::filesystem::exists(only / "three.png"));
    EXPECT_FALSE(std::filesystem::exists(only / "sub/two.jpg"));
}

namespace {

// Jobs with fingerprints that count how often they really run.
class CountingProducer : public Producer {
public:
    std::string_view name() const override { return "counting"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> out;
        // The file name is copied into the job, but the counter is reached through this, so the
        // producer must outlive its jobs.
        for (const auto& [file, fingerprint] : files)
            out.push_back({file,
                           [this, file = file](const std::filesystem::path& dest) {
                               ++runs[file];
                               writeFile(dest, file.data(), file.size());
                           },
                           fingerprint});
        return out;
    }
    // Maps each file to its fingerprint; the test edits it between runs to imitate a changed
    // recipe.
    std::map<std::string, std::string> files;
    // Mutable because jobs() is const and its lambdas still have to count.
    mutable std::map<std::string, int> runs;
};

} // namespace

TEST(Runner, CacheRewritesOnlyChangedOrMissingFiles)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const GenContext ctx{{}, root / "bundle"};
    RunOptions options{1, {}, false, root / "cache.json"};
    std::vector<std::unique_ptr<Producer>> producers;
    // The vector owns the producer; the raw pointer stays usable for editing and counting while
    // the vector lives.
    auto* counting = new CountingProducer;
    producers.emplace_back(counting);
    counting->files = {{"a.png", "v1 red"}, {"b.png", "v1 blue"}, {"c.png", ""}};

    RunReport first = runProducers(producers, ctx, options);
    EXPECT_EQ(first.written, 3u);
    EXPECT_EQ(first.upToDate, 0u);

    // Nothing changed: only the job without a fingerprint runs again.
    RunReport second = runProducers(producers, ctx, options);
    // c.png has an empty fingerprint, so there is nothing to compare and it is made on every run.
    // The other two match the cache and their files exist.
    EXPECT_EQ(second.written, 1u);
    EXPECT_EQ(second.upToDate, 2u);
    EXPECT_EQ(counting->runs["a.png"], 1);
    EXPECT_EQ(counting->runs["c.png"], 2);

    // A changed recipe and a deleted file are made again.
    counting->files["a.png"] = "v1 green";
    // The fingerprint of b.png is unchanged, so this shows that a cache entry alone is not enough:
    // the file must be there too.
    std::filesystem::remove(ctx.out / "b.png");
    RunReport third = runProducers(producers, ctx, options);
    EXPECT_TRUE(third.errors.empty());
    EXPECT_EQ(counting->runs["a.png"], 2);
    EXPECT_EQ(counting->runs["b.png"], 2);
    EXPECT_TRUE(std::filesystem::exists(ctx.out / "b.png"));

    // A damaged cache file costs a full run, not a failure.
    const char junk[] = "{not json";
    // One byte less than the array, so the terminating null is not written to the file.
    writeFile(options.cacheFile, junk, sizeof junk - 1);
    RunReport fourth = runProducers(producers, ctx, options);
    EXPECT_TRUE(fourth.errors.empty());
    // With the stored fingerprints unreadable, a.png and b.png count as unknown and are made again
    // along with c.png.
    EXPECT_EQ(fourth.written, 3u);
}

TEST(Seeds, AreStablePerNameAndSalt)
{
    // A repeated call must agree, while a change of one digit in the name, or of the salt alone,
    // must give another seed.
    EXPECT_EQ(seedFor("burn01.jpg"), seedFor("burn01.jpg"));
    EXPECT_NE(seedFor("burn01.jpg"), seedFor("burn02.jpg"));
    EXPECT_NE(seedFor("burn01.jpg", 1), seedFor("burn01.jpg", 2));
    EXPECT_EQ(seedFor(""), 14695981039346656037ull); // FNV-1a offset basis: fixed across runs and machines
}
