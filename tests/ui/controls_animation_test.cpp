// Springs approximated by easing curves, and the animated number behind the controls.
#include "ui/controls/Animation.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

// The expected values come from the damped-spring formulas. The swing shrinks as exp(-damping * 2π
// * t / response), so 1 % is reached at ln(100) * response / (damping * 2π). For 0.4 and 0.75 that
// is 4.605 * 0.4 / 4.712, about 0.39 s, with a first overshoot of about 0.028.
TEST(SpringAnimation, SettleTimeAndOvershootFollowResponseAndDamping)
{
    struct Case {
        double response, damping;
        double settle;    // seconds to within 1 %
        double overshoot; // first overshoot, fraction of the distance
    };
    // 0.5625 is 0.75 squared, and 0.8 is the root of 1 - 0.36. Damping 1 expects a plain 0,
    // because the overshoot formula would divide by zero there. A zero response settles in no
    // time, yet its overshoot stays, as that depends on damping alone.
    const Case cases[] = {
        {0.4, 0.75, std::log(100.0) * 0.4 / (0.75 * 2 * M_PI), std::exp(-0.75 * M_PI / std::sqrt(1 - 0.5625))},
        {0.5, 1.0, std::log(100.0) * 0.5 / (2 * M_PI), 0},
        {0.3, 0.6, std::log(100.0) * 0.3 / (0.6 * 2 * M_PI), std::exp(-0.6 * M_PI / 0.8)},
        {0, 0.7, 0, std::exp(-0.7 * M_PI / std::sqrt(0.51))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.response << "/" << c.damping);
        EXPECT_NEAR(springSettleTime(c.response, c.damping), c.settle, 1e-12);
        EXPECT_NEAR(springOvershoot(c.damping), c.overshoot, 1e-12);
    }
    // Stiffer damping settles sooner and overshoots less.
    EXPECT_LT(springSettleTime(0.4, 0.9), springSettleTime(0.4, 0.6));
    EXPECT_LT(springOvershoot(0.9), springOvershoot(0.6));
}

TEST(SpringAnimation, EasingCurvePeaksAtTheSpringsOvershoot)
{
    for (double damping : {0.6, 0.7, 0.75, 0.8}) {
        SCOPED_TRACE(damping);
        const QEasingCurve curve = AnimationCurve::spring(0.4, damping).curve();
        double peak = 0;
        // Sampling 2001 points can only miss the true peak by a little, which the 0.002 tolerance
        // below absorbs.
        for (int i = 0; i <= 2000; ++i)
            peak = std::max(peak, curve.valueForProgress(i / 2000.0));
        EXPECT_NEAR(peak - 1, springOvershoot(damping), 0.002);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
    }
    const QEasingCurve critical = AnimationCurve::spring(0.5, 1.0).curve();
    for (int i = 0; i <= 100; ++i)
        EXPECT_LE(critical.valueForProgress(i / 100.0), 1 + 1e-9) << "no overshoot when critically damped";
    const QEasingCurve easeOut = AnimationCurve::easeOut(0.25).curve();
    EXPECT_GT(easeOut.valueForProgress(0.5), 0.5) << "ease-out runs ahead early";
    EXPECT_DOUBLE_EQ(AnimationCurve::easeOut(0.25).playTime(), 0.25);
}

TEST(AnimatedValue, FinishJumpsToTheEndAndReplacingTellsTheOldCompletion)
{
    AnimatedValue v(0);
    QSignalSpy changed(&v, &AnimatedValue::changed);
    std::vector<bool> first, second;
    // No event loop runs in this test, so the five seconds cannot elapse. The single false
    // recorded in `first` can only come from the replacement, told before the second animateTo
    // returns.
    v.animateTo(10, AnimationCurve::easeInOut(5), [&](bool f) { first.push_back(f); });
    EXPECT_TRUE(v.isAnimating());
    EXPECT_EQ(v.target(), 10);
    v.animateTo(-4, AnimationCurve::spring(0.4, 0.8), [&](bool f) { second.push_back(f); });
    EXPECT_EQ(first, std::vector<bool>{false});
    v.finish();
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_EQ(v.value(), -4);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_GE(changed.count(), 1);

    std::vector<bool> instant;
    v.animateTo(3, AnimationCurve::easeOut(0), [&](bool f) { instant.push_back(f); });
    EXPECT_EQ(v.value(), 3) << "a zero duration lands at once";
    EXPECT_EQ(instant, std::vector<bool>{true});
    v.set(8);
    EXPECT_FALSE(v.lastStyle());
}

TEST(AnimatedValue, FinishLeavesTheAnimationACompletionStartsRunning)
{
    // A grow-then-shrink pulse: the second half starts when the first ends.
    AnimatedValue v(1);
    // The completion calls animateTo on the value whose finish() is still running, so finish()
    // must end only the animation it found.
    v.animateTo(1.2, AnimationCurve::easeInOut(0.3), [&](bool) { v.animateTo(1, AnimationCurve::easeInOut(0.3)); });
    v.finish();
    EXPECT_EQ(v.value(), 1.2);
    EXPECT_TRUE(v.isAnimating()) << "the second half runs";
    EXPECT_EQ(v.target(), 1);
    v.finish();
    EXPECT_EQ(v.value(), 1);
}
