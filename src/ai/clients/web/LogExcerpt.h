#pragma once
// Replies and bodies made fit for the log: image data left out, the length bounded, deployment
// values and URL queries hidden.

#include <cstddef>
#include <string>
#include <string_view>

namespace kiplo::web {

inline constexpr const char* kImageDataPlaceholder = "[BASE64_IMAGE_DATA...]";

// Every run of 100 or more Base64 characters (the image data a body or an echoing reply holds)
// becomes "[BASE64_IMAGE_DATA...]"; of that, the first `characters` characters (cut on a UTF-8
// boundary), with deployment values and URL queries redacted. One pass that stops at the limit,
// so a reply of many megabytes costs only its first few kilobytes plus the runs it skips.
std::string logExcerpt(std::string_view text, std::size_t characters = 1000);

// The first `characters` characters of `text`, cut on a UTF-8 boundary.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

} // namespace kiplo::web
