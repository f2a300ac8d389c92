// A gallery record's metadata from outside: as the detail screen and its EXIF sheet read it, and
// written back as the store writes it.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "gallery/detail/PhotoDetailText.h"
#include "gallery/exif/ExifSheetContent.h"
#include "gallery/store/ExifJson.h"
#include "gallery/store/Photo.h"

#include <QTimeZone>

namespace kiplo::fuzz {

int galleryMetadata(const std::uint8_t* data, std::size_t size)
{
    const Data bytes(data, data + size);
    if (auto reading = gallery::parseJson(bytes); reading && reading->value.isDict()) {
        // What reads is written and reads back the same (unless JSON cannot hold it).
        if (auto text = gallery::writeJson(*reading->value.asDict(), true)) {
            const auto back = gallery::parseJson(Data(text->begin(), text->end()));
            check(back && back->refused.empty() && sameValue(back->value, reading->value),
                  "written metadata reads back otherwise");
        }
    }
    auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    photo->setExifData(bytes);
    const auto metadata = photo->exifDictionary();
    makeExifSheetContent(metadata, photo->createdDate(), QTimeZone::utc());
    apertureText(metadata);
    shutterSpeedText(metadata);
    isoText(metadata);
    extractFilterName(*photo);
    extractEffectName(*photo);
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(galleryMetadata)
