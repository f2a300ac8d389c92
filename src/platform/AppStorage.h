#pragma once
// A settings value bound to one key of a store, declared once with its default and, where
// needed, a validator: reads the stored value (or the default when the key holds nothing, a
// value of another kind or one the validator rejects), writes through, and tells subscribers
// whenever the key changes, whoever changed it.
//
//     AppStorage<double> grain{"filmSimulator_GrainStrength", 0.4, finiteOnly};
//
// Bound to no store in particular, it follows UserDefaults::standard() as it is at each use, so a
// binding outlives a reset of the standard store (tests move the home folder between cases).

#include "platform/Cancellable.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace kiplo {

// The validator for numbers that must be finite (NaN and the infinities read as the default).
inline bool finiteOnly(double v) { return std::isfinite(v); }

template <class T>
class AppStorage {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>
                      || std::is_same_v<T, std::string>,
                  "AppStorage holds Bool, integer, double or string values");

public:
    // Whether a stored value is usable; a rejected one reads as the default.
    using Validator = std::function<bool(const T&)>;

    AppStorage(std::string key, T defaultValue) : key_(std::move(key)), default_(std::move(defaultValue)) {}
    AppStorage(std::string key, T defaultValue, KeyValueStore& store)
        : key_(std::move(key)), default_(std::move(defaultValue)), store_(&store)
    {
    }
    AppStorage(std::string key, T defaultValue, Validator validator)
        : key_(std::move(key)), default_(std::move(defaultValue)), validator_(std::move(validator))
    {
    }
    AppStorage(std::string key, T defaultValue, Validator validator, KeyValueStore& store)
        : key_(std::move(key)), default_(std::move(defaultValue)), validator_(std::move(validator)), store_(&store)
    {
    }

    const std::string& key() const { return key_; }
    const T& defaultValue() const { return default_; }

    T value() const { return read(store(), key_, default_, validator_); }
    T operator()() const { return value(); }

    void set(const T& v) { store().set(key_, Value(v)); }
    AppStorage& operator=(const T& v)
    {
        set(v);
        return *this;
    }

    // Called with the new value after every change of the key (on the changing thread), in the
    // store bound at the time of the call.
    Cancellable subscribe(std::function<void(const T&)> fn)
    {
        KeyValueStore& s = store();
        // Holds copies, not this object: the subscription may outlive it.
        return s.onChange([store = &s, key = key_, def = default_, valid = validator_,
                           fn = std::move(fn)](const std::string& changed) {
            if (changed == key)
                fn(read(*store, key, def, valid));
        });
    }

private:
    KeyValueStore& store() const { return store_ ? *store_ : UserDefaults::standard(); }

    static T read(const KeyValueStore& store, const std::string& key, const T& def, const Validator& valid)
    {
        std::optional<T> stored;
        if constexpr (std::is_same_v<T, bool>)
            stored = store.optionalBool(key);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            stored = store.optionalInteger(key);
        else if constexpr (std::is_same_v<T, double>)
            stored = store.optionalDouble(key);
        else
            stored = store.string(key);
        if (!stored || (valid && !valid(*stored)))
            return def;
        return std::move(*stored);
    }

    std::string key_;
    T default_;
    Validator validator_;
    KeyValueStore* store_ = nullptr; // none: the standard store at each use
};

} // namespace kiplo
