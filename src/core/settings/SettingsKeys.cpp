/*
 * Keeps every known settings key in one constant table and answers questions about it: which entry
 * names a stored key, which default the camera screen's load gives it, and which defaults still
 * have to be written. Lookups go through find, which hands out pointers into the table; the
 * default functions turn an entry's compact constant into a Value through loadValue. The order of
 * the rows matters twice, as the order in which defaults are listed and written, and as the
 * tie-break between families of keys. The table itself never changes at run time, and the one
 * function that writes does so to the store passed in.
 */
#include "core/settings/SettingsKeys.h"

#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "media/capture/CaptureDevice.h"
#include "platform/UserDefaults.h"

#include <array>

namespace kiplo::settings_keys {

namespace {

namespace cs = camera_settings;

// A value-initialized variant holds its first alternative, the monostate, so hasLoadDefault() is
// false for such an entry and loadValue gives nothing to write.
constexpr LoadDefault kNone{};
// These four helpers name the variant's alternative outright, so the held type doesn't hang on
// conversion rules: integer(0) holds a 64-bit integer, never a bool or a double. The same type
// then decides which Value loadValue builds.
constexpr LoadDefault integer(std::int64_t v) { return LoadDefault(std::in_place_type<std::int64_t>, v); }
constexpr LoadDefault boolean(bool v) { return LoadDefault(std::in_place_type<bool>, v); }
constexpr LoadDefault number(double v) { return LoadDefault(std::in_place_type<double>, v); }
// Holds only a view, so the text passed in must live as long as the table; literals and static
// constants do.
constexpr LoadDefault text(std::string_view v) { return LoadDefault(std::in_place_type<std::string_view>, v); }

// Turns "nothing there" into an empty Value. With a std::optional the test is whether it holds
// something, not what it holds, so a held 0 still comes out as 0.
Value optionalValue(const auto& v) { return v ? Value(*v) : Value(); }
// A Bool nothing but the load writes: a stored Bool, otherwise off.
template <const char* const* Key>
Value storedBool()
{
    // Key is the address of a named constant because a template argument can't point at a string
    // literal. Each instantiation is a plain function, which is what Entry::read takes. The
    // fallback here is off even where the load default is on: kHdMode reads false until the load
    // has written its true.
    return Value(UserDefaults::standard().optionalBool(*Key).value_or(false));
}

using enum Kind;
// Short names that keep the table rows on one line. Rows without a group or match fall back to the
// member defaults of Entry, which are the camera group and an exact match.
constexpr Group other = Group::other;
constexpr Match prefix = Match::prefix;
constexpr Match suffix = Match::suffix;

// clang-format off
constexpr Entry kEntries[] = {
    // The camera and capture settings, first those the camera screen's load writes, in its order.
    {kOutputMode, Integer, integer(1), "", "camera, capture", Group::camera, Match::exact, [] { return optionalValue(cs::outputMode()); }},
    {kDatePrint, Integer, integer(0), "", "settings", Group::camera, Match::exact, [] { return Value(cs::datePrint()); }},
    {kAutoSave, Bool, boolean(true), "", "capture", Group::camera, Match::exact, [] { return Value(cs::autoSave()); }},
    {kRandomEffect, Bool, boolean(true), "", "camera", Group::camera, Match::exact, storedBool<&kRandomEffect>},
    {kHdMode, Bool, boolean(true), "", "camera", Group::camera, Match::exact, storedBool<&kHdMode>},
    {kFilterFileName, String, text(FilterSettings::defaultFilterName), "", "core/film", Group::camera, Match::exact, [] { return Value(FilterSettings::shared().filterName()); }},
    {kScreenSize, Integer, integer(0), "", "camera", Group::camera, Match::exact, [] { return Value(cs::screenSize()); }},
    {kAutoFocus, Bool, boolean(true), "", "camera", Group::camera, Match::exact, [] { return Value(cs::autoFocus()); }},
    {kGridLayout, Bool, boolean(false), "", "camera", Group::camera, Match::exact, [] { return Value(cs::gridLayout()); }},
    {kCameraDevice, String, DefaultCamera{}, "", "camera", Group::camera, Match::exact, [] { return optionalValue(UserDefaults::standard().string(kCameraDevice)); }},
    // The classic effectors' strengths (src/effects/classic declares the same values; a test there
    // holds them equal).
    {kFilmGrain, Double, number(0.4), "", "effects", Group::camera, Match::exact, [] { return Value(cs::filmGrain()); }},
    {kBloomEffect, Double, number(0.3), "", "effects", Group::camera, Match::exact, [] { return Value(cs::bloomEffect()); }},
    {kGlitterEffect, Double, number(0.0), "", "effects", Group::camera, Match::exact, [] { return Value(cs::glitterEffect()); }},
    {kSelfieBeauty, Double, number(0.3), "", "effects", Group::camera, Match::exact, [] { return Value(cs::selfieBeauty()); }},
    {kFilmBurn, Double, number(0.0), "", "effects", Group::camera, Match::exact, [] { return Value(cs::filmBurn()); }},
    // Those it leaves unset.
    {kLongPressVideo, Integer, kNone, "unset: off", "camera", Group::camera, Match::exact, [] { return Value(cs::longPressVideo()); }},
    {kSelfieFlip, Integer, kNone, "unset: off", "capture", Group::camera, Match::exact, [] { return Value(cs::selfieFlip()); }},
    {kLocation, Bool, kNone, "unset: off", "capture", Group::camera, Match::exact, [] { return Value(cs::locationTagging()); }},
    {kFilterIndex, Integer, kNone, "unset: 0", "core/film", Group::camera, Match::exact, [] { return Value(FilterSettings::shared().filterIndex()); }},
    {kFilterOpacity, Double, kNone, "unset: 0.7", "core/film", Group::camera, Match::exact, [] { return Value(FilterSettings::shared().filterOpacity()); }},
    // The camera screen's start-up flags.
    {"appFlowInitialized", Bool, kNone, "written false at every load of the camera screen", "camera"},
    {"hasLaunchedBefore", Bool, kNone, "unset: off", "camera"},

    // The other libraries' keys.
    {kSelectedSettingIndex, Integer, kNone, "unset: 0", "settings", other, Match::exact, [] { return Value(cs::selectedSettingIndex()); }},
    {"slideViewHidden", Bool, kNone, "written true when the preview first shows", "ui", other},
    {"lensEffectIndex", Integer, kNone, "unset: 0", "lens", other},
    {"lensEffectIntensity_", Double, kNone, "unset: 0.5", "lens", other, prefix},
    {"LensSimulator_Print_selectedEffect", Integer, kNone, "unset: 0", "simulation", other},
    {"filmSimulator_GrainStrength", Double, kNone, "unset: 0.3", "simulation", other},
    {"filmSimulator_Beauty", Double, kNone, "unset: 0.0", "simulation", other},
    {"filmSimulator_Burn", Double, kNone, "unset: 0.0", "simulation", other},
    {"selectedTestImageIndex", Integer, kNone, "unset: 0", "simulation", other},
    {"com.kiplo.effect.", PerParameter, kNone, "unset: the parameter's default", "engine", other, prefix},
    {"kiplo_effect_settings", Data, kNone, "unset: no saved settings", "engine", other},
    {"_effectIntensity", Double, kNone, "unset: the recipe's intensity", "effects", other, suffix},
    {"key_edit_filterName", String, kNone, "written \"Nature.png\" when the panel loads", "film", other},
    {"key_edit_filterOpacity", Double, kNone, "written 1.0 when the panel loads", "film", other},
    {"key_portrait_filterName", String, kNone, "taken from the camera's film when the panel loads", "film", other},
    {"key_portrait_filterOpacity", Double, kNone, "taken from the camera's opacity when the panel loads", "film", other},
    {"GalleryGridColumns", Integer, kNone, "unset: 6", "gallery", other},
    {"includeLocationData", Bool, kNone, "unset: off", "gallery", other},
    {"includeDeviceInfo", Bool, kNone, "unset: on", "gallery", other},
    {"includeCameraSettings", Bool, kNone, "unset: on", "gallery", other},
    {"key_takePictureCount", Integer, kNone, "unset: 0", "capture", other},
    {"key_requestReview", Bool, kNone, "unset: off", "camera", other},
    {"hasCompletedOnboarding", Bool, kNone, "unset: off", "onboarding", other},
    {"albumCreated", Bool, kNone, "unset: off", "camera", other},
    {"cameraModeKey", Integer, kNone, "unset: 0", "camera", other},
    {"key_depthDataEnable", Bool, kNone, "written false at the lens picker's first layout", "camera", other},
    // The lens picker's program constant is named key_lastCameraButton; this is the stored text.
    {"lastSelectedCameraButton", String, kNone, "unset: the back camera", "camera", other},
    {"isExpand", Bool, kNone, "unset: off", "camera", other},
    {"isGridType", Integer, kNone, "unset: 0", "camera", other},
    // Written as doubles, read as whole numbers.
    {"selectedFormat_width", Double, kNone, "unset: 0", "camera", other},
    {"selectedFormat_height", Double, kNone, "unset: 0", "camera", other},
    {"selectedFormat_fps", Integer, kNone, "unset: 0", "camera", other},
    {"stabilizationMode", Integer, kNone, "unset: 0", "camera", other},
    {"LiveTimeControlValue", Double, kNone, "unset: the shortest time", "controls", other},
    {"firstInstallDate", Double, kNone, "written at the first start", "core", other},
    {"captureCount", Integer, kNone, "unset: 0", "core", other},
    {"Kiplo_PhotoCinemaView_collectionViewLayout", Integer, kNone, "unset: 0", "effectview", other},
    {"Kiplo_effector_saveKey", String, kNone, "unset: none", "effectview", other},
    {"VideoEditKey_FilterName", String, kNone, "unset: \"KD Ektar 100.jpg\"", "effectview", other},
    {"VideoEditKey_FilterRadius", Double, kNone, "written 0.7 when the video editor opens", "effectview", other},
    {"VideoEditKey_Bloom", Double, kNone, "written 0.5 when the video editor opens", "effectview", other},
    {"VideoEditKey_Grain", Double, kNone, "written 0.5 when the video editor opens", "effectview", other},
    {"VideoEditKey_Vintage", Double, kNone, "written 0.5 when the video editor opens", "effectview", other},
    {"VideoEditKey_Tone", Double, kNone, "written 0.5 when the video editor opens", "effectview", other},
    {"VideoEditKey_Speed", Double, kNone, "written 1.0 when the video editor opens", "effectview", other},
    {"imageEdit_savedEffectName", String, kNone, "unset: none", "classic", other},
    {"key_EffectEditView_selectedRowIndex", Integer, kNone, "unset: 0", "classic", other},
    {"saveKey_edit_", Double, kNone, "unset: the control's default (0.3 grain, bloom, glitch, blend; else 0)", "classic",
     other, prefix},
    {"key_portraitOriginalSave", Bool, kNone, "unset: off", "classic", other},
    {"key_collage_sizeIndex", Integer, kNone, "unset: 1", "collage", other},
    {"key_collage_space", Double, kNone, "unset: 0", "collage", other},
    {"key_collage_bgColor", String, kNone, "unset: none", "collage", other},
    {"collageBackgroundColorRed", Double, kNone, "unset: 0", "collage", other},
    {"collageBackgroundColorGreen", Double, kNone, "unset: 0", "collage", other},
    {"collageBackgroundColorBlue", Double, kNone, "unset: 0", "collage", other},
    {"collageBackgroundColorOpacity", Double, kNone, "unset: 1", "collage", other},
    {"collageSpacing", Double, kNone, "unset: 0", "collage", other},
    {"SelectedStyleID", String, kNone, "unset: \"pixar\"", "ai/screens", other},
    // The synthetic camera's capabilities (KIPLO_SYNTHETIC_CAPS wins).
    {"kiplo.synthetic.caps", String, kNone, "unset: every capability", "media", other},
};
// clang-format on

} // namespace

// The returned views point at string literals, so callers may keep them.
std::string_view describe(Kind kind)
{
    // There is no default label, so compilers that check switches over enums can point out a newly
    // added kind that has no text.
    switch (kind) {
    case Kind::Bool: return "Bool";
    case Kind::Integer: return "integer";
    case Kind::Double: return "double";
    case Kind::String: return "string";
    case Kind::Data: return "data";
    case Kind::PerParameter: return "per parameter";
    }
    // Reached only when the value is none of the enumerators, for example after a cast from an
    // arbitrary integer.
    return "";
}

// A family's member must be strictly longer than the fixed part. "lensEffectIntensity_2" has 21
// characters against the 20 of "lensEffectIntensity_" and matches; the bare "lensEffectIntensity_"
// has no index and is not named by the entry.
bool Entry::names(std::string_view stored) const
{
    switch (match) {
    case Match::exact: return stored == key;
    case Match::prefix: return stored.size() > key.size() && stored.starts_with(key);
    case Match::suffix: return stored.size() > key.size() && stored.ends_with(key);
    }
    return false;
}

// The span covers an array with static storage, so it and any pointer into it stay valid for the
// whole run.
std::span<const Entry> all() { return kEntries; }

// Walks the table at most twice and returns a pointer into it, which the caller doesn't own and
// must test for null.
const Entry* find(std::string_view stored)
{
    // A whole key before a family, so that a family never shadows a key of its own.
    for (const Entry& e : kEntries)
        if (e.match == Match::exact && e.key == stored)
            return &e;
    // Exact rows can no longer match in this pass, so only families are left. Where two of them
    // fit, the earlier row wins: "com.kiplo.effect.a_effectIntensity" fits both the
    // "com.kiplo.effect." prefix and the "_effectIntensity" suffix, and gets the prefix entry
    // because it is listed first.
    for (const Entry& e : kEntries)
        if (e.names(stored))
            return &e;
    return nullptr;
}

namespace {

// Gives nullopt in two cases that callers treat alike: the entry has no default, or its default
// can't be worked out at the moment.
std::optional<Value> loadValue(const LoadDefault& d)
{
    // One overload per alternative of LoadDefault, each with that exact type, so a double is not
    // turned into a bool on the way. A new alternative needs its own overload here.
    struct Visit {
        std::optional<Value> operator()(std::monostate) const { return std::nullopt; }
        std::optional<Value> operator()(bool b) const { return Value(b); }
        std::optional<Value> operator()(std::int64_t i) const { return Value(i); }
        std::optional<Value> operator()(double x) const { return Value(x); }
        std::optional<Value> operator()(std::string_view s) const { return Value(s); }
        // Unlike the constants, this default is looked up on every call, so two calls can give
        // different answers when the cameras change in between.
        std::optional<Value> operator()(DefaultCamera) const
        {
            if (const auto camera = media::CaptureDevice::defaultDevice(media::MediaType::video))
                return Value(camera->uniqueID());
            // Without a camera there is no identifier to store. The key then stays unset, and the
            // next writeCameraLoadDefaults tries again.
            return std::nullopt;
        }
    };
    return std::visit(Visit{}, d);
}

} // namespace

// Asks about the table only and never looks at a stored value, so the result is the same whether
// or not the user has changed the setting.
std::optional<Value> cameraLoadDefault(std::string_view key)
{
    const Entry* e = find(key);
    // A family member such as "lensEffectIntensity_3" does find an entry, but that entry stands
    // for many keys, so no single default is given for it.
    if (!e || e->match != Match::exact)
        return std::nullopt;
    return loadValue(e->loadDefault);
}

// Lists all defaults whatever is stored. Rows without one are skipped, which leaves 15 pairs with
// a camera present and 14 without.
std::vector<std::pair<std::string, Value>> cameraLoadDefaults()
{
    std::vector<std::pair<std::string, Value>> table;
    for (const Entry& e : kEntries)
        if (std::optional<Value> v = loadValue(e.loadDefault))
            table.emplace_back(std::string(e.key), std::move(*v));
    return table;
}

// Fills the gaps only. On an empty store with a camera present it writes and returns 15 keys, and
// a second call then returns none. If the store holds just "key_autoSave" as false, that false
// stays and the other 14 are written.
std::vector<std::string> writeCameraLoadDefaults(KeyValueStore& store)
{
    std::vector<std::string> written;
    // Taken once before the loop, so each key is judged by what the store held at the start. That
    // is enough because no key appears in two rows.
    const Dict stored = store.storedValues();
    // Only the defaults of keys not stored are worked out: the default camera's looks for the
    // computer's cameras, which should not hold up every start.
    for (const Entry& e : kEntries) {
        std::string key(e.key);
        // This test has to stay ahead of loadValue; behind it, the camera lookup would run even
        // when an identifier is already stored.
        if (stored.contains(key))
            continue;
        if (std::optional<Value> value = loadValue(e.loadDefault)) {
            store.set(key, *value);
            // The key is moved away only after set has used it; swapping these two lines would
            // write under a moved-from name.
            written.push_back(std::move(key));
        }
    }
    return written;
}

} // namespace kiplo::settings_keys
