#pragma once
// A photo the user picked, read for the editor: a library asset full size and upright through
// the photo library, any other file directly, upright by its orientation tag. The size in the
// file's header is checked before a pixel is decoded, so a file that is no image or is too large
// costs nothing. Blocking: call it on a worker.

#include "media/library/PhotoPickerDialog.h"
#include "media/metadata/AssetProperties.h"
#include "platform/Expected.h"

#include <QImage>

namespace kiplo {

// The most pixels the editor takes (width × height).
inline constexpr double kMaxPickedPhotoPixels = 100e6;

// The upright photo, or why not ("… is not an image", "cannot read …", "… is too large: W x H").
// `origin`, when given, receives when and where the photo was taken: a library asset's own date
// and location (also when its file is picked), else what the file's metadata says.
Expected<QImage> readPickedPhoto(const media::PickerResult& pick, const media::PhotoLibrary& library,
                                 double maxPixels = kMaxPickedPhotoPixels, media::PhotoOrigin* origin = nullptr);

} // namespace kiplo
