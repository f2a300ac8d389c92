#pragma once
// The readers of outside bytes, each as a function of one input: built into test_fuzz (their
// corpus and a short run of mutations, in every test run) and, by scripts/fuzz.sh, into one
// libFuzzer executable each. A target returns 0; a fault shows as a crash, a sanitizer report or
// a failed check (which aborts, so libFuzzer keeps the input).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiplo::fuzz {

// A settings file as the settings store loads it; what loads must store and load again alike.
int settingsJson(const std::uint8_t* data, std::size_t size);
// A gallery record's metadata as the detail screen reads it; what reads must write and read alike.
int galleryMetadata(const std::uint8_t* data, std::size_t size);
// A photo's EXIF, GPS and custom XMP dictionaries through exiv2 and our conversion.
int photoMetadata(const std::uint8_t* data, std::size_t size);
// A photo's header sniffed and checked, and the photo decoded when small enough.
int photoHeader(const std::uint8_t* data, std::size_t size);
// A film's lookup table as the film renderer loads it.
int lookupTable(const std::uint8_t* data, std::size_t size);
// A photo's stored portrait matte, read and stored again.
int portraitMatte(const std::uint8_t* data, std::size_t size);
// A post-capture queue's recovery record, read, written and read again.
int captureRecord(const std::uint8_t* data, std::size_t size);
// An in-place lane's recovery description, read, written and read again.
int inPlaceJob(const std::uint8_t* data, std::size_t size);
// A pressed photo's description, read, written and read again.
int pressedShot(const std::uint8_t* data, std::size_t size);
// A DNG's or TIFF's directories walked to write its date.
int tiffDate(const std::uint8_t* data, std::size_t size);

// Ends the process with `what` when `condition` fails: a broken property is a finding.
void check(bool condition, std::string_view what);

struct Target {
    const char* name; // the folder of its corpus under tests/fuzz/corpus, and its scripts/fuzz.sh name
    int (*run)(const std::uint8_t*, std::size_t);
};

inline constexpr Target kTargets[] = {
    {"settings_json", settingsJson},     {"gallery_metadata", galleryMetadata}, {"photo_metadata", photoMetadata},
    {"photo_header", photoHeader},       {"lookup_table", lookupTable},         {"portrait_matte", portraitMatte},
    {"capture_record", captureRecord},   {"inplace_job", inPlaceJob},           {"pressed_shot", pressedShot},
    {"tiff_date", tiffDate},
};

} // namespace kiplo::fuzz

// The libFuzzer entry of a target's own executable.
#ifdef KIPLO_LIBFUZZER
#define KIPLO_FUZZ_ENTRY(function)                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)                                 \
    {                                                                                                                  \
        return ::kiplo::fuzz::function(data, size);                                                                   \
    }
#else
#define KIPLO_FUZZ_ENTRY(function)
#endif
