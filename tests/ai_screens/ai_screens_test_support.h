#pragma once
// Helpers of the AI screens' tests: photos of one colour, colour and grey checks of painted pixels, a
// request the test answers, and a feature screen on the frame running it.

#include "ai/screens/frame/AiFeatureScreen.h"
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "gpu/PlatformImage.h"

#include <QColor>
#include <QImage>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo::testing {

inline gpu::PlatformImage solidPhoto(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return gpu::PlatformImage(image);
}

// Each channel of `pixel` within `tolerance` of `colour`.
inline bool near(QRgb pixel, const QColor& colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The brightest and the darkest grey in `rect` of `image`.
inline int brightest(const QImage& image, QRect rect)
{
    int most = 0;
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    return most;
}
inline int darkest(const QImage& image, QRect rect)
{
    int least = 255;
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}
// The grey of white at `alpha` over black.
inline int overBlack(double alpha) { return int(std::lround(255 * alpha)); }

// A service call that waits on its worker until the test answers it (or it is stopped, which
// ends it as cancelled).
class ScriptedRequest {
public:
    web::ServiceTask::Call call(const gpu::PlatformImage& photo)
    {
        return [state = state_, photo](std::stop_token stop) -> web::ServiceTask::Result {
            std::unique_lock lock(state->mutex);
            ++state->calls;
            state->photos.push_back(photo);
            state->wake.notify_all();
            state->wake.wait(lock, stop, [&] { return state->answer.has_value(); });
            if (!state->answer) {
                ++state->stopped;
                return unexpected(web::ServiceError::cancelled());
            }
            return *std::exchange(state->answer, std::nullopt);
        };
    }
    void answer(web::ServiceTask::Result result)
    {
        std::lock_guard lock(state_->mutex);
        state_->answer = std::move(result);
        state_->wake.notify_all();
    }
    int calls() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    int stopped() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->stopped;
    }
    std::vector<gpu::PlatformImage> photos() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->photos;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable_any wake;
        std::optional<web::ServiceTask::Result> answer;
        int calls = 0;
        int stopped = 0;
        std::vector<gpu::PlatformImage> photos;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline ai::FeatureTexts restoreTexts()
{
    return {QStringLiteral("photo.artframe"), QStringLiteral("RESTORE PHOTO"), QStringLiteral("RESTORING..."),
            QStringLiteral("Failed to restore photo.")};
}

// A feature screen on the frame: an empty left pane, the scripted request, the default rules.
class TestFeatureScreen : public ai::AiFeatureScreen {
public:
    explicit TestFeatureScreen(std::string source = "restore", ai::FeatureTexts texts = restoreTexts())
        : AiFeatureScreen(std::move(source), std::move(texts))
    {
    }

    ScriptedRequest request;
    bool refuses = false;            // the screen declines the photo (an empty call)
    std::optional<bool> condition;   // in place of "a photo is chosen"
    std::function<QWidget*()> beforeAfter;
    int appearances = 0;

    using AiFeatureScreen::updateActionArea;

protected:
    QWidget* makeFeatureContent() override { return new QWidget; }
    web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override
    {
        return refuses ? web::ServiceTask::Call() : request.call(photo);
    }
    bool actionCondition() const override { return condition ? *condition : AiFeatureScreen::actionCondition(); }
    QWidget* makeBeforeAfterContent() override { return beforeAfter ? beforeAfter() : nullptr; }
    void appeared() override { ++appearances; }
};

// Where a person clicks a hub tile: its centre, in the hub's coordinates.
inline QPoint tileCentre(const AiEdit_NavigateView& hub, const FeatureButtonCompact* tile)
{
    return tile->mapTo(&hub, tile->rect().center());
}

// The hub shown as a window of `size`, the test screen chosen through its tile ("restore") and
// faded in on a manual clock.
// `opened` says whether the window showed and the screen came.
struct FrameStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    std::unique_ptr<AiEdit_NavigateView> hub = std::make_unique<AiEdit_NavigateView>();
    QPointer<TestFeatureScreen> screen;
    bool opened = false;

    explicit FrameStage(QSize size = QSize(844, 390))
    {
        hub->featureScreens["restore"] = [this] { return screen = new TestFeatureScreen; };
        if (!showWindow(hub.get(), size))
            return;
        for (FeatureButtonCompact* tile : hub->tiles())
            if (tile->feature().viewType == "restore")
                click(hub.get(), tileCentre(*hub, tile));
        advance(AiEdit_NavigateView::kFeatureFadeSeconds);
        waitForPaint();
        opened = screen && hub->featureOpacity() == 1.0;
    }
    // `w`'s frame in the hub.
    QRect inHub(const QWidget* w) const { return QRect(w->mapTo(hub.get(), QPoint(0, 0)), w->size()); }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(hub.get(), w->rect().center()); }
    QImage painted() { return paintedWindow(hub.get()); }
    // Runs the main queue until `until` holds (a worker answers meanwhile).
    bool runUntil(const std::function<bool()>& until)
    {
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
};

} // namespace kiplo::testing
