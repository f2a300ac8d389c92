// The camera screen's window resized by a person: the controls placed again for the new size,
// where a window started at that size has them, and what the person set (the mode's dials, an
// open side panel) kept.
#include "camera/ViewController.h"

#include "camera/manual/CameraModes.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "ControlsSeen.h"
#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::drawn;
using kiplo::camera::testing::inWindow;
using namespace kiplo::testing;

namespace {

constexpr QSize kLandscape(844, 390), kPortrait(390, 844);

struct Case {
    const char* name;
    int mode;
    // The white-balance panel opened with its button before the resize.
    bool panelOpen = false;
};

// The controls compared, by the names the screen gives them.
constexpr const char* kControls[] = {"shutterButton", "autoCameraSpeedInfoLabel", "autoCameraInfoLabel", "bottomView", "modeBtn",
                                     "filterBtn",     "albumButton",              "menuBtn",             "iso_slider", "shutter_slider",
                                     "biasSlider",    "zoomSlider",               "focusControlView",    "lensButton", "WBPanel",
                                     "filterView"};

// Where a person finds each control: its frame in the window (an inset control's: the frame it
// was given), or nothing when it is not drawn.
struct Seen {
    bool drawn = false;
    QRect frame;
    bool operator==(const Seen&) const = default;
};

QWidget* part(QWidget& window, const char* name) { return window.findChild<QWidget*>(QString::fromLatin1(name)); }

std::map<std::string, Seen> seen(QWidget& window)
{
    std::map<std::string, Seen> all;
    for (const char* name : kControls) {
        QWidget* view = part(window, name);
        if (!view)
            continue;
        all[name] = Seen{drawn(view, &window), inWindow(view, &window)};
    }
    return all;
}

// The fades and slides ended, so that what is drawn is where it rests.
void settle(QWidget& window)
{
    for (const char* name : kControls)
        if (QWidget* view = part(window, name))
            finishSlide(view);
    for (const char* name : {"autoPanel", "customPanel", "cameraSelectView"})
        finishSlide(part(window, name));
    waitForPaint();
}

// Pixels inside `view`'s frame that change when it is hidden: it is painted there.
int paintedPixels(QWidget& window, QWidget* view, QRect frame)
{
    const QImage with = paintedWindow(&window);
    view->setVisible(false);
    const QImage without = paintedWindow(&window);
    view->setVisible(true);
    waitForPaint();
    return differingPixels(with, without, frame.intersected(with.rect()), 12);
}

class ResizedCameraWindow : public CameraScreenTest, public ::testing::WithParamInterface<Case> {
protected:
    // `window` shown at `size` in the case's mode with its panel opened, the camera stopped and
    // the preview hidden, so that only the controls paint.
    void prepare(MainWindow& window, ViewController& screen, QSize size)
    {
        const Case& c = GetParam();
        UserDefaults::standard().set("cameraModeKey", Value(std::int64_t(c.mode)));
        ASSERT_TRUE(showWindow(&window, size));
        ASSERT_EQ(window.size(), size);
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(screen.parts().cameraModes.menualCamera.session);
        ASSERT_EQ(screen.parts().cameraModes.cameraMode, c.mode);
        if (c.panelOpen) {
            QWidget* button = part(window, "wbBtn");
            click(&window, button->mapTo(&window, button->rect().center()));
            ASSERT_EQ(alpha(part(window, "WBPanel")), 1.0);
        }
        finishStartupCameraWork();
        runMainQueue();
        screen.videoCamera->stop();
        ASSERT_TRUE(pumpUntil([&] { return !screen.videoCamera->isRunning(); }));
        part(window, "filterView")->setVisible(false);
        settle(window);
    }

    // The controls of a window started at `size` with the case's state.
    std::map<std::string, Seen> freshAt(QSize size)
    {
        MainWindow fresh;
        auto* screen = new ViewController;
        fresh.setRootScreen(screen);
        prepare(fresh, *screen, size);
        std::map<std::string, Seen> controls = seen(fresh);
        fresh.close();
        return controls;
    }

    // The fixture's window resized to `size`: each control where the fresh window has it, and the
    // ones a person reaches first wholly inside the window and painted there.
    void expectLaidOutAs(QSize size, const std::map<std::string, Seen>& fresh)
    {
        window().resize(size);
        waitForPaint();
        ASSERT_EQ(window().size(), size);
        settle(window());
        const std::map<std::string, Seen> now = seen(window());
        for (const auto& [name, expected] : fresh) {
            const Seen got = now.at(name);
            EXPECT_EQ(got.drawn, expected.drawn) << name;
            // The preview is hidden, so that only the controls paint; it is placed all the same.
            if (expected.drawn || name == "filterView") {
                EXPECT_EQ(got.frame, expected.frame) << name << " at " << got.frame.x() << "," << got.frame.y() << " "
                                                     << got.frame.width() << "x" << got.frame.height() << ", fresh at "
                                                     << expected.frame.x() << "," << expected.frame.y();
            }
        }
        // Under an open panel a control may be covered.
        const bool covered = GetParam().panelOpen;
        const QRect inside = window().rect();
        for (const char* name : {"shutterButton", "autoCameraSpeedInfoLabel", "bottomView", "modeBtn", "iso_slider", "shutter_slider"}) {
            const Seen& got = now.at(name);
            if (!got.drawn)
                continue;
            EXPECT_TRUE(inside.contains(got.frame)) << name << " at " << got.frame.x() << "," << got.frame.y();
            if (!covered) {
                EXPECT_GT(paintedPixels(window(), part(window(), name), got.frame), 0) << name << " painted in its frame";
            }
        }
    }

    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
};

} // namespace

TEST_P(ResizedCameraWindow, TheControlsFollowTheWindowAndKeepWhatThePersonSet)
{
    const std::map<std::string, Seen> portrait = freshAt(kPortrait);
    // Stacked under the preview, the settings button lies in the shutter's row, 20 points to its
    // right.
    const QRect shutter = portrait.at("shutterButton").frame, settings = portrait.at("menuBtn").frame;
    EXPECT_NEAR(settings.left() - (shutter.x() + shutter.width()), 20, 1);
    EXPECT_NEAR(settings.center().y(), shutter.center().y(), 1);
    prepare(window(), screen(), kLandscape);
    const std::map<std::string, Seen> landscape = seen(window());
    const Case& c = GetParam();
    // What the person set is shown before the resize.
    EXPECT_TRUE(landscape.at(c.mode == 1 ? "iso_slider" : "autoCameraSpeedInfoLabel").drawn);
    EXPECT_TRUE(landscape.at("shutter_slider").drawn == (c.mode == 1));
    EXPECT_EQ(landscape.at("WBPanel").drawn, c.panelOpen);

    {
        SCOPED_TRACE("390 x 844");
        expectLaidOutAs(kPortrait, portrait);
    }
    {
        SCOPED_TRACE("back to 844 x 390");
        expectLaidOutAs(kLandscape, landscape);
    }
    if (!c.panelOpen)
        return;
    // The panel closed, the window resized, the panel opened again: it opens where it lies in a
    // window started at that size.
    QWidget* button = part(window(), "wbBtn");
    QWidget* panel = part(window(), "WBPanel");
    click(&window(), button->mapTo(&window(), button->rect().center()));
    settle(window());
    ASSERT_EQ(alpha(panel), 0.0);
    window().resize(kPortrait);
    waitForPaint();
    button = part(window(), "wbBtn");
    click(&window(), button->mapTo(&window(), button->rect().center()));
    ASSERT_EQ(alpha(panel), 1.0);
    settle(window());
    EXPECT_EQ(seen(window()).at("WBPanel"), portrait.at("WBPanel"));
}

INSTANTIATE_TEST_SUITE_P(CameraScreen, ResizedCameraWindow,
                         ::testing::Values(Case{"Automatic", 0}, Case{"Manual", 1}, Case{"AutomaticWithWhiteBalancePanel", 0, true},
                                           Case{"ManualWithWhiteBalancePanel", 1, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
