#pragma once
// Helpers of the engine tests: a recording delegate and the stored values.

#include "../effectview/effectview_test_support.h"

#include "TestSupport.h"
#include "engine/VRXEffectorBase.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo::testing {

class RecordingDelegate : public VRXEffectDelegate {
public:
    std::vector<VRXEffectorBase*> calls;
    std::function<void(VRXEffectorBase&)> onCall;
    void effectorDidChange(VRXEffectorBase& effector) override
    {
        calls.push_back(&effector);
        if (onCall)
            onCall(effector);
    }
};

// The processor's output for `in`; the completion must run exactly once, before the return.
inline gpu::Image applied(VRXEffectorBase& processor, const gpu::Image& in)
{
    int calls = 0;
    gpu::Image out;
    processor.applyEffect(in, [&](const gpu::Image& result) {
        ++calls;
        out = result;
    });
    EXPECT_EQ(calls, 1) << "the completion runs once, before applyEffect returns";
    return out;
}

inline std::optional<Value> stored(const std::string& key)
{
    return UserDefaults::standard().object(key);
}

} // namespace kiplo::testing
