// A DNG's (a TIFF's) directories walked to write its date: a file that takes it keeps every byte it
// had in place and takes a date again; and walked to tell whether it is a whole image, which its
// dated copy is as well.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "media/metadata/TiffDate.h"
#include "media/metadata/TiffStructure.h"

#include <QByteArray>
#include <QDateTime>

namespace kiplo::fuzz {

int tiffDate(const std::uint8_t* data, std::size_t size)
{
    const QByteArray given(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
    const bool whole = !media::tiffImageProblem(given);
    const auto dated = media::withTiffDateTimeOriginal(given, when);
    if (!dated)
        return 0;
    check(!whole || !media::tiffImageProblem(*dated), "a whole image is no longer whole once dated");
    check(dated->size() > given.size(), "a dated file is no longer than it was");
    check(dated->left(4) == given.left(4) && dated->mid(8, given.size() - 8) == given.mid(8),
          "a dated file moved a byte it had");
    check(bool(media::withTiffDateTimeOriginal(*dated, when.addSecs(1))), "a dated file cannot be dated again");
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(tiffDate)
