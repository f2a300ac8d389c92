// The adjustment tables and their render.

#include "effectview_test_support.h"

#include "effectview/controls/Kiplo_EditControl.h"
#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <functional>
#include <initializer_list>
#include <string>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A list of controls by name and value (new objects, not the shared tables).
EditControlList controlsOf(std::initializer_list<std::pair<const char*, float>> values)
{
    EditControlList out;
    for (const auto& [name, value] : values) {
        // The constructor numbers are the same for each name, so only name and value vary. A
        // repeated name gives a second entry, kept in order, which the duplicate test depends on.
        out.push_back(std::make_shared<Kiplo_EditControl_Type>(name, "", 1.0f, -1.0f, 0.0f));
        out.back()->value = value;
    }
    return out;
}

} // namespace

TEST(EditControlTables, PhotoAndVideoTablesAreSharedAndStartAtZero)
{
    const EditControlList& photo = EditControl_Photo_List::controls();
    const EditControlList& video = EditControl_Video_List::controls();
    struct Row {
        const char* name;
        const char* icon;
        float min, max;
    };
    // One list of rows serves both tables: the photo table is the first ten, and the video table
    // adds Vignette.
    const Row rows[] = {
        {"Exposure", "plusminus.circle", -1, 1},   {"Bright", "sun.max.fill", -1, 1},
        {"Contrast", "circle.righthalf.filled", -1, 1}, {"Saturation", "drop.degreesign", -1, 1},
        {"Highlight", "circle.hexagongrid.circle", 0, 1}, {"Shadow", "circle.dotted.circle", -1, 1},
        {"Temperature", "thermometer.sun", -1, 1}, {"Tint", "eyedropper", -1, 1},
        {"Sharp", "righttriangle", -1, 1},         {"Noise", "eraser", 0, 1},
        {"Vignette", "circle.dashed.inset.filled", 0, 1},
    };
    ASSERT_EQ(photo.size(), 10u);
    ASSERT_EQ(video.size(), 11u);
    for (size_t i = 0; i < video.size(); ++i) {
        for (const EditControlList* table : {&photo, &video}) {
            // The loop runs to the video table's length, so at index 10 the photo table has no
            // entry and is passed over.
            if (i >= table->size())
                continue;
            const Kiplo_EditControl_Type& c = *(*table)[i];
            EXPECT_EQ(c.name, rows[i].name);
            EXPECT_EQ(c.icon, rows[i].icon);
            EXPECT_EQ(c.minValue, rows[i].min);
            EXPECT_EQ(c.maxValue, rows[i].max);
            EXPECT_EQ(c.defaultValue, 0.0f);
            // These are the shared objects themselves, so this holds only while nothing run
            // earlier has left a value in them.
            EXPECT_EQ(c.value, 0.0f);
        }
        if (i < photo.size()) {
            // Compares pointers, not contents: the rows look alike, yet setting a photo value must
            // not reach the video table.
            EXPECT_NE(photo[i], video[i]) << "the video table has objects of its own";
        }
    }
    // Made once: the same objects on every read.
    EXPECT_EQ(&EditControl_Photo_List::controls(), &photo);
    EXPECT_EQ(EditControl_Video_List::controls()[3], video[3]);
}

TEST(Kiplo_EditControl_Render, AValueSetThroughOneHolderReachesAnothersRender)
{
    Kiplo_EditControl_Render panelRender(EditControl_Photo_List::controls());
    Kiplo_EditControl_Render editorRender(EditControl_Photo_List::controls());
    // Written through one render and read through the other; both hold pointers to the same
    // control. Bright is scaled by 0.2, so 0.5 becomes a brightness of 0.1.
    panelRender.controls[1]->value = 0.5f; // Bright
    const gpu::Image picture = texturedPhoto();
    EXPECT_LT(difference(editorRender.render(picture), gpu::brightness(picture.unpremultiplied(), 0.1f)), 1e-6f);
}

TEST(Kiplo_EditControl_Render, UntouchedControlsAddNoStep)
{
    const gpu::Image straight = texturedPhoto();
    const gpu::Image premultiplied = straight.premultiplied();
    const gpu::Image opaque = colourfulImage(8, 8);
    // Three ways to have nothing to do: no controls, controls all at 0, and a name the render does
    // not know, ignored even at value 1.
    for (const EditControlList& list : {EditControlList{}, EditControl_Video_List::controls(), controlsOf({{"Unknown", 1}})}) {
        const Kiplo_EditControl_Render render(list);
        // Straight and opaque pictures come back as they are: no step at all.
        EXPECT_EQ(render.render(straight).identity(), straight.identity());
        EXPECT_EQ(render.render(opaque).identity(), opaque.identity());
        // A premultiplied picture only loses its premultiplication.
        const gpu::Image out = render.render(premultiplied);
        EXPECT_EQ(out.alphaType(), gpu::AlphaType::Unpremultiplied);
        // Removing the premultiplication is arithmetic on the pixels, so this compares within a
        // tolerance and not by identity.
        EXPECT_LT(difference(out, straight), 1e-6f);
    }
}

TEST(Kiplo_EditControl_Render, EachControlRunsItsStepWithItsAmount)
{
    const gpu::Image picture = texturedPhoto();
    const gpu::Image straight = picture.unpremultiplied();
    using Step = ImageStep;
    auto ci = ciStep;
    auto neutral = [&](double x, double y) { return ci("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{x, y}}}}); };
    // coreImage selects how the expected picture is made: through viaCoreImage for the filter
    // steps, or by calling the gpu function directly.
    struct Case {
        const char* name;
        float value;
        bool coreImage;
        Step expected;
    };
    // Several controls are not simply scaled. Temperature starts from 6500 and has two slopes:
    // below 0 it adds 11500 per unit, so −0.5 gives 12250; above 0 it takes off 4500 per unit, so
    // 0.5 gives 4250. Sharp is doubled below 0 and multiplied by 5 above. Highlight is inverted, 1
    // − value, so full highlight passes 0, and untouched highlight passes 1 beside a shadow value.
    // Contrast and Saturation are offsets from 1: Contrast −1 gives 1 − 0.5 = 0.5.
    const Case cases[] = {
        {"Bright", 1, false, [](const gpu::Image& i) { return gpu::brightness(i, 0.2f); }},
        {"Contrast", -1, false, [](const gpu::Image& i) { return gpu::contrast(i, 0.5f); }},
        {"Saturation", -1, false, [](const gpu::Image& i) { return gpu::saturation(i, 0.0f); }},
        {"Exposure", 1, false, [](const gpu::Image& i) { return gpu::exposure(i, 0.5f); }},
        {"Highlight", 1, true, ci("CIHighlightShadowAdjust", {{"inputHighlightAmount", 0.0}, {"inputShadowAmount", 0.0}})},
        {"Shadow", -1, true, ci("CIHighlightShadowAdjust", {{"inputHighlightAmount", 1.0}, {"inputShadowAmount", -0.5}})},
        {"Temperature", -1, true, neutral(18000, 0)},
        {"Temperature", -0.5f, true, neutral(12250, 0)},
        {"Temperature", 0.5f, true, neutral(4250, 0)},
        {"Temperature", 1, true, neutral(2000, 0)},
        {"Tint", 1, true, neutral(6500, -150)},
        {"Noise", 0.002f, true, ci("CINoiseReduction", {{"inputNoiseLevel", double(5.0f * 0.002f)}})},
        {"Sharp", -1, true, ci("CISharpenLuminance", {{"inputSharpness", -2.0}})},
        {"Sharp", 1, true, ci("CISharpenLuminance", {{"inputSharpness", 5.0}})},
        {"Vignette", 0.5f, true, ci("CIVignette", {{"inputIntensity", 1.5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        const gpu::Image out = Kiplo_EditControl_Render(controlsOf({{c.name, c.value}})).render(picture);
        // Both branches start from the unpremultiplied picture, since the render drops
        // premultiplication before its first step.
        const gpu::Image expected = c.coreImage ? viaCoreImage(straight, c.expected) : c.expected(straight).unpremultiplied();
        EXPECT_LT(difference(out, expected), 1e-6f);
        // Without this, a control whose step never ran could pass wherever the expected step has
        // hardly any effect.
        EXPECT_GT(difference(out, straight), 1e-3f) << "the step changes the picture";
        EXPECT_EQ(out.alphaType(), gpu::AlphaType::Unpremultiplied);
    }
}

TEST(Kiplo_EditControl_Render, StepsRunInTheirOrderAndTheLaterDuplicateWins)
{
    const gpu::Image picture = texturedPhoto();
    const gpu::Image straight = picture.unpremultiplied();
    // Every control at once, listed out of order, with a duplicate Bright.
    const EditControlList all = controlsOf({{"Vignette", 0.3f}, {"Sharp", 0.4f}, {"Noise", 0.2f}, {"Tint", -0.5f},
                                            {"Temperature", 0.3f}, {"Shadow", 0.6f}, {"Highlight", 0.5f},
                                            {"Exposure", -0.4f}, {"Saturation", 0.5f}, {"Contrast", 0.6f},
                                            {"Bright", 0.9f}, {"Bright", -0.5f}});
    // Read from the inside out: brightness, contrast, saturation, exposure, all before the Core
    // Image filters.
    const gpu::Image gpuStage =
        gpu::exposure(gpu::saturation(gpu::contrast(gpu::brightness(straight, -0.1f), 1.3f), 1.5f), -0.2f);
    const gpu::Image expected = viaCoreImage(gpuStage, [](const gpu::Image& in) {
        // Highlight and Shadow share one filter, and so do Temperature and Tint, so each pair is a
        // single step. The neutral point is 6500 − 4500 × 0.3 = 5150 with a tint of −0.5 × −150 =
        // 75.
        gpu::Image x = ciStep("CIHighlightShadowAdjust", {{"inputShadowAmount", 0.3}, {"inputHighlightAmount", 0.5}})(in);
        // double(0.3f) keeps the float's rounding, since the control holds a float; a plain 0.3
        // would be a slightly different number.
        x = ciStep("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{6500.0 - 4500.0 * double(0.3f), 75.0}}}})(x);
        x = ciStep("CINoiseReduction", {{"inputNoiseLevel", 1.0}})(x);
        x = ciStep("CISharpenLuminance", {{"inputSharpness", 2.0}})(x);
        return ciStep("CIVignette", {{"inputIntensity", double(3.0f * 0.3f)}})(x);
    });
    // Ten times the tolerance of the single-step test, leaving room for rounding over nine steps.
    EXPECT_LT(difference(Kiplo_EditControl_Render(all).render(picture), expected), 1e-5f);

    // The photo table has no vignette: setting a "Vignette" value elsewhere changes nothing.
    Kiplo_EditControl_Render photoRender(EditControl_Photo_List::controls());
    // Index 10 exists only in the video table. The identity check below also needs the ten photo
    // controls to be at 0.
    EditControl_Video_List::controls()[10]->value = 1;
    const gpu::Image opaque = colourfulImage(8, 8);
    EXPECT_EQ(photoRender.render(opaque).identity(), opaque.identity());
}
