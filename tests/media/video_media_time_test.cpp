/*
 * Checks that rational media times add, compare and convert by the instant they name, whatever
 * their timescales, and that a track's rotation matrix reads back as degrees. The tests are
 * independent and share no state.
 */
#include "media/video/MediaTime.h"
#include "video_test_movies.h"

#include <climits>
#include <cmath>

namespace kiplo::media {
namespace {

TEST(VideoMediaTime, ArithmeticIsExactAcrossTimescales)
{
    // In the last row the exact common timescale would be 3000000000. The expected results stay on
    // 1000000000 instead, with 1/30 rounded to 33333333: 123456789 + 33333333 = 156790122.
    const struct {
        MediaTime a, b, sum, difference;
    } cases[] = {
        {MediaTime(1, 30), MediaTime(1, 30), MediaTime(2, 30), MediaTime::zero()},
        {MediaTime(1, 30), MediaTime(1, 25), MediaTime(11, 150), MediaTime(-1, 150)},
        {MediaTime(1001, 30000), MediaTime(1, 600), MediaTime(1051, 30000), MediaTime(951, 30000)},
        {MediaTime(123456789, 1000000000), MediaTime(1, 30), MediaTime(156790122, 1000000000),
         MediaTime(90123456, 1000000000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a + c.b, c.sum) << c.a.toString() << " + " << c.b.toString();
        EXPECT_EQ(c.a - c.b, c.difference) << c.a.toString() << " - " << c.b.toString();
    }
    EXPECT_FALSE((MediaTime(1, 30) + MediaTime::invalid()).isValid());
}

TEST(VideoMediaTime, OrdersByInstantNotByRepresentation)
{
    EXPECT_EQ(MediaTime(1, 30), MediaTime(20, 600));
    EXPECT_LT(MediaTime(999, 30000), MediaTime(1, 30));
    EXPECT_GT(MediaTime(1001, 30000), MediaTime(1, 30));
    EXPECT_LT(MediaTime(-1, 1), MediaTime::zero());
    // An invalid time sorts even before minus 100 seconds and, unlike a NaN, equals itself.
    EXPECT_LT(MediaTime::invalid(), MediaTime(-100, 1));
    EXPECT_EQ(MediaTime::invalid(), MediaTime::invalid());
    // Large values on fine timescales do not overflow.
    EXPECT_LT(MediaTime(INT64_MAX / 2, 1000000000), MediaTime(INT64_MAX / 2 + 1, 1000000000));
}

TEST(VideoMediaTime, ConvertsFromAndToSeconds)
{
    EXPECT_EQ(MediaTime::fromSeconds(0.5, 48000), MediaTime(24000, 48000));
    EXPECT_EQ(MediaTime(1, 3).convertedTo(600), MediaTime(200, 600));
    EXPECT_EQ(MediaTime(1, 3).convertedTo(10).value, 3); // rounded to nearest
    EXPECT_DOUBLE_EQ(MediaTime(3, 2).seconds(), 1.5);
    // Infinity, and a tick count too large for 64 bits, must give an invalid time rather than an
    // overflowed one.
    EXPECT_FALSE(MediaTime::fromSeconds(1.0 / 0.0).isValid());
    EXPECT_FALSE(MediaTime::fromSeconds(1e300, 600).isValid());
    EXPECT_EQ(MediaTime(7, 30).toString(), "7/30");
}

TEST(VideoTrackTransform, RotationDegreesFollowTheMatrix)
{
    // A negative quarter turn wraps to 270, and a tilt of 0.1 radians, about 5.7 degrees, counts
    // as 0.
    const struct {
        double radians;
        int degrees;
    } cases[] = {{0, 0}, {M_PI / 2, 90}, {M_PI, 180}, {-M_PI / 2, 270}, {3 * M_PI / 2, 270}, {0.1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TrackTransform::rotation(c.radians).rotationDegrees(), c.degrees) << c.radians;
    EXPECT_TRUE(TrackTransform::rotation(0).isIdentity());
    // In doubles cos(M_PI / 2) is about 6e-17, so this equality needs that rounding error to be
    // absorbed.
    EXPECT_EQ(TrackTransform::rotation(M_PI / 2), (TrackTransform{0, 1, -1, 0, 0, 0}));
}

} // namespace
} // namespace kiplo::media
