// The wheel picker standing in for the platform's spinning picker of the camera dials: rows that
// follow the finger, selections in code, notices of moved rows, drag phases, wheel notches, an
// inset strip and a drawing scale, driven by real input on a shown window.
#include "platform/MainQueue.h"
#include "platform/Published.h"
#include "ui/controls/WheelPicker.h"

#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;

// The scheduler is put in place before a test body builds its picker, so the picker starts on a
// clock that the test controls. The fixture shares ownership of it until the test ends.
class PlatformWheel : public ::testing::Test {
protected:
    void SetUp() override { scheduler = kiplo::testing::useManualScheduler(); }
    std::shared_ptr<ManualScheduler> scheduler;
};

namespace {

// Gives the tests a dark ground to measure white cells against. Qt fills a child widget with its
// palette's Window colour when autoFillBackground is on, so the flag and the colour are needed
// together.
void blacken(QWidget* w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
}

// A picker of `count` rows `length` points long, built directly with `settings`, whose cells fill
// their frame white (or record the frames they are given).
struct RowPicker {
    Published<int> position{0};
    std::vector<int> reported;
    std::vector<QRectF> framesGiven;
    // The view's binding and callbacks refer to the members above. Members are destroyed in
    // reverse order, so the view has to stay last in order to go first. The callbacks also hold
    // this, so a RowPicker must stay where it was built.
    std::unique_ptr<WheelPickerView> view;

    RowPicker(int count, double length,
              WheelPickerSettings settings = WheelPickerSettings::platformPicker(WheelPickerOrientation::horizontal, 20),
              QWidget* parent = nullptr)
    {
        // The length argument wins over whatever width option came with settings. These are a
        // copy, so the caller's own settings keep their value.
        settings.contentWidthOption = WidthOption::Fixed(length);
        WheelPickerModel model;
        // count is captured by value because the function can be called after the constructor, and
        // with it the parameter, is gone.
        model.cells = [this, count] {
            std::vector<CellPainter> cells;
            for (int i = 0; i < count; ++i)
                cells.push_back([this](QPainter& p, const QRectF& frame) {
                    framesGiven.push_back(frame);
                    // The inset of 2 leaves a dark gap of 4 between neighbouring rows, and the
                    // paint scale test takes its dark samples there.
                    p.fillRect(frame.adjusted(2, 2, -2, -2), Qt::white);
                });
            return cells;
        };
        model.report = [this](int row) { reported.push_back(row); };
        model.reports = true;
        view = std::make_unique<WheelPickerView>(Binding<int>::of(position), std::move(model), settings,
                                                 WheelPickerStart{}, parent);
        blacken(view.get());
    }
    static WheelPickerSettings platformLike(WheelPickerOrientation o = WheelPickerOrientation::horizontal)
    {
        return WheelPickerSettings::platformPicker(o, 20);
    }
};

// A parent that counts the presses its child leaves to it.
class PressCounter : public QWidget {
public:
    PressCounter() { blacken(this); }
    int presses = 0;

protected:
    // Qt passes a mouse press that the child ignores on to its parent, where it is counted. The
    // base handler is not called, so the press stops here.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

// The finger goes from 150 to 109, and the strip moves by the same 41 points. With rows 20 long
// that is 2.05 rows, so row 12 comes under the centre and is committed on release.
TEST_F(PlatformWheel, PlatformLikeStripFollowsTheFingerOneToOne)
{
    RowPicker p(21, 20);
    p.position.set(10);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {300, 40}));
    p.view->finishAnimations();
    const double before = p.view->cellFrame(10).center().x();
    EXPECT_DOUBLE_EQ(before, 150);
    int moves = 0;
    p.view->setRowsMovedHandler([&] { ++moves; });
    std::vector<std::pair<WheelDragPhase, double>> phases;
    p.view->setDragObserver([&](WheelDragPhase phase, double t) { phases.emplace_back(phase, t); });

    kiplo::testing::press(p.view.get(), {150, 20});
    // This first move of 30 points already begins the drag, which is why the began phase carries
    // -30 and not 0.
    kiplo::testing::moveTo(p.view.get(), {120, 20});
    kiplo::testing::moveTo(p.view.get(), {109, 20});
    EXPECT_DOUBLE_EQ(p.view->cellFrame(10).center().x(), before - 41) << "undamped, not a fifth";
    EXPECT_EQ(p.view->selectedRow(), 12) << "the row under the centre while dragged";
    // The bound position waits for the release, while selectedRow already follows the finger.
    EXPECT_EQ(p.position.value(), 10);
    EXPECT_GE(moves, 2);
    kiplo::testing::release(p.view.get(), {109, 20});
    EXPECT_EQ(p.position.value(), 12);
    EXPECT_EQ(p.reported, std::vector<int>{12});
    EXPECT_EQ(p.view->selectedRow(), 12);
    // Fatal on purpose: the index and the iterator range below need at least three phases to be
    // valid.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), std::make_pair(WheelDragPhase::began, -30.0));
    EXPECT_EQ(phases[1], std::make_pair(WheelDragPhase::changed, -41.0));
    EXPECT_EQ(phases.back(), std::make_pair(WheelDragPhase::ended, -41.0));
    EXPECT_TRUE(std::all_of(phases.begin() + 1, phases.end() - 1,
                            [](const auto& ph) { return ph.first == WheelDragPhase::changed; }));
}

// Each step selects a row and lets the strip settle before comparing. Rows 12 and -1 lie outside 0
// … 9, so they leave the position at 7 and give no notice of a move, whether animated or not.
TEST_F(PlatformWheel, SelectingInCodeReportsNothingButMovesTheRows)
{
    RowPicker p(10, 20);
    p.view->resize(300, 40);
    int moves = 0;
    p.view->setRowsMovedHandler([&] { ++moves; });
    struct Step {
        int row;
        bool animated;
        int position;
    };
    for (const Step& s : {Step{5, false, 5}, Step{5, false, 5}, Step{7, true, 7}, Step{12, false, 7}, Step{-1, true, 7}}) {
        SCOPED_TRACE(s.row);
        moves = 0;
        p.view->selectRow(s.row, s.animated);
        // An animated selection is still on its way here, so displayedPosition would not yet equal
        // the row.
        p.view->finishAnimations();
        EXPECT_EQ(p.position.value(), s.position);
        EXPECT_DOUBLE_EQ(p.view->displayedPosition(), s.position);
        EXPECT_EQ(moves > 0, s.row >= 0 && s.row < 10) << "a jump to the same row counts as a move";
    }
    EXPECT_TRUE(p.reported.empty());
    moves = 0;
    p.view->reloadItems();
    EXPECT_EQ(moves, 1);
}

// Qt counts 120 units to a wheel notch. Turning by -120 goes one row on, from 4 to 5, and two
// turns of 60 add up to one notch back to 4.
TEST_F(PlatformWheel, WheelNotchesStepOneRowAsAUsersChoice)
{
    RowPicker p(10, 20);
    p.position.set(4);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {300, 40}));
    kiplo::testing::wheel(p.view.get(), {150, 20}, {0, -120});
    EXPECT_EQ(p.reported, std::vector<int>{5});
    kiplo::testing::wheel(p.view.get(), {150, 20}, {0, 60}); // half a notch back: nothing yet
    EXPECT_EQ(p.position.value(), 5);
    kiplo::testing::wheel(p.view.get(), {150, 20}, {0, 60});
    EXPECT_EQ(p.reported, (std::vector<int>{5, 4}));
    // Four of the six notches lead from 4 to 0. The last two push against the first row and must
    // not report it again.
    for (int i = 0; i < 6; ++i)
        kiplo::testing::wheel(p.view.get(), {150, 20}, {0, 120});
    EXPECT_EQ(p.position.value(), 0);
    EXPECT_EQ(p.reported.back(), 0) << "the first row, reported once";
    EXPECT_EQ(std::count(p.reported.begin(), p.reported.end(), 0), 1);

    WheelPickerSettings off = RowPicker::platformLike();
    // The same notch that moved the first picker must leave this one alone once wheelSteps is off.
    off.wheelSteps = false;
    RowPicker q(10, 20, off);
    ASSERT_TRUE(kiplo::testing::showWindow(q.view.get(), {300, 40}));
    kiplo::testing::wheel(q.view.get(), {150, 20}, {0, -120});
    EXPECT_TRUE(q.reported.empty());
}

// Switching off in the middle of a drag drops the translation at once and ends the drag as
// cancelled. The later move and release then find no drag to continue, so there is no ended phase
// and no commit.
TEST_F(PlatformWheel, SwitchedOffItCancelsTheDragAndIgnoresPresses)
{
    RowPicker p(21, 20);
    p.position.set(10);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {300, 40}));
    p.view->finishAnimations();
    std::vector<WheelDragPhase> phases;
    p.view->setDragObserver([&](WheelDragPhase phase, double) { phases.push_back(phase); });
    kiplo::testing::press(p.view.get(), {150, 20});
    kiplo::testing::moveTo(p.view.get(), {100, 20});
    p.view->setInteractionEnabled(false);
    EXPECT_EQ(p.view->translation(), 0);
    kiplo::testing::moveTo(p.view.get(), {60, 20});
    kiplo::testing::release(p.view.get(), {60, 20});
    EXPECT_EQ(phases, (std::vector<WheelDragPhase>{WheelDragPhase::began, WheelDragPhase::cancelled}));
    EXPECT_EQ(p.position.value(), 10);
    EXPECT_TRUE(p.reported.empty());

    kiplo::testing::drag(p.view.get(), {150, 20}, {60, 20});
    kiplo::testing::click(p.view.get(), {190, 20});
    kiplo::testing::wheel(p.view.get(), {150, 20}, {0, -120});
    EXPECT_EQ(p.position.value(), 10);
    EXPECT_TRUE(p.reported.empty());

    p.view->setInteractionEnabled(true);
    // The strip has to be at rest before the click, so that row 12 lies at 150 + 2 × 20 = 190.
    p.view->finishAnimations();
    kiplo::testing::click(p.view.get(), {190, 20}); // two rows right of the centre
    EXPECT_EQ(p.reported, std::vector<int>{12});
}

TEST_F(PlatformWheel, AnInsetStripLeavesPressesOutsideItToTheParent)
{
    // The parent must be declared before the picker. In the other order the parent would go first
    // and delete its child view, and the unique_ptr would then delete it a second time.
    PressCounter parent;
    RowPicker p(10, 20, RowPicker::platformLike(), &parent); // gone before its parent
    WheelPickerView* view = p.view.get();
    view->setGeometry(0, 0, 300, 80);
    // The strip covers 50 … 250 across and 20 … 60 down. The click at x 20 is left of it and the
    // one at y 70 below it, while (190, 40) hits row 2, two rows right of row 0.
    view->setStripFrame(QRectF(50, 20, 200, 40));
    ASSERT_TRUE(kiplo::testing::showWindow(&parent, {300, 80}));
    EXPECT_DOUBLE_EQ(view->cellFrame(0).center().x(), 150) << "row 0 on the strip's centre";
    EXPECT_DOUBLE_EQ(view->cellFrame(0).top(), 20);

    kiplo::testing::click(&parent, {20, 40});
    kiplo::testing::click(&parent, {150, 70});
    EXPECT_EQ(parent.presses, 2);
    kiplo::testing::click(&parent, {190, 40});
    EXPECT_EQ(parent.presses, 2);
    EXPECT_EQ(p.reported, std::vector<int>{2});

    // Cells are drawn inside the strip only, where they are upright in the widget's coordinates.
    view->finishAnimations();
    const QImage image = kiplo::testing::paintedWindow(&parent);
    using kiplo::testing::meanColor;
    // Row 2 at the centre: rows 0 … 9 would run from 100 to 300.
    EXPECT_GT(meanColor(image, QRect(224, 30, 12, 20)).luma(), 200);
    // Unclipped, row 8 would paint white from 262 to 278, exactly the span sampled here.
    EXPECT_LT(meanColor(image, QRect(262, 30, 16, 20)).luma(), 20) << "no cell right of the strip";
    EXPECT_LT(meanColor(image, QRect(232, 5, 16, 10)).luma(), 20) << "none above it";
    ASSERT_FALSE(p.framesGiven.empty());
    // The cell gets the strip's height of 40, not the widget's 80.
    EXPECT_EQ(p.framesGiven.back().height(), 40);
}

TEST_F(PlatformWheel, PaintScaleGrowsTheDrawingAboutAPoint)
{
    RowPicker p(10, 40);
    p.position.set(3);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {300, 40}));
    p.view->finishAnimations();
    // Paints the window anew for each sample, so a call after setPaintScale sees the scaled
    // drawing.
    auto whiteAt = [&](int x) { return kiplo::testing::meanColor(kiplo::testing::paintedWindow(p.view.get()), QRect(x, 20, 1, 1)).r > 200; };
    // Row 3 covers 130 … 170, its white 132 … 168.
    EXPECT_TRUE(whiteAt(131 + 3));
    EXPECT_FALSE(whiteAt(131));
    p.view->setPaintScale(2, QPointF(150, 20));
    EXPECT_DOUBLE_EQ(p.view->paintScale(), 2);
    // Doubled about the centre: 114 … 186 white; the gap between rows 3 and 4 at 170 … 174 → 190 … 198.
    EXPECT_TRUE(whiteAt(116));
    // Before scaling, 193 lay inside the white of row 4, 172 … 208, so a dark pixel here shows
    // that the drawing has grown.
    EXPECT_FALSE(whiteAt(193));
}

TEST_F(PlatformWheel, DoubleTapCanBeReplaced)
{
    RowPicker p(10, 20);
    p.position.set(6);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {300, 40}));
    int doubleTaps = 0;
    p.view->setDoubleTapHandler([&](QPointF) { ++doubleTaps; });
    // Row 2 differs from both the 0 the picker was built with and the 6 set afterwards, so a
    // return to either would show. It is also the row under the double click at the centre.
    p.view->selectRow(2, false);
    kiplo::testing::doubleClick(p.view.get(), {150, 20});
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_EQ(p.position.value(), 2) << "not back to the starting row";
}

TEST_F(PlatformWheel, UprightCellsOfAVerticalStripGetWidgetFrames)
{
    RowPicker p(10, 18, RowPicker::platformLike(WheelPickerOrientation::vertical));
    p.position.set(2);
    ASSERT_TRUE(kiplo::testing::showWindow(p.view.get(), {55, 200}));
    p.view->finishAnimations();
    // Drops the frames recorded while the window was being shown. repaint then paints before it
    // returns, so the list holds frames from the settled strip.
    p.framesGiven.clear();
    p.view->repaint();
    ASSERT_FALSE(p.framesGiven.empty());
    for (const QRectF& frame : p.framesGiven)
        EXPECT_EQ(frame.size(), QSizeF(55, 18));
    // Row 2 is 18 long and centred at 100, so it covers 91 … 109 and row 3 starts at 109.
    EXPECT_DOUBLE_EQ(p.view->cellFrame(2).center().y(), 100);
    EXPECT_DOUBLE_EQ(p.view->cellFrame(3).top(), 109) << "later rows below";
}
