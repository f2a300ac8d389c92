// The cinema presets and their apply.

#include "effectview_test_support.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "gpu/Filters.h"

#include <cmath>

using namespace kiplo;
using namespace kiplo::testing;

// Checks the cinema preset manager: its catalogue, and what applyPreset does with a preset. The
// catalogue is compared with a table of numbers and look types; the later tests compare
// applyPreset's picture with one built by hand from gpu::blend, gpu::saturation and the look. The
// steps run in a fixed order: palette overlay, saturation, look. A tone of 0 leaves out the
// overlay. applyPreset also writes vintage and the photo flag into the preset's own look, so looks
// carry state between calls and a hand-made look must be set up the same way.
TEST(Kiplo_photoCinemaPreset_Manager, CatalogueInOrderWithItsLooks)
{
    Kiplo_photoCinemaPreset_Manager manager;
    struct Row {
        const char* name;
        float grain, bloom, vintage, tone, blend, glitch, saturation;
        const char* look;
    };
    const Row rows[] = {
        {"Original", 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"DAY", 0.1f, 0, 0, -0.1f, 0.2f, 0, 0.1f, "Kiplo_Effector_Day"},
        {"CINEMA", 0.2f, 0.4f, 0.3f, 0, 0, 0, 0, "Kiplo_Effector_Cinema"},
        {"NAGATIVE", 0.3f, 0.5f, 0.2f, 0, 0, 0, 0, "Kiplo_Effector_Nagative"},
        {"DICA", 0, 0, 0, 0, 0, 0, 0, "Kiplo_Effector_Dica"},
        {"POLAROID", 0.2f, 0.3f, 0.3f, 0.5f, 0, 0, 0, "Kiplo_Effector_Polaroid"},
        {"TEAL", 0.2f, 0.5f, 0.2f, 0, 0, 0, 0, "Kiplo_Effector_Teal"},
        {"GLOW", 0, 0.4f, 0, 0, 0, 0, 0, "Kiplo_Effector_Glow"},
        {"HALO", 0, 0.4f, 0, 0.2f, 0, 0, 0, "Kiplo_Effector_Halo"},
        {"MINI", 0, 0.3f, 0.2f, 0.2f, 0, 0, 0, "Kiplo_Effector_Mini"},
        {"GHIBLI", 0.3f, 0.2f, 0.2f, 0, 0, 0, 0, "Kiplo_Effector_Ghibli"},
        {"VHS", 0.5f, 0.2f, 0.5f, -0.2f, 0, 0, 0, "Kiplo_Effector_VHS"},
        {"90's Cam", 0.2f, 0, 0, -0.4f, 0, 0, 0, "Kiplo_Effector_90cam"},
        {"8mm", 0.2f, 0.6f, 0.4f, 0.2f, 0, 0.1f, 0, "Kiplo_Effector_Camcorder"},
        {"16mm", 0.2f, 0.2f, 0.2f, 0.2f, 0, 0, 0, "Kiplo_Effector_16mm"},
        {"BW", 0.2f, 0.3f, 0.2f, 0, 0, 0, 0, "Kiplo_Effector_BW"},
        {"LALA", 0.2f, 0.4f, 0.3f, -0.75f, 0.1f, 0, 0.2f, "Kiplo_Effector_LALA"},
    };
    // Stops the test on a size mismatch, because the loop below indexes manager.presets by the
    // table's rows and could read past its end.
    ASSERT_EQ(manager.presets.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const Kiplo_PhotoCinemaPreset& p = *manager.presets[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.grain, r.grain);
        EXPECT_EQ(p.bloom, r.bloom);
        EXPECT_EQ(p.vintage, r.vintage);
        EXPECT_EQ(p.tone, r.tone);
        EXPECT_EQ(p.blend, r.blend);
        EXPECT_EQ(p.glitch, r.glitch);
        // Bright and blur have no column in the table because they are 0 in every preset; a preset
        // that uses one needs a new column.
        EXPECT_EQ(p.bright, 0.0f);
        EXPECT_EQ(p.blur, 0.0f);
        EXPECT_EQ(p.saturation, r.saturation);
        if (r.look) {
            ASSERT_TRUE(p.cinemaEffect);
            EXPECT_EQ(p.cinemaEffect->typeName(), r.look);
        } else {
            EXPECT_FALSE(p.cinemaEffect);
        }
    }
    // The mini look got its kernel; the lookup by name finds the first match.
    auto* mini = dynamic_cast<Kiplo_Effector_Mini*>(manager.presets[9]->cinemaEffect.get());
    // A wrong look type makes the cast give null, so the test stops here before the next line
    // dereferences it.
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->effect.name(), "VideoEffectShader_mini");
    // Compares pointers, so the lookup must return the catalogue's own object and not an equal
    // copy.
    EXPECT_EQ(manager.preset("NAGATIVE"), manager.presets[3]);
    // The lookup is case-sensitive and gives null for an unknown name, so callers must test the
    // result before dereferencing it.
    EXPECT_EQ(manager.preset("nagative"), nullptr);
    // Every kernel the manager holds exists.
    for (const gpu::Kernel* k : {&manager.effectKernel, &manager.blurKernel, &manager.bloomKernel, &manager.halationKernel,
                                 &manager.halationRedKernel, &manager.cinemaKernel})
        EXPECT_FALSE(k->isNull());
    // Each manager has looks of its own.
    Kiplo_photoCinemaPreset_Manager other;
    // applyPreset writes into the look, so a look shared by two managers would let one overwrite
    // the other's vintage.
    EXPECT_NE(other.presets[1]->cinemaEffect.get(), manager.presets[1]->cinemaEffect.get());
}

TEST(Kiplo_photoCinemaPreset_Manager, ApplyRunsOverlaySaturationAndLookInOrder)
{
    Kiplo_photoCinemaPreset_Manager manager;
    const gpu::Image picture = colourfulImage(32, 24);

    // "Original": the input itself.
    EXPECT_EQ(manager.applyPreset(picture, *manager.presets[0], 1).identity(), picture.identity());

    // "DICA": exactly its look's output.
    Kiplo_Effector_Dica dica;
    dica._isPhoto = true;
    // Zero difference is demanded because tone and saturation are 0 here: the look gets the
    // untouched picture, and no rounding comes in between.
    EXPECT_EQ(difference(manager.applyPreset(picture, *manager.preset("DICA"), 0.6f), dica.apply(picture, 0.6f)), 0.0f);

    // "LALA" at 0: overlay 410083 at 0.347 and saturation 1.2 still apply; the look gets 0.
    Kiplo_Effector_LALA lala;
    lala.vintage = 0.3f;
    lala._isPhoto = true;
    // The intensity follows from LALA's vintage: 0.2 + 0.3 / 2 = 0.35, and 0.2 + 1.2 × 0.35² =
    // 0.347. The colour is the palette's at tone -0.75, (65, 0, 131).
    const gpu::Image tinted = gpu::blend(gpu::Image::solid({0x41 / 255.0f, 0, 0x83 / 255.0f, 1}, {10, 10}), picture,
                                         gpu::BlendMode::Overlay, 0.347f);
    // The preset's saturation of 0.2 becomes the factor 1 + 0.2 = 1.2.
    EXPECT_LT(difference(manager.applyPreset(picture, *manager.preset("LALA"), 0), lala.apply(gpu::saturation(tinted, 1.2f), 0)),
              2e-6f);

    // "NAGATIVE" (index 3): no overlay (tone 0); its vintage reaches the look only.
    Kiplo_Effector_Nagative nagative;
    nagative.vintage = 0.2f;
    nagative._isPhoto = true;
    EXPECT_EQ(difference(manager.applyPreset(picture, *manager.presets[3], 0.8f), nagative.apply(picture, 0.8f)), 0.0f);
}

TEST(Kiplo_photoCinemaPreset_Manager, OverlayColourAndStrengthOfEachTonedPreset)
{
    // Each toned preset's overlay, checked without its look: a preset object with the same
    // numbers and no look.
    struct Case {
        const char* name;
        float r, g, b; // 0–255
        float intensity;
    };
    // The intensities fit s = 0.2 + vintage / 2 and then 0.2 + 1.2 s². For VHS, vintage 0.5 gives
    // s = 0.45 and 0.2 + 1.2 × 0.2025 = 0.443. For HALO, vintage 0 gives s = 0.2 and 0.248, so a
    // toned preset without vintage is still tinted.
    const Case cases[] = {
        {"DAY", 132.8f, 108.8f, 80.4f, 0.248f},   {"POLAROID", 0x65, 0x82, 0x40, 0.347f},
        {"HALO", 130.8f, 122.8f, 78.0f, 0.248f},  {"MINI", 130.8f, 122.8f, 78.0f, 0.308f},
        {"VHS", 131.6f, 83.6f, 26.8f, 0.443f},    {"90's Cam", 131.0f, 28.4f, 66.0f, 0.248f},
        {"8mm", 130.8f, 122.8f, 78.0f, 0.392f},   {"16mm", 130.8f, 122.8f, 78.0f, 0.308f},
        {"LALA", 0x41, 0x00, 0x83, 0.347f},
    };
    Kiplo_photoCinemaPreset_Manager manager;
    const gpu::Image picture = colourfulImage(16, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = manager.preset(c.name);
        ASSERT_TRUE(source);
        // Tone and vintage are the only numbers copied, so the overlay must depend on these two
        // alone: DAY's blend of 0.2 and LALA's saturation stay behind. With no look, the result is
        // the picture right after the overlay.
        Kiplo_PhotoCinemaPreset bare;
        bare.tone = source->tone;
        bare.vintage = source->vintage;
        const gpu::Image expected = gpu::blend(gpu::Image::solid({c.r / 255, c.g / 255, c.b / 255, 1}, {10, 10}), picture,
                                               gpu::BlendMode::Overlay, c.intensity);
        EXPECT_LT(difference(manager.applyPreset(picture, bare, 1), expected), 1e-5f);
    }
}

TEST(Kiplo_photoCinemaPreset_Manager, ApplySetsTheLooksVintageAndPhotoFlagEveryTime)
{
    Kiplo_photoCinemaPreset_Manager manager;
    Kiplo_PhotoCinemaPreset& vhs = *manager.preset("VHS");
    const gpu::Image picture = colourfulImage(16, 12);
    vhs.cinemaEffect->vintage = -3;
    vhs.cinemaEffect->_isPhoto = false;
    manager.applyPreset(picture, vhs, 0.2f);
    // Spoilt a second time, because an apply that set the look up just once would otherwise pass.
    vhs.cinemaEffect->vintage = 9;
    manager.applyPreset(picture, vhs, 0.9f);
    // 0.5 is VHS's own vintage; the caller's 0.9 is the look's intensity and does not change it.
    EXPECT_EQ(vhs.cinemaEffect->vintage, 0.5f);
    EXPECT_TRUE(vhs.cinemaEffect->_isPhoto);
    // An empty picture stays empty.
    EXPECT_TRUE(manager.applyPreset(gpu::Image(), *manager.preset("LALA"), 1).isEmpty());
}

namespace {

// Stands in for a preset's look: keeps what it is given and hands back a picture of its own.
class RecordingLook : public Kiplo_Effector {
public:
    gpu::Image apply(const gpu::Image& image, float value) override
    {
        // Vintage and the photo flag are copied during the call, so the test sees what the look
        // had while rendering and not what was written later.
        input = image;
        strength = value;
        vintageSeen = vintage;
        photoSeen = _isPhoto;
        return output;
    }
    gpu::Image input, output = flatImage(3, 3, {0.1f, 0.2f, 0.3f, 1});
    // No row expects -1, so a look that was not called fails the checks on strength and vintage.
    float strength = -1, vintageSeen = -1;
    bool photoSeen = false;
};

} // namespace

TEST(Kiplo_photoCinemaPreset_Manager, EveryPresetIsItsDeclaredStepsInOrder)
{
    // Each preset as its steps: the palette overlay (colour 0–255 and the blend's intensity),
    // then the saturation factor, then its look with the preset's vintage, in photo mode, at the
    // caller's intensity. 0 marks a step the preset leaves out.
    struct Row {
        const char* name;
        float r, g, b, overlay;
        float saturation;
        float vintage;
    };
    // Grain, bloom, glitch and blend have no column because applyPreset makes no step of its own
    // from them: CINEMA has grain 0.2 and bloom 0.4, yet its look must receive the picture
    // unchanged.
    const Row rows[] = {
        {"DAY", 132.8f, 108.8f, 80.4f, 0.248f, 1.1f, 0},
        {"CINEMA", 0, 0, 0, 0, 0, 0.3f},
        {"NAGATIVE", 0, 0, 0, 0, 0, 0.2f},
        {"DICA", 0, 0, 0, 0, 0, 0},
        {"POLAROID", 0x65, 0x82, 0x40, 0.347f, 0, 0.3f},
        {"TEAL", 0, 0, 0, 0, 0, 0.2f},
        {"GLOW", 0, 0, 0, 0, 0, 0},
        {"HALO", 130.8f, 122.8f, 78.0f, 0.248f, 0, 0},
        {"MINI", 130.8f, 122.8f, 78.0f, 0.308f, 0, 0.2f},
        {"GHIBLI", 0, 0, 0, 0, 0, 0.2f},
        {"VHS", 131.6f, 83.6f, 26.8f, 0.443f, 0, 0.5f},
        {"90's Cam", 131.0f, 28.4f, 66.0f, 0.248f, 0, 0},
        {"8mm", 130.8f, 122.8f, 78.0f, 0.392f, 0, 0.4f},
        {"16mm", 130.8f, 122.8f, 78.0f, 0.308f, 0, 0.2f},
        {"BW", 0, 0, 0, 0, 0, 0.2f},
        {"LALA", 0x41, 0x00, 0x83, 0.347f, 1.2f, 0.3f},
    };
    const gpu::Image picture = colourfulImage(16, 12);
    Kiplo_photoCinemaPreset_Manager manager;
    ASSERT_EQ(manager.presets.size(), std::size(rows) + 1); // and "Original", the picture itself
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto preset = manager.preset(row.name);
        ASSERT_TRUE(preset);
        ASSERT_TRUE(preset->cinemaEffect);
        auto look = std::make_unique<RecordingLook>();
        // Taken before the move: the pointer changes hands but the object stays where it is, so
        // the reference stays good while the preset owns the look.
        RecordingLook& seen = *look;
        preset->cinemaEffect = std::move(look);
        const gpu::Image out = manager.applyPreset(picture, *preset, 0.7f);

        gpu::Image expected = picture;
        if (row.overlay > 0)
            expected = gpu::blend(gpu::Image::solid({row.r / 255, row.g / 255, row.b / 255, 1}, {10, 10}), expected,
                                  gpu::BlendMode::Overlay, row.overlay);
        // Saturation works on the tinted picture. The other order would give other colours for DAY
        // and LALA, the two rows that have both steps.
        if (row.saturation > 0)
            expected = gpu::saturation(expected, row.saturation);
        // Checks what reached the look, because the recording look returns the same picture
        // whatever it is given.
        EXPECT_LT(difference(seen.input, expected), 2e-6f);
        EXPECT_EQ(seen.strength, 0.7f);
        EXPECT_EQ(seen.vintageSeen, row.vintage);
        EXPECT_TRUE(seen.photoSeen);
        // The same identity, not just equal pixels: nothing may be rendered after the look.
        EXPECT_EQ(out.identity(), seen.output.identity()) << "the look's picture is the preset's";
    }
}
