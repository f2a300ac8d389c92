#pragma once
// The quantisation tables of a JPEG (its DQT segments, header only): they depend only on the
// quality the file was written at, where decoded pixels of a plain picture may not.

#include <QByteArray>

namespace kiplo::testing {

inline QByteArray quantisationTables(const QByteArray& jpeg)
{
    QByteArray tables;
    for (qsizetype i = 2; i + 4 <= jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            break;
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDB)
            tables += jpeg.mid(i + 4, length - 2);
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return tables;
}

} // namespace kiplo::testing
