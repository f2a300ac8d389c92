/*
 * Builds a capture's record in two stages: the live models and switches are copied into plain
 * choices, exposure facts are gathered from a device or from a photo's metadata, and a constructor
 * joins both with location and time. Both sources of facts pass through the same filters, so an
 * unusable number becomes an absent field rather than a stored NaN or infinity. The short
 * constructor does all of this in one call; the longer one takes choices and facts gathered
 * earlier and reads no live model.
 */
#include "capture/CaptureSettings.h"

#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "lens/LensSimulatorModel.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Log.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <cmath>
#include <limits>

namespace kiplo {

namespace capture {

namespace {

// The platform's front position.
constexpr int kFrontPosition = 2;

std::optional<float> finite(float v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// Both tests are needed: an infinite time may count as valid, yet its seconds are not finite.
std::optional<media::MediaTime> usable(media::MediaTime t)
{
    if (!t.isValid() || !std::isfinite(t.seconds()))
        return std::nullopt;
    return t;
}

// Nanoseconds: an exposure given in seconds keeps its precision.
constexpr std::int32_t kSecondsTimescale = 1000000000;

} // namespace

// Values are copied out one by one, so nothing in the result refers back to a model. Without a
// screen, position and ratio keep the struct's defaults.
CaptureChoices CaptureChoices::current(const std::optional<CameraScreenState>& screen)
{
    CaptureChoices c;
    auto& film = FilterSettings::shared();
    c.filmFilterName = film.filterName();
    c.filmOpacity = float(film.filterOpacity());
    auto& lens = LensSimulatorModel::shared();
    c.lensEffectIndex = lens.effectIndex.value();
    c.lensIntensity = lens.intensity.value();
    auto& simulator = FilmSimulatorModel::shared();
    c.filmGrainStrength = simulator.filmSimulator_GrainStrength.value();
    c.filmBeauty = simulator.filmSimulator_Beauty.value();
    c.filmBurn = simulator.filmSimulator_Burn.value();
    c.printEffectIndex = PrintSimulatorModel::shared().selectedEffectIndex.value();
    if (screen) {
        // Any position other than 2 is recorded as "back", an unspecified one included.
        c.cameraPosition = screen->cameraPosition == kFrontPosition ? "front" : "back";
        c.screenSize = screen->screenSize;
    }
    c.selfieFlip = camera_settings::selfieFlip();
    c.locationTagging = camera_settings::locationTagging();
    return c;
}

ExposureFacts ExposureFacts::fromDevice(const media::CaptureDevice& device)
{
    ExposureFacts f;
    f.iso = finite(device.ISO());
    f.exposureDuration = usable(device.exposureDuration());
    f.lensAperture = finite(device.lensAperture());
    f.exposureTargetBias = finite(device.exposureTargetBias());
    // An empty name leaves the field absent, so a cameraName that is set here is never an empty
    // string.
    if (!device.localizedName().empty())
        f.cameraName = device.localizedName();
    return f;
}

ExposureFacts ExposureFacts::fromPhoto(const media::PhotoMetadata& metadata)
{
    ExposureFacts f;
    f.iso = finite(metadata.iso);
    // The range is checked on the plain seconds, before conversion: NaN, infinity and negative
    // values leave the duration absent, while zero passes. For example, 1/8000 s becomes 125000
    // units at this timescale, where a timescale of 600 could not tell it from zero.
    if (std::isfinite(metadata.exposureDuration) && metadata.exposureDuration >= 0)
        f.exposureDuration = usable(media::MediaTime::fromSeconds(metadata.exposureDuration, kSecondsTimescale));
    f.lensAperture = finite(metadata.aperture);
    f.exposureTargetBias = finite(metadata.exposureBias);
    if (!metadata.cameraName.empty())
        f.cameraName = metadata.cameraName;
    return f;
}

std::optional<ExposureFacts> ExposureFacts::current(const std::optional<CameraScreenState>& screen)
{
    if (!screen || !screen->cameraDevice)
        return std::nullopt;
    return fromDevice(*screen->cameraDevice);
}

} // namespace capture

// Choices and facts come from the same screen value, and the omitted last argument makes the
// timestamp the time of this call.
CaptureSettings::CaptureSettings(std::optional<Location> location, const std::optional<capture::CameraScreenState>& screen)
    : CaptureSettings(capture::CaptureChoices::current(screen), std::move(location), capture::ExposureFacts::current(screen))
{
}

// The location is left out of the initializer list because it depends on the tagging switch. In
// the body the parameter hides the member of the same name, hence this->location.
CaptureSettings::CaptureSettings(const capture::CaptureChoices& choices, std::optional<Location> location,
                                 std::optional<capture::ExposureFacts> facts, QDateTime when)
    : filmFilterName(choices.filmFilterName),
      filmOpacity(choices.filmOpacity),
      lensEffectIndex(choices.lensEffectIndex),
      lensIntensity(choices.lensIntensity),
      filmGrainStrength(choices.filmGrainStrength),
      filmBeauty(choices.filmBeauty),
      filmBurn(choices.filmBurn),
      printEffectIndex(choices.printEffectIndex),
      cameraPosition(choices.cameraPosition),
      screenSize(choices.screenSize),
      timestamp(std::move(when)),
      selfieFlip(choices.selfieFlip)
{
    // With location tagging off at the press the record carries no position at all.
    if (choices.locationTagging)
        this->location = std::move(location);
    // Without facts, all five fields stay absent, which keeps "unknown" distinct from a real zero
    // such as an exposure bias of 0.
    if (facts) {
        iso = facts->iso;
        exposureDuration = facts->exposureDuration;
        lensAperture = facts->lensAperture;
        exposureTargetBias = facts->exposureTargetBias;
        cameraName = facts->cameraName;
    }
    // Where the user was stays out of the log.
    if (this->location)
        log("📍 [CaptureSettings] Location received");
    else
        log("⚠️ [CaptureSettings] No location received");
}

} // namespace kiplo
