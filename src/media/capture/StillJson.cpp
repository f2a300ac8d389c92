// The text forms of a still moment and of photo settings: what the pressed photo's entry keeps
// to take the photo again in a later run. Written in full, read strictly (the bounded JSON
// reader); what reads is written back alike.
#include "media/capture/PhotoOutput.h"

#include "media/capture/detail/StillMomentData.h"
#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kiplo::media {

namespace {

// Atomic, so settings made on different threads still get different IDs. An ID holds for this run
// only: json() leaves it out, and settings that are read back draw a new one here.
std::atomic<int64_t> g_nextSettingsID{1};

} // namespace

// The moment ------------------------------------------------------------------------------------

bool StillMoment::isRemakable() const { return d_ && d_->remakable; }

namespace {

nlohmann::json dimensionsJson(Dimensions d) { return nlohmann::json::array({d.width, d.height}); }

// Takes exactly [width, height], both whole numbers from 0 to 32768. Zero passes, so an empty size
// can be read back.
std::optional<Dimensions> readDimensions(const nlohmann::json& j)
{
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer())
        return std::nullopt;
    // Read in 64 bits so that the range test comes before the narrowing to int; otherwise
    // 4294967297 could come out as a width of 1.
    const int64_t w = j[0].get<int64_t>(), h = j[1].get<int64_t>();
    // A still no camera here takes is not read.
    constexpr int64_t kSide = 1 << 15;
    if (w < 0 || h < 0 || w > kSide || h > kSide)
        return std::nullopt;
    return Dimensions{int(w), int(h)};
}

// False when the key is missing, is no number or does not fit T; `out` then keeps its old value.
// An integral T takes only JSON integers, so 3.0 is refused for an int.
template <class T>
bool readNumber(const nlohmann::json& j, const char* key, T& out)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return false;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return false;
    if constexpr (std::is_integral_v<T>) {
        // The range is tested before get(), which converts without a check: for an int, 2147483648
        // is refused here instead of wrapping to a negative number.
        if (!it->is_number_integer() || v < double(std::numeric_limits<T>::min()) || v > double(std::numeric_limits<T>::max()))
            return false;
        out = it->get<T>();
    } else {
        // Past a float's range the value would read as an infinity, which is written as null.
        if (std::abs(v) > double(std::numeric_limits<T>::max()))
            return false;
        out = T(v);
    }
    return true;
}

// `low` and `high` are both allowed and must follow the enum's values by hand. An enumerator added
// past `high` would be written by json() but refused on reading.
template <class E>
bool readEnum(const nlohmann::json& j, const char* key, E& out, int low, int high)
{
    int v = 0;
    if (!readNumber(j, key, v) || v < low || v > high)
        return false;
    out = E(v);
    return true;
}

} // namespace

// A null moment gives "{}", which fromJson() refuses because it has no device.
std::string StillMoment::json() const
{
    if (!d_)
        return "{}";
    const detail::DeviceState& s = d_->state;
    // Times become whole nanoseconds, rounded toward zero: 1/30 s is written as 33333333, and an
    // invalid time as 0. The product needs 128 bits: 10 s at a timescale of 1000000000 is 10^10 *
    // 10^9 = 10^19, past the int64_t limit of about 9.2 * 10^18.
    nlohmann::json j = {
        {"device", d_->deviceID},
        {"format", dimensionsJson(s.format.dimensions)},
        {"photo", dimensionsJson(d_->photoDimensions)},
        {"raw", dimensionsJson(d_->rawDimensions)},
        {"still", dimensionsJson(d_->still.dimensions)},
        {"depth", d_->still.wantDepth},
        {"matte", d_->still.wantMatte},
        {"held", int(d_->still.held.value_or(VideoOrientation::landscapeRight))},
        {"exif", d_->exifOrientation},
        {"timeNs", d_->time.isValid() ? int64_t((__int128)d_->time.value * 1000000000 / d_->time.timescale) : 0},
        {"iso", s.iso},
        {"exposureNs", s.exposureDuration.isValid()
                           ? int64_t((__int128)s.exposureDuration.value * 1000000000 / s.exposureDuration.timescale)
                           : 0},
        {"bias", s.bias},
        {"gains", {s.gains.redGain, s.gains.greenGain, s.gains.blueGain}},
        {"lens", s.lensPosition},
        {"zoom", s.zoom},
        {"torch", int(s.torchMode)},
        {"torchLevel", s.torchLevel},
        {"exposureMode", int(s.exposureMode)},
        {"whiteBalanceMode", int(s.whiteBalanceMode)},
        {"focusMode", int(s.focusMode)},
    };
    return j.dump();
}

// Each key that json() writes is required, and one bad value refuses the whole text, so no
// half-filled moment gets out. Unknown keys are ignored. A new required key would make texts
// stored earlier unreadable.
std::optional<StillMoment> StillMoment::fromJson(std::string_view text)
{
    const auto doc = readJsonDocument(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const nlohmann::json& j = *doc;
    auto d = std::make_shared<Data>();
    const auto device = j.find("device");
    if (device == j.end() || !device->is_string() || device->get_ref<const std::string&>().empty())
        return std::nullopt;
    d->deviceID = device->get<std::string>();
    detail::DeviceState& s = d->state;
    // Pairs each key with the field it fills, so the four sizes share one check. The fields
    // written before a failure go away with `d`.
    for (auto [key, out] : {std::pair{"format", &s.format.dimensions}, std::pair{"photo", &d->photoDimensions},
                            std::pair{"raw", &d->rawDimensions}, std::pair{"still", &d->still.dimensions}}) {
        const auto it = j.find(key);
        const auto dims = it == j.end() ? std::nullopt : readDimensions(*it);
        if (!dims)
            return std::nullopt;
        *out = *dims;
    }
    for (auto [key, out] : {std::pair{"depth", &d->still.wantDepth}, std::pair{"matte", &d->still.wantMatte}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean())
            return std::nullopt;
        *out = it->get<bool>();
    }
    VideoOrientation held{};
    int64_t timeNs = 0, exposureNs = 0;
    const auto gains = j.find("gains");
    // readNumber() does not limit the EXIF value, hence the explicit 1 to 8. An exposure of 0 has
    // to pass, since json() writes it for an invalid duration; timeNs may be negative.
    if (!readEnum(j, "held", held, 1, 4) || !readNumber(j, "exif", d->exifOrientation) || d->exifOrientation < 1
        || d->exifOrientation > 8 || !readNumber(j, "timeNs", timeNs) || !readNumber(j, "iso", s.iso)
        || !readNumber(j, "exposureNs", exposureNs) || exposureNs < 0 || !readNumber(j, "bias", s.bias)
        || !readNumber(j, "lens", s.lensPosition) || !readNumber(j, "zoom", s.zoom)
        || !readEnum(j, "torch", s.torchMode, 0, 2) || !readNumber(j, "torchLevel", s.torchLevel)
        || !readEnum(j, "exposureMode", s.exposureMode, 0, 3) || !readEnum(j, "whiteBalanceMode", s.whiteBalanceMode, 0, 2)
        || !readEnum(j, "focusMode", s.focusMode, 0, 2) || gains == j.end() || !gains->is_array() || gains->size() != 3)
        return std::nullopt;
    float g[3];
    for (int i = 0; i < 3; ++i) {
        // The magnitude is tested while the gain is still a double: 1e39 is finite there but does
        // not fit a float.
        const nlohmann::json& gain = (*gains)[i];
        if (!gain.is_number() || !std::isfinite(gain.get<double>())
            || std::abs(gain.get<double>()) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        g[i] = float(gain.get<double>());
    }
    s.gains = {g[0], g[1], g[2]};
    // Controls no camera has are not read.
    if (s.iso < 0 || s.iso > 1e6f || s.zoom < 1 || s.zoom > 1000 || s.torchLevel < 0 || s.torchLevel > 1)
        return std::nullopt;
    // With a timescale of 1000000000 the value is the nanosecond count itself, so json() writes
    // the same number again: 33333333 stays 33333333.
    s.exposureDuration = MediaTime(exposureNs, 1000000000);
    d->still.held = held;
    // The still holds its own copy of the controls, so this has to come after the gains and the
    // exposure are set; a field of `s` changed later would not reach it.
    d->still.state = s;
    d->time = MediaTime(timeNs, 1000000000);
    d->still.frameTime = d->time;
    // The text has no member for this, so whatever is read counts as remakable. Whether a moment's
    // text is worth keeping must be asked of the moment itself, with isRemakable(), before it is
    // stored.
    d->remakable = true;
    StillMoment m;
    // From here the data is reachable only as const, which is what lets copies of the moment share
    // it.
    m.d_ = std::move(d);
    return m;
}

// Settings ------------------------------------------------------------------------------------

PhotoSettings::PhotoSettings() : uniqueID_(g_nextSettingsID++) {}

PhotoSettings PhotoSettings::withCodec(VideoCodecType codec)
{
    PhotoSettings s;
    s.codec_ = codec;
    return s;
}

PhotoSettings PhotoSettings::withPixelFormat(uint32_t pixelFormat)
{
    PhotoSettings s;
    // The default constructor has already chosen JPEG; without the reset the settings would name a
    // codec and a pixel format at once.
    s.codec_.reset();
    s.pixelFormat_ = pixelFormat;
    return s;
}

PhotoSettings PhotoSettings::withRawPixelFormat(uint32_t rawPixelFormat, std::optional<VideoCodecType> processed)
{
    PhotoSettings s;
    // Assigned even when empty: that clears the default JPEG, so a RAW request without a companion
    // has no processed photo.
    s.codec_ = processed;
    s.rawFormat_ = rawPixelFormat;
    return s;
}

// Everything but the ID is carried over, including the moment, whose data both settings then
// share.
PhotoSettings PhotoSettings::from(const PhotoSettings& other)
{
    PhotoSettings s = other;
    s.uniqueID_ = g_nextSettingsID++;
    return s;
}

// Flash mode, stabilization, depth filtering and depth embedding are not written, so they read
// back as their defaults.
std::string PhotoSettings::json() const
{
    nlohmann::json j = {
        {"highResolution", highResolutionPhotoEnabled},
        {"quality", int(photoQualityPrioritization)},
        {"depth", depthDataDeliveryEnabled},
        {"matte", portraitEffectsMatteDeliveryEnabled},
        {"embedsMatte", embedsPortraitEffectsMatteInPhoto},
    };
    // The keys from here on are written only when set. Their absence has a meaning: no "codec"
    // reads back as no codec, not as JPEG.
    if (codec_)
        j["codec"] = int(*codec_);
    if (pixelFormat_)
        j["pixelFormat"] = *pixelFormat_;
    if (rawFormat_)
        j["rawFormat"] = *rawFormat_;
    if (previewPhotoFormat)
        j["preview"] = {previewPhotoFormat->pixelFormat, previewPhotoFormat->width, previewPhotoFormat->height};
    return j.dump();
}

// The five members that json() always writes are required; the others may be missing, but refuse
// the text when present and malformed.
std::optional<PhotoSettings> PhotoSettings::fromJson(std::string_view text)
{
    const auto doc = readJsonDocument(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const nlohmann::json& j = *doc;
    PhotoSettings s;
    // Drops the constructor's JPEG, or a RAW-only text would come back asking for a processed
    // photo too.
    s.codec_.reset();
    for (auto [key, out] : {std::pair{"highResolution", &s.highResolutionPhotoEnabled}, std::pair{"depth", &s.depthDataDeliveryEnabled},
                            std::pair{"matte", &s.portraitEffectsMatteDeliveryEnabled},
                            std::pair{"embedsMatte", &s.embedsPortraitEffectsMatteInPhoto}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean())
            return std::nullopt;
        *out = it->get<bool>();
    }
    if (!readEnum(j, "quality", s.photoQualityPrioritization, 1, 3))
        return std::nullopt;
    if (j.contains("codec")) {
        VideoCodecType codec{};
        if (!readEnum(j, "codec", codec, 0, 1))
            return std::nullopt;
        s.codec_ = codec;
    }
    uint32_t format = 0;
    if (j.contains("pixelFormat")) {
        if (!readNumber(j, "pixelFormat", format))
            return std::nullopt;
        s.pixelFormat_ = format;
    }
    if (j.contains("rawFormat")) {
        if (!readNumber(j, "rawFormat", format))
            return std::nullopt;
        s.rawFormat_ = format;
    }
    if (const auto it = j.find("preview"); it != j.end()) {
        if (!it->is_array() || it->size() != 3)
            return std::nullopt;
        PreviewFormat p;
        // The pixel format is a four-character code; the sides are a still's.
        for (int i = 0; i < 3; ++i)
            if (!(*it)[i].is_number_integer() || (*it)[i].get<int64_t>() < 0
                || (*it)[i].get<int64_t>() > (i == 0 ? int64_t(std::numeric_limits<uint32_t>::max()) : int64_t(1) << 15))
                return std::nullopt;
        // The checks above make these conversions exact: the format is at most 4294967295 and each
        // side at most 32768.
        p.pixelFormat = (*it)[0].get<uint32_t>();
        p.width = (*it)[1].get<int>();
        p.height = (*it)[2].get<int>();
        s.previewPhotoFormat = p;
    }
    // Settings that ask for neither a processed nor a RAW photo would have nothing to deliver.
    if (!s.hasProcessedPhoto() && !s.rawFormat_)
        return std::nullopt;
    return s;
}

// The pixel format is tested first, so it wins if a text that was read set both. RAW with a JPEG
// companion gives the companion's type, "public.jpeg".
std::string PhotoSettings::processedFileType() const
{
    if (pixelFormat_)
        return "public.tiff";
    if (codec_)
        return "public.jpeg"; // HEVC stills are stored as JPEG here
    return "com.adobe.raw-image";
}

} // namespace kiplo::media
