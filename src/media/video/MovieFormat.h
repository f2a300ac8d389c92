#pragma once
// What a movie file is by its first bytes, as the reader decides: the container its demuxer
// recognises, whatever the file's name says.

#include <QByteArray>

#include <optional>

namespace kiplo::media {

enum class MovieContainer { quickTime, mpeg4, m4v, threeGpp, avi, matroska, webm };

// Enough of a file's start for sniffMovieContainer.
inline constexpr int kMovieSniffBytes = 64;

// The container the first bytes name; none for anything else, photos in the movies' box format
// (HEIF, AVIF) included.
std::optional<MovieContainer> sniffMovieContainer(const QByteArray& head);

} // namespace kiplo::media
