#pragma once
// The metadata of a capture: the dictionary kept with its gallery record ("FilmRollCustomData",
// "{TIFF}", "{Exif}" and, with a location, "{GPS}"), with the value kinds the gallery expects
// (tests/gallery/fixtures/README.md), and the names it is built from.

#include "capture/CaptureSettings.h"
#include "capture/PhotoLibraryWriter.h"
#include "gallery/store/AnyValue.h"
#include "gpu/PlatformImage.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {
class LensEffectModel;
}

namespace kiplo::capture {

// The camera as the capture layer names it (its DNG files say the same); the model is the
// camera's own name when the record has one.
inline constexpr const char* kCameraMake = "Kiplo";
inline constexpr const char* kUnknownCameraModel = "Kiplo Camera";
inline constexpr const char* kSoftware = "Kiplo";

// The film look's name: the first non-empty piece of the file name split at full stops
// ("KD Ektar 100.jpg" gives "KD Ektar 100", ".x.jpg" gives "x"); "" for none.
std::string filterClassName(const std::string& filmFilterName);
// The lens effect's own name at `lensIndex` of `lenses` ("Barrel" for the lens listed as
// "Prizm"); "None" for an index outside the list.
std::string effectRecipeName(std::int64_t lensIndex, const std::vector<std::shared_ptr<LensEffectModel>>& lenses);
// "yyyy:MM:dd HH:mm:ss" in local time, Gregorian, ASCII digits, whatever the user's locale.
std::string exifDateText(const QDateTime& when);

// The dictionary for a capture. "EffectRecipe" is "None" without a recipe. GPS only when the
// record has a usable position (a position out of range or not finite is left out, one line);
// the altitude only with a positive vertical accuracy; the fix's own time as UTC stamps.
AnyDictionary makePhotoMetadata(const CaptureSettings& settings, const std::optional<std::string>& recipe,
                                const std::string& filterClass);

// The processed photo as a JPEG at quality 0.99 (encoded off the calling thread) through the
// library writer, with the location when given, dated `taken` when given, of the press `press`
// when given; logs the outcome and reports it once on the main queue.
void saveToPhotoLibrary(const gpu::PlatformImage& image, std::optional<Location> location,
                        PhotoLibraryWriter::Completion completion = {}, std::optional<QDateTime> taken = std::nullopt,
                        QUuid press = {});
// The same for a photo already encoded (the gallery's JPEG 0.99 of it); `keeping`, `taken` and
// `press` as the writer's save takes them.
void saveJpegToPhotoLibrary(QByteArray jpeg, std::optional<Location> location,
                            PhotoLibraryWriter::Completion completion = {},
                            PhotoLibraryWriter::Keeping keeping = PhotoLibraryWriter::Keeping::first,
                            std::optional<QDateTime> taken = std::nullopt, QUuid press = {});

} // namespace kiplo::capture
