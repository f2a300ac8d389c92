#pragma once
// Small edits of QuickTime / MPEG-4 box trees that the muxer does not offer.

#include <string>

namespace kiplo::media::boxes {

// Appends a user-data text item (e.g. '©xyz') to moov/udta of the finished movie at `path`.
// The movie header must be the last top-level box, so that no media offset moves.
// False with `error` set when the file does not have that shape or cannot be written.
bool appendUserDataText(const std::string& path, const char type[4], const std::string& text, std::string& error);

} // namespace kiplo::media::boxes
