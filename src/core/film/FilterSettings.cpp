/*
 * Keeps an in-memory copy of three user-defaults keys, so that reads need no access to the store.
 * A setter writes only its binding; the subscriptions made in the constructor then carry the
 * change into the copy, the name under the mutex and the two numbers as atomics.
 */
#include "core/film/FilterSettings.h"

#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

namespace kiplo {

namespace {
SharedInstance<FilterSettings>& instance()
{
    static SharedInstance<FilterSettings> shared;
    return shared;
}
} // namespace

FilterSettings& FilterSettings::shared() { return instance().get(); }

FilterSettings::FilterSettings(KeyValueStore& store)
    : filterName_(filterNameKey, defaultFilterName, store),
      filterIndex_(filterIndexKey, defaultFilterIndex, store),
      filterOpacity_(filterOpacityKey, defaultFilterOpacity, finiteOnly, store)
{
    // Subscribe first, then read under the lock the subscribers take: a change made meanwhile
    // lands after the first read.
    filterName_.subscribe([this](const std::string& name) {
        std::lock_guard lock(mutex_);
        name_ = name;
    }).store(subscriptions_);
    filterIndex_.subscribe([this](std::int64_t index) {
        std::lock_guard lock(mutex_);
        // The lock orders this store against the constructor's first read; filterIndex() loads the
        // atomic without it.
        index_.store(index, std::memory_order_release);
    }).store(subscriptions_);
    filterOpacity_.subscribe([this](double opacity) {
        std::lock_guard lock(mutex_);
        opacity_.store(opacity, std::memory_order_release);
    }).store(subscriptions_);
    // Held across all three reads, so a subscriber with a newer value waits and writes last
    // instead of being overwritten by an older one.
    std::lock_guard lock(mutex_);
    name_ = filterName_.value();
    index_ = filterIndex_.value();
    opacity_ = filterOpacity_.value();
}

std::string FilterSettings::filterName() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

FilterSettings::FilterSettings() : FilterSettings(UserDefaults::standard()) {}

} // namespace kiplo
