#pragma once
// The four feature screens' tests: the hub on a feature chosen through its tile, its client on a
// sleeper that does not wait, both services pointed at the stand-in in the test's home, the photo
// given as the picker gives it, and the request run to its end.

#include "FakeAiService.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/Sleeper.h"
#include "ai/screens/features/AiEdit_Style.h"
#include "ai/screens/features/GenerativeDemoScreens.h"
#include "ai/screens/frame/AiFeatureActionButton.h"

#include <nlohmann/json.hpp>

#include "ai_screens_test_support.h"

namespace kiplo::testing {

struct FeatureStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<AiEdit_NavigateView> hub = std::make_unique<AiEdit_NavigateView>();
    QPointer<ai::AiFeatureScreen> screen;
    bool opened = false;

    explicit FeatureStage(const std::string& feature, bool configured = true, QSize size = QSize(844, 390))
    {
        if (!fake.start())
            return;
        if (configured)
            fake.writeConfigurationFile();
        ReplicateAPI::Options options;
        options.sleeper = std::make_shared<web::RecordingSleeper>();
        hub->featureScreens["style"] = [this, options] { return screen = new AiEdit_Style(options); };
        hub->featureScreens["removePeople"] = [this, options] { return screen = new AiEdit_RemovePeople(options); };
        hub->featureScreens["restore"] = [this, options] { return screen = new AiEdit_Restore(options); };
        hub->featureScreens["upscale"] = [this, options] { return screen = new AiEdit_Upscale(options); };
        if (!showWindow(hub.get(), size))
            return;
        for (FeatureButtonCompact* tile : hub->tiles())
            if (tile->feature().viewType == feature)
                click(hub.get(), tileCentre(*hub, tile));
        advance(AiEdit_NavigateView::kFeatureFadeSeconds);
        waitForPaint();
        opened = screen && hub->featureOpacity() == 1.0;
    }

    template <class T>
    T& as() { return *qobject_cast<T*>(screen.data()); }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(hub.get(), w->rect().center()); }
    QImage painted() { return paintedWindow(hub.get()); }
    bool runUntil(const std::function<bool()>& until)
    {
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    // The action button clicked through the window; whether a request started.
    bool apply()
    {
        if (!screen->actionButton()->isVisible())
            return false;
        click(hub.get(), centreOf(screen->actionButton()));
        return screen->isProcessing.value();
    }
    // apply() and its end.
    bool applyAndWait() { return apply() && runUntil([&] { return !screen->isProcessing.value(); }); }

    // The create request's body.
    nlohmann::json createBody() const
    {
        for (const auto& r : fake.requests())
            if (r.method == "POST")
                return nlohmann::json::parse(r.body, nullptr, false);
        return {};
    }
};

// The bytes of the first image of a create body (either service's shape).
inline std::optional<QByteArray> sentImageBytes(const nlohmann::json& j)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_string()) {
                const std::string& s = it->get_ref<const std::string&>();
                if (s.rfind("data:image/", 0) == 0 || it.key() == "data") {
                    const auto comma = s.find(',');
                    if (const auto bytes = web::base64Decode(comma == std::string::npos ? s : s.substr(comma + 1)))
                        return QByteArray::fromStdString(*bytes);
                }
            } else if (auto found = sentImageBytes(*it)) {
                return found;
            }
        }
    } else if (j.is_array()) {
        for (const auto& item : j)
            if (auto found = sentImageBytes(item))
                return found;
    }
    return std::nullopt;
}

// The first image of a create body, decoded.
inline QImage sentImage(const nlohmann::json& j)
{
    const auto bytes = sentImageBytes(j);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

} // namespace kiplo::testing
