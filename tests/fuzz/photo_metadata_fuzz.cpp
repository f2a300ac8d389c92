// A photo's metadata from outside: EXIF, GPS and the custom XMP dictionaries read through exiv2
// and converted; a JPEG takes its properties back as a capture writes them.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "media/metadata/ImageMetadata.h"
#include "media/metadata/MetadataJson.h"

#include <nlohmann/json.hpp>

namespace kiplo::fuzz {

int photoMetadata(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto properties = media::ImageMetadata::readData(bytes);
    if (!properties)
        return 0;
    // The gallery's JSON form of them, and back.
    const std::string text = media::propertiesToJson(*properties).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    media::propertiesFromJson(text);
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        if (const auto written = media::ImageMetadata::writeData(bytes, *properties))
            media::ImageMetadata::readData(*written);
    }
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(photoMetadata)
