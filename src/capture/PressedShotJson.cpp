// The pressed photo's description ("shot.json"): what a later start needs to take the photo
// again from its moment with the state of its press. Written in full, read strictly.
#include "capture/StillCaptureController.h"

#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kiplo::capture {

// Builds the text that readShot takes back. A key renamed, dropped or given another type here
// makes readShot refuse the whole shot, so the two must change together; outputMode alone may be
// absent.
std::string StillCaptureController::shotJson(const PressState& press, const media::PhotoSettings& settings)
{
    const CaptureChoices& c = press.choices;
    nlohmann::json facts = {{"frame", press.facts.source == ShotFacts::Source::frame},
                            {"cameraMode", press.facts.cameraMode},
                            {"depthMode", press.facts.depthMode}};
    // Left out when unset: written as null, it would make readShot refuse the shot.
    if (press.facts.outputMode)
        facts["outputMode"] = *press.facts.outputMode;
    // The moment and the settings are finished JSON texts stored as strings, so readShot parses
    // each of them a second time. The camera's position appears twice, as a word among the choices
    // and as a number at the top level, and both are needed to read the shot back.
    const nlohmann::json j = {
        {"moment", settings.moment.json()},
        {"settings", settings.json()},
        {"choices",
         {{"film", c.filmFilterName},
          {"filmOpacity", c.filmOpacity},
          {"lens", c.lensEffectIndex},
          {"lensIntensity", c.lensIntensity},
          {"grain", c.filmGrainStrength},
          {"beauty", c.filmBeauty},
          {"burn", c.filmBurn},
          {"print", c.printEffectIndex},
          {"cameraPosition", c.cameraPosition},
          {"screenSize", c.screenSize},
          {"selfieFlip", c.selfieFlip},
          {"locationTagging", c.locationTagging}}},
        {"deviceOrientation", press.deviceOrientation},
        {"cameraPosition", press.cameraPosition},
        {"raw", press.isRowMode},
        {"depthMode", press.depthMode},
        {"facts", facts},
        {"takenAt", press.takenAt.toMSecsSinceEpoch()},
    };
    return j.dump();
}

// Fetches the values as optionals and checks them before they are used, so one that is missing,
// mistyped or out of range gives none instead of a shot with a default in its place. Keys it does
// not know are passed over.
std::optional<StillCaptureController::LeftShot> StillCaptureController::readShot(std::string_view json)
{
    const auto doc = readJsonDocument(json);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const nlohmann::json& j = *doc;
    const auto text = [&](const nlohmann::json& in, const char* key) -> std::optional<std::string> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    // Takes whole numbers only: 2 passes, while 2.0 or a quoted 2 gives none.
    const auto integer = [&](const nlohmann::json& in, const char* key) -> std::optional<std::int64_t> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<std::int64_t>();
    };
    // Takes whole numbers too, so an opacity written as 1 reads as 1.0. A NaN or an infinity is
    // dumped as null by the JSON library and gives none here.
    const auto number = [&](const nlohmann::json& in, const char* key) -> std::optional<double> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_number() || !std::isfinite(it->get<double>()))
            return std::nullopt;
        return it->get<double>();
    };
    const auto flag = [&](const nlohmann::json& in, const char* key) -> std::optional<bool> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    };
    const auto momentText = text(j, "moment");
    const auto settingsText = text(j, "settings");
    if (!momentText || !settingsText)
        return std::nullopt;
    auto moment = media::StillMoment::fromJson(*momentText);
    auto settings = media::PhotoSettings::fromJson(*settingsText);
    const auto choices = j.find("choices");
    const auto facts = j.find("facts");
    if (!moment || !settings || choices == j.end() || !choices->is_object() || facts == j.end() || !facts->is_object())
        return std::nullopt;
    // The moment is stored apart from the settings' own text, so it is put back before the
    // settings move into the shot.
    settings->moment = std::move(*moment);
    LeftShot left{PressState{}, std::move(*settings)};
    PressState& p = left.press;
    CaptureChoices& c = p.choices;
    const auto film = text(*choices, "film");
    const auto position = text(*choices, "cameraPosition");
    const auto opacity = number(*choices, "filmOpacity"), intensity = number(*choices, "lensIntensity"),
               grain = number(*choices, "grain"), beauty = number(*choices, "beauty"), burn = number(*choices, "burn");
    const auto lens = integer(*choices, "lens"), print = integer(*choices, "print"), screen = integer(*choices, "screenSize");
    const auto flip = flag(*choices, "selfieFlip"), tagging = flag(*choices, "locationTagging");
    const auto device = integer(j, "deviceOrientation"), camera = integer(j, "cameraPosition"), taken = integer(j, "takenAt");
    const auto raw = flag(j, "raw"), depth = flag(j, "depthMode");
    const auto frame = flag(*facts, "frame"), factsDepth = flag(*facts, "depthMode");
    const auto cameraMode = integer(*facts, "cameraMode");
    // The two float choices: past a float's range they would read as infinities, written as null.
    const auto floatRange = [](const std::optional<double>& v) {
        return v && std::abs(*v) <= double(std::numeric_limits<float>::max());
    };
    // Each test for a missing value stands before the one that dereferences it, and the chain
    // stops at the first that holds; floatRange tests its own optional. The device orientation
    // must be 0 to 6, the camera position and camera mode 0 to 2: a camera position of 2 passes, 3
    // refuses the shot.
    if (!film || !position || (*position != "front" && *position != "back") || !floatRange(opacity)
        || !floatRange(intensity) || !grain || !beauty
        || !burn || !lens || !print || !screen || !flip || !tagging || !device || *device < 0 || *device > 6 || !camera
        || *camera < 0 || *camera > 2 || !taken || !raw || !depth || !frame || !factsDepth || !cameraMode || *cameraMode < 0
        || *cameraMode > 2)
        return std::nullopt;
    // Filled by position, so the order must match the members of CaptureChoices. Grain, beauty and
    // burn are all read as doubles, and swapping two of them would still compile. The float casts
    // are needed because braces refuse to narrow a double.
    c = CaptureChoices{*film,  float(*opacity), *lens,     float(*intensity), *grain, *beauty,
                       *burn,  *print,          *position, *screen,           *flip,  *tagging};
    // The range checks above let these 64-bit values fit an int unchanged.
    p.deviceOrientation = int(*device);
    p.cameraPosition = int(*camera);
    p.isRowMode = *raw;
    p.depthMode = *depth;
    p.facts.source = *frame ? ShotFacts::Source::frame : ShotFacts::Source::shutter;
    p.facts.cameraMode = int(*cameraMode);
    p.facts.depthMode = *factsDepth;
    // A missing key leaves the mode unset, but a key that is there must hold an integer.
    if (facts->contains("outputMode")) {
        const auto mode = integer(*facts, "outputMode");
        if (!mode)
            return std::nullopt;
        p.facts.outputMode = *mode;
    }
    // Milliseconds since the epoch keep the instant but no time zone, so the time comes back as
    // local time.
    p.takenAt = QDateTime::fromMSecsSinceEpoch(*taken);
    return left;
}

} // namespace kiplo::capture
