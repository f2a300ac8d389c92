#pragma once
// The videos of the photo-library albums of one title, fetched after asking for photo access.

#include "media/library/PhotoLibrary.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

// The platform's generic error: a domain, a code and a text for the user.
struct VideoListError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};

class Kiplo_VideoListManager {
public:
    static constexpr const char* kErrorDomain = "Kiplo_VideoListManager";
    // "The user did not allow album access."
    static constexpr const char* kAccessRefused = "사용자가 앨범 접근을 허용하지 않음";

    using Completion = std::function<void(std::optional<std::vector<media::Asset>> videos, std::optional<VideoListError> error)>;

    // The videos received, in order.
    std::vector<media::Asset> videos;

    // Asks for photo access. Anything but full access: `completion` at once (where the answer
    // arrives) with no list and the refusal error. Full access: for every album titled exactly
    // `albumName`, in the library's order, one call on the main queue with its videos in order;
    // no call when no album has the title.
    void fetchVideos(const std::string& albumName, Completion completion);
};

} // namespace kiplo
