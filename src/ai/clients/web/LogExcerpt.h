#pragma once
// Replies and bodies made fit for the log: escapes decoded, image data left out, the length
// bounded, secrets, deployment values and URL queries hidden. A service's message made fit for an
// error's description: the same length, the secrets hidden.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kiplo::web {

inline constexpr const char* kImageDataPlaceholder = "[BASE64_IMAGE_DATA...]";

// The characters of a service's text a log excerpt shows unless told, and the most of a service's
// message an error's description holds.
inline constexpr std::size_t kExcerptCharacters = 1000;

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
std::string logExcerpt(std::string_view text, std::size_t characters = kExcerptCharacters,
                       std::initializer_list<std::string_view> alsoHidden = {});

// The first `characters` characters of `text` (a service's message, of any length) with the
// services' token and key and `alsoHidden` hidden as withoutSecrets hides them, the rest as the
// service wrote it. The secrets are looked for in a window that reaches past the cut as far as an
// excerpt's does, and one the window's end breaks off goes with the rest of the window: the cut
// leaves no part of a secret however deeply it was escaped, and the work is bounded by
// `characters`, not by the text.
std::string firstCharactersWithoutSecrets(std::string_view text, std::size_t characters = kExcerptCharacters,
                                          std::initializer_list<std::string_view> alsoHidden = {});

// The first `characters` characters of `text`, cut on a UTF-8 boundary.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

} // namespace kiplo::web
