#pragma once
// The descriptions kept in the pipeline's recovery entries: the post-capture queue's
// "record.json" and the in-place lane's "job.json". Written by this run, read by a later one from
// whatever the disk then holds: through the bounded JSON reader (platform/ValueJson.h), every
// member checked, so no text can crash a start.

#include "capture/CaptureSettings.h"
#include "gpu/PhotoReader.h"
#include "platform/Expected.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kiplo::capture {

// A queued capture: its id, when it was queued and its record.
struct QueuedCaptureRecord {
    QUuid id;
    std::int64_t queuedMs = 0; // milliseconds since the epoch
    CaptureSettings settings;
};

std::string queuedCaptureJson(const QueuedCaptureRecord& record);
// None, with the reason, for text that is not such a record.
Expected<QueuedCaptureRecord, std::string> readQueuedCapture(std::string_view text);

// A queued capture's original is the JPEG 0.99 the capture makes (4:2:0) of a photo the camera
// delivered: even of pure noise it takes less than two bytes a pixel (1.8), and no photo the
// camera delivers and the pipeline can read back has more pixels than the photo reader's largest.
inline constexpr qint64 kOriginalBytesPerPixel = 2;
// The largest original an entry is taken up with (with room for its headers): about 400 MiB.
inline constexpr qint64 kLargestOriginal = gpu::kLargestPhotoPixels * kOriginalBytesPerPixel + (qint64(1) << 20);
// Why the original at `path` cannot be taken up (missing, a link, larger than kLargestOriginal,
// cut short or no photo the reader takes); empty when it can. Its size is looked at first, and
// its structure is read through the photo reader: the file is never held whole.
std::string originalProblem(const QString& path);

// An in-place job: the gallery record's id, its kind, its flags and the shot's record (a chain
// job always has one).
struct InPlaceJobRecord {
    QUuid id;
    bool chain = false;
    bool withFilter = true;
    bool toLibrary = true;
    int deviceOrientation = 1;
    std::optional<CaptureSettings> record;
};

std::string inPlaceJobJson(const InPlaceJobRecord& job);
// None, with the reason, for text that is not such a job.
Expected<InPlaceJobRecord, std::string> readInPlaceJob(std::string_view text);

// ---- an entry an earlier run left, read back (the queue's and the lane's alike)

// What an entry says of itself: its description and the steps it noted; `problem` says why it
// cannot be used when it cannot.
template <class Description, class Step>
struct LeftEntryDescription {
    std::optional<Description> description;
    std::set<Step> noted;
    std::string problem;
};

// The text of an entry's description file `file` in `folder` (at most a description's size,
// never through a link); the problem otherwise, naming it `word` ("no record", "its record cannot
// be read: …").
Expected<QByteArray, std::string> readEntryText(const QString& folder, const char* file, const char* word);
// Whether the entry `folder` holds the note `name` (an empty regular file).
bool entryHoldsNote(const QString& folder, const char* name);

// The description `file` of the entry `folder`, read through `read`, and which of `steps` the
// entry noted (each in its file `noteFile(step)`); the problem otherwise, naming the description
// `word`.
template <class Description, class Step>
LeftEntryDescription<Description, Step> readLeftEntry(const QString& folder, const char* file, const char* word,
                                                      Expected<Description, std::string> (*read)(std::string_view),
                                                      const char* (*noteFile)(Step), std::initializer_list<Step> steps)
{
    LeftEntryDescription<Description, Step> out;
    const auto text = readEntryText(folder, file, word);
    if (!text) {
        out.problem = text.error();
        return out;
    }
    auto description = read(std::string_view(text->constData(), size_t(text->size())));
    if (!description) {
        out.problem = std::string("its ") + word + " cannot be read: " + description.error();
        return out;
    }
    out.description = std::move(*description);
    for (Step step : steps)
        if (entryHoldsNote(folder, noteFile(step)))
            out.noted.insert(step);
    return out;
}

} // namespace kiplo::capture
