#pragma once
// The date of a TIFF-based file (a DNG) written in without moving anything it holds: its first
// directory and its Exif directory are copied to the end of the data, the copy of the Exif
// directory with DateTimeOriginal and OffsetTimeOriginal set as a library JPEG carries them
// (assetProperties: local time and its offset), and the header points at the copies. Every
// other byte stays where it was, so the image data and every offset into the file are kept
// exactly; the old directories stay behind unreferenced. A DateTimeOriginal the first directory
// holds itself (TIFF/EP) takes the new date too.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kiplo::media {

// The data with `created` written in. None, with the reason in `error`, when the data is no
// classic TIFF (II or MM) whose first and Exif directories lie whole inside it, or when the
// result would pass the 4 GiB that TIFF offsets reach. The same data and date give the same bytes.
std::optional<QByteArray> withTiffDateTimeOriginal(const QByteArray& tiff, const QDateTime& created,
                                                   QString* error = nullptr);

} // namespace kiplo::media
