// A photo's stored portrait matte: its segments walked and checked, the PNG decoded; a matte that
// reads is stored again and reads back the same.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "media/metadata/PortraitMatteData.h"

#include <cstring>

namespace kiplo::fuzz {

int portraitMatte(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto matte = media::readPortraitMatte(bytes);
    if (!matte)
        return 0;
    check(matte->format() == gpu::PixelFormat::Gray8, "a matte that is not grey");
    check(std::int64_t(matte->width()) * matte->height() <= media::kLargestMattePixels, "a matte past the limit");
    const auto again = media::withPortraitMatte(bytes, *matte);
    check(bool(again), "a matte that reads does not store again");
    const auto back = media::readPortraitMatte(*again);
    check(bool(back) && back->width() == matte->width() && back->height() == matte->height(), "a stored matte reads back otherwise");
    for (int y = 0; y < matte->height(); ++y)
        check(std::memcmp(back->row(y), matte->row(y), std::size_t(matte->width())) == 0, "a stored matte reads back otherwise");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(portraitMatte)
