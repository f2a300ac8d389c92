#pragma once
// Usage facts that follow the user: the first-install date and the number of photos taken.
// Each is written to both the cloud key-value store and the user defaults, and read from the
// cloud store first.

#include "platform/Cancellable.h"

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>

namespace kiplo {

class CloudKeyValueStore;
class UserDefaults;
struct Notification;

class UserUsageInfoTracker {
public:
    // Created once, on first use, from any thread.
    static UserUsageInfoTracker& shared();
    // Drops the shared tracker (tests: the stores follow the current home folder).
    static void resetShared();

    UserUsageInfoTracker();

    // The stores in use: the default cloud store and the standard user defaults.
    CloudKeyValueStore& iCloudStore() const;
    UserDefaults& localStore() const;
    const std::string firstInstallDateKey = "firstInstallDate";
    const std::string captureCountKey = "captureCount";

    // Seconds since 1970 stored as a double, cloud first; other kinds count as absent.
    std::optional<QDateTime> firstInstallDate() const;
    // Stores the current time in both stores unless a date already exists.
    void recordFirstInstallDateIfNeeded();
    // An integer under "captureCount", cloud first; 0 when neither store holds one.
    std::int64_t captureCount() const;
    // Writes captureCount() + 1 to both stores and logs it.
    void incrementCaptureCount();
    // The cloud store changed on another device: the next read picks the values up.
    void iCloudDataDidChange(const Notification& notification);
    // Records the first-install date when needed and logs both facts.
    void logUsageInfo();

private:
    Cancellable cloudObserver_;
};

// A date as the usage log prints it: "2026-12-14 08:25:07 +0000".
std::string describeDate(const QDateTime& date);

} // namespace kiplo
