/*
 * Proves a movie playable by opening it and decoding one picture, then keeps the reader's facts
 * and a track list built from them, while the reader itself goes when loading returns.
 */
#include "media/video/MovieAsset.h"

#include <filesystem>

namespace kiplo::media {

Expected<std::shared_ptr<const MovieAsset>> MovieAsset::load(const std::string& path)
{
    if (path.empty())
        return unexpected(Error{"No movie file was given"});
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return unexpected(Error{"No movie file at " + path});
    VideoReader reader;
    // The picture only serves as a test and is dropped, so a box of 16 by 16 is enough.
    if (!reader.open(path, {.applyRotation = true, .colour = ColourConversion::Standard, .fitInside = {16, 16}}))
        return unexpected(Error{"Cannot play " + path + ": " + reader.error()});
    // With an empty reader error there was simply no picture to decode, so the message supplies
    // its own reason.
    if (!reader.nextFrame())
        return unexpected(Error{"Cannot play " + path + ": " +
                                (reader.error().empty() ? std::string("it holds no picture") : reader.error())});

    // The constructor is private, which rules out make_shared.
    std::shared_ptr<MovieAsset> asset(new MovieAsset);
    asset->path_ = path;
    asset->info_ = reader.info();
    const VideoInfo& info = asset->info_;
    asset->tracks_.push_back({MovieTrack::Kind::video, info.codecName, info.naturalSize, info.rotation, info.frameRate,
                              0, 0});
    if (info.hasAudio)
        asset->tracks_.push_back({MovieTrack::Kind::audio, info.audioCodecName, {}, 0, 0, info.audioSampleRate,
                                  info.audioChannels});
    return std::shared_ptr<const MovieAsset>(std::move(asset));
}

} // namespace kiplo::media
