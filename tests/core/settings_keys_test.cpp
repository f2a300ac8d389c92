// The settings list: one entry per key, the camera-load defaults with their kinds, and the
// default step over stores holding what users and older versions left there.
#include "core/settings/SettingsKeys.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <set>

#include "TestSupport.h"

using namespace kiplo;
namespace sk = settings_keys;

namespace {

// Whether a value is of the kind an entry declares.
bool ofKind(const Value& v, sk::Kind kind)
{
    // PerParameter puts no demand on the value, so it passes whatever it holds; each of the other
    // kinds accepts exactly one type. There is no default case, which lets a compiler warn when a
    // new kind is added without a check here.
    switch (kind) {
    case sk::Kind::Bool: return v.isBool();
    case sk::Kind::Integer: return v.isInt();
    case sk::Kind::Double: return v.isDouble();
    case sk::Kind::String: return v.isString();
    case sk::Kind::Data: return v.isData();
    case sk::Kind::PerParameter: return true;
    }
    // Reached only when kind holds a number outside the listed enumerators.
    return false;
}

std::vector<std::string> keysOf(const std::vector<std::pair<std::string, Value>>& table)
{
    // Order and repeats of the table are kept, so comparing the result with an expected vector
    // also catches a moved, doubled or missing key.
    std::vector<std::string> keys;
    for (const auto& [key, value] : table)
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(SettingsKeys, EachKeyOnceAndNoFamilyHoldsAnotherEntry)
{
    // The views point at the entries' own keys rather than copies. insert reports false in second
    // when an equal key is already in the set.
    std::set<std::string_view> seen;
    for (const sk::Entry& e : sk::all()) {
        SCOPED_TRACE(std::string(e.key));
        EXPECT_TRUE(seen.insert(e.key).second) << "listed twice";
        EXPECT_FALSE(e.key.empty());
        EXPECT_FALSE(e.subsystem.empty());
        // Compares addresses, not contents: find and all must hand out the same entry objects on
        // each call. The same holds for the inner loop below, which skips the entry itself by its
        // address.
        EXPECT_EQ(sk::find(e.key), e.match == sk::Match::exact ? &e : nullptr) << "a family's fixed part alone is no key";
        EXPECT_TRUE(e.hasLoadDefault() || !e.unsetReads.empty()) << "says how an unset key reads";
        // No family takes in another entry's key.
        for (const sk::Entry& other : sk::all())
            EXPECT_TRUE(&other == &e || !other.names(e.key)) << std::string(other.key);
    }
}

TEST(SettingsKeys, BothListsAreThereWithTheirKinds)
{
    struct Row {
        const char* key;
        sk::Kind kind;
        sk::Group group;
    };
    using K = sk::Kind;
    const auto camera = sk::Group::camera;
    const auto other = sk::Group::other;
    const Row rows[] = {
        {"key_option_outputMode", K::Integer, camera}, {"key_longPressVideo", K::Integer, camera},
        {"key_screenSize", K::Integer, camera},        {"key_selfieFlip", K::Integer, camera},
        {"key_autoSave", K::Bool, camera},             {"key_location", K::Bool, camera},
        {"key_autoFocus", K::Bool, camera},            {"key_gridLayout", K::Bool, camera},
        {"key_datePrintKey", K::Integer, camera},      {"key_selfieBeauty", K::Double, camera},
        {"key_filmgrain", K::Double, camera},          {"key_bloomEffect", K::Double, camera},
        {"key_glitterEffect", K::Double, camera},      {"key_FilmBurn", K::Double, camera},
        {"key_filterFileName", K::String, camera},     {"key_filterIndex", K::Integer, camera},
        {"key_filterOpacity", K::Double, camera},      {"key_randomEffect", K::Bool, camera},
        {"key_hdMode", K::Bool, camera},               {"key_cameraDevice", K::String, camera},
        {"appFlowInitialized", K::Bool, camera},       {"hasLaunchedBefore", K::Bool, camera},
        {"selectedSettingIndex", K::Integer, other},   {"kiplo_effect_settings", K::Data, other},
        {"GalleryGridColumns", K::Integer, other},     {"lastSelectedCameraButton", K::String, other},
        {"SelectedStyleID", K::String, other},         {"LiveTimeControlValue", K::Double, other},
        {"selectedFormat_width", K::Double, other},    {"selectedFormat_fps", K::Integer, other},
        {"collageSpacing", K::Double, other},          {"key_collage_bgColor", K::String, other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const sk::Entry* e = sk::find(r.key);
        // Stops the test on a missing key, since the next checks read through the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, r.kind);
        EXPECT_EQ(e->group, r.group);
    }
    // Families by their members; the lens picker's program constant is not a stored key.
    struct Member {
        const char* stored;
        const char* entry;
    };
    // The first two families share the start of their keys, the third shares the end: "Recipe_Film
    // Grain_effectIntensity" belongs to "_effectIntensity". find returns the family's entry, whose
    // key is the shared part and not the stored key that was asked for.
    for (const Member m : {Member{"lensEffectIntensity_3", "lensEffectIntensity_"},
                           Member{"com.kiplo.effect.basic.exposure", "com.kiplo.effect."},
                           Member{"Recipe_Film Grain_effectIntensity", "_effectIntensity"}}) {
        const sk::Entry* e = sk::find(m.stored);
        ASSERT_NE(e, nullptr) << m.stored;
        EXPECT_EQ(e->key, m.entry);
    }
    EXPECT_EQ(sk::find("key_lastCameraButton"), nullptr);
    EXPECT_EQ(sk::find("key_unknown"), nullptr);
    // Every camera and capture setting has its reader.
    for (const sk::Entry& e : sk::all())
        EXPECT_TRUE(e.group != camera || !e.key.starts_with("key_") || e.read) << std::string(e.key);
}

TEST(SettingsKeys, CameraLoadDefaultsInTheirOrderAndOfTheirKeysKind)
{
    const auto table = sk::cameraLoadDefaults();
    std::vector<std::string> expected{"key_option_outputMode", "key_datePrintKey", "key_autoSave", "key_randomEffect",
                                      "key_hdMode", "key_filterFileName", "key_screenSize", "key_autoFocus", "key_gridLayout"};
    // Whether a camera device default exists is asked of the tested code itself, so the table may
    // hold 14 or 15 keys. Only the place is fixed: after the grid key and before film grain.
    if (sk::cameraLoadDefault("key_cameraDevice"))
        expected.push_back("key_cameraDevice");
    for (const char* key : {"key_filmgrain", "key_bloomEffect", "key_glitterEffect", "key_selfieBeauty", "key_FilmBurn"})
        expected.push_back(key);
    EXPECT_EQ(keysOf(table), expected);
    for (const auto& [key, value] : table) {
        SCOPED_TRACE(key);
        // Every key of the table needs an exact entry in the list, because the pointer from find
        // is used at once. The kind counts as well as the number: a whole-number Value under a
        // Double key fails here.
        EXPECT_TRUE(ofKind(value, sk::find(key)->kind)) << value.describe();
        EXPECT_EQ(sk::cameraLoadDefault(key), value);
    }
    EXPECT_EQ(sk::cameraLoadDefault("key_filmgrain"), Value(0.4));
    // Zero is a default like any other and gets written; nullopt, checked further down, means the
    // load step leaves the key alone.
    EXPECT_EQ(sk::cameraLoadDefault("key_glitterEffect"), Value(0.0));
    EXPECT_EQ(sk::cameraLoadDefault("key_option_outputMode"), Value(1));
    EXPECT_EQ(sk::cameraLoadDefault("key_filterFileName"), Value("Nature.png"));
    for (const char* unset : {"key_location", "key_longPressVideo", "key_selfieFlip", "key_filterIndex", "lensEffectIndex"})
        EXPECT_EQ(sk::cameraLoadDefault(unset), std::nullopt) << unset;
}

TEST(SettingsKeys, TheDefaultStepWritesOnlyWhatHoldsNothing)
{
    auto& d = UserDefaults::standard();
    // What users and older versions left: wrong kinds, a NaN, a key nobody knows.
    const Dict before{{"key_screenSize", Value("abc")},  {"key_filmgrain", Value("x")},
                      {"key_autoSave", Value(0)},         {"key_bloomEffect", Value(std::nan(""))},
                      {"key_from_elsewhere", Value(7)},   {"key_autoFocus", Value(false)}};
    for (const auto& [key, value] : before)
        d.set(key, value);
    // Registered as true while the load default is false, so the value stored afterwards tells
    // which of the two the step went by.
    d.registerDefaults({{"key_gridLayout", Value(true)}});

    // The step returns the keys it wrote. The snapshot is taken after it and holds stored values
    // only, without the registered layer.
    const std::vector<std::string> written = sk::writeCameraLoadDefaults(d);
    const Dict stored = d.storedValues();
    for (const auto& [key, value] : before) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(stored.contains(key));
        // NaN is unequal to itself, so an equality check could not show that it was kept; isnan
        // can.
        if (key == "key_bloomEffect")
            EXPECT_TRUE(std::isnan(*stored.at(key).asDouble()));
        else
            EXPECT_EQ(stored.at(key), value) << "kept as stored";
        // A kept key must also be missing from the returned list, or a caller would take it for
        // newly written.
        EXPECT_EQ(std::count(written.begin(), written.end(), key), 0);
    }
    // Had the registered true counted as present, the key would be missing from the stored values.
    EXPECT_EQ(stored.at("key_gridLayout"), Value(false)) << "a registered default is not a stored value";
    EXPECT_EQ(stored.at("key_glitterEffect"), Value(0.0));
    for (const char* unset : {"key_location", "key_longPressVideo", "key_selfieFlip"})
        EXPECT_FALSE(stored.contains(unset)) << unset;
    // The next load changes nothing.
    EXPECT_TRUE(sk::writeCameraLoadDefaults(d).empty());
    EXPECT_EQ(d.storedValues().size(), stored.size());
}

TEST(SettingsKeys, AnUnreadableFileIsMovedAsideAndTheDefaultsGoIntoTheFreshStore)
{
    // The live store has to go before the broken file is planted: the next call of standard()
    // builds a new one, which then meets the file.
    UserDefaults::resetStandard();
    const QString path = Paths::preferences() + "/UserDefaults.json";
    QDir().mkpath(Paths::preferences());
    {
        // The inner scope closes the file, which puts its text on disk before the store opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text ends after a comma with no closing brace, so it is not valid JSON although its
        // one pair looks complete.
        file.write("{\"key_autoSave\": false, ");
    }
    auto& d = UserDefaults::standard();
    sk::writeCameraLoadDefaults(d);
    // The broken text said false. Finding true, the load default, shows that nothing was salvaged
    // from it.
    EXPECT_EQ(d.storedValues().at("key_autoSave"), Value(true));
    // Writes the store to disk; the checks below read the file itself, so they must come after it.
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(QDir(Paths::preferences()).entryList({"UserDefaults.json.corrupt-*"}, QDir::Files).size(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // The fraction has to survive in the text: 0.0 marks a Double, where a bare 0 would look like
    // an Integer.
    EXPECT_NE(text.find("\"key_glitterEffect\": 0.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"key_filterFileName\": \"Nature.png\""), std::string::npos) << text;
}
