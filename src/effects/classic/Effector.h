#pragma once
// The classic effectors: photo effects with one strength ("radius", 0…1) each, stored per
// effector class in the user defaults, and the recipe that runs a list of them one after
// another. Effectors run on the caller's thread and answer there, except the beauty effector,
// whose non-zero result arrives on the main queue; one recipe runs one chain at a time.

#include "effects/EffectParameters.h"
#include "effects/FilmBurnUniforms.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Image.h"
#include "platform/Value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo {

struct EffectType {
    std::string name;
    std::string thumnail; // an icon image name (spelled so throughout the system)
    std::string description;
};

// Where an effector keeps its strength: the user-defaults key, the strength a new effector
// holds until it loads a stored one, and the default the camera screen registers for the key.
// Stored settings files hold these keys and registered values; they never change.
struct EffectorStrength {
    std::string_view key;
    float classDefault;
    double registeredDefault;
};

class Effector {
public:
    using Completion = std::function<void(const gpu::Image&)>;

    Effector();
    virtual ~Effector();

    // The strength as a declared parameter ("radius"); the base declares none.
    virtual EffectParameters parameters() const { return {}; }

    // Run order among effectors, ascending.
    int effectPriority = 100;
    // Strength 0…1.
    float radius = 0;
    EffectType type;
    // Display name; also part of the recipe intensity key.
    std::string name;
    std::string thumnail;
    // The user-defaults key of `radius`.
    std::string saveKey;

    // Calls `completion` exactly once with the result. The base does nothing.
    virtual void apply(const gpu::Image& image, const Completion& completion);
    // Stores floor(radius × 100) / 100 under `saveKey` (logged "saveRadius : ").
    virtual void saveRadius();
    // Takes the finite number stored under `saveKey`, narrowed to a 32-bit float (logged
    // "loadRadius "); anything else (absent, text, a Bool, NaN, an infinity) leaves `radius`.
    virtual void loadRadius();

    // The value saveRadius stores: floor(r × 100) / 100, where a product a hair below a whole
    // number counts as that number (so a stored 0.53 is saved back as 0.53, not 0.52).
    static float savedValue(float r);

protected:
    // Takes the key and the class default of `strength`.
    explicit Effector(const EffectorStrength& strength);
};

// The declared strength of an effector that hands its input back at 0.
constexpr EffectParameter strengthParameter(const EffectorStrength& strength)
{
    return {"radius", 0, 1, strength.classDefault, 0.0f};
}

class Effector_Grain : public Effector {
public:
    static constexpr EffectorStrength kStrength{"key_filmgrain", 0.4f, 0.4};
    static constexpr EffectParameter kParameters[] = {strengthParameter(kStrength)};
    EffectParameters parameters() const override { return kParameters; }

    Effector_Grain();
    // Grain "VideoEditFilmGrain" at `radius`, no bloom; synchronous.
    void apply(const gpu::Image& image, const Completion& completion) override;
};

class Effector_Bloom : public Effector {
public:
    static constexpr EffectorStrength kStrength{"key_bloomEffect", 0.3f, 0.3};
    static constexpr EffectParameter kParameters[] = {strengthParameter(kStrength)};
    EffectParameters parameters() const override { return kParameters; }

    Effector_Bloom();
    // Exposure + radius × 0.2 stops, then the bloom composite at `radius`; synchronous.
    void apply(const gpu::Image& image, const Completion& completion) override;
};

class Effector_Beauty : public Effector {
public:
    // The class default differs from the registered one; effectors made before the camera screen
    // registers its defaults start from it.
    static constexpr EffectorStrength kStrength{"key_selfieBeauty", 0.2f, 0.3};
    static constexpr EffectParameter kParameters[] = {strengthParameter(kStrength)};
    EffectParameters parameters() const override { return kParameters; }

    Effector_Beauty();
    // The filter of the last application.
    std::optional<SurfaceBlurFilter> surfaceBlur;
    // Surface blur of radius trunc(radius × 15): none (an immediate answer) when that is 0,
    // else the result arrives on the main queue.
    void apply(const gpu::Image& image, const Completion& completion) override;
    static int32_t blurRadius(float radius);
};

class Effect_Glitter : public Effector {
public:
    // The class default differs from the registered one; effectors made before the camera screen
    // registers its defaults start from it.
    static constexpr EffectorStrength kStrength{"key_glitterEffect", 0.3f, 0.0};
    static constexpr EffectParameter kParameters[] = {strengthParameter(kStrength)};
    EffectParameters parameters() const override { return kParameters; }

    Effect_Glitter();
    // Glints at the photo's bright spots; 0 hands the image on without storing anything.
    void apply(const gpu::Image& image, const Completion& completion) override;
};

class EffectOverlay_FilmBurn : public Effector {
public:
    static constexpr EffectorStrength kStrength{"key_FilmBurn", 0, 0.0};
    static constexpr EffectParameter kParameters[] = {strengthParameter(kStrength)};
    EffectParameters parameters() const override { return kParameters; }

    EffectOverlay_FilmBurn();
    // Draws come from `random` (tests seed it).
    explicit EffectOverlay_FilmBurn(std::shared_ptr<ClosedRangeRandom> random);
    // A new random light leak ("FilmRoll_FilmBurn") on every call; 0 hands the image on.
    void apply(const gpu::Image& image, const Completion& completion) override;
    // The shape for strength r: width [10, 30] r, intensity [90, 100] r, position [0, 100] r,
    // distortion [50, 80] r, rotation [0, 360], pattern 0…3.
    FilmBurnUniforms drawUniforms(float r);

private:
    std::shared_ptr<ClosedRangeRandom> random_;
};

// The effectors' strengths, in the order the camera screen registers their defaults.
inline constexpr std::array<EffectorStrength, 5> kClassicStrengths = {
    Effector_Grain::kStrength, Effector_Bloom::kStrength, Effect_Glitter::kStrength, Effector_Beauty::kStrength,
    EffectOverlay_FilmBurn::kStrength};

// The defaults the camera screen registers for the effectors' keys (doubles).
Dict classicEffectDefaults();
// Registers them with the standard user defaults (they answer only for keys holding nothing).
void registerClassicEffectDefaults();

class EffectRecipe {
public:
    std::string imageName;
    std::string name;
    std::string subname;
    std::vector<std::shared_ptr<Effector>> effectList;
    std::vector<float> defaultRadius;

    // "Recipe" ("RT_Leica.png", "Effect / Bloom"): grain, beauty, bloom, glitter, burn with
    // default strengths 0.3, 0.3, 0.3, 0, 0.
    static EffectRecipe makeDefault();

    // The list sorted by ascending priority, equal priorities in list order.
    static std::vector<std::shared_ptr<Effector>> sortedByPriority(std::vector<std::shared_ptr<Effector>> list);

    // Runs list[n], list[n + 1], … each on the image in `holder`, logging "------ > " and the
    // effector's name as each answers, then hands the last image to `completion`. The chain
    // continues on whatever thread an effector answered on.
    static void applyEffect(size_t n, std::vector<std::shared_ptr<Effector>> list,
                            std::shared_ptr<gpu::Image> holder, Effector::Completion completion);
    // The recipe's list sorted by priority and run from the start over `image`.
    void apply(const gpu::Image& image, Effector::Completion completion) const;

    // "<recipe name>_<effector name>_effectIntensity".
    static std::string intensityKey(const EffectRecipe& recipe, const Effector& effector);
    // Stores round(x × 100) / 100 (halves away from zero, 32-bit) under the intensity key and
    // writes the user defaults.
    static void saveIntensity(const EffectRecipe& recipe, const Effector& effector, float x);
};

} // namespace kiplo
