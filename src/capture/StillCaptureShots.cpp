// The pressed photos of the still capture: each press kept on disk with its camera's moment
// before the photo is made, released once the photo's road holds it, and taken again from its
// moment by a later start when a run ended in between (capture/PressedShots.h).
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/RecoveryRecords.h"
#include "capture/StillCaptureController.h"
#include "gallery/store/Photo.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/SharedInstance.h"
#include "platform/ValueJson.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace kiplo::capture {

namespace {

constexpr qint64 kLargestJob = 1 << 20;

// A road's entry holds the photo already: the queue's names carry its id, the lane's job says it.
bool heldByARoad(const QUuid& id)
{
    const QString text = QString::fromStdString(uuidText(id));
    const QDir queue(CaptureProcessingQueue::defaultRecoveryFolder());
    // Only a whole entry holds the photo: its record is written last.
    for (const QString& name : queue.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.contains(text, Qt::CaseInsensitive)
            && OwnFiles::kindOf(queue.filePath(name + "/record.json")) == OwnFiles::Kind::file)
            return true;
    const QDir lane(InPlaceLane::defaultRecoveryFolder());
    for (const QString& name : lane.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto bytes = OwnFiles::readFile(lane.filePath(name + "/job.json"), kLargestJob);
        if (!bytes)
            continue;
        const auto job = readInPlaceJob(bytes->toStdString());
        if (job && job->id == id)
            return true;
    }
    return false;
}

// The photo output and the controller that take the left shots again, without a camera screen.
struct Retaker {
    std::shared_ptr<StillCaptureController> controller = std::make_shared<StillCaptureController>(nullptr);
    std::shared_ptr<media::PhotoOutput> output = media::PhotoOutput::create();
};

} // namespace

std::string StillCaptureController::shotJson(const PressState& press, const media::PhotoSettings& settings)
{
    const CaptureChoices& c = press.choices;
    nlohmann::json facts = {{"frame", press.facts.source == ShotFacts::Source::frame},
                            {"cameraMode", press.facts.cameraMode},
                            {"depthMode", press.facts.depthMode}};
    if (press.facts.outputMode)
        facts["outputMode"] = *press.facts.outputMode;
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
    const auto integer = [&](const nlohmann::json& in, const char* key) -> std::optional<std::int64_t> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<std::int64_t>();
    };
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
    if (!film || !position || (*position != "front" && *position != "back") || !opacity || !intensity || !grain || !beauty
        || !burn || !lens || !print || !screen || !flip || !tagging || !device || *device < 0 || *device > 6 || !camera
        || *camera < 0 || *camera > 2 || !taken || !raw || !depth || !frame || !factsDepth || !cameraMode || *cameraMode < 0
        || *cameraMode > 2)
        return std::nullopt;
    c = CaptureChoices{*film,  float(*opacity), *lens,     float(*intensity), *grain, *beauty,
                       *burn,  *print,          *position, *screen,           *flip,  *tagging};
    p.deviceOrientation = int(*device);
    p.cameraPosition = int(*camera);
    p.isRowMode = *raw;
    p.depthMode = *depth;
    p.facts.source = *frame ? ShotFacts::Source::frame : ShotFacts::Source::shutter;
    p.facts.cameraMode = int(*cameraMode);
    p.facts.depthMode = *factsDepth;
    if (facts->contains("outputMode")) {
        const auto mode = integer(*facts, "outputMode");
        if (!mode)
            return std::nullopt;
        p.facts.outputMode = *mode;
    }
    p.takenAt = QDateTime::fromMSecsSinceEpoch(*taken);
    return left;
}

std::function<void()> StillCaptureController::releaseShot(const PressState& press)
{
    if (press.shot.isNull())
        return nullptr;
    return [id = press.shot] { PressedShots::shared().release(id); };
}

void StillCaptureController::dropShot(const PressState& press, bool takeLater)
{
    if (press.shot.isNull())
        return;
    if (takeLater && !press.retaken) {
        PressedShots::shared().leave(press.shot);
        return log("💾 [StillCapture] Photo " + uuidText(press.shot) + " is kept as pressed for the next start");
    }
    if (press.retaken)
        return DispatchQueue::global(QoS::utility).async([id = press.shot] {
            PressedShots::shared().setAside({id, {}}, "its camera cannot take it again");
        });
    PressedShots::shared().release(press.shot);
}

void StillCaptureController::retakeLeftShots()
{
    if (!HomeLock::heldByThisProcess())
        return;
    DispatchQueue::global(QoS::utility).async([] {
        PressedShots& shots = PressedShots::shared();
        std::vector<LeftShot> found;
        for (const PressedShots::Shot& shot : shots.left()) {
            if (heldByARoad(shot.id)) {
                log("📸 [StillCapture] Photo " + uuidText(shot.id) + " was on its road already");
                shots.forget(shot);
                continue;
            }
            auto left = readShot(shot.json);
            if (!left) {
                shots.setAside(shot, "its description cannot be read");
                continue;
            }
            left->press.shot = shot.id;
            left->press.retaken = true;
            found.push_back(std::move(*left));
        }
        if (found.empty())
            return;
        log("📸 [StillCapture] Taking again " + std::to_string(found.size()) + " photo(s) pressed in an earlier run");
        MainQueue::async([found = std::move(found)] {
            static SharedInstance<Retaker> retaker;
            Retaker& r = retaker.get();
            for (const LeftShot& shot : found) {
                media::PhotoSettings settings = media::PhotoSettings::from(shot.settings);
                {
                    std::lock_guard lock(r.controller->requestsMutex_);
                    r.controller->requests_[settings.uniqueID()] = shot.press;
                }
                r.output->remakePhoto(settings, r.controller->photoDelegate());
            }
        });
    });
}

} // namespace kiplo::capture
