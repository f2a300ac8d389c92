#pragma once
// A moment as EXIF writes it: the local date and time ("2024:05:01 09:30:05") and its offset
// from UTC ("+09:00"), for DateTimeOriginal and OffsetTimeOriginal.

#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <string>

namespace kiplo::media {

inline std::string exifDateText(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

inline std::string exifOffsetText(const QDateTime& moment)
{
    const int seconds = moment.toLocalTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? '-' : '+')
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

} // namespace kiplo::media
