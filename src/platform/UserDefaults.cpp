/*
 * Keeps key-value settings in memory and mirrors them to one JSON file. Reads take the stored
 * value first and the registered default second. A change updates memory at once, arms a delayed
 * write and then tells the subscribers; a burst shares one write, and quitting, synchronize() or
 * destruction writes what is still pending. One lock guards the values and another orders the
 * writes; where both are needed, the write lock comes first. The two shared stores at the end use
 * separate files, and the cloud one can also take in a change made to its file from outside.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/Signal.h"
#include "platform/ValueJson.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <shared_mutex>

namespace kiplo {

using json = nlohmann::json;

// The file holds the tagged JSON form (platform/ValueJson.h): plain JSON for what it can hold, so
// the file stays editable by hand.

namespace {

// Arrays and dictionaries may nest this deep (the file's own dictionary is the first level).
constexpr int kMaxNesting = kJsonNestingLimit;

// The levels of arrays and dictionaries `v` takes in the file (wrappers included); stops
// descending past `limit`, so the recursion stays as shallow as the limit.
int fileLevels(const Value& v, int limit)
{
    // Counts nesting as the tagged form writes it: {"$a": [1]} takes 3 levels, 2 for the wrapped
    // dictionary and 1 for the array. A value cut off at the limit still counts at least limit +
    // 1, so set() refuses it.
    int inner = 0;
    switch (v.kind()) {
    case Value::Kind::Array:
        if (limit > 0)
            for (const auto& e : *v.asArray())
                inner = std::max(inner, fileLevels(e, limit - 1));
        return 1 + inner;
    case Value::Kind::Dict: {
        bool wrapped = false;
        for (const auto& [k, e] : *v.asDict()) {
            // One key starting with '$' is enough to wrap the whole dictionary; more such keys add
            // no further level.
            wrapped = wrapped || (!k.empty() && k[0] == '$');
            if (limit > 0)
                inner = std::max(inner, fileLevels(e, limit - 1));
        }
        return (wrapped ? 2 : 1) + inner;
    }
    case Value::Kind::Data: return 1;
    // JSON has no number for infinity or NaN, so these take a wrapper.
    case Value::Kind::Double: return std::isfinite(*v.asDouble()) ? 0 : 1;
    default: return 0;
    }
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF): the only text
// a JSON file holds.
bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        // These bounds apply to the second byte only; later ones may be anything from 80 to BF.
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F
            // would be a surrogate (ED A0 80 is U+D800).
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            // After F0, a second byte below 90 would be overlong; after F4, one above 8F would
            // pass U+10FFFF.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The sequence is cut off: for E2 82 at the end, 2 bytes are left and `more` is 2, so the
        // third is missing.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const unsigned char next = p[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        p += more + 1;
    }
    return true;
}

// Whether every key and text inside `v` is UTF-8 (no deeper than the file's nesting limit).
bool holdsOnlyUtf8(const Value& v)
{
    if (const auto* text = v.asString())
        return isUtf8(*text);
    if (const auto* array = v.asArray())
        return std::all_of(array->begin(), array->end(), holdsOnlyUtf8);
    if (const auto* dict = v.asDict())
        return std::all_of(dict->begin(), dict->end(),
                           [](const auto& member) { return isUtf8(member.first) && holdsOnlyUtf8(member.second); });
    // The other kinds hold no text; raw data passes whatever its bytes are.
    return true;
}

// One key per line, each value on its line without indentation: editable by hand, and a file
// read and written again keeps its size whatever its values hold.
std::string fileText(const json& values)
{
    std::string text = "{";
    bool first = true;
    for (auto it = values.begin(); it != values.end(); ++it) {
        text += first ? "\n  " : ",\n  ";
        first = false;
        // dump() escapes the key, and throws on text that is not UTF-8, which is why set() refuses
        // such text beforehand.
        text += json(it.key()).dump();
        text += ": ";
        text += it.value().dump();
    }
    // An empty store gives "{}" and a line break; otherwise the closing brace gets its own line.
    text += first ? "}\n" : "\n}\n";
    return text;
}

} // namespace

// Has to be owned by a shared_ptr: the write timer and the quit connection hold it weakly and do
// nothing once the store is gone.
struct KeyValueStore::Impl : std::enable_shared_from_this<KeyValueStore::Impl> {
    QString path;
    // Guards values and defaults. It is released before `changed` fires, so a subscriber can read
    // or change the store.
    mutable std::shared_mutex mutex;
    Dict values;
    Dict defaults;
    Signal<const std::string&> changed;

    // Held for a whole flush, and when the remembered file time and size are compared. Take it
    // before `mutex`, never after, or a flush and a reload could block each other.
    std::mutex writeMutex;
    std::atomic<bool> dirty{false};
    // A timer is already waiting, and further changes join its write.
    std::atomic<bool> flushScheduled{false};
    std::atomic<bool> writable{true}; // false when a bad file could not be moved aside
    std::atomic<double> delay{0.5};
    QDateTime lastWriteTime;
    qint64 lastWriteSize = -1;
    QString writeProblem; // why the last write failed (under writeMutex)
    QMetaObject::Connection flushAtQuit;

    // Takes `mutex` itself, so the caller must not hold it.
    void load()
    {
        QFile f(path);
        if (!f.exists()) {
            std::unique_lock lock(mutex);
            values.clear();
            rememberFileState();
            return;
        }
        QString problem;
        JsonReading reading;
        if (!f.open(QIODevice::ReadOnly)) {
            problem = "cannot be read: " + f.errorString();
        } else {
            const QByteArray bytes = f.readAll();
            f.close();
            auto read = readJson(std::string_view(bytes.constData(), size_t(bytes.size())), JsonForm::Tagged);
            // Tested before the parse result, so that a blank file is reported as empty and not as
            // invalid JSON.
            if (bytes.trimmed().isEmpty())
                problem = "is empty";
            else if (!read)
                problem = "is not valid JSON";
            else if (!read->value.isDict())
                problem = "does not hold a dictionary";
            else
                reading = std::move(*read);
        }
        if (!problem.isEmpty())
            return moveAside(problem);
        if (!reading.refused.empty()) {
            // The rest loads; the file as it was stays beside it, so the refused values are not lost
            // when the store writes again.
            const QString aside = copyAside();
            for (const auto& key : reading.refused)
                log("⚠️ [UserDefaults] " + path.toStdString() + ": " + key + " nests deeper than "
                    + std::to_string(kMaxNesting) + " levels; left out"
                    + (aside.isEmpty() ? std::string() : ", the file is kept as " + aside.toStdString()));
        }
        std::unique_lock lock(mutex);
        values = *reading.value.asDict();
        rememberFileState();
    }

    QString asidePath() const
    {
        // The milliseconds keep apart the names of files set aside within the same second.
        return path + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
    }

    // A copy of the file beside it; its path, or empty when it could not be made (logged).
    QString copyAside() const
    {
        const QString aside = asidePath();
        QFile file(path);
        if (file.copy(aside))
            return aside;
        log("⚠️ [UserDefaults] could not keep a copy of " + path + ": " + file.errorString());
        return {};
    }

    void moveAside(const QString& problem)
    {
        const QString aside = asidePath();
        // Copying and removing is the second try when the rename fails.
        if (QFile::rename(path, aside) || (QFile::copy(path, aside) && QFile::remove(path))) {
            log("⚠️ [UserDefaults] " + path + " " + problem + "; moved aside to " + aside + ", starting empty");
        } else {
            // From here on flush() refuses to write, so the file that could not be moved is not
            // overwritten.
            writable = false;
            log("⚠️ [UserDefaults] " + path + " " + problem + " and could not be moved aside; changes will not be saved");
        }
    }

    void rememberFileState()
    {
        QFileInfo info(path);
        lastWriteTime = info.exists() ? info.lastModified() : QDateTime();
        // A missing file counts as -1, which keeps it distinct from an existing file of 0 bytes.
        lastWriteSize = info.exists() ? info.size() : -1;
    }

    bool flush()
    {
        std::lock_guard wlock(writeMutex);
        // Cleared before the values are copied: a set() during the write marks the store dirty
        // again, so its change goes out with the next flush. With nothing pending, the call
        // succeeds without touching the file.
        if (!dirty.exchange(false))
            return true;
        writeProblem = unwrittenBecause();
        if (!writeProblem.isEmpty())
            return false;
        json j = json::object();
        {
            // Held only while the values are converted, so the disk work below does not hold up
            // set().
            std::shared_lock lock(mutex);
            for (auto& [k, v] : values)
                j[k] = *toJson(v, JsonForm::Tagged); // the tagged form holds every value
        }
        const std::string text = fileText(j);
        if (const QString why = Paths::createFolder(QFileInfo(path).absolutePath()); !why.isEmpty())
            writeProblem = why;
        else if (const auto failed = OwnFiles::saveFile(path, QByteArray::fromStdString(text)))
            writeProblem = *failed;
        if (!writeProblem.isEmpty()) {
            // The changes stay pending for a later flush; no new timer is started here.
            dirty = true;
            log("⚠️ [UserDefaults] could not write " + path + ": " + writeProblem);
            return false;
        }
        // Without this, fileChangedOutside() would take our own write for an outside one.
        rememberFileState();
        return true;
    }

    // Why no write is made at all (said once already); empty when one may be.
    QString unwrittenBecause() const
    {
        if (!writable)
            return "its file could not be used nor moved aside";
        // A home that cannot be written was said once at the start.
        return Paths::runningWithoutStores();
    }

    void scheduleFlush()
    {
        dirty = true;
        // The first change starts the timer and later ones do not extend it: with a delay of 0.5
        // s, changes at 0, 0.1 and 0.4 s share one write at about 0.5 s.
        if (flushScheduled.exchange(true))
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        MainQueue::scheduler().postAfter(delay.load(), [weak] {
            if (auto self = weak.lock()) {
                // Cleared before the write, so that a change arriving meanwhile starts a timer of
                // its own.
                self->flushScheduled = false;
                self->flush();
            }
        });
    }
};

KeyValueStore::KeyValueStore(QString filePath) : d_(std::make_shared<Impl>())
{
    d_->path = std::move(filePath);
    d_->load();
    // In a process without an application object there is no quit hook; the timer, synchronize()
    // and the destructor still write.
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<Impl> weak = d_;
        d_->flushAtQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto self = weak.lock())
                self->flush();
        });
    }
}

KeyValueStore::~KeyValueStore()
{
    // A store made and dropped many times must not leave a connection behind each time.
    QObject::disconnect(d_->flushAtQuit);
    // The last chance to write: a timer still waiting will find the store gone.
    d_->flush();
}

// Defaults stay in memory: flush() writes only `values`, and registering neither schedules a write
// nor calls the subscribers. A key registered again takes the newer default.
void KeyValueStore::registerDefaults(const Dict& defaults)
{
    std::unique_lock lock(d_->mutex);
    for (auto& [k, v] : defaults)
        d_->defaults.insert_or_assign(k, v);
}

std::optional<Value> KeyValueStore::object(std::string_view key) const
{
    // The value is copied out under the lock, so the caller's copy is unaffected by later changes.
    std::shared_lock lock(d_->mutex);
    if (auto v = find(d_->values, key))
        return *v;
    if (auto v = find(d_->defaults, key))
        return *v;
    return std::nullopt;
}

// A missing key reads as 0; use optionalInteger() where that must be told apart from a stored 0.
std::int64_t KeyValueStore::integer(std::string_view key) const
{
    auto v = object(key);
    return v ? v->coerceInt() : 0;
}

double KeyValueStore::doubleValue(std::string_view key) const
{
    auto v = object(key);
    return v ? v->coerceDouble() : 0.0;
}

bool KeyValueStore::boolValue(std::string_view key) const
{
    auto v = object(key);
    return v ? v->coerceBool() : false;
}

std::optional<bool> KeyValueStore::optionalBool(std::string_view key) const
{
    auto v = object(key);
    return v ? v->toBool() : std::nullopt;
}

std::optional<std::int64_t> KeyValueStore::optionalInteger(std::string_view key) const
{
    auto v = object(key);
    return v ? v->toInt() : std::nullopt;
}

std::optional<double> KeyValueStore::optionalDouble(std::string_view key) const
{
    auto v = object(key);
    return v ? v->toDouble() : std::nullopt;
}

// No conversion takes place. A stored value of another kind gives nullopt even when a string
// default is registered, because object() has already picked the stored one. The data, array and
// dictionary readers work the same way.
std::optional<std::string> KeyValueStore::string(std::string_view key) const
{
    auto v = object(key);
    if (v && v->isString())
        return *v->asString();
    return std::nullopt;
}

std::optional<Data> KeyValueStore::data(std::string_view key) const
{
    auto v = object(key);
    if (v && v->isData())
        return *v->asData();
    return std::nullopt;
}

std::optional<Array> KeyValueStore::array(std::string_view key) const
{
    auto v = object(key);
    if (v && v->isArray())
        return *v->asArray();
    return std::nullopt;
}

std::optional<Dict> KeyValueStore::dictionary(std::string_view key) const
{
    auto v = object(key);
    if (v && v->isDict())
        return *v->asDict();
    return std::nullopt;
}

// All or nothing: one element that is not a string makes the result nullopt, while an empty array
// gives an empty list.
std::optional<std::vector<std::string>> KeyValueStore::stringArray(std::string_view key) const
{
    auto a = array(key);
    if (!a)
        return std::nullopt;
    std::vector<std::string> out;
    for (auto& e : *a) {
        if (!e.isString())
            return std::nullopt;
        out.push_back(*e.asString());
    }
    return out;
}

// A refused value leaves the previous one in place, with no write and no callback. An accepted one
// schedules a write and calls the subscribers, even when it equals the old value.
void KeyValueStore::set(std::string_view key, const Value& value)
{
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    // The file's dictionary is one level; a deeper value would make the whole file unreadable.
    if (fileLevels(value, kMaxNesting) > kMaxNesting - 1) {
        log("⚠️ [UserDefaults] " + std::string(key) + " nests deeper than " + std::to_string(kMaxNesting) +
            " levels; not stored");
        return;
    }
    // Text the file cannot hold would stop every later write of the store.
    if (!isUtf8(key) || !holdsOnlyUtf8(value)) {
        // The key may itself be the bad text; going through QString replaces its invalid bytes, so
        // the log line is valid UTF-8.
        log("⚠️ [UserDefaults] " + QString::fromUtf8(key.data(), qsizetype(key.size())).toStdString()
            + " holds text that is not UTF-8; not stored");
        return;
    }
    {
        std::unique_lock lock(d_->mutex);
        d_->values.insert_or_assign(std::string(key), value);
    }
    d_->scheduleFlush();
    // Runs the subscribers on the calling thread, after the lock is released and the new value is
    // readable.
    d_->changed.fire(std::string(key));
}

// Afterwards the key reads as its registered default, if it has one. Removing a key that is not
// stored does nothing, so no callback runs.
void KeyValueStore::removeObject(std::string_view key)
{
    {
        std::unique_lock lock(d_->mutex);
        auto it = d_->values.find(key);
        if (it == d_->values.end())
            return;
        d_->values.erase(it);
    }
    d_->scheduleFlush();
    d_->changed.fire(std::string(key));
}

Dict KeyValueStore::dictionaryRepresentation() const
{
    // Stored values go over the defaults: defaults {a: 1, b: 2} with stored {b: 3} give {a: 1, b:
    // 3}.
    std::shared_lock lock(d_->mutex);
    Dict out = d_->defaults;
    for (auto& [k, v] : d_->values)
        out.insert_or_assign(k, v);
    return out;
}

Dict KeyValueStore::storedValues() const
{
    std::shared_lock lock(d_->mutex);
    return d_->values;
}

Cancellable KeyValueStore::onChange(std::function<void(const std::string&)> fn) { return d_->changed.connect(std::move(fn)); }

bool KeyValueStore::synchronize() { return d_->flush(); }

QString KeyValueStore::writeProblem() const
{
    // Waits for a write under way, so the answer belongs to a finished attempt.
    std::lock_guard wlock(d_->writeMutex);
    return d_->writeProblem;
}

QString KeyValueStore::filePath() const { return d_->path; }

// Counts from the next timer on; one already waiting keeps its old delay.
void KeyValueStore::setWriteDelay(double seconds) { d_->delay = seconds; }

bool KeyValueStore::fileChangedOutside() const
{
    // Waits for a flush under way, whose new file would otherwise not match the remembered time
    // and size yet.
    std::lock_guard wlock(d_->writeMutex);
    QFileInfo info(d_->path);
    const QDateTime t = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    return t != d_->lastWriteTime || size != d_->lastWriteSize;
}

// Drops changes not yet written, then calls the subscribers once for every key held before or
// after, changed or not: {a, b} replaced by {b, c} reports a, b and c.
void KeyValueStore::reloadFromDisk()
{
    std::vector<std::string> keys;
    {
        std::shared_lock lock(d_->mutex);
        for (auto& [k, v] : d_->values)
            keys.push_back(k);
    }
    {
        std::lock_guard wlock(d_->writeMutex);
        // A timer still waiting then finds nothing to write and cannot put the old values over the
        // newly read file.
        d_->dirty = false;
        d_->load();
    }
    {
        std::shared_lock lock(d_->mutex);
        for (auto& [k, v] : d_->values)
            keys.push_back(k);
    }
    // unique() removes only neighbouring duplicates, so the keys are sorted first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (auto& k : keys)
        d_->changed.fire(k);
}

// ---- shared stores

namespace {
SharedInstance<UserDefaults>& standardSlot()
{
    // The path is worked out when the instance is made, so after a reset the next use follows the
    // preferences folder of that moment.
    static SharedInstance<UserDefaults> s([] { return std::make_unique<UserDefaults>(Paths::preferences() + "/UserDefaults.json"); });
    return s;
}
SharedInstance<CloudKeyValueStore>& cloudSlot()
{
    static SharedInstance<CloudKeyValueStore> s(
        [] { return std::make_unique<CloudKeyValueStore>(Paths::preferences() + "/CloudKeyValueStore.json"); });
    return s;
}
} // namespace

UserDefaults& UserDefaults::standard() { return standardSlot().get(); }
void UserDefaults::resetStandard() { standardSlot().reset(); }

CloudKeyValueStore& CloudKeyValueStore::defaultStore() { return cloudSlot().get(); }
void CloudKeyValueStore::resetDefaultStore() { cloudSlot().reset(); }

// Looks at the file only when called; nothing here watches it in between.
void CloudKeyValueStore::checkForExternalChange()
{
    if (!fileChangedOutside())
        return;
    // The outside change wins over changes of ours not yet written.
    reloadFromDisk();
    // Posted after the reload, so that observers read the new values; the per-key callbacks have
    // already run.
    NotificationCenter::defaultCenter().post(didChangeExternallyNotification);
}

} // namespace kiplo
