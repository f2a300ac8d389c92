#include "controls/ManualExposureValues.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kiplo::manual_exposure {

std::optional<media::MediaTime> durationForShutterValue(double x)
{
    if (!std::isfinite(x) || x <= 0)
        return std::nullopt;
    if (x < 1) {
        // No camera exposes for an hour; the format's range narrows it further.
        constexpr double kLongest = 3600;
        return media::MediaTime::fromSeconds(std::min(1.0 / x, kLongest), 1000000);
    }
    // The timescale is x as a 32-bit integer, truncated.
    const double limit = double(std::numeric_limits<std::int32_t>::max());
    return media::MediaTime(1, std::int32_t(std::min(x, limit)));
}

std::string exposureDurationText(media::MediaTime duration)
{
    if (!duration.isValid() || duration.value <= 0)
        return "";
    // The whole part of timescale / value, exact on the rational time.
    const std::int64_t reciprocal = std::int64_t(duration.timescale) / duration.value;
    if (reciprocal >= 1)
        return "1/" + std::to_string(reciprocal) + "s";
    // Longer than a second: its seconds, to a tenth.
    std::string text = toFixed(duration.seconds(), 1);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text + "s";
}

float isoWithinFormat(float iso, float minISO, float maxISO)
{
    if (iso > maxISO)
        return maxISO;
    if (iso < minISO)
        return minISO;
    return iso;
}

std::string isoText(float iso)
{
    if (!std::isfinite(iso))
        return "";
    return "ISO " + std::to_string(std::int64_t(std::trunc(double(iso))));
}

} // namespace kiplo::manual_exposure
