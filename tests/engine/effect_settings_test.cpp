// The JSON settings record of the photo edit view model.

#include "engine_test_support.h"

#include "engine/KiploEffectSettings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

using namespace kiplo;
using namespace kiplo::testing;
using json = nlohmann::json;

// Checks the settings record as JSON text, as a readable description and as bytes in the user
// defaults. Decoding is all or nothing: a missing field, a wrong type or a frame choice out of
// range yields no record, while unknown keys are ignored. The settings manager builds on the same
// encoding, and a failed save must leave the previously stored bytes in place.
TEST(KiploEffectSettings, DecodesOnlyCompleteWellTypedDocuments)
{
    // The encoded default record serves as the valid base, so a rejected case can be blamed on its
    // one edit.
    const json valid = json::parse(*KiploEffectSettings().encoded());
    struct Case {
        const char* change;
        std::function<void(json&)> edit;
        bool decodes;
    };
    // Ratio 8 is the highest accepted value and 9 the first rejected one. A whole number is fine
    // for a floating-point field such as grain, but 3.5 is refused for the integer
    // effectClassIndex and not truncated to 3.
    const Case cases[] = {
        {"none", [](json&) {}, true},
        {"ratio 9", [](json& d) { d["frameSettings"]["ratio"] = 9; }, false},
        {"ratio 8", [](json& d) { d["frameSettings"]["ratio"] = 8; }, true},
        {"padding 5", [](json& d) { d["frameSettings"]["padding"] = 5; }, true},
        {"corner -1", [](json& d) { d["frameSettings"]["corner"] = -1; }, false},
        {"overlaySettings removed", [](json& d) { d.erase("overlaySettings"); }, false},
        {"index as text", [](json& d) { d["overlaySettings"]["index"] = "3"; }, false},
        {"effectClassIndex 3.5", [](json& d) { d["printSettings"]["effectClassIndex"] = 3.5; }, false},
        {"grain 1", [](json& d) { d["effectSettings"]["grain"] = 1; }, true},
        {"preset a number", [](json& d) { d["cinemaSettings"]["preset"] = 1; }, false},
        {"noise removed", [](json& d) { d["editSettings"].erase("noise"); }, false},
        {"extra key", [](json& d) { d["editSettings"]["extra"] = true; d["more"] = 1; }, true},
        {"not an object", [](json& d) { d["filterSettings"] = json::array(); }, false},
    };
    for (const Case& c : cases) {
        // Works on a copy, so edits do not pile up from case to case.
        json doc = valid;
        c.edit(doc);
        EXPECT_EQ(KiploEffectSettings::decoded(doc.dump()).has_value(), c.decodes) << c.change;
    }
    const auto grain = [&] {
        json doc = valid;
        doc["effectSettings"]["grain"] = 1;
        return KiploEffectSettings::decoded(doc.dump());
    }();
    ASSERT_TRUE(grain);
    EXPECT_EQ(grain->effectSettings.grain, 1.0);
    // Text that is not JSON at all gives an empty result too, and no exception reaches the caller.
    EXPECT_FALSE(KiploEffectSettings::decoded("{"));
}

TEST(KiploEffectSettings, RoundTripAndFreshDefaults)
{
    const KiploEffectSettings fresh;
    EXPECT_EQ(fresh.filterSettings.preset, "");
    EXPECT_EQ(fresh.filterSettings.intensity, 1.0);
    EXPECT_EQ(fresh.cinemaSettings.preset, "Original");
    EXPECT_EQ(fresh.cinemaSettings.intensity, 1.0);
    EXPECT_EQ(fresh.printSettings.intensity, 1.0);
    EXPECT_EQ(fresh.printSettings.effectClassIndex, 0);
    EXPECT_EQ(fresh.overlaySettings.index, -1);
    EXPECT_EQ(fresh.overlaySettings.intensity, 0.7);

    KiploEffectSettings s;
    // These are aggregate initialisers, so the values follow declaration order: ratio, padding,
    // corner here, and intensity before preset below. Reordering the fields would change what
    // these lines mean.
    s.frameSettings = {KiploEffectSettings::FrameRatio::twoThree, KiploEffectSettings::FramePadding::extraLarge,
                       KiploEffectSettings::FrameCorner::medium};
    s.filterSettings = {0.35, "KD Ektar 100.jpg"};
    s.cinemaSettings = {0.1, "LALA"};
    // 0.30000000000000004 is the double next to 0.3 and needs 17 significant digits, so a shorter
    // number format would fail the comparison after decoding.
    s.effectSettings = {0.1, 0.2, 0.30000000000000004};
    s.printSettings = {0.5, 19};
    s.editSettings.noiseReduction = -0.25;
    s.editSettings.tint = 1e-7;
    s.overlaySettings = {0.0, 187};
    const auto text = s.encoded();
    ASSERT_TRUE(text);
    const auto back = KiploEffectSettings::decoded(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // The stored form: nested objects keyed by field name, raw values for the frame choices.
    const json doc = json::parse(*text);
    // twoThree is stored as its raw value 8, so renumbering the enum would change the meaning of
    // saved records.
    EXPECT_EQ(doc["frameSettings"]["ratio"], 8);
    EXPECT_EQ(doc["filterSettings"]["preset"], "KD Ektar 100.jpg");
    EXPECT_TRUE(doc["overlaySettings"]["index"].is_number_integer());
}

TEST(KiploEffectSettings, DescriptionReadsAsWritten)
{
    KiploEffectSettings s;
    s.filterSettings = {0.75, ""};
    s.printSettings = {0.0, 0};
    s.overlaySettings = {0.0, -1};
    // Whole numbers keep a decimal, as in 1.0, an empty preset prints nothing after the equals
    // sign, and the overlay index appears under the label type. The Edit line carries only four of
    // the edit fields.
    EXPECT_EQ(s.description(), "KiploEffectSettings:\n  - Filter: intensity=0.75, preset=\n  - Cinema: intensity=1.0, "
                               "preset=Original\n  - Effect: grain=0.0, bloom=0.0, vignette=0.0\n  - Print: "
                               "intensity=0.0, effectClassIndex=0\n  - Edit: contrast=0.0, exposure=0.0, temp=0.0, "
                               "tint=0.0\n  - Overlay: intensity=0.0, type=-1");
    s.editSettings.temperature = -0.5;
    s.editSettings.contrast = 0.1;
    s.printSettings.effectClassIndex = 7;
    EXPECT_NE(s.description().find("effectClassIndex=7\n  - Edit: contrast=0.1, exposure=0.0, temp=-0.5"), std::string::npos);
}

TEST(KiploSettingsManager, SavesDataLogsAndKeepsTheOldRecordOnFailure)
{
    KiploSettingsManager manager;
    EXPECT_FALSE(manager.loadSettings()) << "nothing stored";
    LogCapture log;
    KiploEffectSettings s;
    s.effectSettings.grain = 0.4;
    manager.saveSettings(s);
    const auto first = UserDefaults::standard().data(KiploSettingsManager::key);
    ASSERT_TRUE(first);
    manager.saveSettings(s);
    // Saving the same record twice has to give identical bytes, so the encoding must not depend on
    // anything but the settings.
    EXPECT_EQ(UserDefaults::standard().data(KiploSettingsManager::key), first);
    int saved = 0;
    // The whole multi-line message counts as one log entry; each match adds 1, so two saves give
    // 2.
    for (const std::string& line : log.lines())
        saved += line == "💾 Saved settings:\n" + s.description();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(manager.loadSettings(), s);

    // A float that JSON cannot hold: the failure line, the earlier bytes stay.
    KiploEffectSettings bad = s;
    // JSON has no notation for NaN, so encoding has to fail here.
    bad.effectSettings.grain = std::numeric_limits<double>::quiet_NaN();
    log.clear();
    manager.saveSettings(bad);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text; the rest of the message is left open.
    EXPECT_EQ(log.lines()[0].rfind("❌ Failed to encode settings: ", 0), 0u);
    EXPECT_EQ(UserDefaults::standard().data(KiploSettingsManager::key), first);

    // A stored document that does not decode: none, and a line.
    std::string broken = R"({"frameSettings":{"ratio":9,"padding":0,"corner":0}})";
    UserDefaults::standard().set(KiploSettingsManager::key, Value(Data(broken.begin(), broken.end())));
    log.clear();
    EXPECT_FALSE(manager.loadSettings());
    EXPECT_EQ(log.lines().size(), 1u);
    // A string under the key is not data, so loading has to return nothing here as well.
    UserDefaults::standard().set(KiploSettingsManager::key, "text");
    EXPECT_FALSE(manager.loadSettings());
}
