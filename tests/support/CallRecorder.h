#pragma once
// The calls a fake or a set of callbacks received, in order, as short texts ("press",
// "drag 6,8", "dismissed"), compared as a list or as one line. Callbacks may come from any
// thread.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo::testing {

class CallRecorder {
public:
    void note(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // A callback that notes `call` whenever it runs, whatever it is given.
    auto noting(std::string call)
    {
        return [this, call = std::move(call)](auto&&...) { note(call); };
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls joined by single spaces: "press tap up".
    std::string line() const
    {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const std::string& call : calls_)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }
    int count(const std::string& call) const
    {
        std::lock_guard lock(mutex_);
        return int(std::count(calls_.begin(), calls_.end(), call));
    }
    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return calls_.empty();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

} // namespace kiplo::testing
