/*
 * Packs the processing flag and its source into a notification and unpacks them again. The two
 * functions share the keys "isProcessing" and "source", which must be changed together.
 */
#include "ai/screens/ProcessingState.h"

#include "platform/NotificationCenter.h"

namespace kiplo::ai {

void postProcessingState(bool isProcessing, const std::string& source)
{
    NotificationCenter::defaultCenter().post(kProcessingStateChanged, {},
                                             Dict{{"isProcessing", Value(isProcessing)}, {"source", Value(source)}});
}

std::optional<ProcessingState> processingState(const Notification& notification)
{
    const Dict& info = notification.userInfo;
    const auto processing = info.find("isProcessing");
    const auto source = info.find("source");
    if (processing == info.end() || source == info.end())
        return std::nullopt;
    const bool* flag = processing->second.asBool();
    const std::string* name = source->second.asString();
    // A null pointer means that the value has another type. Like a missing key, it yields no state
    // instead of a default.
    if (!flag || !name)
        return std::nullopt;
    return ProcessingState{*flag, *name};
}

} // namespace kiplo::ai
