// Every control of every camera mode where a person can reach it: inside the window at the
// landscape phone's size and at the portrait size, nothing painted over another control, and the
// panels that open over the preview hiding what lies beneath them.
#include "camera/ViewController.h"

#include "camera/layout/LayoutGeometry.h"
#include "camera/layout/MainLayout.h"
#include "camera/layout/TintSlider.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/session/MidasCamera.h"
#include "controls/BiasSliderView.h"
#include "controls/InsetControl.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PageViewPicker.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "gpu/ImageView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ControlsSeen.h"
#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::drawn;
using kiplo::camera::testing::inWindow;
using namespace kiplo::testing;

namespace {

enum class Panel { none, whiteBalance, lens };

struct Case {
    QSize size;
    int mode;
    Panel panel = Panel::none;
};

std::string nameOf(const Case& c)
{
    const char* panel = c.panel == Panel::whiteBalance ? "_WhiteBalancePanel" : c.panel == Panel::lens ? "_LensPanel" : "";
    return std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + "_Mode" + std::to_string(c.mode) + panel;
}

// One control as a person sees it: its name and widget.
struct Control {
    std::string name;
    QWidget* view;
};

class ControlsInWindow : public CameraScreenTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }

    // The window at the case's size with the stored mode, the camera reset and the mode applied,
    // the strip's bookmarks in, the case's panel opened with its button, every fade over.
    void start()
    {
        const Case& c = GetParam();
        // The lens panel with its Portrait switch: a camera with depth to switch to.
        if (c.panel == Panel::lens)
            depthCameras.emplace("front,back,depth");
        UserDefaults::standard().set("cameraModeKey", Value(std::int64_t(c.mode)));
        ASSERT_TRUE(showWindow(&window(), c.size));
        ASSERT_EQ(window().size(), c.size);
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(screen().parts().cameraModes.menualCamera.session);
        ASSERT_EQ(screen().parts().cameraModes.cameraMode, c.mode);
        advance(0.5); // the strip's bookmarks
        ViewController& s = screen();
        if (c.panel != Panel::none) {
            QWidget* button = c.panel == Panel::whiteBalance ? static_cast<QWidget*>(s.outlets().wbBtn) : s.outlets().cameraFrontBtn;
            click(&window(), button->mapTo(&window(), button->rect().center()));
            QWidget* panel = c.panel == Panel::whiteBalance ? s.outlets().WBPanel : s.outlets().cameraSelectView;
            ASSERT_EQ(alpha(panel), 1.0);
        }
        for (QWidget* view : {s.outlets().autoPanel, static_cast<QWidget*>(s.outlets().biasSlider), static_cast<QWidget*>(s.outlets().iso_slider),
                              static_cast<QWidget*>(s.outlets().shutter_slider), s.outlets().WBPanel, s.outlets().cameraSelectView})
            finishSlide(view);
        if (LiveTimeControlView* strip = s.parts().cameraModes.liveTimeControlView)
            strip->pageViewPicker()->finishAnimations();
        if (WhiteBalanceController* panel = WhiteBalanceController::instance()) {
            // The automatic white balance's answer shown, the dials turned to it.
            finishStartupCameraWork();
            runMainQueue();
            panel->wbSlider->finishAnimations();
            panel->tintSlider->finishAnimations();
        }
        s.outlets().iso_slider->finishAnimations();
        s.outlets().shutter_slider->finishAnimations();
        s.outlets().biasSlider->finishAnimations();
        s.outlets().zoomSlider->finishAnimations();
        if (c.panel != Panel::none) {
            // The open panel stands on the scene it covers, frosted: not a black card.
            QWidget* panel = c.panel == Panel::whiteBalance ? s.outlets().WBPanel : s.outlets().cameraSelectView;
            const QRect ground(panel->mapTo(&window(), QPoint(2, panel->height() / 2)), QSize(8, 16));
            const QImage shown = paintedWhen(&window(), [&](const QImage& shot) { return meanColor(shot, ground).luma() > 25; });
            EXPECT_GT(meanColor(shown, ground).luma(), 25) << "the scene under the open panel";
        }
        // The preview out of the way (its pictures arrive whenever the renderer is done), so
        // that only the controls change what is painted.
        s.videoCamera->stop();
        ASSERT_TRUE(pumpUntil([&] { return !s.videoCamera->isRunning(); }));
        s.filterView->setVisible(false);
        // The automatic white balance's last answers (the camera's own drift) may have set the
        // open panel's dials moving meanwhile: they come to rest before anything is measured.
        runMainQueue();
        if (WhiteBalanceController* panel = WhiteBalanceController::instance()) {
            panel->wbSlider->finishAnimations();
            panel->tintSlider->finishAnimations();
        }
        waitForPaint();
    }

    // Every control the screen shows in this mode: the menus' buttons, the shutter's column,
    // the readouts, the dials, the strips, the labels of the bottom bar, the lens button, the
    // bookmarks and the open panel.
    std::vector<Control> shownControls()
    {
        ViewController& s = screen();
        std::vector<Control> all = {
            {"filterBtn", s.outlets().filterBtn},
            {"wbBtn", s.outlets().wbBtn},
            {"cameraFrontBtn", s.outlets().cameraFrontBtn},
            {"flashBtn", s.outlets().flashBtn},
            {"dateBtn", s.outlets().dateBtn},
            {"faceEffectBtn", s.outlets().faceEffectBtn},
            {"timerButton", s.outlets().timerButton},
            {"modeBtn", s.outlets().modeBtn},
            {"albumButton", s.outlets().albumButton},
            {"shutterButton", s.outlets().shutterButton},
            {"mode_image", s.outlets().mode_image},
            {"menuBtn", s.outlets().menuBtn},
            {"saveNotiBtn", s.outlets().saveNotiBtn},
            {"autoCameraInfoLabel", s.outlets().autoCameraInfoLabel},
            {"autoCameraSpeedInfoLabel", s.outlets().autoCameraSpeedInfoLabel},
            {"iso_slider", s.outlets().iso_slider},
            {"shutter_slider", s.outlets().shutter_slider},
            {"biasSlider", s.outlets().biasSlider},
            {"zoomSlider", s.outlets().zoomSlider},
            {"focusControlView", s.outlets().focusControlView},
            {"filmLabel", s.outlets().filmLabel},
            {"ratioLabel", s.outlets().ratioLabel},
            {"lensButton", s.parts().mainLayout.lensButton},
            {"WBPanel", s.outlets().WBPanel},
            {"cameraSelectView", s.outlets().cameraSelectView},
        };
        if (LiveTimeControlView* strip = s.parts().cameraModes.liveTimeControlView)
            all.push_back({"liveTimeControlView", strip});
        std::vector<Control> shown;
        for (const Control& c : all)
            if (c.view && drawn(c.view, &window()))
                shown.push_back(c);
        return shown;
    }

    // The pixels that change when `view` is hidden (a view paints only inside its own frame);
    // measured twice, so that nothing else that happens to change in the meantime counts.
    std::vector<bool> paintedBy(QWidget* view)
    {
        std::vector<bool> mask = changedByHiding(view);
        const std::vector<bool> again = changedByHiding(view);
        for (std::size_t k = 0; k < mask.size(); ++k)
            mask[k] = mask[k] && again[k];
        return mask;
    }
    std::vector<bool> changedByHiding(QWidget* view)
    {
        const QImage base = paintedWindow(&window());
        view->setVisible(false);
        const QImage without = paintedWindow(&window());
        view->setVisible(true);
        waitForPaint();
        std::vector<bool> mask(std::size_t(base.width() * base.height()), false);
        const QRect frame = QRect(view->mapTo(&window(), QPoint(0, 0)), view->size()).intersected(base.rect());
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QRgb a = base.pixel(x, y), b = without.pixel(x, y);
                mask[std::size_t(y * base.width() + x)] = std::abs(qRed(a) - qRed(b)) > kTolerance ||
                                                          std::abs(qGreen(a) - qGreen(b)) > kTolerance ||
                                                          std::abs(qBlue(a) - qBlue(b)) > kTolerance;
            }
        return mask;
    }

    static constexpr int kTolerance = 12;
    std::optional<CameraEnv> depthCameras;
};

} // namespace

TEST_P(ControlsInWindow, EveryControlLiesWhollyInsideTheWindowAndItsViews)
{
    start();
    const QRect windowRect = window().rect();
    const std::vector<Control> shown = shownControls();
    ASSERT_GT(shown.size(), 15u);
    for (const Control& c : shown) {
        const QRect frame = inWindow(c.view, &window());
        EXPECT_TRUE(windowRect.contains(frame)) << c.name << " at " << frame.x() << "," << frame.y() << " " << frame.width()
                                                << "x" << frame.height();
        // Not cut off by a view around it.
        for (const QWidget* around = c.view->parentWidget(); around && around != &window(); around = around->parentWidget()) {
            const QRect aroundFrame(around->mapTo(&window(), QPoint(0, 0)), around->size());
            EXPECT_TRUE(aroundFrame.contains(frame)) << c.name << " cut off by " << around->objectName().toStdString();
        }
    }

    // The open panel's buttons and dials lie wholly inside it.
    ViewController& s = screen();
    if (GetParam().panel != Panel::none) {
        QWidget* panel = GetParam().panel == Panel::whiteBalance ? s.outlets().WBPanel : s.outlets().cameraSelectView;
        const QRect panelFrame(panel->mapTo(&window(), QPoint(0, 0)), panel->size());
        const auto inside = panel->findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* child : inside) {
            if (!child->isVisibleTo(panel) || !(qobject_cast<QAbstractButton*>(child) || qobject_cast<controls::InsetControl*>(child)))
                continue;
            ++checked;
            EXPECT_TRUE(panelFrame.contains(inWindow(child, &window()))) << child->objectName().toStdString() << " of the panel";
        }
        EXPECT_GE(checked, 2);
    }
    // The long exposure's bookmarks: each in the window, and a click on one picks its time.
    if (GetParam().mode != 2) {
        EXPECT_EQ(s.parts().cameraModes.liveTimeControlView, nullptr);
        return;
    }
    ASSERT_TRUE(s.parts().cameraModes.liveTimeControlView);
    const std::vector<BookmarkButton*> bookmarks = s.parts().cameraModes.liveTimeControlView->pageViewPicker()->bookmarkButtons();
    ASSERT_EQ(bookmarks.size(), 5u);
    for (BookmarkButton* bookmark : bookmarks)
        EXPECT_TRUE(windowRect.contains(inWindow(bookmark, &window()))) << bookmark->text().toStdString();
    BookmarkButton* sixTenths = bookmarks[2];
    ASSERT_EQ(sixTenths->text(), ".6");
    const QPoint at = sixTenths->mapTo(&window(), sixTenths->rect().center());
    click(&window(), at);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(s.parts().cameraModes.lognExposureTime - 0.6) < 1e-6; })) << s.parts().cameraModes.lognExposureTime;
    EXPECT_NEAR(s.parts().cameraModes.liveCaptuerTime, 2.4, 1e-6);
}

TEST_P(ControlsInWindow, NoControlIsPaintedOverAnotherAndAnOpenPanelHidesWhatLiesBeneath)
{
    start();
    const QImage base = paintedWindow(&window());
    ASSERT_FALSE(base.isNull());
    const std::vector<Control> shown = shownControls();
    std::vector<std::vector<bool>> masks;
    for (const Control& c : shown)
        masks.push_back(paintedBy(c.view));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // What a panel covers shows nothing of itself; everything else shows.
        if (GetParam().panel == Panel::none) {
            EXPECT_GT(std::count(masks[i].begin(), masks[i].end(), true), 0) << shown[i].name << " paints nothing";
        }
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            int both = 0;
            QPoint first;
            for (std::size_t k = 0; k < masks[i].size(); ++k)
                if (masks[i][k] && masks[j][k] && both++ == 0)
                    first = QPoint(int(k) % base.width(), int(k) / base.width());
            EXPECT_EQ(both, 0) << shown[i].name << " and " << shown[j].name << " both paint " << both
                               << " pixels, the first at " << first.x() << "," << first.y();
        }
    }
}

TEST_P(ControlsInWindow, TheReadoutsShowTheirWholeTextBesideAnOpenPanel)
{
    start();
    ViewController& s = screen();
    const bool beside = GetParam().size.width() > GetParam().size.height();
    // In the automatic mode the ISO readout shows, moved clear of a panel where the preview
    // leaves room beside it.
    if (GetParam().mode == 0 && beside && GetParam().panel != Panel::none) {
        // Its text is there from the moment the camera is observed, metered or not.
        EXPECT_TRUE(drawn(s.outlets().autoCameraInfoLabel, &window()))
            << "the ISO readout: shown " << s.outlets().autoCameraInfoLabel->isVisibleTo(&window()) << ", alpha "
            << alpha(s.outlets().autoCameraInfoLabel) << ", text \"" << s.outlets().autoCameraInfoLabel->text().toStdString() << "\"";
    }
    for (QLabel* readout : {s.outlets().autoCameraInfoLabel, s.outlets().autoCameraSpeedInfoLabel}) {
        if (!drawn(readout, &window()))
            continue;
        const std::vector<bool> mask = paintedBy(readout);
        const int width = window().width();
        QRect painted;
        for (std::size_t k = 0; k < mask.size(); ++k)
            if (mask[k])
                painted |= QRect(int(k) % width, int(k) / width, 1, 1);
        // Whole, or wholly beneath a panel that covers the preview: never cut in two.
        if (painted.isEmpty() && GetParam().panel != Panel::none)
            continue;
        const int text = readout->fontMetrics().horizontalAdvance(readout->text());
        EXPECT_GE(painted.width(), text * 8 / 10) << readout->objectName().toStdString() << " \"" << readout->text().toStdString()
                                                  << "\" painted " << painted.width() << " wide of " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CameraScreen, ControlsInWindow,
    ::testing::Values(Case{{844, 390}, 0}, Case{{844, 390}, 1}, Case{{844, 390}, 2}, Case{{390, 844}, 0}, Case{{390, 844}, 1},
                      Case{{390, 844}, 2}, Case{{844, 390}, 0, Panel::whiteBalance}, Case{{844, 390}, 0, Panel::lens},
                      Case{{844, 390}, 1, Panel::lens}, Case{{390, 844}, 0, Panel::whiteBalance},
                      Case{{390, 844}, 1, Panel::lens}),
    [](const ::testing::TestParamInfo<Case>& info) { return nameOf(info.param); });
