#pragma once
// One call up from a lower library to a higher one that fills it (the camera screen's
// installHooks): the lower library calls the slot, the higher one sets its entry. A call while
// nothing is set says so in the log once ("⚠️ [HookSlot] <name>: called with nothing installed",
// again only after an entry has been set) and answers as the slot's fallback does, or with an
// empty result:
//
//     // capture/CaptureScreenHooks.h, settings/SettingsHooks.h
//     inline HookSlot<void(const gpu::PlatformImage&)> presentPortraitEditor{"presentPortraitEditor"};
//     inline HookSlot<void()> openCameraSettings{"openCameraSettings"};
//
// The entry is kept as a shared instance, so a reset of the shared instances empties it (tests).
// Safe from any thread; the entry runs on the caller's thread, without the slot's lock held.

#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace kiplo {

template <class Signature>
class HookSlot;

template <class R, class... Args>
class HookSlot<R(Args...)> {
public:
    using Entry = std::function<R(Args...)>;

    // `name` (a string literal) is how the log names the slot; `fallback` answers a call while the
    // slot is empty (none: an empty result).
    explicit HookSlot(const char* name, Entry fallback = {}) : name_(name), fallback_(std::move(fallback)) {}
    HookSlot(const HookSlot&) = delete;
    HookSlot& operator=(const HookSlot&) = delete;

    // {} empties the slot.
    void set(Entry entry)
    {
        State& s = state_.get();
        std::lock_guard lock(s.mutex);
        s.entry = std::move(entry);
        s.told = false;
    }
    bool filled() const { return bool(entry()); }

    R operator()(Args... args) const
    {
        if (const Entry e = entry())
            return e(std::forward<Args>(args)...);
        State& s = state_.get();
        bool tell = false;
        {
            std::lock_guard lock(s.mutex);
            tell = !std::exchange(s.told, true);
        }
        if (tell)
            log(std::string("⚠️ [HookSlot] ") + name_ + ": called with nothing installed");
        if (fallback_)
            return fallback_(std::forward<Args>(args)...);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

private:
    struct State {
        std::mutex mutex;
        Entry entry;
        bool told = false;
    };

    Entry entry() const
    {
        State& s = state_.get();
        std::lock_guard lock(s.mutex);
        return s.entry;
    }

    const char* name_;
    const Entry fallback_;
    mutable SharedInstance<State> state_;
};

} // namespace kiplo
