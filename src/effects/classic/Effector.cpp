/*
 * Applies the classic photo effects and runs a recipe's list of them as one chain. A concrete
 * effector loads its stored strength when constructed; its apply turns one image into another and
 * hands it to a completion. EffectRecipe sorts the effectors and links those completions: each
 * answer goes into a shared holder and starts the next effector, until the last image reaches the
 * caller. Strengths are stored twice, under the effector's own key and under one built from the
 * recipe and effector names. Register the defaults before building effectors, because construction
 * is when they look up their keys.
 */
#include "effects/classic/Effector.h"

#include "core/settings/CameraSettings.h"
#include "effects/FilmProcessing.h"
#include "effects/KernelCall.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effects/glitter/MetalGlitterEffect.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "resources/RecipeNames.h"

#include <cmath>

namespace kiplo {

// ---- Effector

Effector::Effector() = default;
Effector::~Effector() = default;

// Sets the key before the derived constructor calls loadRadius, which looks the value up by it;
// the class default stays when nothing usable is stored.
Effector::Effector(const EffectorStrength& strength) : radius(strength.classDefault), saveKey(strength.key) {}

void Effector::apply(const gpu::Image&, const Completion&) {}

float Effector::savedValue(float r)
{
    // 32-bit products such as 0.53 × 100 = 52.999996 must not floor to 52: a stored strength
    // would lose a hundredth on every apply.
    return float(std::floor(double(r) * 100.0 + 1e-4) / 100.0);
}

void Effector::saveRadius()
{
    const float v = savedValue(radius);
    log("saveRadius : " + toText(v));
    UserDefaults::standard().set(saveKey, Value(double(v)));
}

void Effector::loadRadius()
{
    // Only a finite number, finite as a float too: a NaN or an infinity would reach the renderers.
    const std::optional<double> stored = camera_settings::storedStrength(saveKey);
    // A double such as 1e300 is finite but becomes infinite as a float, hence the test on the
    // narrowed value.
    if (!stored || !std::isfinite(float(*stored)))
        return;
    const float v = float(*stored);
    log("loadRadius " + saveKey + " : " + toText(v));
    radius = v;
}

// ---- members

Effector_Grain::Effector_Grain() : Effector(kStrength)
{
    effectPriority = 100;
    name = "Film Grain";
    type = {"Color Grading", "effectTypeIcon_color", "Applies a blur effect"};
    loadRadius();
}

void Effector_Grain::apply(const gpu::Image& image, const Completion& completion)
{
    // Within a chain this call starts the next effector before it returns, so the strength is
    // stored after that.
    completion(CommonProcessing::applyGrainAndBloom(image, radius, 0));
    saveRadius();
}

Effector_Bloom::Effector_Bloom() : Effector(kStrength)
{
    effectPriority = 1;
    name = "Lens Bloom";
    type = {"Effect", "effectTypeIcon_effect", "Applies a sharpening effect"};
    loadRadius();
}

void Effector_Bloom::apply(const gpu::Image& image, const Completion& completion)
{
    // Strength 0.3 adds 0.06 stops; at 0 the exposure shift is zero and the composite is skipped.
    gpu::Image p = gpu::exposure(image, radius * 0.2f);
    if (radius != 0)
        p = CommonProcessing::common().bloomComposite(p, radius);
    completion(p);
    saveRadius();
}

Effector_Beauty::Effector_Beauty() : Effector(kStrength)
{
    effectPriority = 2;
    name = "Beauty & median";
    type = {"Overlay", "effectTypeIcon_beauty", "Adds a vignette effect"};
    loadRadius();
}

int32_t Effector_Beauty::blurRadius(float r)
{
    // Truncation turns 0.3 into radius 4 (from 4.5) and 0.06 into 0 (from 0.9). A NaN or an
    // infinity has no defined integer conversion, so it counts as 0 too.
    const float scaled = r * 15.0f;
    return std::isfinite(scaled) ? int32_t(scaled) : 0;
}

void Effector_Beauty::apply(const gpu::Image& image, const Completion& completion)
{
    const int32_t r = blurRadius(radius);
    saveRadius();
    log("Effector_Beauty : " + toText(r));
    if (r == 0) {
        completion(image);
        return;
    }
    surfaceBlur.emplace(r);
    surfaceBlur->inputImage = image;
    const gpu::Image out = surfaceBlur->outputImage();
    // The task may run after this call has returned, so it holds its own copies of the completion
    // and the result.
    MainQueue::async([completion, out] { completion(out); });
}

Effect_Glitter::Effect_Glitter() : Effector(kStrength)
{
    effectPriority = 0;
    name = "Cross Filter";
    type = {"Cross filter (Glitter)", "effectTypeIcon_glitter", "Adds a glitter effect"};
    loadRadius();
}

void Effect_Glitter::apply(const gpu::Image& image, const Completion& completion)
{
    if (radius == 0) {
        completion(image);
        return;
    }
    log("Effect_Glitter > applyEffect");
    const auto texture = GpuTextureManager::shared().makeTexture(image);
    if (!texture) {
        completion(image);
        return;
    }
    MetalGlitterEffect effect;
    effect.setupBuffers();
    // The callback borrows the completion and the effect is a local, so run has to answer before
    // it returns. Strength 0.3 passes 0.76 and 0.45.
    effect.run(*texture, radius * 1.2f + 0.4f, radius * 1.5f, [&completion](const gpu::Texture& out) {
        completion(gpu::Image::fromBuffer(out.buffer(), true));
    });
    saveRadius();
}

EffectOverlay_FilmBurn::EffectOverlay_FilmBurn() : EffectOverlay_FilmBurn(std::make_shared<ClosedRangeRandom>()) {}

EffectOverlay_FilmBurn::EffectOverlay_FilmBurn(std::shared_ptr<ClosedRangeRandom> random)
    : Effector(kStrength), random_(std::move(random))
{
    effectPriority = 100;
    name = "Film Burn (Random)";
    type = {"FilmBurn", "effectTypeIcon_filmBurn", "Adds a vignette effect"};
    loadRadius();
}

FilmBurnUniforms EffectOverlay_FilmBurn::drawUniforms(float r)
{
    // At strength 0.5 the width falls in 5 to 15 and the position in 0 to 50, while rotation and
    // pattern ignore the strength. With a seeded generator the order of the draws decides the
    // values, so reordering these lines changes the result.
    FilmBurnUniforms u;
    u.width = random_->next(10, 30) * r;
    u.intensity = random_->next(90, 100) * r;
    u.position = random_->next(0, 100) * r;
    u.distortion = random_->next(50, 80) * r;
    u.rotation = random_->next(0, 360);
    u.patternType = random_->nextInt(0, 3);
    return u;
}

void EffectOverlay_FilmBurn::apply(const gpu::Image& image, const Completion& completion)
{
    // Stored ahead of the zero test, so a strength of 0 is remembered too.
    saveRadius();
    log("EffectOverlay_FilmBurn radius > " + toText(radius));
    if (radius == 0) {
        completion(image);
        return;
    }
    const FilmBurnUniforms u = drawUniforms(radius);
    const gpu::Kernel kernel = gpu::Kernel::named("FilmRoll_FilmBurn");
    const gpu::Image out =
        kernel ? runKernel(kernel, image, {{"uniforms", u.data()}}, gpu::PixelFormat::RGBA16F) : image;
    // When the kernel isn't found, the result is the input image itself; the identity test catches
    // that case alongside an empty result.
    if (out.isEmpty() || out.identity() == image.identity()) {
        completion(image);
        return;
    }
    log("applyFilmBurnEffect > <Image " + toText(out.pixelWidth()) + "x" + toText(out.pixelHeight()) +
        " RGBA16F>");
    completion(out);
}

// ---- defaults

Dict classicEffectDefaults()
{
    Dict defaults;
    for (const EffectorStrength& s : kClassicStrengths)
        defaults.emplace(std::string(s.key), Value(s.registeredDefault));
    return defaults;
}

void registerClassicEffectDefaults()
{
    // Written only where the store holds nothing: an existing value of any kind is kept.
    auto& defaults = UserDefaults::standard();
    for (const EffectorStrength& s : kClassicStrengths)
        if (const std::string key(s.key); !defaults.contains(key))
            defaults.set(key, Value(s.registeredDefault));
}

// ---- EffectRecipe

EffectRecipe EffectRecipe::makeDefault()
{
    EffectRecipe recipe;
    recipe.imageName = std::string(resources::kRecipeSampleImage);
    recipe.name = "Recipe";
    recipe.subname = "Effect / Bloom";
    // defaultRadius pairs with this list by index, so change both together. The run order differs:
    // priorities 0, 1, 2, 100, 100 give glitter, bloom, beauty, grain, burn, where the last two
    // tie and keep their list order.
    recipe.effectList = {std::make_shared<Effector_Grain>(), std::make_shared<Effector_Beauty>(),
                         std::make_shared<Effector_Bloom>(), std::make_shared<Effect_Glitter>(),
                         std::make_shared<EffectOverlay_FilmBurn>()};
    recipe.defaultRadius = {0.3f, 0.3f, 0.3f, 0.0f, 0.0f};
    return recipe;
}

std::vector<std::shared_ptr<Effector>> EffectRecipe::sortedByPriority(std::vector<std::shared_ptr<Effector>> list)
{
    // Sorts its own copy, which leaves the recipe's list matched with defaultRadius; entries must
    // not be null.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->effectPriority < b->effectPriority; });
    return list;
}

void EffectRecipe::applyEffect(size_t n, std::vector<std::shared_ptr<Effector>> list,
                               std::shared_ptr<gpu::Image> holder, Effector::Completion completion)
{
    if (n >= list.size()) {
        completion(*holder);
        return;
    }
    const std::shared_ptr<Effector> effector = list[n];
    const gpu::Image current = *holder; // the holder changes while the effector may still run
    // Captured by value, so that the list, the holder and the running effector outlive this call
    // when the answer comes later from the main queue.
    effector->apply(current, [n, list, holder, completion, effector](const gpu::Image& out) {
        log("------ > " + effector->name);
        *holder = out;
        applyEffect(n + 1, list, holder, completion);
    });
}

void EffectRecipe::apply(const gpu::Image& image, Effector::Completion completion) const
{
    applyEffect(0, sortedByPriority(effectList), std::make_shared<gpu::Image>(image), std::move(completion));
}

std::string EffectRecipe::intensityKey(const EffectRecipe& recipe, const Effector& effector)
{
    return recipe.name + "_" + effector.name + "_effectIntensity";
}

void EffectRecipe::saveIntensity(const EffectRecipe& recipe, const Effector& effector, float x)
{
    // Rounds where saveRadius floors: 0.537 is kept as 0.54 here and as 0.53 under the effector's
    // own key.
    const float v = std::round(x * 100.0f) / 100.0f;
    auto& defaults = UserDefaults::standard();
    defaults.set(intensityKey(recipe, effector), Value(double(v)));
    defaults.synchronize();
}

} // namespace kiplo
