#pragma once
// What `kiplo-lab gallery-import` stores with each photo.

#include "gallery/store/AnyValue.h"
#include "gpu/PlatformImage.h"

#include <QString>

namespace kiplo::lab {

// The metadata of the photo file at `path`, made to describe the pixels the store keeps (turned
// upright: orientation 1 and the upright size), with the film and lens of the import.
AnyDictionary galleryImportMetadata(const QString& path, const gpu::PlatformImage& image);

} // namespace kiplo::lab
