#pragma once
// The camera's current film look: the lookup table's file name, its position in the default film
// list and the strength of the look, bound to three user-defaults keys. The live preview reads
// name and opacity on its frame thread for every frame; pickers write on the main thread.
//
// The bound settings do not announce changes: every writer fires objectWillChange after each
// write. Code that does not hold the object may use the keys directly.

#include "platform/AppStorage.h"
#include "platform/Cancellable.h"
#include "platform/Signal.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo {

class KeyValueStore;

class FilterSettings {
public:
    static constexpr const char* filterNameKey = "key_filterFileName";
    static constexpr const char* filterIndexKey = "key_filterIndex";
    static constexpr const char* filterOpacityKey = "key_filterOpacity";
    static constexpr const char* defaultFilterName = "Nature.png";
    static constexpr std::int64_t defaultFilterIndex = 0;
    static constexpr double defaultFilterOpacity = 0.7;

    // The one instance, made on first use from any thread, bound to the standard user defaults.
    static FilterSettings& shared();

    explicit FilterSettings(KeyValueStore& store);
    FilterSettings();

    FilterSettings(const FilterSettings&) = delete;
    FilterSettings& operator=(const FilterSettings&) = delete;

    // Reads and writes of the keys; a missing key or a value of another kind reads the default.
    // Reads are safe from any thread and cheap: they come from a copy that follows every change
    // of the keys, whoever makes it, before the change returns.
    std::string filterName() const;
    void setFilterName(const std::string& name) { filterName_.set(name); }
    std::int64_t filterIndex() const { return index_.load(std::memory_order_acquire); }
    void setFilterIndex(std::int64_t index) { filterIndex_.set(index); }
    double filterOpacity() const { return opacity_.load(std::memory_order_acquire); }
    void setFilterOpacity(double opacity) { filterOpacity_.set(opacity); }

    // Fired by writers after they write (never by the setters above).
    Signal<> objectWillChange;

private:
    AppStorage<std::string> filterName_;
    AppStorage<std::int64_t> filterIndex_;
    AppStorage<double> filterOpacity_;

    mutable std::mutex mutex_; // guards name_; serialises updates of the copy
    std::string name_;
    std::atomic<std::int64_t> index_;
    std::atomic<double> opacity_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
