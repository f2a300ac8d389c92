#pragma once
// The photo edit view model's settings as one record, kept as JSON under
// "kiplo_effect_settings" in the user defaults. Every key is required when reading, keys are the
// field names, floats are JSON numbers, the frame choices their integer raw values.

#include "platform/Expected.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kiplo {

class KeyValueStore;

struct KiploEffectSettings {
    enum class FrameRatio : int64_t {
        origin = 0, square = 1, fourThree = 2, fiveFour = 3, sixteenNine = 4, nineSixteen = 5, threeFour = 6,
        fourFive = 7, twoThree = 8,
    };
    enum class FramePadding : int64_t { none = 0, extraSmall = 1, small = 2, medium = 3, large = 4, extraLarge = 5 };
    enum class FrameCorner : int64_t { none = 0, ultraSmall = 1, small = 2, medium = 3, large = 4, extraLarge = 5 };

    struct FrameSettings {
        FrameRatio ratio = FrameRatio::origin;
        FramePadding padding = FramePadding::none;
        FrameCorner corner = FrameCorner::none;
        bool operator==(const FrameSettings&) const = default;
    };
    struct FilterSettings {
        double intensity = 1.0;
        std::string preset;
        bool operator==(const FilterSettings&) const = default;
    };
    struct CinemaSettings {
        double intensity = 1.0;
        std::string preset = "Original";
        bool operator==(const CinemaSettings&) const = default;
    };
    struct EffectSettings {
        double grain = 0;
        double bloom = 0;
        double vignette = 0;
        bool operator==(const EffectSettings&) const = default;
    };
    struct PrintSettings {
        double intensity = 1.0;
        int64_t effectClassIndex = 0;
        bool operator==(const PrintSettings&) const = default;
    };
    struct EditSettings {
        double exposure = 0;
        double brightness = 0;
        double contrast = 0;
        double highlight = 0;
        double shadow = 0;
        double saturation = 0;
        double temperature = 0;
        double tint = 0;
        double sharpness = 0;
        double noiseReduction = 0; // carried only
        double vignette = 0;
        double noise = 0; // drives the noise reduction
        bool operator==(const EditSettings&) const = default;
    };
    struct OverlaySettings {
        double intensity = 0.7;
        int64_t index = -1;
        bool operator==(const OverlaySettings&) const = default;
    };

    // A fresh record holds the engine's defaults.
    FrameSettings frameSettings;
    FilterSettings filterSettings;
    CinemaSettings cinemaSettings;
    EffectSettings effectSettings;
    PrintSettings printSettings;
    EditSettings editSettings;
    OverlaySettings overlaySettings;

    bool operator==(const KiploEffectSettings&) const = default;

    // "KiploEffectSettings:\n  - Filter: intensity=…" (filter, cinema, effect, print, four edit
    // values, overlay), floats in their shortest form.
    std::string description() const;

    // The JSON text; an error for a value JSON cannot hold (a float that is not finite).
    Expected<std::string> encoded() const;
    // The record of a JSON text; an error when a key is missing, a value has another JSON type
    // or a frame choice is not one of its raw values.
    static Expected<KiploEffectSettings> decoded(const std::string& json);
};

class KiploSettingsManager {
public:
    static constexpr const char* key = "kiplo_effect_settings";

    // Over the standard user defaults.
    KiploSettingsManager();
    explicit KiploSettingsManager(KeyValueStore& defaults);
    virtual ~KiploSettingsManager() = default;

    KeyValueStore& defaults;

    // Stores the record as JSON data and logs it; an encoding failure is logged and the earlier
    // value stays.
    virtual void saveSettings(const KiploEffectSettings& settings);
    // The stored record; none when nothing is stored or it does not decode (logged).
    virtual std::optional<KiploEffectSettings> loadSettings() const;
};

} // namespace kiplo
