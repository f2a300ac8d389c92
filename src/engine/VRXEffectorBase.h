#pragma once
// The base of the layered engine's effect processors. Each processor keeps a few parameters as
// published values that the editors bind to; every assignment is saved on the main queue under
// "com.kiplo.effect." + key + "." + name and tells the delegate (the owning manager) that the
// image needs processing again. A processor reads its stored values when it is made, without
// saving or telling anyone.
//
// Threads: parameters may be assigned from any thread; saves and delegate calls happen on the
// main queue. applyEffect reads each parameter once, on the caller's thread; one processor runs
// one apply at a time. A processor is destroyed on the main thread.

#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "platform/MainQueue.h"
#include "platform/Published.h"
#include "platform/Value.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class KeyValueStore;
class VRXEffectorBase;

class VRXEffectDelegate {
public:
    virtual ~VRXEffectDelegate() = default;
    virtual void effectorDidChange(VRXEffectorBase& effector) = 0;
};

class VRXEffectorBase {
public:
    using Completion = std::function<void(const gpu::Image&)>;

    virtual ~VRXEffectorBase();
    VRXEffectorBase(const VRXEffectorBase&) = delete;
    VRXEffectorBase& operator=(const VRXEffectorBase&) = delete;

    // The owner told after every loud save; held weakly.
    std::weak_ptr<VRXEffectDelegate> delegate;
    const std::string key;
    KeyValueStore& userDefaults;

    // "com.kiplo.effect." + key + "." + name.
    std::string storageKey(const std::string& name) const;
    // Writes `value` (none removes the key); unless `silent`, tells the delegate when it lives.
    void saveParameter(const std::optional<Value>& value, const std::string& name, bool silent);
    // Checked reads: none when nothing is stored or the stored value is of another kind (a
    // fraction or text under an Int, text or a Bool under a Double).
    std::optional<int64_t> readInt(const std::string& name) const;
    std::optional<double> readDouble(const std::string& name) const;
    std::optional<double> readCGFloat(const std::string& name) const { return readDouble(name); }
    std::optional<std::string> readString(const std::string& name) const;

    // Calls `completion` exactly once with the processed image, before returning.
    virtual void applyEffect(const gpu::Image& image, const Completion& completion) = 0;
    // Whether the current parameters change an image.
    virtual bool hasEffect() const { return true; }

protected:
    explicit VRXEffectorBase(std::string key);

    // Each later assignment of `parameter` runs `handler` on the main queue with this processor,
    // or with null once the processor is gone.
    template <class Self, class T, class Handler>
    void bind(Published<T>& parameter, Handler handler)
    {
        std::weak_ptr<void> alive = alive_;
        Self* self = static_cast<Self*>(this);
        parameter
            .subscribeDropFirst([alive, self, handler](const T& value) {
                MainQueue::async([alive, self, handler, value] { handler(alive.lock() ? self : nullptr, value); });
            })
            .store(cancellables_);
    }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<Cancellable> cancellables_;
};

namespace engine {
// The value with two decimals ("%.2f").
std::string twoDecimals(double value);
// A parameter that may reach a filter: finite. A value that is not is left out.
inline bool usable(double value) { return std::isfinite(value); }
} // namespace engine

} // namespace kiplo
