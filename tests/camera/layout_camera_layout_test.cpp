// The camera screen's layout at a landscape phone's size: the frames as numbers, the views where
// they land, the dials wired to the screen, and the columns as they are painted.
#include "camera/ViewController.h"

#include "camera/layout/LayoutGeometry.h"
#include "camera/layout/MainLayout.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/manual/ManualControls.h"
#include "camera/session/CameraSession.h"
#include "controls/BiasSliderView.h"
#include "controls/CustomSlider_edit.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "gpu/ImageView.h"
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

using CameraLayout = CameraScreenTest;

// A widget's frame in the window (an inset control's: the frame it was given).
QRect inWindow(const QWidget* view, const QWidget* window)
{
    QRect local = view->rect();
    if (const auto* inset = qobject_cast<const controls::InsetControl*>(view))
        local = inset->frame().translated(-view->pos());
    return local.translated(view->mapTo(window, QPoint(0, 0)));
}

} // namespace

TEST(CameraLayoutFrames, ALandscapePhoneGivesTheGoldenFrames)
{
    const layout::CameraLayoutFrames f = layout::cameraLayoutFrames(QSizeF(844, 390));
    struct Row {
        const char* name;
        QRectF actual;
        QRectF expected;
    };
    const Row rows[] = {
        // In the root view.
        {"mainView", f.mainView, {140.5, 12, 488, 366}},
        {"leftMenu", f.leftMenu, {81.5, 12, 60, 366}},
        {"rightMenu", f.rightMenu, {608.5, 12, 115, 366}},
        {"filterView", f.filterView, {144.5, 16, 480, 358}},
        {"displayBG", f.displayBG, {136.5, 8, 496, 374}},
        {"side panels", f.sidePanel, {144.5, 16, 240, 358}},
        {"menuView", f.menuView, {140.5, 12, 488, 366}},
        // In the left column: the button group keeps its x and size, centred.
        {"leftMenuBg", f.leftMenuBg, {0, 0, 60, 366}},
        {"leftMenuWrapper", f.leftMenuWrapper, {0, 12, 60, 342}},
        // In the camera area.
        {"mode panels", f.modePanel, {0, 0, 488, 366}},
        {"autoCameraInfoLabel", f.autoCameraInfoLabel, {204, 15, 80, 20}},
        {"autoCameraSpeedInfoLabel", f.autoCameraSpeedInfoLabel, {388, 15, 80, 20}},
        {"iso_slider", f.iso_slider, {144, 5, 200, 80}},
        {"shutter_slider", f.shutter_slider, {20, 83, 55, 200}},
        {"biasSlider", f.biasSlider, {15, 83, 105, 200}},
        {"zoomSlider", f.zoomSlider, {384, 33, 100, 300}},
        {"bottomView", f.bottomView, {15, 341, 458, 20}},
        {"focusControlView", f.focusControlView, {144, 321, 200, 20}},
        {"lens button", f.lensButton, {397, 335, 78, 28}},
        // In the bottom strip: at its right end, before the lens button.
        {"ratioLabel", f.ratioLabel, {338, 0, 40, 20}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;

    // The views keep what the view tree gave them.
    layout::KeptSizes kept;
    kept.leftMenuWrapperX = 3;
    kept.leftMenuWrapper = {50, 300};
    kept.rightMenuWidth = 90;
    kept.focusControlViewWidth = 120;
    kept.ratioLabel = {30, 16};
    kept.lensButton = {60, 20};
    const layout::CameraLayoutFrames k = layout::cameraLayoutFrames(QSizeF(844, 390), kept);
    EXPECT_EQ(k.leftMenuWrapper, QRectF(3, 33, 50, 300));
    EXPECT_EQ(k.rightMenu, QRectF(608.5, 12, 90, 366));
    EXPECT_EQ(k.focusControlView, QRectF(184, 321, 120, 20));
    EXPECT_EQ(k.ratioLabel, QRectF(366, 0, 30, 16));
    EXPECT_EQ(k.lensButton, QRectF(415, 343, 60, 20));

    // Another root: 4:3 in the middle of the height, the three columns centred and moved right.
    const double h = 500 - 24, w = h * 4 / 3;
    EXPECT_EQ(layout::mainViewFrame(QSizeF(1000, 500)), QRectF(500 - (w + 175) / 2 + 50, 12, w, h));
    EXPECT_FALSE(f.stacked);
}

TEST(CameraLayoutFrames, APortraitRootStacksTheColumnsUnderACameraAreaAsWideAsItAllows)
{
    EXPECT_TRUE(layout::columnsFitBeside(QSizeF(844, 390)));
    EXPECT_FALSE(layout::columnsFitBeside(QSizeF(390, 844)));
    EXPECT_FALSE(layout::columnsFitBeside(QSizeF(600, 390))) << "the left column would start left of the root";
    const layout::CameraLayoutFrames f = layout::cameraLayoutFrames(QSizeF(390, 844));
    EXPECT_TRUE(f.stacked);
    // 366 wide, 4:3; under it the menu's row and the shutter's, 8 apart, the three centred.
    EXPECT_EQ(f.mainView, QRectF(12, 189.25, 366, 274.5));
    EXPECT_EQ(f.leftMenu, QRectF(12, 471.75, 366, 60));
    EXPECT_EQ(f.rightMenu, QRectF(12, 539.75, 366, 115));
    EXPECT_EQ(f.leftMenuBg, QRectF(0, 0, 366, 60));
    // Nine buttons side by side, each as wide as a ninth of the row.
    EXPECT_DOUBLE_EQ(f.leftMenuButton.width(), 366.0 / 9);
    EXPECT_EQ(f.leftMenuButton.height(), 38);
    EXPECT_EQ(f.leftMenuWrapper, QRectF(0, 11, 366, 38));
    // The dials fit the lower camera area: the zoom dial 12 from its top and bottom, the shutter
    // dial and the bias wheel ending 8 above the focus strip.
    EXPECT_EQ(f.zoomSlider, QRectF(262, 12, 100, 250.5));
    EXPECT_EQ(f.shutter_slider, QRectF(20, 53, 55, 168.5));
    EXPECT_EQ(f.biasSlider, QRectF(15, 53, 105, 168.5));
    EXPECT_LE(f.biasSlider.bottom() + 8, f.focusControlView.top());
    // A root too low for the rows too: the camera area shrinks to leave them room.
    const QRectF low = layout::mainViewFrame(QSizeF(600, 390));
    EXPECT_DOUBLE_EQ(low.height(), 390 - 24 - 191);
    EXPECT_DOUBLE_EQ(low.width(), low.height() * 4 / 3);
    EXPECT_DOUBLE_EQ(low.top(), 12);
}

TEST_F(CameraLayout, EveryViewLandsOnItsFrameOnceAndTheDialsReportToTheScreen)
{
    load();
    ViewController& s = screen();
    QWidget* w = &window();
    EXPECT_EQ(count("mainView.frame : (0.0, 0.0, 100.0, 30.0)"), 1) << "the frame before the layout";
    // The golden frames, on whole points (halves rounded up).
    struct Row {
        const char* name;
        QWidget* view;
        QRect expected;
    };
    const QPoint camera(141, 12);
    const Row rows[] = {
        {"mainView", s.outlets().mainView, {141, 12, 488, 366}},
        {"menuView", s.outlets().menuView, {141, 12, 488, 366}},
        {"leftMenu", s.outlets().leftMenu, {82, 12, 60, 366}},
        {"leftMenuBg", s.outlets().leftMenuBg, {82, 12, 60, 366}},
        {"leftMenuWrapper", s.outlets().leftMenuWrapper, {82, 24, 60, 342}},
        {"rightMenu", s.outlets().rightMenu, {609, 12, 115, 366}},
        {"filterView", s.filterView, {145, 16, 480, 358}},
        {"gridViewWrapper", s.outlets().gridViewWrapper, {145, 16, 480, 358}},
        {"displayBG", s.outlets().displayBG, {137, 8, 496, 374}},
        {"filterPanel", s.outlets().filterPanel, {145, 16, 240, 358}},
        {"cameraSelectView", s.outlets().cameraSelectView, {145, 16, 240, 358}},
        {"WBPanel", s.outlets().WBPanel, {145, 16, 240, 358}},
        {"touchArea", s.outlets().touchArea, {141, 12, 488, 366}},
        {"autoPanel", s.outlets().autoPanel, {141, 12, 488, 366}},
        {"customPanel", s.outlets().customPanel, {141, 12, 488, 366}},
        {"autoCameraInfoLabel", s.outlets().autoCameraInfoLabel, QRect(204, 15, 80, 20).translated(camera)},
        {"autoCameraSpeedInfoLabel", s.outlets().autoCameraSpeedInfoLabel, QRect(388, 15, 80, 20).translated(camera)},
        {"iso_slider", s.outlets().iso_slider, QRect(144, 5, 200, 80).translated(camera)},
        {"shutter_slider", s.outlets().shutter_slider, QRect(20, 83, 55, 200).translated(camera)},
        {"biasSlider", s.outlets().biasSlider, QRect(15, 83, 105, 200).translated(camera)},
        {"zoomSlider", s.outlets().zoomSlider, QRect(384, 33, 100, 300).translated(camera)},
        {"bottomView", s.outlets().bottomView, QRect(15, 341, 458, 20).translated(camera)},
        {"ratioLabel", s.outlets().ratioLabel, QRect(353, 341, 40, 20).translated(camera)},
        {"focusControlView", s.outlets().focusControlView, QRect(144, 321, 200, 20).translated(camera)},
        {"lensButton", s.parts().mainLayout.lensButton, QRect(397, 335, 78, 28).translated(camera)},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(row.view) << row.name;
        EXPECT_EQ(inWindow(row.view, w), row.expected) << row.name;
    }
    // The shutter beside the camera area in its column, the badge above it.
    EXPECT_GT(inWindow(s.outlets().shutterButton, w).left(), 629);
    EXPECT_EQ(inWindow(s.outlets().shutterButton, w).center().y(), 194);
    EXPECT_LT(inWindow(s.outlets().mode_image, w).bottom(), inWindow(s.outlets().shutterButton, w).top());
    EXPECT_EQ(inWindow(s.outlets().saveNotiBtn, w).center(), inWindow(s.outlets().mode_image, w).center());
    EXPECT_EQ(inWindow(s.outlets().mode_image, w).center().x(), inWindow(s.outlets().shutterButton, w).center().x());
    // Centred in the column's part beside the camera area; the badge 14 above, on whole points.
    EXPECT_EQ(inWindow(s.outlets().shutterButton, w), QRect(644, 162, 66, 66));
    EXPECT_EQ(inWindow(s.outlets().mode_image, w), QRect(659, 129, 35, 18));
    // The settings button 20 below the shutter, as large as a left-column button.
    EXPECT_EQ(inWindow(s.outlets().menuBtn, w), QRect(647, 248, 60, 38));
    // Nine buttons in the left column, top to bottom.
    const QWidget* order[] = {s.outlets().filterBtn, s.outlets().wbBtn, s.outlets().cameraFrontBtn, s.outlets().flashBtn, s.outlets().dateBtn,
                              s.outlets().faceEffectBtn, s.outlets().timerButton, s.outlets().modeBtn, s.outlets().albumButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_GT(inWindow(order[i], w).top(), inWindow(order[i - 1], w).top()) << i;
    EXPECT_TRUE(inWindow(s.outlets().leftMenuWrapper, w).contains(inWindow(s.outlets().albumButton, w)));

    // What starts hidden and what shows.
    for (QWidget* hidden : {static_cast<QWidget*>(s.outlets().iso_slider), static_cast<QWidget*>(s.outlets().shutter_slider), s.outlets().filterPanel,
                            s.outlets().cameraSelectView, s.outlets().WBPanel, s.outlets().menuView, s.outlets().portrait_icon, static_cast<QWidget*>(s.outlets().saveNotiBtn)})
        EXPECT_EQ(alpha(hidden), 0.0) << hidden->objectName().toStdString();
    for (QWidget* shown : {static_cast<QWidget*>(s.outlets().biasSlider), static_cast<QWidget*>(s.outlets().zoomSlider), s.outlets().focusControlView,
                           s.outlets().autoPanel, s.outlets().customPanel, static_cast<QWidget*>(s.outlets().mode_image)})
        EXPECT_EQ(alpha(shown), 1.0) << shown->objectName().toStdString();

    // The dials: on the manual panel, reporting to the manual controls (the zoom dial to the
    // session); the bias wheel's range.
    EXPECT_EQ(s.outlets().biasSlider->parentWidget(), s.outlets().customPanel);
    EXPECT_EQ(s.outlets().zoomSlider->parentWidget(), s.outlets().customPanel);
    EXPECT_EQ(s.parts().mainLayout.lensButton->parentWidget(), s.outlets().mainView);
    EXPECT_EQ(s.outlets().iso_slider->delegate, static_cast<IsoSliderDelegate*>(&s.parts().manualControls));
    EXPECT_EQ(s.outlets().shutter_slider->delegate, static_cast<KSliderDelegate*>(&s.parts().manualControls));
    EXPECT_EQ(s.outlets().biasSlider->delegate, static_cast<Kiplo_VPickerView_Delegate*>(&s.parts().manualControls));
    EXPECT_EQ(s.outlets().zoomSlider->delegate, static_cast<RotatingCircleView_Delegate*>(&s.parts().session));
    EXPECT_EQ(s.outlets().iso_slider->delegateKey, 0);
    EXPECT_EQ(s.outlets().shutter_slider->delegateKey, 0);
    EXPECT_EQ(s.outlets().biasSlider->identifier(), "bias");
    ASSERT_EQ(s.outlets().biasSlider->sliderValues().size(), 66u) << "-4 … 2.5 by 0.1";
    EXPECT_FLOAT_EQ(s.outlets().biasSlider->sliderValues().front(), 2.5f);
    EXPECT_FLOAT_EQ(s.outlets().biasSlider->sliderValues().back(), -4.0f);
    EXPECT_EQ(s.outlets().biasSlider->defaultValue(), 0.0f);
    EXPECT_EQ(s.whiteBalanceController()->geometry(), s.outlets().WBPanel->rect());
    EXPECT_EQ(WhiteBalanceController::instance(), s.whiteBalanceController());

    // The dials' reports reach the manual controls (in the manual mode, which takes them).
    s.parts().cameraModes.cameraMode = 1;
    s.outlets().iso_slider->delegate->setISO(400);
    s.outlets().shutter_slider->delegate->setShutterSpeed(0, 250);
    EXPECT_EQ(s.parts().manualControls.currentIso, 400);
    EXPECT_EQ(s.parts().manualControls.currentShutterSpeed, 250);
    s.parts().cameraModes.cameraMode = 0;

    // A second pass, and a root resized later: nothing moves and nothing is logged again.
    const QRect before = inWindow(s.outlets().WBPanel, w);
    s.viewDidLayoutSubviews();
    window().resize(1000, 500);
    s.viewDidLayoutSubviews();
    EXPECT_EQ(inWindow(s.outlets().WBPanel, w), before);
    EXPECT_EQ(inWindow(s.parts().mainLayout.lensButton, w), QRect(397, 335, 78, 28).translated(camera));
    EXPECT_EQ(s.findChildren<Lens_Button*>().size(), 1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("mainView.frame : ", 0) == 0; }), 1);
}

TEST_F(CameraLayout, TheColumnsArePaintedBesideTheCameraArea)
{
    show();
    const QImage painted = paintedWindow(&window());
    ViewController& s = screen();
    // The left column's ground and its white buttons; the white shutter; black around them.
    const QRect column = inWindow(s.outlets().leftMenu, &window());
    EXPECT_GT(meanColor(painted, QRect(column.left() + 2, column.top() + 2, 56, 8)).luma(), 20) << "the column's ground";
    auto brightPixels = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(painted.pixel(x, y)) > 200;
        return n;
    };
    for (const QWidget* button : {static_cast<QWidget*>(s.outlets().wbBtn), static_cast<QWidget*>(s.outlets().flashBtn), static_cast<QWidget*>(s.outlets().timerButton)})
        EXPECT_GT(brightPixels(inWindow(button, &window())), 20) << button->objectName().toStdString();
    const QRect shutter = inWindow(s.outlets().shutterButton, &window());
    EXPECT_GT(meanColor(painted, QRect(shutter.center() - QPoint(10, 10), QSize(20, 20))).luma(), 240) << "the shutter";
    EXPECT_LT(meanColor(painted, QRect(shutter.right() + 10, 0, 20, 390)).luma(), 3);
    // The backdrop's band around the camera area.
    EXPECT_GT(meanColor(painted, QRect(200, 9, 300, 2)).luma(), 20);
}
