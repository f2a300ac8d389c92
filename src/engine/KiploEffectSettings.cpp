/*
 * Turns the settings record into JSON text and back, and keeps that text as data in a key-value
 * store. Encoding builds the whole document first and notes the first number JSON cannot hold,
 * which turns the result into an error. Decoding walks the sections in a fixed order, and the
 * first missing or mistyped value throws to a single handler that turns it into an error. The
 * manager logs either kind of error and passes none to its caller.
 */
#include "engine/KiploEffectSettings.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kiplo {

namespace {

using json = nlohmann::json;

// --- encoding ---------------------------------------------------------------------------------

struct Encoder {
    // Empty while every number so far was finite. Only the first failure is kept, so the message
    // names the earliest bad field in document order.
    std::string failure;

    json number(double v, const char* path)
    {
        // The value goes into the document even when it is not finite, so the nested initializer
        // can finish. encoded must look at failure before it uses the document.
        if (!std::isfinite(v) && failure.empty())
            failure = std::string("Unable to encode ") + path + " = " + toText(v) + " directly in JSON.";
        return v;
    }
};

// --- decoding ---------------------------------------------------------------------------------

struct DecodeError {
    // Thrown by the read helpers below and caught only in decoded, so they must be called inside
    // its try block.
    std::string message;
};

// Returns a reference into the parsed document, valid only while that document lives. The path is
// either empty or ends in a dot, so path plus key reads like "editSettings.tint" in the messages.
const json& member(const json& object, const char* key, const std::string& path)
{
    // This check has to come before the lookup, because a section may itself be a number, a string
    // or an array.
    if (!object.is_object())
        throw DecodeError{"Expected an object at " + (path.empty() ? std::string("the top level") : path) + "."};
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodeError{"No value for the key \"" + path + key + "\"."};
    return *it;
}

double readDouble(const json& object, const char* key, const std::string& path)
{
    const json& v = member(object, key, path);
    // Whole numbers pass too, so "grain": 1 reads as 1.0, while "1" in quotes is an error.
    if (!v.is_number())
        throw DecodeError{"Expected a number for \"" + path + key + "\"."};
    return v.get<double>();
}

int64_t readInteger(const json& object, const char* key, const std::string& path)
{
    const json& v = member(object, key, path);
    if (v.is_number_integer())
        return v.get<int64_t>();
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT64_MAX))
        return int64_t(v.get<uint64_t>());
    throw DecodeError{"Expected an integer for \"" + path + key + "\"."};
}

std::string readString(const json& object, const char* key, const std::string& path)
{
    const json& v = member(object, key, path);
    if (!v.is_string())
        throw DecodeError{"Expected a string for \"" + path + key + "\"."};
    return v.get<std::string>();
}

// Works only for enums whose raw values run from 0 to last without a gap, since the range test is
// the sole check before the cast. With last = 8, a raw 8 is accepted and 9 throws.
template <class E>
E readCase(const json& object, const char* key, const std::string& path, int64_t last)
{
    const int64_t raw = readInteger(object, key, path);
    if (raw < 0 || raw > last)
        throw DecodeError{"Cannot initialize " + path + key + " from invalid raw value " + std::to_string(raw) + "."};
    return E(raw);
}

} // namespace

// Text for the log, separate from the stored JSON. Frame choices and edit values such as
// brightness or highlight are not in it, so two different records can give the same text.
std::string KiploEffectSettings::description() const
{
    return "KiploEffectSettings:\n  - Filter: intensity=" + toText(filterSettings.intensity) +
           ", preset=" + filterSettings.preset + "\n  - Cinema: intensity=" + toText(cinemaSettings.intensity) +
           ", preset=" + cinemaSettings.preset + "\n  - Effect: grain=" + toText(effectSettings.grain) +
           ", bloom=" + toText(effectSettings.bloom) + ", vignette=" + toText(effectSettings.vignette) +
           "\n  - Print: intensity=" + toText(printSettings.intensity) +
           ", effectClassIndex=" + std::to_string(printSettings.effectClassIndex) +
           "\n  - Edit: contrast=" + toText(editSettings.contrast) + ", exposure=" + toText(editSettings.exposure) +
           ", temp=" + toText(editSettings.temperature) + ", tint=" + toText(editSettings.tint) +
           "\n  - Overlay: intensity=" + toText(overlaySettings.intensity) +
           ", type=" + std::to_string(overlaySettings.index);
}

Expected<std::string> KiploEffectSettings::encoded() const
{
    Encoder e;
    const EditSettings& ed = editSettings;
    // nlohmann::json makes an object of a braced list when each element is a pair starting with a
    // string, and an array otherwise. A new entry must keep that shape, and its key must match the
    // one decoded asks for.
    json doc = {
        {"frameSettings",
         {{"ratio", int64_t(frameSettings.ratio)}, {"padding", int64_t(frameSettings.padding)},
          {"corner", int64_t(frameSettings.corner)}}},
        {"filterSettings",
         {{"intensity", e.number(filterSettings.intensity, "filterSettings.intensity")}, {"preset", filterSettings.preset}}},
        {"cinemaSettings",
         {{"intensity", e.number(cinemaSettings.intensity, "cinemaSettings.intensity")}, {"preset", cinemaSettings.preset}}},
        {"effectSettings",
         {{"grain", e.number(effectSettings.grain, "effectSettings.grain")},
          {"bloom", e.number(effectSettings.bloom, "effectSettings.bloom")},
          {"vignette", e.number(effectSettings.vignette, "effectSettings.vignette")}}},
        {"printSettings",
         {{"intensity", e.number(printSettings.intensity, "printSettings.intensity")},
          {"effectClassIndex", printSettings.effectClassIndex}}},
        {"editSettings",
         {{"exposure", e.number(ed.exposure, "editSettings.exposure")},
          {"brightness", e.number(ed.brightness, "editSettings.brightness")},
          {"contrast", e.number(ed.contrast, "editSettings.contrast")},
          {"highlight", e.number(ed.highlight, "editSettings.highlight")},
          {"shadow", e.number(ed.shadow, "editSettings.shadow")},
          {"saturation", e.number(ed.saturation, "editSettings.saturation")},
          {"temperature", e.number(ed.temperature, "editSettings.temperature")},
          {"tint", e.number(ed.tint, "editSettings.tint")},
          {"sharpness", e.number(ed.sharpness, "editSettings.sharpness")},
          {"noiseReduction", e.number(ed.noiseReduction, "editSettings.noiseReduction")},
          {"vignette", e.number(ed.vignette, "editSettings.vignette")},
          {"noise", e.number(ed.noise, "editSettings.noise")}}},
        {"overlaySettings",
         {{"intensity", e.number(overlaySettings.intensity, "overlaySettings.intensity")},
          {"index", overlaySettings.index}}},
    };
    // Tested before dump, because nlohmann::json writes a number that is not finite as null, which
    // readDouble would later refuse.
    if (!e.failure.empty())
        return unexpected(Error{e.failure});
    return doc.dump();
}

Expected<KiploEffectSettings> KiploEffectSettings::decoded(const std::string& text)
{
    // The false argument turns parse exceptions off: bad text gives a discarded value, so the try
    // block below only has to deal with DecodeError.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return unexpected(Error{"The data is not valid JSON."});
    try {
        // Filled field by field but returned only when every read succeeded, so a caller never
        // gets a half-read record.
        KiploEffectSettings s;
        const json& frame = member(doc, "frameSettings", "");
        // The last argument is the highest raw value of the enum. A case added to the enum needs
        // this bound raised too, or records that use it stop decoding.
        s.frameSettings.ratio = readCase<FrameRatio>(frame, "ratio", "frameSettings.", 8);
        s.frameSettings.padding = readCase<FramePadding>(frame, "padding", "frameSettings.", 5);
        s.frameSettings.corner = readCase<FrameCorner>(frame, "corner", "frameSettings.", 5);
        const json& filter = member(doc, "filterSettings", "");
        s.filterSettings.intensity = readDouble(filter, "intensity", "filterSettings.");
        s.filterSettings.preset = readString(filter, "preset", "filterSettings.");
        const json& cinema = member(doc, "cinemaSettings", "");
        s.cinemaSettings.intensity = readDouble(cinema, "intensity", "cinemaSettings.");
        s.cinemaSettings.preset = readString(cinema, "preset", "cinemaSettings.");
        const json& effect = member(doc, "effectSettings", "");
        s.effectSettings.grain = readDouble(effect, "grain", "effectSettings.");
        s.effectSettings.bloom = readDouble(effect, "bloom", "effectSettings.");
        s.effectSettings.vignette = readDouble(effect, "vignette", "effectSettings.");
        const json& print = member(doc, "printSettings", "");
        s.printSettings.intensity = readDouble(print, "intensity", "printSettings.");
        s.printSettings.effectClassIndex = readInteger(print, "effectClassIndex", "printSettings.");
        const json& edit = member(doc, "editSettings", "");
        // Unlike the enum values, the edit numbers get no range check here.
        const std::string ep = "editSettings.";
        EditSettings& ed = s.editSettings;
        ed.exposure = readDouble(edit, "exposure", ep);
        ed.brightness = readDouble(edit, "brightness", ep);
        ed.contrast = readDouble(edit, "contrast", ep);
        ed.highlight = readDouble(edit, "highlight", ep);
        ed.shadow = readDouble(edit, "shadow", ep);
        ed.saturation = readDouble(edit, "saturation", ep);
        ed.temperature = readDouble(edit, "temperature", ep);
        ed.tint = readDouble(edit, "tint", ep);
        ed.sharpness = readDouble(edit, "sharpness", ep);
        ed.noiseReduction = readDouble(edit, "noiseReduction", ep);
        ed.vignette = readDouble(edit, "vignette", ep);
        ed.noise = readDouble(edit, "noise", ep);
        const json& overlay = member(doc, "overlaySettings", "");
        s.overlaySettings.intensity = readDouble(overlay, "intensity", "overlaySettings.");
        // Any sign is accepted: -1 is the record's default.
        s.overlaySettings.index = readInteger(overlay, "index", "overlaySettings.");
        return s;
    } catch (const DecodeError& e) {
        return unexpected(Error{e.message});
    }
}

KiploSettingsManager::KiploSettingsManager() : KiploSettingsManager(UserDefaults::standard()) {}

// Only a reference is kept, so the store must outlive the manager.
KiploSettingsManager::KiploSettingsManager(KeyValueStore& store) : defaults(store) {}

void KiploSettingsManager::saveSettings(const KiploEffectSettings& settings)
{
    // Encoding comes before the store is touched, which is what keeps the earlier value when it
    // fails.
    const Expected<std::string> text = settings.encoded();
    if (!text) {
        log("❌ Failed to encode settings: " + text.error().message);
        return;
    }
    defaults.set(key, Value(Data(text->begin(), text->end())));
    log("💾 Saved settings:\n" + settings.description());
}

std::optional<KiploEffectSettings> KiploSettingsManager::loadSettings() const
{
    // Asked first so that a key never stored, the normal state on a first run, returns quietly,
    // while a value of another type gets a log line below.
    if (!defaults.object(key))
        return std::nullopt;
    const std::optional<Data> data = defaults.data(key);
    if (!data) {
        log("❌ Failed to decode settings: the stored value is not data");
        return std::nullopt;
    }
    // One missing key discards the whole record; nothing is merged with defaults here, so the
    // caller chooses the fallback.
    Expected<KiploEffectSettings> settings = KiploEffectSettings::decoded(std::string(data->begin(), data->end()));
    if (!settings) {
        log("❌ Failed to decode settings: " + settings.error().message);
        return std::nullopt;
    }
    return *settings;
}

} // namespace kiplo
