// A film's lookup table from outside, loaded as the film renderer loads it (the photo reader, then
// the table), and used on a few colours and a small picture.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "gpu/PhotoReader.h"

#include <cmath>
#include <limits>

namespace kiplo::fuzz {

int lookupTable(const std::uint8_t* data, std::size_t size)
{
    auto reader = gpu::PhotoReader::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    reader.setLargestPixels(1024 * 1024);
    const auto table = reader.read();
    if (!table)
        return 0;
    const auto lut = gpu::ColorLookupTable::fromImage(gpu::Image::fromQImage(table->bitmap(), true));
    if (lut.isNull())
        return 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [r, g, b] : {std::array<float, 3>{0, 0, 0}, {1, 1, 1}, {0.5f, 0.25f, 0.75f}, {-3, 7, nan}}) {
        const auto out = lut.lookup(r, g, b);
        check(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]), "a lookup gave no number");
    }
    QImage picture(7, 5, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 90, 180));
    static const auto context = gpu::Context::create();
    context->renderQImage(gpu::colorLookup(gpu::Image::fromQImage(picture, false), lut, 0.7f));
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(lookupTable)
