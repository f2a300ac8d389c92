/*
 * Sets up a borrowed image view with the shared render context before handing it out, and requests
 * its redraws; a null view gives null and no redraw.
 */
#include "ui/controls/MetalImageViewRepresentable.h"

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"

namespace kiplo {

gpu::ImageView* MetalImageViewRepresentable::makeView() const
{
    if (!previewView)
        return nullptr;
    previewView->setContext(Kiplo_GpuContextHelper::shared().context());
    previewView->setBackgroundColor(Qt::black);
    previewView->setContentMode(gpu::ContentMode::AspectFit);
    return previewView;
}

void MetalImageViewRepresentable::updateView() const
{
    if (previewView)
        previewView->update();
}

} // namespace kiplo
