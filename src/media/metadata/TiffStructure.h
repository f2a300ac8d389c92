#pragma once
// Whether TIFF-based data (a DNG, a TIFF) is a whole image: every directory it links (the chain
// from its header, the sub-directories a DNG keeps its raw image in, the Exif and GPS
// directories) lies inside the data with
// every value it points at, and at least one of them holds image data (strips or tiles, with a
// size) that lies inside the data too, its offsets and lengths SHORT or LONG numbers. A file cut
// short anywhere fails, whatever its first bytes.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kiplo::media {

// None when whole; else why not, in a few words.
std::optional<QString> tiffImageProblem(const QByteArray& data);

} // namespace kiplo::media
