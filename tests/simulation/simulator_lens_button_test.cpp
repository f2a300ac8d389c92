// The lens button: its meters and icon colours from the shared models, and what a tap opens.

#include "TestSupport.h"

#include "lens/LensSimulatorModel.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulator.h"
#include "simulation/simulator/Lens_Button.h"

#include <QPainterPath>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

// Sets the shared lens, film and print models and reads back the button's bar heights, icon
// colours and painted pixels, then taps it. The numbers 0, 1 and 2 stand for lens, film and print
// wherever a meter or icon is asked for. The models are shared instances that outlive a test, so
// the meter tests first set the values they read. Opening a simulator posts a tab notification and
// presents a screen if there is a navigator; the button's target is told in both cases.
TEST(Lens_Button, MetersAndIconsFollowTheStages)
{
    Lens_Button button;
    EXPECT_EQ(button.size(), QSize(78, 28));
    Lens_Button_UI& ui = *button.content();
    LensSimulatorModel& lens = LensSimulatorModel::shared();
    FilmSimulatorModel& film = FilmSimulatorModel::shared();
    PrintSimulatorModel& print = PrintSimulatorModel::shared();
    // Has to come before the values are set: the print model's stored choice arrives with the
    // events and would otherwise overwrite the index chosen below.
    testing::pumpEvents();
    const QColor white(255, 255, 255), dim(255, 255, 255, 128);

    // Index 0 means no lens, so the meter stays empty although the intensity is 0.8.
    lens.effectIndex = 0;
    lens.intensity = 0.8f;
    EXPECT_EQ(ui.barHeight(0), 0);
    EXPECT_EQ(ui.iconColor(0), dim);
    lens.effectIndex = 4;
    lens.intensity = 0.5f;
    // A full meter is 22 points high, so 0.5 gives 11.
    EXPECT_DOUBLE_EQ(ui.barHeight(0), 11);
    EXPECT_EQ(ui.iconColor(0), white);
    lens.intensity = 0.0f;
    EXPECT_EQ(ui.barHeight(0), 0);
    EXPECT_EQ(ui.iconColor(0), white); // on, at no strength

    film.filmSimulator_GrainStrength = 0.3;
    film.filmSimulator_Beauty = 0.0;
    film.filmSimulator_Burn = 0.8;
    // The film meter shows the strongest of the three values: 0.8 × 22 = 17.6. Their sum, 1.1,
    // would overrun the meter.
    EXPECT_NEAR(ui.barHeight(1), 17.6, 1e-5);
    EXPECT_EQ(ui.iconColor(1), white);
    film.filmSimulator_GrainStrength = 0.0;
    film.filmSimulator_Burn = 0.0;
    EXPECT_EQ(ui.barHeight(1), 0);
    EXPECT_EQ(ui.iconColor(1), dim);

    // A print has no strength: a chosen one fills the meter to 22.
    print.selectedEffectIndex = 7;
    EXPECT_DOUBLE_EQ(ui.barHeight(2), 22);
    EXPECT_EQ(ui.iconColor(2), white);
    print.selectedEffectIndex = 0;
    EXPECT_EQ(ui.barHeight(2), 0);
    EXPECT_EQ(ui.iconColor(2), dim);
}

TEST(Lens_Button, AFullMeterIsRedAtSeventyPercentOverTheDarkTrack)
{
    Lens_Button button;
    testing::pumpEvents(); // the print model's stored choice arrives first
    // An empty lens meter shows the bare track and a full print meter the bar over it, so one
    // picture gives both samples.
    LensSimulatorModel::shared().effectIndex = 0;
    PrintSimulatorModel::shared().selectedEffectIndex = 7;
    Lens_Button_UI& ui = *button.content();
    ui.resize(78, 28);
    QImage image(ui.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's own background, which would otherwise spoil the
    // alpha values read below.
    ui.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Near the bottom left of each meter, clear of the symbol and of the rounded corner.
    const auto sample = [&](int kind) {
        const QRectF frame = ui.iconFrame(kind);
        return image.pixelColor(int(frame.left()) + 5, int(frame.bottom()) - 3);
    };
    const QColor track = sample(0);
    EXPECT_NEAR(track.alphaF(), 0.2, 0.01);
    EXPECT_EQ(track.red(), 0);
    // Red at 70 % over black at 20 %: alpha 0.76, red 226 × 0.7 / 0.76.
    const QColor bar = sample(2);
    // Alpha adds up as 0.7 + 0.3 × 0.2 = 0.76. The colour is read back unpremultiplied, hence the
    // division: 226 × 0.7 / 0.76 is about 208.
    EXPECT_NEAR(bar.alphaF(), 0.76, 0.01);
    EXPECT_NEAR(bar.red(), 226 * 0.7 / 0.76, 2);
    EXPECT_NEAR(bar.green(), 9 * 0.7 / 0.76, 2);
    EXPECT_NEAR(bar.blue(), 18 * 0.7 / 0.76, 2);
}

TEST(Lens_Button, TheBarIsSquareAtTheTopAndRoundedAtTheBottom)
{
    const QPainterPath bar = Lens_Button_UI::barPath(22, 11);
    EXPECT_EQ(bar.boundingRect(), QRectF(0, 0, 22, 11));
    EXPECT_TRUE(bar.contains(QPointF(0.2, 0.2)));   // top corners square
    EXPECT_TRUE(bar.contains(QPointF(21.8, 0.2)));
    EXPECT_FALSE(bar.contains(QPointF(0.3, 10.7))); // bottom corners rounded
    EXPECT_FALSE(bar.contains(QPointF(21.7, 10.7)));
}

TEST(Lens_Button, TheFilmIconPresentsOneSimulatorOnTheFilmTabAndTellsTheTarget)
{
    // The window brings the navigator that the tap needs; the next test relies on its being gone
    // again.
    MainWindow window;
    window.resize(844, 390);
    window.show();
    Lens_Button button;
    QTimer target;
    // The timer is a handy target: being active proves that "start" was called, and a minute is
    // long enough for it not to fire during the test.
    target.setInterval(60000);
    button.setTarget(&target, "start");
    int posted = 0;
    Cancellable observer =
        NotificationCenter::defaultCenter().addObserver("SwitchToFilmTab", [&](const Notification&) { ++posted; });

    const QPointF film = button.content()->iconFrame(1).center();
    QTest::mouseClick(button.content(), Qt::LeftButton, {}, film.toPoint());
    EXPECT_EQ(window.navigator().presentedCount(), 1);
    EXPECT_EQ(posted, 1);
    auto* simulator = dynamic_cast<CameraSimulator*>(window.navigator().topScreen());
    ASSERT_NE(simulator, nullptr);
    // The notification has been counted by now, but the menu type is read after the pending events
    // have run.
    testing::pumpEvents();
    EXPECT_EQ(simulator->rightMenuType.value(), RightMenuType::film);
    EXPECT_TRUE(target.isActive());
    window.navigator().dismissAll();
}

TEST(Lens_Button, WithoutANavigatorNothingIsPresentedButTheTargetIsTold)
{
    ASSERT_EQ(Navigator::main(), nullptr);
    Lens_Button button;
    QTimer target, other;
    target.setInterval(60000);
    button.setTarget(&target, "start");
    button.setTarget(nullptr, "stop"); // keeps the previous pair
    EXPECT_EQ(button.actionTarget(), &target);
    EXPECT_EQ(button.actionSelector(), QByteArray("start"));
    int posted = 0;
    Cancellable observer =
        NotificationCenter::defaultCenter().addObserver("SwitchToPrintTab", [&](const Notification&) { ++posted; });
    // Called directly, as no window is shown to click in. Without a navigator the tab notification
    // stays out too, yet the target is started.
    button.content()->openSimulator(2);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(target.isActive());
}

} // namespace
} // namespace kiplo
