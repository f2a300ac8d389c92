/*
 * Supplies the neutral base of the film looks: apply hands the image through, and applyLut keeps
 * one lookup table per object from frame to frame. A filled lookupImage marks the table as loaded,
 * so it is set and cleared in step with what lutFilter can deliver.
 */
#include "effects/Kiplo_Effector.h"

#include "effects/TypeName.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"

#include <typeinfo>

namespace kiplo {

Kiplo_Effector::Kiplo_Effector() = default;
Kiplo_Effector::~Kiplo_Effector() = default;

gpu::Image Kiplo_Effector::applyLut(const gpu::Image& image, const std::string& name, float intensity)
{
    // The name matters only while no table is held: after a successful load, a call with another
    // name still uses the first table.
    if (!lookupImage) {
        const auto path = Bundle::path(QString::fromStdString(name));
        gpu::PlatformImage loaded = path ? gpu::PlatformImage::fromFile(*path) : gpu::PlatformImage();
        if (loaded.isNull())
            return image;
        lookupImage = loaded;
        lutFilter.setLookupImage(makeRenderImage(loaded));
    }
    lutFilter.intensity = intensity;
    lutFilter.inputImage = image;
    const gpu::Image out = lutFilter.outputImage();
    lutFilter.inputImage = {};
    if (out.isEmpty()) {
        lookupImage.reset();
        return image;
    }
    return out;
}

std::string Kiplo_Effector::typeName() const { return typeNameOf(typeid(*this)); }

// The loaded table stays, so a new clip does not read it again.
void Kiplo_Effector::resetClipState() { effectCount = 0; }

gpu::Image Kiplo_Effector::apply(const gpu::Image& image, float) { return image; }

gpu::Image Kiplo_Cinema_TealOrange::matrix(const gpu::Image& image, float x)
{
    return gpu::colorMatrix(image, gpu::ColorMatrix::diagonal(1.0f + 0.05f * x, 1.0f + 0.1f * x, 1.0f - 0.1f * x));
}

} // namespace kiplo
