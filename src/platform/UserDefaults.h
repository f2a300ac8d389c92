#pragma once
// Settings stores: typed values kept in memory and persisted as one JSON file per store,
// written atomically (temporary file + rename), debounced, flushed at exit.
//
// Reads are cheap and thread-safe. Registered defaults answer for keys that hold nothing.
// A corrupt or unreadable file is logged, moved aside with a time stamp and replaced by an
// empty store.

#include "platform/Cancellable.h"
#include "platform/Value.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo {

class KeyValueStore {
public:
    // A store persisted in `filePath` (loaded at once; the folder is created when needed).
    explicit KeyValueStore(QString filePath);
    virtual ~KeyValueStore(); // flushes
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Registered defaults: not written to the file, answer for keys that hold nothing.
    void registerDefaults(const Dict& defaults);

    // The stored value, else the registered default, else empty.
    std::optional<Value> object(std::string_view key) const;
    bool contains(std::string_view key) const { return object(key).has_value(); }

    // Coercing reads: numbers, Bools and numeric strings convert; absent gives 0 / false.
    std::int64_t integer(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    bool boolValue(std::string_view key) const;

    // Checked reads: empty for a missing key or a value of another kind (see Value::toInt).
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::optional<double> optionalDouble(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<Data> data(std::string_view key) const;
    std::optional<Array> array(std::string_view key) const;
    std::optional<Dict> dictionary(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    // Storing: set(key, std::nullopt) and removeObject(key) remove the key.
    void set(std::string_view key, const Value& value);
    void set(std::string_view key, std::nullopt_t) { removeObject(key); }
    template <class T>
    void set(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            set(key, Value(*value));
        else
            removeObject(key);
    }
    void removeObject(std::string_view key);

    // Stored values merged over registered defaults.
    Dict dictionaryRepresentation() const;
    // Stored values only.
    Dict storedValues() const;

    // Called with the key after every change (set, remove), on the changing thread.
    Cancellable onChange(std::function<void(const std::string& key)> fn);

    // Writes pending changes now. False when the file could not be written; writeProblem() says
    // why ("No space left on device").
    bool synchronize();
    // Why the last write failed, the system's reason; empty once a write succeeds.
    QString writeProblem() const;
    QString filePath() const;
    // Seconds between a change and its write (default 0.5).
    void setWriteDelay(double seconds);

protected:
    // Replaces the stored values with the file's (used when the file changes outside).
    void reloadFromDisk();
    // Whether the file differs from what this store last read or wrote.
    bool fileChangedOutside() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

class UserDefaults : public KeyValueStore {
public:
    using KeyValueStore::KeyValueStore;
    // The store of the current home folder: <documents>/Preferences/UserDefaults.json.
    static UserDefaults& standard();
    // Flushes and drops the shared store so that the next standard() opens the file of the
    // current KIPLO_HOME (tests).
    static void resetStandard();
};

class CloudKeyValueStore : public KeyValueStore {
public:
    using KeyValueStore::KeyValueStore;
    // There is no cloud here: <documents>/Preferences/CloudKeyValueStore.json.
    static CloudKeyValueStore& defaultStore();
    static void resetDefaultStore();

    // Posted on the default notification center when the store's file changed outside this
    // process and was reloaded.
    static constexpr const char* didChangeExternallyNotification = "CloudKeyValueStoreDidChangeExternallyNotification";
    // Re-reads the file when it changed outside; posts didChangeExternallyNotification.
    void checkForExternalChange();
};

} // namespace kiplo
