// Declared parameters: every look and shared pass declares what it reads, and the declaration
// holds: a declared input changes the picture across its range, an undeclared strength changes
// nothing, and at the declared neutral values the input comes back.

#include "looks_test_support.h"

#include "effects/FilmProcessing.h"
#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"
#include "effects/looks/VideoEffectorList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using Values = std::map<std::string_view, float>;

// Shadows, mid-tones, colour and a bright lamp, so that every pass has something to change.
gpu::Image scene()
{
    // The lamp peaks at pixel (34, 9), where it adds 1 and min() clips all channels to white.
    // About 3.2 pixels away it has dropped to exp(-1), roughly 0.37. At the top left corner it
    // adds next to nothing, leaving a dark blue of about (0.1, 0.15, 0.7).
    return makeImage(48, 32, [](int x, int y) {
        const float u = float(x) / 47.0f, v = float(y) / 31.0f;
        const float dx = float(x - 34), dy = float(y - 9);
        const float lamp = std::exp(-(dx * dx + dy * dy) / 10.0f);
        return Rgba4{std::min(1.0f, 0.1f + 0.7f * u + lamp), std::min(1.0f, 0.15f + 0.6f * v + lamp),
                     std::min(1.0f, 0.7f - 0.5f * u * v + lamp), 1};
    }, true);
}

// Checks the declaration by itself, before anything is rendered: unique names, a range with two
// distinct ends, and default and neutral values inside it. The neutral value is optional.
void checkDeclaration(EffectParameters params, const std::string& owner)
{
    std::set<std::string_view> names;
    for (const auto& p : params) {
        // insert() reports false for a name already seen. A duplicate would also be lost silently
        // later, because Values keeps one entry per name.
        EXPECT_TRUE(names.insert(p.name).second) << owner << ": " << p.name << " twice";
        EXPECT_LT(p.minimum, p.maximum) << owner << ": " << p.name;
        EXPECT_TRUE(p.contains(p.defaultValue)) << owner << ": " << p.name;
        if (p.neutral) {
            EXPECT_TRUE(p.contains(*p.neutral)) << owner << ": " << p.name;
        }
    }
}

// The keys are string_views onto the declared names, so the declaration's strings must outlive the
// returned map.
Values defaults(EffectParameters params)
{
    Values v;
    for (const auto& p : params)
        v[p.name] = p.defaultValue;
    return v;
}

// Renders a fresh pass or look with `values`; what each case checks is the same for all.
using Render = std::function<Pixels(const Values&)>;

// Varies one parameter at a time with the others at their defaults, so a change in the picture can
// be put down to that parameter. The run callback must start from the same state each time, or
// leftovers of an earlier render would count as an effect.
void checkAgainstDeclaration(EffectParameters params, const Render& run, const std::string& owner)
{
    SCOPED_TRACE(owner);
    checkDeclaration(params, owner);
    const Pixels input = render(scene());
    for (const auto& p : params) {
        // The ends and the default render, and not all alike.
        std::vector<Pixels> outs;
        // The order minimum, default, maximum is relied on below, where the outputs are compared
        // by index.
        for (const float v : {p.minimum, p.defaultValue, p.maximum}) {
            Values values = defaults(params);
            values[p.name] = v;
            const Pixels out = run(values);
            ASSERT_EQ(out.width, input.width) << p.name << " = " << v;
            ASSERT_EQ(out.height, input.height) << p.name << " = " << v;
            EXPECT_TRUE(out.allFinite()) << p.name << " = " << v;
            outs.push_back(out);
        }
        // Each end is compared with the default, not with the other end: an effect that ignores
        // the sign, such as Blossom's bloom, may look the same at -1 and 1. The larger difference
        // counts because a default may sit on an end, which makes one of the two zero. 0.004 is
        // about one step of 8 bits.
        EXPECT_GT(std::max(outs[0].maxDifference(outs[1]), outs[1].maxDifference(outs[2])), 0.004f)
            << p.name << " changes nothing across its range";
    }
    // All at their neutral values: the input itself.
    const bool neutral = !params.empty() && std::all_of(params.begin(), params.end(), [](auto& p) { return p.neutral; });
    // One parameter without a neutral value is enough to skip this, since then no setting promises
    // the input back. The empty list is excluded because all_of is true for it.
    if (neutral) {
        Values values;
        for (const auto& p : params)
            values[p.name] = *p.neutral;
        // Within the rounding of the passes that render through 8 bits.
        EXPECT_LT(run(values).maxDifference(input), 0.5f / 255 + 1e-6f) << "not neutral";
    }
}

// Returns the same instant on every call, so two renders cannot differ merely because time passed
// between them.
const auto kFixedTime = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); };

} // namespace

TEST(DeclaredParameters, EveryLookReadsWhatItDeclares)
{
    // The camcorder is not in the list, so it gets the extra index after the last entry.
    const size_t count = makeVideoEffectorList().size() + 1;
    for (size_t i = 0; i < count; ++i) {
        // A fresh look for every render, so that frame counters and held frames start alike.
        auto make = [i]() -> std::unique_ptr<Kiplo_Effector> {
            auto list = makeVideoEffectorList();
            if (i == list.size())
                return std::make_unique<Kiplo_Effector_Camcorder>();
            auto look = std::move(list[i]);
            look->commonFilter.clock = kFixedTime;
            // This look has a clock of its own besides the one in commonFilter, and both must be
            // fixed for equal renders.
            if (auto* vhs = dynamic_cast<Kiplo_Effector_VHS*>(look.get()))
                vhs->clock = kFixedTime;
            return look;
        };
        const auto probe = make();
        const EffectParameters params = probe->parameters();
        // Two frames: the second shows what state the first left (trails, held frames).
        auto run = [&](const Values& values) {
            auto look = make();
            // A look that declares no strength is run at 0 here, and bloom is touched only when
            // declared, so otherwise the look keeps its own initial value.
            const float x = values.count("strength") ? values.at("strength") : 0.0f;
            if (values.count("bloom"))
                look->bloom = values.at("bloom");
            look->apply(scene(), x);
            return render(look->apply(scene(), x));
        };
        checkAgainstDeclaration(params, run, probe->typeName());
        if (!findParameter(params, "strength")) {
            // An undeclared strength is not read.
            Values atOne = defaults(params);
            atOne["strength"] = 1.0f;
            // run() passes 0 for the first map and 1 for the second; equal pictures show that the
            // look ignores the argument it does not declare.
            EXPECT_EQ(run(defaults(params)).maxDifference(run(atOne)), 0.0f) << probe->typeName();
        }
    }
}

TEST(DeclaredParameters, EverySharedPassReadsWhatItDeclares)
{
    Kiplo_MovieEffect_Common common;
    common.clock = kFixedTime;
    const Rgba orange{0.92, 0.37, 0.07, 1};
    // The grain takes its time from a source shared by the whole process. A constant 7 gives every
    // render the same grain.
    CommonProcessing::setGrainTimeSource([] { return int64_t(7); });
    struct Case {
        std::string name;
        EffectParameters params;
        std::function<gpu::Image(const gpu::Image&, const Values&)> apply;
    };
    // Each lambda fetches its values with at(), which throws if the name is missing from the
    // declaration, so a pass cannot be given a parameter it does not declare. Several lambdas hold
    // common by reference, so it must live as long as the cases.
    const Case cases[] = {
        {"applyFilmGrain", Kiplo_MovieEffect_Common::kFilmGrainParameters,
         [&](auto& i, auto& v) { return common.applyFilmGrain(i, v.at("strength")); }},
        {"applyCinema", Kiplo_MovieEffect_Common::kCinemaParameters,
         [&](auto& i, auto& v) { return common.applyCinema(i, v.at("radius")); }},
        {"bloomComposite", Kiplo_MovieEffect_Common::kBloomParameters,
         [&](auto& i, auto& v) { return common.bloomComposite(i, v.at("strength")); }},
        {"applyHalation", Kiplo_MovieEffect_Common::kHalationParameters,
         [&](auto& i, auto& v) { return common.applyHalation(i, orange, v.at("strength")); }},
        {"overlayTint", Kiplo_MovieEffect_Common::kTintParameters,
         [&](auto& i, auto& v) { return common.overlayTint(i, orange, v.at("intensity")); }},
        {"TealOrange", Kiplo_Cinema_TealOrange::kMatrixParameters,
         [](auto& i, auto& v) { return Kiplo_Cinema_TealOrange::matrix(i, v.at("strength")); }},
        {"applyFilmicKernel", kFilmicKernelParameters,
         [](auto& i, auto& v) { return applyFilmicKernel(i, v.at("radius")); }},
        {"applyHighlightShadowStep", kHighlightShadowStepParameters,
         [](auto& i, auto& v) { return applyHighlightShadowStep(i, v.at("shadowAmount"), v.at("highlightAmount")); }},
        {"applyGrainAndBloom", CommonProcessing::kParameters,
         [](auto& i, auto& v) { return CommonProcessing::applyGrainAndBloom(i, v.at("radius"), v.at("bloom")); }},
        {"applyTMax", FilmProcessing_gray::kParameters,
         [](auto& i, auto& v) { return FilmProcessing_gray::applyTMax(i, v.at("strength")); }},
        {"applyIlford", FilmProcessing_gray::kParameters,
         [](auto& i, auto& v) { return FilmProcessing_gray::applyIlford(i, v.at("strength")); }},
        {"applyFilm", FilmProcessing::kParameters,
         [](auto& i, auto& v) {
             return FilmProcessing::applyFilm("KD Ektar 100.jpg", i, v.at("radius"), v.at("opacity"), v.at("bloom"));
         }},
    };
    // The input is built anew for each render, but common is shared by all of them, unlike the
    // looks above, which are made fresh.
    for (const auto& c : cases)
        checkAgainstDeclaration(c.params, [&](const Values& v) { return render(c.apply(scene(), v)); }, c.name);
    // Later tests must not inherit the fixed time. A failed ASSERT inside checkAgainstDeclaration
    // leaves only that function, so this line is still reached.
    CommonProcessing::setGrainTimeSource(nullptr);
}

TEST(DeclaredParameters, ClampingKeepsStoredValuesInRange)
{
    const EffectParameter p{"bloom", -1, 1, 0};
    EXPECT_EQ(p.clamped(3.0f), 1.0f);
    EXPECT_EQ(p.clamped(-0.5f), -0.5f);
    // NaN compares false with both ends, so a plain clamp would let it through. Here it becomes 0,
    // the declared default.
    EXPECT_EQ(p.clamped(std::nanf("")), 0.0f);
    EXPECT_EQ(findParameter(Kiplo_Effector_Blossom::kParameters, "bloom")->minimum, -1.0f);
    // An undeclared name gives a null pointer, so callers must test the result before using it;
    // the line above dereferences it only because Blossom declares bloom.
    EXPECT_EQ(findParameter(Kiplo_Effector_Blossom::kParameters, "strength"), nullptr);
}
