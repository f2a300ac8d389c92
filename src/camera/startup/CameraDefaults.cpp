#include "camera/startup/CameraDefaults.h"

#include "effects/classic/Effector.h"
#include "media/capture/CaptureDevice.h"
#include "platform/UserDefaults.h"

namespace kiplo {

std::vector<std::pair<std::string, Value>> cameraScreenDefaults()
{
    std::vector<std::pair<std::string, Value>> table{
        {"key_option_outputMode", Value(1)},
        {"key_datePrintKey", Value(0)},
        {"key_autoSave", Value(true)},
        {"key_randomEffect", Value(true)},
        {"key_hdMode", Value(true)},
        {"key_filterFileName", Value("Nature.png")},
        {"key_screenSize", Value(0)},
        {"key_autoFocus", Value(true)},
        {"key_gridLayout", Value(false)},
    };
    if (const auto camera = media::CaptureDevice::defaultDevice(media::MediaType::video))
        table.emplace_back("key_cameraDevice", Value(camera->uniqueID()));
    // The classic effectors' strengths, with the values their library declares.
    const Dict classic = classicEffectDefaults();
    for (const char* key : {"key_filmgrain", "key_bloomEffect", "key_glitterEffect", "key_selfieBeauty", "key_FilmBurn"})
        table.emplace_back(key, classic.at(key));
    return table;
}

void registerCameraScreenDefaults()
{
    auto& defaults = UserDefaults::standard();
    const Dict stored = defaults.storedValues();
    for (const auto& [key, value] : cameraScreenDefaults())
        if (!stored.contains(key))
            defaults.set(key, value);
}

} // namespace kiplo
