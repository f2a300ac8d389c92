#pragma once
// "ProcessingStateChanged": how a feature screen tells the hub that its request started or ended.
// Posted on the default centre without an object; the user info holds exactly "isProcessing" (a
// Boolean) and "source" (the feature's `viewType`).

#include <optional>
#include <string>

namespace kiplo {
struct Notification;
}

namespace kiplo::ai {

inline constexpr const char* kProcessingStateChanged = "ProcessingStateChanged";

struct ProcessingState {
    bool isProcessing = false;
    std::string source;
};

void postProcessingState(bool isProcessing, const std::string& source);
// What a notification says; none without user info, without a Boolean "isProcessing" or without
// a string "source".
std::optional<ProcessingState> processingState(const Notification& notification);

} // namespace kiplo::ai
