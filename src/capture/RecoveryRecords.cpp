/*
 * Turns the pipeline's recovery descriptions into JSON text and back, and looks at the files
 * beside them. The writers nest each settings record as a JSON object; the readers take each
 * member through a small typed helper and hand back a filled record or a reason, never a
 * half-filled one. readEntryText supplies such text from an entry's folder, entryHoldsNote tells
 * whether a step was noted there, and originalProblem judges the photo the entry depends on.
 */
#include "capture/RecoveryRecords.h"

#include "platform/OwnFiles.h"
#include "platform/ValueJson.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <limits>

namespace kiplo::capture {

namespace {

using nlohmann::json;

// As the queue and the lane name ids in their lines: upper case, without braces.
std::string idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// The id member of `j`: a UUID, not the null one.
std::optional<QUuid> readId(const json& j)
{
    const auto it = j.find("id");
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    // Text that is not a UUID also parses to the null one, so this single check refuses both.
    const QUuid id = QUuid::fromString(QString::fromStdString(it->get<std::string>()));
    if (id.isNull())
        return std::nullopt;
    return id;
}

// The boolean member `key` of `j`.
std::optional<bool> readBool(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// The integer member `key` of `j`, within [low, high].
std::optional<std::int64_t> readInteger(const json& j, const char* key, std::int64_t low, std::int64_t high)
{
    const auto it = j.find(key);
    // A number written with a fraction, such as 1.0, is a float to the JSON library and is
    // refused, not rounded.
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    const std::int64_t v = it->get<std::int64_t>();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

std::optional<CaptureSettings> readSettings(const json& j)
{
    if (!j.is_object())
        return std::nullopt;
    // The document is no deeper than the reader's limit: writing it again is cheap.
    return CaptureSettings::fromJson(j.dump());
}

} // namespace

std::string queuedCaptureJson(const QueuedCaptureRecord& record)
{
    // settings.toJson() gives text; parsing it stores an object rather than a quoted string, which
    // readSettings would refuse. json::parse throws on malformed text, so toJson must return whole
    // JSON.
    return json{{"id", idText(record.id)},
                {"queued", record.queuedMs},
                {"settings", json::parse(record.settings.toJson())}}
        .dump();
}

Expected<QueuedCaptureRecord, std::string> readQueuedCapture(std::string_view text)
{
    const auto j = readJsonDocument(text);
    if (!j)
        return unexpected(j.error());
    if (!j->is_object())
        return unexpected(std::string("not a JSON object"));
    const auto id = readId(*j);
    const auto queued = readInteger(*j, "queued", std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max());
    const auto settings = j->contains("settings") ? readSettings((*j)["settings"]) : std::nullopt;
    if (!id || !queued || !settings)
        return unexpected(std::string("a member is missing or malformed"));
    return QueuedCaptureRecord{*id, *queued, *settings};
}

std::string inPlaceJobJson(const InPlaceJobRecord& job)
{
    return json{{"id", idText(job.id)},
                {"kind", job.chain ? "chain" : "save"},
                {"withFilter", job.withFilter},
                {"toLibrary", job.toLibrary},
                {"deviceOrientation", job.deviceOrientation},
                {"record", job.record ? json::parse(job.record->toJson()) : json(nullptr)}}
        .dump();
}

Expected<InPlaceJobRecord, std::string> readInPlaceJob(std::string_view text)
{
    const auto j = readJsonDocument(text);
    if (!j)
        return unexpected(j.error());
    if (!j->is_object())
        return unexpected(std::string("not a JSON object"));
    InPlaceJobRecord job;
    const auto id = readId(*j);
    const auto kind = j->find("kind");
    // Comparing a JSON value of another type with a string gives false, so a numeric kind is
    // neither chain nor save and is refused below.
    const bool chain = kind != j->end() && *kind == "chain";
    const bool save = kind != j->end() && *kind == "save";
    const auto withFilter = readBool(*j, "withFilter");
    const auto toLibrary = readBool(*j, "toLibrary");
    // Bounding by int makes the narrowing at the end lossless: 3000000000 is refused here instead
    // of becoming another number.
    const auto orientation =
        readInteger(*j, "deviceOrientation", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The member must be there even when it holds null, as inPlaceJobJson writes it: absence means
    // a malformed text, null a save without a record.
    const auto record = j->find("record");
    if (!id || !(chain || save) || !withFilter || !toLibrary || !orientation || record == j->end())
        return unexpected(std::string("a member is missing or malformed"));
    if (!record->is_null()) {
        job.record = readSettings(*record);
        if (!job.record)
            return unexpected(std::string("its capture record is malformed"));
    } else if (chain) {
        return unexpected(std::string("a chain job without its capture record"));
    }
    job.id = *id;
    job.chain = chain;
    job.withFilter = *withFilter;
    job.toLibrary = *toLibrary;
    job.deviceOrientation = int(*orientation);
    return job;
}

std::string originalProblem(const QString& path)
{
    // The checks run from cheap to costly and the first that fails gives the reason; the photo is
    // opened only once its kind and size pass.
    const OwnFiles::Kind kind = OwnFiles::kindOf(path);
    if (kind == OwnFiles::Kind::missing)
        return "its original is missing";
    if (kind != OwnFiles::Kind::file)
        return "its original is not a regular file";
    if (const qint64 size = QFileInfo(path).size(); size > kLargestOriginal)
        return "its original is larger than the camera makes: " + std::to_string(size) + " bytes (at most "
             + std::to_string(kLargestOriginal) + ")";
    if (const auto header = gpu::PhotoReader::fromFile(path).header(); !header)
        return "its original cannot be decoded: " + gpu::describe(header.error());
    return {};
}

Expected<QByteArray, std::string> readEntryText(const QString& folder, const char* file, const char* word)
{
    // A description is a few hundred bytes; anything far larger is not one.
    constexpr qint64 kLargestDescription = 1 << 20;
    const QString path = QDir(folder).filePath(QString::fromUtf8(file));
    auto text = OwnFiles::readFile(path, kLargestDescription);
    // The kind is looked at only after the read fails, to tell an absent file from one that is
    // there but cannot be read.
    if (!text)
        return unexpected(OwnFiles::kindOf(path) == OwnFiles::Kind::missing
                              ? std::string("no ") + word
                              : std::string("its ") + word + " cannot be read: " + text.error().toStdString());
    return std::move(*text);
}

bool entryHoldsNote(const QString& folder, const char* name)
{
    // Only the kind is tested: a folder or a link under that name does not count as a note, and
    // contents are not looked at.
    return OwnFiles::kindOf(QDir(folder).filePath(QString::fromUtf8(name))) == OwnFiles::Kind::file;
}

} // namespace kiplo::capture
