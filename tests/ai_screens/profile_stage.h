#pragma once
// The profile portrait's tests: the stand-in services in the test's home, the hub on the profile
// screen chosen through its tile on a manual clock, and photo files to pick.

#include "FakeAiService.h"
#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/profile/CombinedSelectionView.h"
#include "ai/screens/profile/PhotoCropView.h"
#include "ai/screens/profile/SimpleBananaProfileHorizontalView.h"
#include "ai/screens/profile/SimpleBananaViewModel.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/ImageCropView.h"

#include <QBuffer>
#include <QFile>

#include <nlohmann/json.hpp>

#include "ai_screens_test_support.h"

namespace kiplo::testing {

// The prompt text of the generate requests the stand-in received, in order.
inline std::vector<std::string> sentPrompts(const fake::FakeAiService& fake)
{
    std::vector<std::string> prompts;
    for (const auto& r : fake.requests()) {
        if (r.method != "POST")
            continue;
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        for (const auto& part : body["contents"][0]["parts"])
            if (part.contains("text"))
                prompts.push_back(part["text"].get<std::string>());
    }
    return prompts;
}

// A reply of the generative service holding a PNG of one colour; `hold`: given on release().
inline fake::Answer imageAnswer(const QColor& colour, bool hold, QSize size = QSize(16, 16))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    nlohmann::json part;
    part["inlineData"]["mimeType"] = "image/png";
    part["inlineData"]["data"] = png.toBase64().toStdString();
    nlohmann::json body;
    body["candidates"][0]["content"]["parts"][0] = part;
    return {.status = 200, .body = body.dump(), .hold = hold};
}

// A JPEG of one colour in the test's home.
inline QString photoFile(const QString& name, QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = homeDir() + "/" + name;
    image.save(path, "JPEG", 95);
    return path;
}

// The "ProcessingStateChanged" posts heard, as "true profile" / "false profile".
struct ProcessingPosts {
    std::vector<std::string> heard;
    Cancellable observation = NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [this](const Notification& n) {
        if (const auto state = ai::processingState(n))
            heard.push_back(std::string(state->isProcessing ? "true " : "false ") + state->source);
    });
};

struct ProfileStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<AiEdit_NavigateView> hub = std::make_unique<AiEdit_NavigateView>();
    QPointer<SimpleBananaProfileHorizontalView> screen;
    bool opened = false;

    explicit ProfileStage(QSize size = QSize(844, 390))
    {
        if (!fake.start())
            return;
        fake.writeConfigurationFile();
        hub->featureScreens["profile"] = [this] { return screen = new SimpleBananaProfileHorizontalView; };
        if (!showWindow(hub.get(), size))
            return;
        for (FeatureButtonCompact* tile : hub->tiles())
            if (tile->feature().viewType == "profile")
                click(hub.get(), tileCentre(*hub, tile));
        advance(AiEdit_NavigateView::kFeatureFadeSeconds);
        waitForPaint();
        opened = screen && hub->featureOpacity() == 1.0;
    }

    SimpleBananaViewModel& vm() { return screen->viewModel(); }
    CombinedSelectionView& panel() { return *screen->selectionView(); }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(hub.get(), w->rect().center()); }
    QImage painted() { return paintedWindow(hub.get()); }
    bool runUntil(const std::function<bool()>& until)
    {
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    // The file picked as the pickers hand it over, and the crop cover that opens for it.
    PhotoCropView* pick(const QString& path)
    {
        screen->selectedItem = path;
        if (!runUntil([&] { return !screen->isLoadingPhoto(); }))
            return nullptr;
        return screen->cropCover();
    }
    // pick() and Done clicked on the cover: whether the photo was set.
    bool pickAndCrop(const QString& path)
    {
        PhotoCropView* cover = pick(path);
        if (!cover)
            return false;
        click(hub.get(), centreOf(cover->cropView()->doneButton()));
        const bool cropped = runUntil([&] { return !screen->cropCover(); });
        advance(0.3); // GENERATE fades in
        return cropped && vm().selectedImage.value().has_value();
    }
    // GENERATE clicked through the window and the request run to its end.
    bool generate()
    {
        auto* button = panel().generateButton();
        if (!button->isVisible())
            return false;
        click(hub.get(), centreOf(button));
        if (!vm().isProcessing.value())
            return false;
        const bool ended = runUntil([&] { return !vm().isProcessing.value(); });
        advance(SimpleBananaProfileHorizontalView::kStepSeconds);
        return ended;
    }
};

} // namespace kiplo::testing
