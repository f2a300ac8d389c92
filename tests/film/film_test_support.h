#pragma once
// The film tests' stand-in for a screen that shows a film: it observes the film's keys, as the
// editors do, and counts what it heard (running `heard` with each write).

#include "platform/Cancellable.h"
#include "platform/KeyObserver.h"
#include "platform/MainThreadHop.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace kiplo::film::testing {

class KeyWatch {
public:
    explicit KeyWatch(std::initializer_list<const char*> keys, std::function<void()> heard = {})
        : heard_(std::move(heard))
    {
        for (const char* key : keys)
            observations_.push_back(observeKey(life_, key, [this] {
                ++writes_;
                if (heard_)
                    heard_();
            }));
    }
    int writes() const { return writes_; }

private:
    Lifetime life_;
    std::function<void()> heard_;
    std::vector<Cancellable> observations_;
    int writes_ = 0;
};

} // namespace kiplo::film::testing
