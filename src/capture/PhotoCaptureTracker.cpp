/*
 * Keeps the press counters by reading the stored value, adding one, writing it back and
 * synchronizing the store. No count is cached here, so a read reflects what the store holds at
 * that moment, including changes from elsewhere.
 */
#include "capture/PhotoCaptureTracker.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

namespace kiplo {

namespace {

// The integer entries of a stored count dictionary; other entries are left out.
std::map<std::string, std::int64_t, std::less<>> integerCounts(const std::optional<Dict>& stored)
{
    std::map<std::string, std::int64_t, std::less<>> counts;
    // An absent dictionary gives an empty map, so the first recorded film starts a new one.
    if (!stored)
        return counts;
    for (const auto& [recipe, value] : *stored)
        if (const auto n = value.toInt())
            counts.emplace(recipe, *n);
    return counts;
}

} // namespace

PhotoCaptureTracker& PhotoCaptureTracker::shared()
{
    static SharedInstance<PhotoCaptureTracker> instance;
    return instance.get();
}

PhotoCaptureTracker::PhotoCaptureTracker()
{
    // The handler captures this tracker, so its registration is held as a member. It is made
    // before synchronize(), so that a change arriving through that call finds it in place.
    observer_ = NotificationCenter::defaultCenter().addObserver(
        CloudKeyValueStore::didChangeExternallyNotification, [this](const Notification& n) { iCloudDataDidChange(n); });
    iCloudStore().synchronize();
}

CloudKeyValueStore& PhotoCaptureTracker::iCloudStore() const { return CloudKeyValueStore::defaultStore(); }

std::int64_t PhotoCaptureTracker::totalCaptureCount() const
{
    return iCloudStore().optionalInteger(totalCaptureKey).value_or(0);
}

void PhotoCaptureTracker::incrementTotalCaptureCount()
{
    iCloudStore().set(totalCaptureKey, Value(totalCaptureCount() + 1));
    iCloudStore().synchronize();
}

void PhotoCaptureTracker::recordCapture(const std::string& recipe)
{
    auto counts = integerCounts(iCloudStore().dictionary(recipeCaptureCountsKey));
    // A film not yet in the map starts at 0: {"Nature.png": 3} becomes 4, a new name gets 1.
    ++counts[recipe];
    // All films share one key, so the whole dictionary is rebuilt and written, not just the
    // changed count.
    Dict stored;
    for (const auto& [name, count] : counts)
        stored.emplace(name, Value(count));
    iCloudStore().set(recipeCaptureCountsKey, Value(std::move(stored)));
    iCloudStore().synchronize();
}

std::int64_t PhotoCaptureTracker::captureCount(const std::string& recipe) const
{
    const auto counts = integerCounts(iCloudStore().dictionary(recipeCaptureCountsKey));
    const auto it = counts.find(recipe);
    return it == counts.end() ? 0 : it->second;
}

void PhotoCaptureTracker::iCloudDataDidChange(const Notification&) { log("iCloud data updated."); }

} // namespace kiplo
