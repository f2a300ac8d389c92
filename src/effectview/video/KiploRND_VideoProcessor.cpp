/*
 * Turns the video editor's stored settings into numbers and a lookup table, and runs single image
 * steps with them. The constructor fills in missing defaults, reads the settings and then hands
 * the Core Image filters to their wrappers. Later changes come in through loadSettings and
 * changeLutFile, and the apply steps use whatever the fields hold at the time of the call. One
 * shared set of hooks, guarded by a mutex, lets the processor reach the editor on screen without
 * holding a pointer to it.
 */
#include "effectview/video/KiploRND_VideoProcessor.h"

#include "effects/FilmProcessing.h"
#include "effects/KernelCall.h"
#include "gpu/Filters.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiplo {

namespace {

// The mutex guards all three functions. An empty function means that no editor is registered for
// that call.
struct CurrentEditor {
    std::mutex mutex;
    std::function<void()> updateSpeed;
    std::function<void(VideoHoldPhase)> held;
    std::function<void()> layout;
};

CurrentEditor& currentEditor()
{
    static SharedInstance<CurrentEditor> instance;
    return instance.get();
}

// The member pointer picks the hook, so one locked assignment serves all three. Registering an
// empty function clears the hook.
template <class Fn>
void registerHook(Fn CurrentEditor::*member, Fn fn)
{
    auto& current = currentEditor();
    std::lock_guard lock(current.mutex);
    current.*member = std::move(fn);
}

// Runs the hook outside the lock (it may register again); false without one.
template <class Fn, class... Args>
bool runHook(Fn CurrentEditor::*member, Args... args)
{
    // Calling a copy keeps the callable alive to the end of the call, even if the hook is replaced
    // or cleared meanwhile.
    Fn fn;
    {
        auto& current = currentEditor();
        std::lock_guard lock(current.mutex);
        fn = current.*member;
    }
    if (!fn)
        return false;
    fn(args...);
    return true;
}

// A number of the settings as single precision: anything else (missing, text, not finite)
// reads as 0.
float storedNumber(const char* key)
{
    const auto v = UserDefaults::standard().optionalDouble(key);
    return v && std::isfinite(*v) ? float(*v) : 0.0f;
}

} // namespace

void KiploRND_VideoEditor_Current::setUpdateSpeed(std::function<void()> updateSpeed)
{
    registerHook(&CurrentEditor::updateSpeed, std::move(updateSpeed));
}

bool KiploRND_VideoEditor_Current::updateSpeed() { return runHook(&CurrentEditor::updateSpeed); }

void KiploRND_VideoEditor_Current::setVideoViewLongPressed(std::function<void(VideoHoldPhase)> held)
{
    registerHook(&CurrentEditor::held, std::move(held));
}

bool KiploRND_VideoEditor_Current::videoViewLongPressed(VideoHoldPhase phase)
{
    return runHook(&CurrentEditor::held, phase);
}

void KiploRND_VideoEditor_Current::setLayoutAnimated(std::function<void()> layout)
{
    registerHook(&CurrentEditor::layout, std::move(layout));
}

bool KiploRND_VideoEditor_Current::layoutAnimated() { return runHook(&CurrentEditor::layout); }

KiploRND_VideoProcessor::KiploRND_VideoProcessor()
    : bignette_CiFilter(ci::Filter::named("CIVignette")),
      bloom_CiFilter(ci::Filter::named("CIBloom")),
      noise_CiFilter(ci::Filter::named("CINoiseReduction")),
      effectKernel(gpu::Kernel::named("VideoEditFilmGrain")),
      halationKernel(gpu::Kernel::named("VideoEditorShader_Halation")),
      halationRedKernel(gpu::Kernel::named("VideoEditorShader_Halation_RED")),
      cinemaKernel(gpu::Kernel::named("VideoEditorShader_Cinema"))
{
    // The defaults must go in first: on an empty store the reads below would otherwise give 0 for
    // the strengths, the lookup intensity and the speed.
    writeMissingDefaults();
    readStrengths();
    // The speed field starts at 1, so a stored speed of 2 already runs the updateSpeed hook from
    // here, while the processor is still being built.
    loadSettings();
    changeLutFile();
    bignette_Filter.ciFilter = bignette_CiFilter;
    bloom_Filter.ciFilter = bloom_CiFilter;
    noise_Filter.ciFilter = noise_CiFilter;
}

KiploRND_VideoProcessor::~KiploRND_VideoProcessor() = default;

void KiploRND_VideoProcessor::writeMissingDefaults()
{
    auto& defaults = UserDefaults::standard();
    const std::pair<const char*, Value> table[] = {
        {VideoEditKey::FilterName, Value("KD Ektar 100.jpg")}, {VideoEditKey::FilterRadius, Value(0.7)},
        {VideoEditKey::Bloom, Value(0.5)},                     {VideoEditKey::Grain, Value(0.5)},
        {VideoEditKey::Vintage, Value(0.5)},                   {VideoEditKey::Tone, Value(0.5)},
        {VideoEditKey::Speed, Value(1.0)},
    };
    // Keys that already hold something are left alone, so making another processor doesn't undo
    // the user's choices.
    for (const auto& [key, value] : table)
        if (!defaults.object(key))
            defaults.set(key, value);
}

void KiploRND_VideoProcessor::readStrengths()
{
    bloom = storedNumber(VideoEditKey::Bloom);
    grain = storedNumber(VideoEditKey::Grain);
    vintage = storedNumber(VideoEditKey::Vintage);
    tone = storedNumber(VideoEditKey::Tone);
}

void KiploRND_VideoProcessor::changeLutFile()
{
    const std::string name = UserDefaults::standard().string(VideoEditKey::FilterName).value_or("Nature.png");
    const float intensity = storedNumber(VideoEditKey::FilterRadius);
    if (const auto table = FilmProcessing::loadBundleTable(name)) {
        lutFilter.setLookupImage(*table);
    } else {
        log("Error: LUT 파일 '" + name + "'을 찾을 수 없습니다.");
        useLut = false;
    }
    // Set on both paths, so a table kept after a failed load still takes the new intensity.
    lutFilter.intensity = intensity;
    log("changeLutFile fileName : " + name);
}

void KiploRND_VideoProcessor::loadSettings(std::shared_ptr<Kiplo_Effector> newEffector)
{
    // Without a new look the current one stays, clip state included; a slider change reloads just
    // the numbers this way.
    if (newEffector) {
        effector = std::move(newEffector);
        effector->resetClipState();
    }
    readStrengths();
    // The new speed is stored before the hook runs, so a hook that loads the settings again finds
    // no difference and doesn't recurse. The exact comparison works because storedNumber filters
    // out NaN, which would count as a change at each load.
    const float oldSpeed = speed;
    speed = storedNumber(VideoEditKey::Speed);
    if (speed != oldSpeed)
        KiploRND_VideoEditor_Current::updateSpeed();
}

gpu::Image KiploRND_VideoProcessor::applyVintage(const gpu::Image& image) const
{
    if (vintage == 0.0f)
        return image;
    // A vintage of 0.5 gives radius 0.425 here and contrast 1.05 below. The floating-point format
    // keeps the kernel's result from being rounded to 8 bits before the contrast step.
    const gpu::Image graded = runKernel(cinemaKernel, image, {{"radius", vintage * 0.85f}}, gpu::PixelFormat::RGBA32F);
    return gpu::contrast(graded, 1.0f + 0.1f * vintage);
}

gpu::Image KiploRND_VideoProcessor::applyGrain(const gpu::Image& image) const
{
    if (grain == 0.0f)
        return image;
    const double w = image.width(), h = image.height();
    // Taking the longer side treats portrait and landscape alike: 1080 × 1920 gives 1, and 3840 ×
    // 2160 gives 2, so a grain of 0.5 becomes a radius of 1.
    const float s = float(std::max(w, h) / 1920.0);
    // This step only reads renderCount; the kernel's time stands still unless the owner advances
    // it between frames.
    return runKernel(effectKernel, image,
                     {{"time", renderCount},
                      {"radius", grain * s},
                      {"width", uint64_t(image.pixelWidth())},
                      {"height", uint64_t(image.pixelHeight())}},
                     gpu::PixelFormat::RGBA32F);
}

gpu::Image KiploRND_VideoProcessor::applyHalation(const gpu::Image& image) const
{
    if (bloom == 0.0f)
        return image;
    // Unlike the grain radius, bloom goes in without scaling by the image size.
    return runKernel(halationKernel, image, {{"radius", bloom}}, gpu::PixelFormat::RGBA32F);
}

// Works on the fields only: the stored settings stay and no updateSpeed hook runs. A later
// loadSettings brings the strengths back, but it doesn't refill the table or the wrappers.
void KiploRND_VideoProcessor::reset()
{
    lutFilter.setLookupImage({});
    lutFilter.intensity = 0;
    useLut = false;
    bloom = grain = vintage = tone = 0;
    speed = 1;
    blockEffect = false;
    // Drops the processor's share of the look without calling the look itself, which lives on if
    // someone else holds it.
    effector.reset();
    bignette_Filter.ciFilter = {};
    bloom_Filter.ciFilter = {};
    noise_Filter.ciFilter = {};
    renderCount = 0;
    isExportMode = false;
    currentRenderSize = {1920, 1080};
}

} // namespace kiplo
