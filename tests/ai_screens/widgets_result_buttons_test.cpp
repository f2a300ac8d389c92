// The result buttons as painted and clicked: the group's column with and without RESTART, the
// dimmed and deaf buttons while a request runs, BACK's own colour.
#include "ai/screens/widgets/ResultButtons.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

// On black, a white drawn at some opacity reads directly as that share of 255, so 30 % gives about
// 77.
struct Ground {
    QWidget window;
    Ground()
    {
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
    }
};

// The brightest grey of a button's face (its text and symbol), and the dimmest of its four
// edges' brightest (the outline lies on the button's outermost pixels all round).
struct Face {
    int ink = 0;
    int outline = 0;
};
// `button` is in the frame's coordinates and must be larger than the margins skipped here, or the
// loops find nothing and leave zeros.
Face faceOf(const QImage& frame, const QRect& button)
{
    Face f;
    // Four pixels are left out on every side so that the outline is not taken for ink. For a
    // button at row 10, 36 high, rows 14 to 41 are read.
    for (int y = button.top() + 4; y < button.bottom() - 3; ++y)
        for (int x = button.left() + 4; x < button.right() - 3; ++x)
            f.ink = std::max(f.ink, qGray(frame.pixel(x, y)));
    int top = 0, bottom = 0, left = 0, right = 0;
    // Ten pixels at each end are skipped, so the corners do not count towards a side.
    for (int x = button.left() + 10; x < button.right() - 10; ++x) {
        top = std::max(top, qGray(frame.pixel(x, button.top())));
        bottom = std::max(bottom, qGray(frame.pixel(x, button.bottom())));
    }
    for (int y = button.top() + 10; y < button.bottom() - 10; ++y) {
        left = std::max(left, qGray(frame.pixel(button.left(), y)));
        right = std::max(right, qGray(frame.pixel(button.right(), y)));
    }
    // Taking the minimum makes one missing side show: 77, 77, 0 and 77 give 0.
    f.outline = std::min({top, bottom, left, right});
    return f;
}

TEST(ResultViewButtonGroup, WhileProcessingEveryButtonIsDimmedAndIgnoresClicks)
{
    Ground g;
    int saves = 0, shares = 0, restarts = 0;
    auto* group = new ResultViewButtonGroup([&] { ++saves; }, [&] { ++shares; }, true, [&] { ++restarts; }, false,
                                            &g.window);
    group->move(10, 10);
    ASSERT_TRUE(showWindow(&g.window, QSize(160, 200)));
    // The buttons sit inside the group, which is itself moved to (10, 10), so their own geometry
    // would not match the frame or the click positions.
    auto rectOf = [&](QWidget* b) { return QRect(b->mapTo(&g.window, QPoint(0, 0)), b->size()); };
    std::vector<QWidget*> buttons{group->saveButton(), group->shareButton(), group->restartButton()};
    // The undimmed faces are measured first and serve as the baseline for the 0.4 ratio.
    std::vector<Face> full;
    QImage frame = paintedWindow(&g.window);
    for (QWidget* b : buttons)
        full.push_back(faceOf(frame, rectOf(b)));

    group->setProcessing(true);
    frame = paintedWindow(&g.window);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Face dim = faceOf(frame, rectOf(buttons[i]));
        // Full white drops from 255 to about 102, and the outline from about 77 to 31.
        EXPECT_NEAR(dim.ink, full[i].ink * 0.4, 8) << i;
        EXPECT_NEAR(dim.outline, full[i].outline * 0.4, 6) << i;
        click(&g.window, rectOf(buttons[i]).center());
    }
    // The counters only go up, so a zero sum means that none of the three actions ran.
    EXPECT_EQ(saves + shares + restarts, 0);

    // The same clicks at the same places now work once each, which shows that the earlier ones did
    // land on the buttons and that processing can be undone.
    group->setProcessing(false);
    for (QWidget* b : buttons)
        click(&g.window, rectOf(b).center());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(shares, 1);
    EXPECT_EQ(restarts, 1);
    // The outline is white at 30 % on black; the text full white.
    EXPECT_NEAR(full[0].outline, 255 * 0.3, 6);
    EXPECT_GT(full[0].ink, 240);
}

TEST(ResultViewButtonGroup, RestartNeedsBothItsSwitchAndItsAction)
{
    struct Case {
        bool showRestart;
        bool withAction;
        bool shown;
    };
    // All four combinations are listed; only the last one creates the button.
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.showRestart << c.withAction);
        Ground g;
        auto* group = new ResultViewButtonGroup([] {}, [] {}, c.showRestart,
                                                c.withAction ? std::function<void()>([] {}) : nullptr, false, &g.window);
        ASSERT_TRUE(showWindow(&g.window, QSize(160, 200)));
        EXPECT_EQ(group->restartButton() != nullptr, c.shown);
        // QRect::bottom() is the last row inside the rectangle, hence the extra -1: save covers
        // rows 0 to 35 and share starts at 46, so 46 - 35 - 1 = 10.
        EXPECT_EQ(group->shareButton()->geometry().top() - group->saveButton()->geometry().bottom() - 1, 10);
        for (QWidget* b : {static_cast<QWidget*>(group->saveButton()), static_cast<QWidget*>(group->shareButton())})
            EXPECT_EQ(b->size(), QSize(140, 36));
        if (c.shown) {
            // Share ends at row 81 and restart starts at 142, which leaves 60 rows between them
            // and a group 178 high.
            EXPECT_EQ(group->restartButton()->geometry().top() - group->shareButton()->geometry().bottom() - 1, 60);
            EXPECT_EQ(group->height(), 36 + 10 + 36 + 60 + 36);
        } else {
            // Without the button its 60 gap goes too, leaving 82.
            EXPECT_EQ(group->height(), 36 + 10 + 36);
        }
    }
}

TEST(BackButton, HasTheSameOutlineButItsTextIsWhiteAtEightyPercent)
{
    Ground g;
    int backs = 0;
    auto* back = new BackButton([&] { ++backs; }, false, &g.window);
    auto* save = new SaveButton([] {}, false, &g.window);
    back->move(10, 10);
    // Back covers rows 10 to 45, so the two buttons do not overlap and each face is measured
    // alone.
    save->move(10, 60);
    ASSERT_TRUE(showWindow(&g.window, QSize(160, 110)));
    const QImage frame = paintedWindow(&g.window);
    const Face b = faceOf(frame, back->geometry());
    const Face s = faceOf(frame, save->geometry());
    // 80 % of 255 is 204, clearly below the save button's ink.
    EXPECT_NEAR(b.ink, 255 * 0.8, 6);
    EXPECT_GT(s.ink, 240);
    EXPECT_NEAR(b.outline, s.outline, 3);
    EXPECT_EQ(back->size(), save->size());
    click(&g.window, back->geometry().center());
    EXPECT_EQ(backs, 1);
    auto* dimmed = new BackButton([&] { ++backs; }, true, &g.window);
    dimmed->move(10, 10);
    // A child created after its window is shown stays hidden until show() is called.
    dimmed->show();
    // It covers the enabled button at the same place. Both raise the same counter, so the click
    // must neither trigger this one nor reach the one beneath.
    dimmed->raise();
    click(&g.window, dimmed->geometry().center());
    EXPECT_EQ(backs, 1) << "disabled";
}

} // namespace
} // namespace kiplo
