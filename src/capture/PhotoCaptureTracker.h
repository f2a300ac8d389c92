#pragma once
// Shutter presses counted in the cloud key-value store, so they follow the user: one total
// ("totalCaptureCount") and one count per film file name ("recipeCaptureCounts", e.g.
// {"Nature.png": 3}). The still-capture entry updates both on every press. Separate from the
// usage tracker's own capture count.

#include "platform/Cancellable.h"

#include <cstdint>
#include <string>

namespace kiplo {

class CloudKeyValueStore;
struct Notification;

class PhotoCaptureTracker {
public:
    // Made on first use; observes the store's changes from elsewhere.
    static PhotoCaptureTracker& shared();

    PhotoCaptureTracker();
    virtual ~PhotoCaptureTracker() = default;
    PhotoCaptureTracker(const PhotoCaptureTracker&) = delete;
    PhotoCaptureTracker& operator=(const PhotoCaptureTracker&) = delete;

    // The default cloud store of the current home.
    CloudKeyValueStore& iCloudStore() const;
    const std::string totalCaptureKey = "totalCaptureCount";
    const std::string recipeCaptureCountsKey = "recipeCaptureCounts";

    // The stored total; 0 when absent or not an integer.
    std::int64_t totalCaptureCount() const;
    // Adds one to the total and writes the store.
    void incrementTotalCaptureCount();
    // Adds one to the film's count and writes the store. An entry that is not an integer is
    // dropped; the other films keep theirs.
    virtual void recordCapture(const std::string& recipe);
    // The film's count; 0 when it has none or its entry is not an integer.
    virtual std::int64_t captureCount(const std::string& recipe) const;
    // Another device changed the store: logged only.
    void iCloudDataDidChange(const Notification& notification);

private:
    Cancellable observer_;
};

} // namespace kiplo
