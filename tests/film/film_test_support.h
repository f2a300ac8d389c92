#pragma once
// The film tests' stand-in for a screen that shows a film: it observes the film's keys, as the
// editors do, and counts what it heard (running `heard` with each write). And a new run of the
// application over the same stored settings (after a choice in a panel).

#include "platform/Cancellable.h"
#include "platform/KeyObserver.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include "TestSupport.h"

#include <functional>
#include <initializer_list>
#include <string>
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

// The stored settings written out, every process-wide value dropped: what a relaunch finds.
inline void relaunch()
{
    UserDefaults::standard().synchronize();
    resetSharedInstances();
    kiplo::testing::useManualScheduler();
}

// A film and an opacity chosen in a film panel of type `Panel` that then goes, and a relaunch.
template <class Panel>
void chooseThenRelaunch(const std::string& film, float opacity)
{
    {
        Panel panel;
        panel.setFilterByName(film);
        panel.handle_opacityChange(opacity);
    }
    relaunch();
}

} // namespace kiplo::film::testing
