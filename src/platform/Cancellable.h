/*
 * Holds one callback and runs it at most once: on cancel(), on destruction, or when another handle
 * is move-assigned over it. Moving passes the callback on and leaves the source inactive.
 */
#pragma once
// RAII subscription handle: cancelling (or destroying) it ends the subscription.

#include <functional>
#include <utility>
#include <vector>

namespace kiplo {

class [[nodiscard]] Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // Exchanged, not just moved: a moved-from std::function is left unspecified and might still
    // hold the callback.
    Cancellable(Cancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Cancellable& operator=(Cancellable&& other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    void cancel()
    {
        // Emptied before the call, so a callback that cancels this handle again finds nothing left
        // to run.
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

    // Keeps the subscription alive as long as `bag` lives.
    void store(std::vector<Cancellable>& bag) { bag.push_back(std::move(*this)); }

private:
    std::function<void()> cancel_;
};

using AnyCancellable = Cancellable;

} // namespace kiplo
