#pragma once
// A movie file as a player sees it: its length, picture size and rotation, and its tracks,
// read once. Loading fails when the file cannot be played (missing, not a movie, no video this
// build decodes, or no picture decodes).

#include "media/video/VideoReader.h"
#include "platform/Expected.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo::media {

struct MovieTrack {
    enum class Kind : uint8_t { video, audio };
    Kind kind = Kind::video;
    std::string codec;      // "hevc", "h264", "aac", …
    VideoSize naturalSize;  // video: the coded picture
    int rotation = 0;       // video: clockwise degrees to show it upright
    double frameRate = 0;   // video: nominal frames per second
    int sampleRate = 0;     // audio
    int channels = 0;       // audio
};

class MovieAsset {
public:
    // Reads the movie's facts and decodes its first picture. Blocking: call it off the interface
    // thread. The error's message says why the movie cannot be played.
    static Expected<std::shared_ptr<const MovieAsset>> load(const std::string& path);

    const std::string& path() const { return path_; }
    MediaTime duration() const { return info_.duration; }
    // The picture as shown (after the rotation), and as stored.
    VideoSize size() const { return info_.displaySize; }
    VideoSize naturalSize() const { return info_.naturalSize; }
    int rotation() const { return info_.rotation; }
    double frameRate() const { return info_.frameRate; }
    const std::vector<MovieTrack>& tracks() const { return tracks_; }
    bool hasAudio() const { return info_.hasAudio; }
    const VideoInfo& info() const { return info_; }

private:
    MovieAsset() = default;
    std::string path_;
    VideoInfo info_;
    std::vector<MovieTrack> tracks_;
};

} // namespace kiplo::media
