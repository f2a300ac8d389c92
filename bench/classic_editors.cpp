// The classic image editor's renders, all eight values at 0.5 with the preset "CINEMA", the
// "Film Burn" texture of cell 0, the "DATE" print of cell 0 and the film "KD Gold 200.jpg" at 0.7:
//   BM_ImageEditPreview    a 1920 × 1440 picture through the chain to 8 bits, timed in turn with
//                          the chain's floor: the picture's bytes read to floats and written back
//                          as 8-bit RGBA in parallel rows, as any chain reads and encodes each
//                          pixel once; goal 150 ms (on 4 cores: taskset -c 0-3). "/synthetic" on
//                          the synthetic frame, "/photos" on the real photos (one a round, at
//                          their own scale, mirrored to fill the picture). Also the longest
//                          applyEffectChange on the interface thread ("apply_max_ms", goal 2 ms).
//   BM_ImageEditBurst      30 changes 5 ms apart on the editor: the last one shown within two
//                          previews of it ("last_in_previews", goal ≤ 2).
//   BM_ImageEditShare12MP  a 4032 × 3024 photo to JPEG 0.99 through the editor's share render
//                          (goal 2.5 s), the resident memory after the 5th share against the 1st
//                          ("growth_MiB", goal ≤ 150) and the longest the interface thread went
//                          without turning ("blocked_max_ms", goal ≤ 50).
//   BM_PortraitEffect1200x900  the bare portrait effect at 0.5, 0.5, 0.5 on a 1200 × 900 photo,
//                          rendered: the peer of the dial step.
//   BM_PortraitEditDial    the portrait editor's panel given a 4032 × 3024 photo and its matte,
//                          then one dial step until its picture (the 1200 × 900 preview cut 1:1)
//                          is shown, timed in turn with the bare effect at 1200 × 900 ("ratio",
//                          goal ≤ 1.3); 20 steps 20 ms apart, the last one shown within two steps'
//                          time ("last_in_renders", goal ≤ 2); the longest the interface thread
//                          went without turning over the dial steps ("blocked_max_ms", goal ≤ 30)
//                          and over the hand-over before them ("handover_blocked_ms").
// Needs the generated bundle (KIPLO_BUNDLE, else the build's) and the real photos; stops at once
// without them.

#include "BenchSupport.h"
#include "classic/PortraitCamera.h"
#include "classic/imageedit/ImageEditRender.h"
#include "classic/imageedit/ImageEditViewController.h"
#include "classic/imageedit/ImageEffectPreset.h"
#include "classic/portrait/PortraitEditView.h"
#include "effects/portrait/PortaitEffect.h"
#include "effects/classic/FilmBurnType1.h"
#include "film/EditorFilmPanel.h"
#include "film/TextureCatalogue.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/ImageView.h"
#include "gpu/PlatformImage.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "simulation/print/PrintEffectLists.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace kiplo;
using namespace kiplo::gpu;

namespace {

constexpr double kPreviewGoalMs = 150;
constexpr double kShareGoalMs = 2500;

Image photo(int w, int h) { return Image::fromBuffer(kiplo::bench::testFrame(w, h, PixelFormat::BGRA8), true); }

// The pictures of a case: the synthetic frame, or each real photo in turn.
std::vector<Image> pictures(kiplo::bench::Pictures which, int w, int h)
{
    if (which == kiplo::bench::Pictures::synthetic)
        return {photo(w, h)};
    std::vector<Image> all;
    for (size_t i = 0; i < kiplo::bench::kRealPhotoNames.size(); ++i)
        all.push_back(Image::fromBuffer(kiplo::bench::realPhotoFrame(i, w, h, PixelFormat::BGRA8), true));
    return all;
}

// The floor of any chain's render to 8 bits: each pixel read to floats and encoded again, in
// parallel rows.
void copyAndEncode(const PixelBuffer& in, PixelBuffer& out)
{
    parallelRows(in.height(), [&](int y0, int y1) {
        std::vector<float> row(size_t(in.width()) * 4);
        for (int y = y0; y < y1; ++y) {
            gpu::detail::bytesToFloats(in.row(y), row.data(), in.width(), in.format() == PixelFormat::BGRA8);
            gpu::detail::floatsToBytes(row.data(), out.row(y), in.width(), out.format() == PixelFormat::BGRA8);
        }
    });
    benchmark::DoNotOptimize(out.data());
}

// The benchmark's values on `editor`'s fields, or a settings record.
void applyBenchValues(ImageEditViewController& editor, const std::vector<std::shared_ptr<ImageEffectPreset>>& presets)
{
    for (float* v : {&editor.grainValue, &editor.bloomValue, &editor.glitchValue, &editor.blendValue,
                     &editor.brightValue, &editor.blurValue, &editor.toneValue, &editor.vintage})
        *v = 0.5f;
    editor.selectedEffectPreset = ImageEffectPreset::restorable(presets, "CINEMA");
    auto burn = std::make_shared<FilmBurnType1>();
    burn->textureName = TextureEffectClass::textureList().front()->files().front();
    editor.effect_overray = burn;
    editor.effect_frame = DatePrintEffectList().effects().front();
    FilterViewControllerEdit::setFilterName("KD Gold 200.jpg");
    FilterViewControllerEdit::setFilterOpacity(0.7);
}

std::unique_ptr<ImageEditViewController> makeEditor(const std::vector<std::shared_ptr<ImageEffectPreset>>& presets)
{
    auto editor = std::make_unique<ImageEditViewController>();
    editor->resize(788, 390);
    editor->show();
    applyBenchValues(*editor, presets);
    return editor;
}

void BM_ImageEditPreview(benchmark::State& state, kiplo::bench::Pictures which)
{
    const auto presets = ImageEffectPreset::makeList();
    auto editor = makeEditor(presets);
    const ImageEditSettings settings = editor->settings();
    ImageEditRenderer renderer;
    const std::vector<Image> inputs = pictures(which, 1920, 1440);
    std::vector<PixelBuffer> inputPixels;
    for (size_t i = 0; i < inputs.size(); ++i)
        inputPixels.push_back(which == kiplo::bench::Pictures::synthetic
                                  ? kiplo::bench::testFrame(1920, 1440, PixelFormat::BGRA8)
                                  : kiplo::bench::realPhotoFrame(i, 1920, 1440, PixelFormat::BGRA8));
    PixelBuffer out(1920, 1440, PixelFormat::RGBA8);
    const auto renderOnce = [&](const Image& image) {
        QElapsedTimer timer;
        timer.start();
        if (!kiplo::bench::benchContext()->renderInto(image, out))
            state.SkipWithError("render failed");
        return double(timer.nsecsElapsed()) / 1e6;
    };
    for (const Image& input : inputs) // the tables and the texture loaded once, each picture's blocks mapped
        renderOnce(renderer.renderEffects(input, settings));
    std::vector<double> ms, floor;
    const double load = kiplo::bench::oneMinuteLoad();
    const double cpu = kiplo::bench::processCpuMs();
    size_t round = 0;
    for (auto _ : state) {
        const size_t i = round++ % inputs.size();
        QElapsedTimer timer;
        timer.start();
        const Image chain = renderer.renderEffects(inputs[i], settings);
        const double built = double(timer.nsecsElapsed()) / 1e6;
        ms.push_back(built + renderOnce(chain));
        timer.start();
        copyAndEncode(inputPixels[i], out);
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1000);
    }
    kiplo::bench::reportAgainstFloor(state, ms, floor, cpu, load, kPreviewGoalMs);
    const Image& input = inputs.front();

    // applyEffectChange on the interface thread: a snapshot and a hand-over.
    editor->changeImage(input);
    double applyMax = 0;
    for (int i = 0; i < 50; ++i) {
        editor->grainValue = 0.01f * float(i);
        QElapsedTimer timer;
        timer.start();
        editor->applyEffectChange();
        applyMax = std::max(applyMax, double(timer.nsecsElapsed()) / 1e6);
    }
    kiplo::bench::runEventsUntil([&] { return !editor->isRendering(); });
    editor->waitForRenders();
    state.counters["apply_max_ms"] = applyMax;
    state.counters["apply_goal_ms"] = 2;
}

void BM_ImageEditBurst(benchmark::State& state)
{
    const auto presets = ImageEffectPreset::makeList();
    auto editor = makeEditor(presets);
    editor->changeImage(photo(1920, 1440));
    if (!kiplo::bench::runEventsUntil([&] { return editor->previewsShown() > 0 && !editor->isRendering(); }))
        state.SkipWithError("no first preview");
    std::vector<double> inPreviews;
    for (auto _ : state) {
        // One preview alone, for the unit.
        QElapsedTimer one;
        one.start();
        int shown = editor->previewsShown();
        editor->applyEffectChange();
        kiplo::bench::runEventsUntil([&] { return editor->previewsShown() > shown && !editor->isRendering(); });
        const double previewMs = double(one.nsecsElapsed()) / 1e6;
        // The burst: 30 changes 5 ms apart, then the wait for the last one's preview.
        QElapsedTimer burst;
        for (int i = 0; i < 30; ++i) {
            editor->grainValue = 0.3f + 0.01f * float(i);
            editor->applyEffectChange();
            burst.start();
            kiplo::bench::runEventsUntil([&] { return burst.elapsed() >= 5; }, 100);
        }
        burst.start();
        shown = editor->previewsShown();
        kiplo::bench::runEventsUntil([&] { return !editor->isRendering() && editor->previewsShown() > shown; });
        const double lastMs = double(burst.nsecsElapsed()) / 1e6;
        inPreviews.push_back(previewMs > 0 ? lastMs / previewMs : 0);
        state.SetIterationTime(lastMs / 1000);
    }
    editor->waitForRenders();
    state.counters["last_in_previews"] = kiplo::bench::median(inPreviews);
    state.counters["goal_previews"] = 2;
}

void BM_ImageEditShare12MP(benchmark::State& state)
{
    const auto presets = ImageEffectPreset::makeList();
    auto editor = makeEditor(presets);
    editor->changeImage(photo(4032, 3024));
    kiplo::bench::runEventsUntil([&] { return editor->previewsShown() > 0 && !editor->isRendering(); });
    // The interface thread's turns, every 5 ms while the shares run.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double blockedMax = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        blockedMax = std::max(blockedMax, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    std::vector<double> ms;
    const double cpu = kiplo::bench::processCpuMs();
    double firstMiB = 0, lastMiB = 0;
    int shares = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QByteArray jpeg;
        bool done = false;
        sinceTurn.restart();
        ticker.start();
        editor->renderShareJpeg([&](QByteArray data, QSize) {
            jpeg = std::move(data);
            done = true;
        });
        kiplo::bench::runEventsUntil([&] { return done; }, 120000);
        ticker.stop();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1000);
        if (jpeg.isEmpty())
            state.SkipWithError("the share render failed");
        ++shares;
        if (shares == 1)
            firstMiB = kiplo::bench::statusMiB("VmRSS");
        lastMiB = kiplo::bench::statusMiB("VmRSS");
    }
    editor->waitForRenders();
    state.counters["ms"] = kiplo::bench::median(ms);
    state.counters["cpu_ms"] = (kiplo::bench::processCpuMs() - cpu) / double(std::max<size_t>(1, ms.size()));
    state.counters["goal_ms"] = kShareGoalMs;
    state.counters["growth_MiB"] = lastMiB - firstMiB;
    state.counters["growth_goal_MiB"] = 150;
    state.counters["blocked_max_ms"] = blockedMax;
    state.counters["blocked_goal_ms"] = 50;
}

// The bare effect at 1200 × 900, rendered; one run's milliseconds.
double bareEffectMs(const Image& photo, const Image& mask, PixelBuffer& out)
{
    QElapsedTimer timer;
    timer.start();
    kiplo::bench::benchContext()->renderInto(PortaitEffect::apply(photo, mask, 0.5f, 0.5f, 0.5f), out);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_PortraitEffect1200x900(benchmark::State& state)
{
    const Image photo = Image::fromBuffer(kiplo::bench::testFrame(1200, 900, PixelFormat::RGBA8), true);
    const Image mask = Image::fromBuffer(kiplo::bench::personMatte(1200, 900), true);
    PixelBuffer out(1200, 900, PixelFormat::BGRA8);
    bareEffectMs(photo, mask, out); // the film's table loaded once
    std::vector<double> ms;
    for (auto _ : state) {
        ms.push_back(bareEffectMs(photo, mask, out));
        state.SetIterationTime(ms.back() / 1000);
    }
    state.counters["ms"] = kiplo::bench::median(ms);
}

// The camera screen the editor opens over: 1:1, portrait, no shot to keep.
class SquareCamera : public PortraitCamera {
public:
    int screenSize() const override { return 2; }
    int deviceOrientation() const override { return 1; }
    std::optional<PortraitShot> lastPortraitShot() const override { return std::nullopt; }
    void saveEditedPortrait(const gpu::Image&, int, PortraitSaveDone done) override
    {
        done({PortraitSaveOutcome::Kind::failed, "no save in the benchmark"});
    }
};

void BM_PortraitEditDial(benchmark::State& state)
{
    const PixelBuffer& frame = kiplo::bench::testFrame(4032, 3024, PixelFormat::BGRA8);
    const QImage picture(frame.data(), frame.width(), frame.height(), qsizetype(frame.stride()), QImage::Format_RGB32);
    const gpu::PlatformImage photo(picture.copy());
    const Image matte = Image::fromBuffer(kiplo::bench::personMatte(2016, 1512), true);
    const Image floorPhoto = Image::fromBuffer(kiplo::bench::testFrame(1200, 900, PixelFormat::RGBA8), true);
    const Image floorMask = Image::fromBuffer(kiplo::bench::personMatte(1200, 900), true);
    PixelBuffer floorOut(1200, 900, PixelFormat::BGRA8);
    bareEffectMs(floorPhoto, floorMask, floorOut);

    // The interface thread's turns, every 5 ms from the hand-over on.
    QElapsedTimer sinceTurn;
    double blockedMax = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        blockedMax = std::max(blockedMax, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });

    auto view = std::make_unique<PortraitEditView>(std::make_shared<SquareCamera>());
    view->resize(844, 390);
    view->show();
    view->setup();
    kiplo::bench::runEventsUntil([&] { return view->blendSlider->isBuilt(); }, 5000);
    sinceTurn.start();
    ticker.start();
    view->setPortraitImage(photo, matte);
    const auto shown = [&](int before) {
        return kiplo::bench::runEventsUntil([&] { return view->renderImageView->renderedCount() > before; }, 120000);
    };
    // The 1200 × 900 preview cut 1:1.
    const bool first = kiplo::bench::runEventsUntil(
        [&] { return view->previewsRequested() > 0 && !view->renderImageView->displayedImage().isNull(); }, 120000);
    if (!first || view->lastPreview()->pixelWidth() != 900 || view->lastPreview()->pixelHeight() != 900)
        state.SkipWithError("the photo's preview was never shown");
    kiplo::bench::runEventsUntil([&] { return view->originImageView != nullptr; }, 5000);
    // The hand-over (the photo decoded and scaled on workers) apart from the dial steps.
    const double handOverBlocked = blockedMax;
    blockedMax = 0;

    std::vector<double> ms, floor, inRenders;
    const double load = kiplo::bench::oneMinuteLoad();
    const double cpu = kiplo::bench::processCpuMs();
    int step = 0;
    const auto dialStep = [&] {
        ++step;
        view->blendSlider->selectIndex(step % 2 ? 8 : 12);
    };
    for (auto _ : state) {
        // One step alone.
        int before = view->renderImageView->renderedCount();
        QElapsedTimer one;
        one.start();
        dialStep();
        if (!shown(before))
            state.SkipWithError("a dial step was never shown");
        ms.push_back(double(one.nsecsElapsed()) / 1e6);
        // The peer runs on this thread: the interface's turns are not counted meanwhile.
        ticker.stop();
        floor.push_back(bareEffectMs(floorPhoto, floorMask, floorOut));
        sinceTurn.restart();
        ticker.start();
        // 20 steps 20 ms apart, then the wait for the last one's picture (older renders still on
        // their way are dropped when they end, so the next picture shown is the last step's).
        QElapsedTimer burst;
        for (int i = 0; i < 20; ++i) {
            dialStep();
            before = view->renderImageView->renderedCount();
            burst.start();
            if (i < 19)
                kiplo::bench::runEventsUntil([&] { return burst.elapsed() >= 20; }, 100);
        }
        if (!shown(before))
            state.SkipWithError("the burst's last step was never shown");
        const double lastMs = double(burst.nsecsElapsed()) / 1e6;
        inRenders.push_back(ms.back() > 0 ? lastMs / ms.back() : 0);
        state.SetIterationTime(ms.back() / 1000);
    }
    ticker.stop();
    kiplo::bench::reportAgainstFloor(state, ms, floor, cpu, load, 1.3 * kiplo::bench::median(floor));
    state.counters["goal_ratio"] = 1.3;
    state.counters["last_in_renders"] = kiplo::bench::median(inRenders);
    state.counters["goal_renders"] = 2;
    state.counters["blocked_max_ms"] = blockedMax;
    state.counters["blocked_goal_ms"] = 30;
    state.counters["handover_blocked_ms"] = handOverBlocked;
    view.reset();
}

} // namespace

BENCHMARK(BM_PortraitEffect1200x900)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_PortraitEditDial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_ImageEditPreview, synthetic, kiplo::bench::Pictures::synthetic)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_ImageEditPreview, photos, kiplo::bench::Pictures::photos)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(12);
BENCHMARK(BM_ImageEditBurst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ImageEditShare12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    kiplo::bench::requireInputs({.bundle = true, .photos = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
