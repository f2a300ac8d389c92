#pragma once
// A settings value bound to one key of a store, for screens: reads the stored value (or the
// given default when the key holds nothing or a value of another kind), writes through, and
// tells subscribers whenever the key changes, whoever changed it.

#include "platform/Cancellable.h"
#include "platform/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace kiplo {

template <class T>
class AppStorage {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>
                      || std::is_same_v<T, std::string>,
                  "AppStorage holds Bool, integer, double or string values");

public:
    AppStorage(std::string key, T defaultValue, KeyValueStore& store = UserDefaults::standard())
        : key_(std::move(key)), default_(std::move(defaultValue)), store_(&store)
    {
    }

    const std::string& key() const { return key_; }

    T value() const { return read(*store_, key_, default_); }
    T operator()() const { return value(); }

    void set(const T& v) { store_->set(key_, Value(v)); }
    AppStorage& operator=(const T& v)
    {
        set(v);
        return *this;
    }

    // Called with the new value after every change of the key (on the changing thread).
    Cancellable subscribe(std::function<void(const T&)> fn)
    {
        // Holds copies, not this object: the subscription may outlive it.
        return store_->onChange([store = store_, key = key_, def = default_, fn = std::move(fn)](const std::string& changed) {
            if (changed == key)
                fn(read(*store, key, def));
        });
    }

private:
    static T read(const KeyValueStore& store, const std::string& key, const T& def)
    {
        if constexpr (std::is_same_v<T, bool>)
            return store.optionalBool(key).value_or(def);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return store.optionalInteger(key).value_or(def);
        else if constexpr (std::is_same_v<T, double>)
            return store.optionalDouble(key).value_or(def);
        else
            return store.string(key).value_or(def);
    }

    std::string key_;
    T default_;
    KeyValueStore* store_;
};

} // namespace kiplo
