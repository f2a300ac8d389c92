// The manual exposure's values as the dials give them and the readouts show them: the exposure
// time of a shutter value and the texts of an exposure time and an ISO, as data.

#include "controls/ManualExposureValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kiplo;
using media::MediaTime;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(ManualExposureRules, AShutterValueBecomesItsExposureTime)
{
    struct Case {
        double x;
        std::optional<MediaTime> duration;
    };
    const Case cases[] = {
        {62.5, MediaTime(1, 62)}, // the denominator truncated
        {250, MediaTime(1, 250)},
        {4, MediaTime(1, 4)},
        {1, MediaTime(1, 1)},
        {0.5, MediaTime(2000000, 1000000)}, // longer than a second: its exact length
        {1e-9, MediaTime(3600000000, 1000000)}, // at most an hour
        {1e12, MediaTime(1, std::numeric_limits<std::int32_t>::max())},
        {0, std::nullopt},
        {-30, std::nullopt},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const auto duration = manual_exposure::durationForShutterValue(c.x);
        ASSERT_EQ(duration.has_value(), c.duration.has_value());
        if (duration) {
            EXPECT_EQ(duration->value, c.duration->value);
            EXPECT_EQ(duration->timescale, c.duration->timescale);
        }
    }
}

TEST(ManualExposureRules, TextsTruncateAndLongExposuresShowTheirSeconds)
{
    const std::pair<MediaTime, const char*> durations[] = {
        {MediaTime(1, 250), "1/250s"},
        {MediaTime(4000, 1000000000), "1/250000s"},
        {MediaTime(4000001, 1000000000), "1/249s"}, // a little longer than 1/250 s
        {MediaTime(1, 62), "1/62s"},
        {MediaTime(3, 4), "1/1s"},
        {MediaTime(1, 1), "1/1s"},
        {MediaTime(2, 1), "2s"},
        {MediaTime(3, 2), "1.5s"},
        {MediaTime(1333, 1000), "1.3s"},
        {MediaTime::invalid(), ""},
        {MediaTime(0, 1), ""},
        {MediaTime(-1, 30), ""},
    };
    for (const auto& [duration, text] : durations)
        EXPECT_EQ(manual_exposure::exposureDurationText(duration), text) << duration.toString();

    const std::pair<float, const char*> isos[] = {{100.7f, "ISO 100"}, {99.9f, "ISO 99"}, {2304, "ISO 2304"},
                                                  {float(kNaN), ""}, {float(kInf), ""}};
    for (const auto& [iso, text] : isos)
        EXPECT_EQ(manual_exposure::isoText(iso), text) << iso;
}
