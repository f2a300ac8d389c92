#pragma once
// The AI screens' shared widgets on one 844 × 390 grey page (kiplo-lab ai-widgets): the photo
// well empty and with a photo, the result buttons enabled and disabled, BACK, the failure view,
// a toast button, the before/after comparison (a solid red picture before, a solid blue one
// after); or one of them alone.

#include "gpu/PlatformImage.h"
#include "platform/Published.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {
class AiEdit_NavigateView;
class AiEdit_BeforeAfterView;
class BoundSheet;
class ShareSheet;
class ToastModifier;
} // namespace kiplo

namespace kiplo::ai {
class AiFeatureScreen;
}

namespace kiplo::fake {
class FakeAiService;
}

namespace kiplo::lab {

// The hub's tile of `viewType` clicked through `window` as a person clicks it, and the feature
// screen it opens once faded in (null, with a line on stderr, when none came within `timeoutMs`).
QWidget* openFeatureScreenThroughTile(QWidget& window, AiEdit_NavigateView& hub, const std::string& viewType,
                                      int timeoutMs);
// The same for the screens on the feature frame, once their action button exists.
ai::AiFeatureScreen* openFeatureThroughTile(QWidget& window, AiEdit_NavigateView& hub, const std::string& viewType,
                                            int timeoutMs);

// The first image's size and the first instruction of a request body of either service.
void readAiServiceBody(const nlohmann::json& body, QSize& image, std::optional<std::string>& prompt);

// Starts the stand-in services for a lab command and points this process at them; each request
// that creates something is printed as "<prefix>: service received WxH" and "<prefix>: prompt …".
// False (with a line on stderr) when it cannot start.
bool startAiStandIn(fake::FakeAiService& service, const char* prefix);

// kiplo-lab ai-feature profile …: the arguments after "profile".
int runProfileFeature(const QStringList& args);

enum class AiWidget { all, toast, well, buttons, failure, beforeAfter, share };
// "toast", "well", "buttons", "failure", "before-after", "share"; none for anything else.
std::optional<AiWidget> aiWidgetNamed(const QString& name);

inline constexpr QSize kAiWidgetsPage{844, 390};

struct AiWidgetsPage {
    Published<std::optional<gpu::PlatformImage>> emptyWell;
    Published<std::optional<gpu::PlatformImage>> photoWell;
    Published<bool> showImagePicker{false};
    Published<bool> showToast{false};
    Published<bool> showFailure{false};
    Published<bool> showShare{false};
    std::vector<Cancellable> subscriptions;
    std::unique_ptr<QWidget> window;
    ToastModifier* toast = nullptr;
    AiEdit_BeforeAfterView* beforeAfter = nullptr;
    BoundSheet* failureSheet = nullptr;
    ShareSheet* shareSheet = nullptr;
};

// Builds the page (not yet shown). Once it is shown, `appeared()` turns the toast on (toast),
// presents the failure sheet (failure) or opens the share sheet (share).
std::unique_ptr<AiWidgetsPage> makeAiWidgetsPage(AiWidget show);
void appeared(AiWidgetsPage& page, AiWidget show);

// The two pictures of the comparison, 1200 × 900.
gpu::PlatformImage beforePicture();
gpu::PlatformImage afterPicture();

} // namespace kiplo::lab
