/*
 * Keeps two usage facts, an install date and a capture count, in a cloud store and in the local
 * defaults. Reads ask the cloud first and fall back to the local copy, while writes put the same
 * value in both and then synchronize both. Nothing is cached in the object, so each call sees what
 * the stores hold at that moment.
 */
#include "core/usage/UserUsageInfoTracker.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace kiplo {

namespace {

SharedInstance<UserUsageInfoTracker>& instance()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe.
    static SharedInstance<UserUsageInfoTracker> shared;
    return shared;
}

std::optional<QDateTime> dateFrom(const std::optional<Value>& v)
{
    const std::optional<double> seconds = v ? v->toDouble() : std::nullopt;
    if (!seconds)
        return std::nullopt;
    // Rounds to the nearest millisecond instead of cutting off, so a double that lies a hair below
    // its millisecond keeps it. A stored 0.5 becomes 500 ms after the epoch, in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*seconds * 1000.0)), Qt::UTC);
}

std::optional<std::int64_t> integerFrom(const std::optional<Value>& v)
{
    if (!v)
        return std::nullopt;
    return v->toInt();
}

} // namespace

UserUsageInfoTracker& UserUsageInfoTracker::shared() { return instance().get(); }

void UserUsageInfoTracker::resetShared() { instance().reset(); }

UserUsageInfoTracker::UserUsageInfoTracker()
{
    // Registered before the synchronize call below, so that a change it brings in already finds
    // its observer. The callback holds a bare this, which is why the handle lives in the tracker.
    cloudObserver_ = NotificationCenter::defaultCenter().addObserver(
        CloudKeyValueStore::didChangeExternallyNotification,
        [this](const Notification& n) { iCloudDataDidChange(n); });
    iCloudStore().synchronize();
}

CloudKeyValueStore& UserUsageInfoTracker::iCloudStore() const { return CloudKeyValueStore::defaultStore(); }

UserDefaults& UserUsageInfoTracker::localStore() const { return UserDefaults::standard(); }

std::optional<QDateTime> UserUsageInfoTracker::firstInstallDate() const
{
    if (auto d = dateFrom(iCloudStore().object(firstInstallDateKey)))
        return d;
    return dateFrom(localStore().object(firstInstallDateKey));
}

void UserUsageInfoTracker::recordFirstInstallDateIfNeeded()
{
    // A date in either store is enough to stop here, so an existing date is never overwritten.
    if (firstInstallDate())
        return;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    iCloudStore().set(firstInstallDateKey, Value(now));
    localStore().set(firstInstallDateKey, Value(now));
    iCloudStore().synchronize();
    localStore().synchronize();
}

std::int64_t UserUsageInfoTracker::captureCount() const
{
    if (auto n = integerFrom(iCloudStore().object(captureCountKey)))
        return *n;
    if (auto n = integerFrom(localStore().object(captureCountKey)))
        return *n;
    return 0;
}

void UserUsageInfoTracker::incrementCaptureCount()
{
    // The cloud's count wins over the local one: with 7 in the cloud and 5 locally, both hold 8
    // afterwards.
    const std::int64_t n = captureCount() + 1;
    iCloudStore().set(captureCountKey, Value(static_cast<long long>(n)));
    localStore().set(captureCountKey, Value(static_cast<long long>(n)));
    iCloudStore().synchronize();
    localStore().synchronize();
    log("촬영 횟수 증가: " + std::to_string(n));
}

void UserUsageInfoTracker::iCloudDataDidChange(const Notification&)
{
    log("iCloud data updated.");
}

void UserUsageInfoTracker::logUsageInfo()
{
    recordFirstInstallDateIfNeeded();
    // The current time stands in for the log line alone, should the date still not be readable
    // after recording.
    const QDateTime date = firstInstallDate().value_or(QDateTime::currentDateTimeUtc());
    log("첫 설치 : " + describeDate(date));
    log("총 촬영 횟수 : " + std::to_string(captureCount()));
}

std::string describeDate(const QDateTime& date)
{
    return date.toUTC().toString("yyyy-MM-dd HH:mm:ss").toStdString() + " +0000";
}

} // namespace kiplo
