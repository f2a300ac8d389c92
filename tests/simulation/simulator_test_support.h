#pragma once
// Helpers of the camera simulator tests: small photos, a Focus lens whose depth map the test
// hands over when it chooses, a lens that yields nothing, and a simulator model over models of
// the test's own with every film and print step off.

#include "TestSupport.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensSimulatorModel.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "simulation/simulator/TestImageManager.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace kiplo::testing {

inline gpu::PlatformImage photo(QColor colour, int w = 32, int h = 24)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return gpu::PlatformImage(image);
}

// The rendered pixels of a GPU image (null when there is none).
inline QImage pixels(const std::optional<gpu::Image>& image)
{
    if (!image)
        return {};
    const auto rendered = Kiplo_GpuContextHelper::shared().uiImage(*image);
    return rendered ? rendered->bitmap().convertToFormat(QImage::Format_RGB32) : QImage();
}

inline QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

// The depth map arrives when the test calls answer(); the blur gives a solid `blurColour`.
class HeldDepth : public LensEffectModel_DepthBlur::DepthService {
public:
    State state = State::loaded;
    std::vector<std::function<void(DepthResult)>> pending;

    State modelLoadingState() const override { return state; }
    void loadModel() override {}
    DepthResult depthImageSync(const gpu::PlatformImage& image) override { return image; }
    void depthImage(const gpu::PlatformImage&, std::function<void(DepthResult)> completion) override
    {
        pending.push_back(std::move(completion));
    }
    void answer()
    {
        auto list = std::move(pending);
        pending.clear();
        for (auto& completion : list)
            completion(photo(QColor(128, 128, 128)));
    }
    void fail()
    {
        auto list = std::move(pending);
        pending.clear();
        for (auto& completion : list)
            completion(unexpected(DepthAnythingError::modelNotLoaded));
    }
};

class SolidBlur : public LensEffectModel_DepthBlur::AutoFocus {
public:
    QColor blurColour{200, 40, 40};
    void processWithAutoFocus(const gpu::PlatformImage& image, const gpu::PlatformImage&,
                              AutoFocusDepthEffect::Parameters, bool, AutoFocusDepthEffect::Completion completion) override
    {
        AutoFocusDepthEffect::Result result;
        result.image = photo(blurColour, image.pixelSize().width(), image.pixelSize().height());
        completion(result);
    }
};

class NothingLens : public LensEffectModel {
public:
    std::string name() const override { return "Nothing"; }
    gpu::Image apply(const gpu::Image&) override { return {}; }
};

// Lenses: 0 "None", 1 a lens yielding nothing, 2 a Focus lens over HeldDepth and SolidBlur.
struct SimulatorFixture {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    std::shared_ptr<HeldDepth> depth = std::make_shared<HeldDepth>();
    std::shared_ptr<SolidBlur> blur = std::make_shared<SolidBlur>();
    std::shared_ptr<LensEffectModel_DepthBlur> focus = std::make_shared<LensEffectModel_DepthBlur>(depth, blur);
    LensSimulatorModel lens;
    FilmSimulatorModel film;
    PrintSimulatorModel print;
    TestImageManager images;
    std::unique_ptr<CameraSimulatorModel> model;

    // With `fakeLenses` false the lens model keeps the eleven real lenses.
    explicit SimulatorFixture(bool fakeLenses = true)
    {
        if (fakeLenses)
            lens.availableEffects = std::vector<std::shared_ptr<LensEffectModel>>{
                std::make_shared<LensEffectModel>(), std::make_shared<NothingLens>(), focus};
        lens.effectIndex = 0;
        film.filmSimulator_GrainStrength = 0.0;
        film.filmSimulator_Beauty = 0.0;
        film.filmSimulator_Burn = 0.0;
        runMainQueue(); // the print model's stored choice arrives first
        print.selectedEffectIndex = 0;
        model = std::make_unique<CameraSimulatorModel>(lens, film, print, images);
    }
};

} // namespace kiplo::testing
