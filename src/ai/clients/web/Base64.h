#pragma once
// Base64 of the standard alphabet, written padded and without line breaks; read strictly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo::web {

// The length of the Base64 text of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Appends the Base64 text of `bytes` to `out` (one allocation when `out` has room reserved).
void appendBase64(std::string& out, std::string_view bytes);
std::string base64Encode(std::string_view bytes);

// The bytes of `text`, which must consist of the alphabet alone with its padding at the end
// (a length divisible by four): a blank, a line break or a stray "=" makes it fail.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace kiplo::web
