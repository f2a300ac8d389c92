#pragma once
// Replies and bodies made fit for the log: escapes decoded, image data left out, the length
// bounded, secrets, deployment values and URL queries hidden.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kiplo::web {

inline constexpr const char* kImageDataPlaceholder = "[BASE64_IMAGE_DATA...]";

// The text as a reader decodes it (platform/EscapedText.h): JSON escapes ("\u0041", surrogate
// pairs, "\/", "\n" …), C escapes ("\x41"), URL percent escapes ("%41") and HTML character
// references ("&#65;", "&#x41;", "&lowbar;") replaced by what they stand for, wherever they stand
// (a reply cut short, or not JSON at all, too), and again for escapes that stood inside escaped
// text, until nothing is left to decode; control characters become blanks. Every run of 100 or
// more Base64 characters (the image data a body or an echoing reply holds) becomes
// "[BASE64_IMAGE_DATA...]". Of that, the first `characters` characters (cut on a UTF-8 boundary),
// with the services' token and key and `alsoHidden` (withoutSecrets), deployment values and URL
// queries redacted: a secret a reply echoes in any spelling of it never reaches the log, also
// where it straddles the cut. One pass that stops past the limit, so a reply of many megabytes
// costs only its first few kilobytes plus the runs it skips.
std::string logExcerpt(std::string_view text, std::size_t characters = 1000,
                       std::initializer_list<std::string_view> alsoHidden = {});

// The first `characters` characters of `text`, cut on a UTF-8 boundary.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

} // namespace kiplo::web
