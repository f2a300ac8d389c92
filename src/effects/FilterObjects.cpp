/*
 * Keeps a converted lookup table between calls, so a new input or intensity does not convert the
 * table image again.
 */
#include "effects/FilterObjects.h"

namespace kiplo {

void ColorLookupFilter::setLookupImage(const gpu::Image& table)
{
    table_ = table.isEmpty() ? gpu::ColorLookupTable() : gpu::ColorLookupTable::fromImage(table);
}

gpu::Image ColorLookupFilter::outputImage() const
{
    if (inputImage.isEmpty() || table_.isNull())
        return {};
    return gpu::colorLookup(inputImage, table_, intensity);
}

} // namespace kiplo
