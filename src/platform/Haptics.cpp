/*
 * Turns impact, selection and notification requests into events and passes them to the one sink
 * set for the process, which is silent until another is installed. The recording sink guards its
 * list with its own mutex, so a test may count while other threads play. The sink slot has a
 * separate mutex, which is not held while an event is played.
 */
#include "platform/Haptics.h"

#include <algorithm>

namespace kiplo {

void RecordingHapticsSink::play(const HapticEvent& event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

std::vector<HapticEvent> RecordingHapticsSink::events() const
{
    // Returns a copy made under the lock, so the caller can walk it while play() goes on
    // appending.
    std::lock_guard lock(mutex_);
    return events_;
}

int RecordingHapticsSink::count() const
{
    std::lock_guard lock(mutex_);
    return int(events_.size());
}

int RecordingHapticsSink::impacts(ImpactStyle style) const
{
    std::lock_guard lock(mutex_);
    // The kind is tested as well as the style: a selection event carries the default style medium
    // and would otherwise count as a medium impact.
    return int(std::count_if(events_.begin(), events_.end(),
                             [&](const HapticEvent& e) { return e.kind == HapticEvent::Kind::impact && e.style == style; }));
}

int RecordingHapticsSink::selections() const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(events_.begin(), events_.end(), [](const HapticEvent& e) { return e.kind == HapticEvent::Kind::selection; }));
}

void RecordingHapticsSink::clear()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

namespace {
class SilentSink : public HapticsSink {
public:
    void play(const HapticEvent&) override {}
};

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<HapticsSink>& sinkSlot()
{
    static std::shared_ptr<HapticsSink> s = std::make_shared<SilentSink>();
    return s;
}
// The shared pointer from sink() lives until the call ends, so a setSink() on another thread
// cannot destroy the sink in the middle of play().
void play(const HapticEvent& e) { Haptics::sink()->play(e); }
} // namespace

void Haptics::impact(ImpactStyle style, double intensity)
{
    HapticEvent e{HapticEvent::Kind::impact};
    e.style = style;
    // An intensity of 1.7 is played as 1.0, and -0.2 as 0.0.
    e.intensity = std::clamp(intensity, 0.0, 1.0);
    play(e);
}

void Haptics::selection() { play(HapticEvent{HapticEvent::Kind::selection}); }

void Haptics::notification(HapticNotification type)
{
    HapticEvent e{HapticEvent::Kind::notification};
    e.notification = type;
    play(e);
}

void Haptics::setSink(std::shared_ptr<HapticsSink> sink)
{
    std::lock_guard lock(sinkMutex());
    sinkSlot() = sink ? std::move(sink) : std::make_shared<SilentSink>();
}

std::shared_ptr<HapticsSink> Haptics::sink()
{
    std::lock_guard lock(sinkMutex());
    return sinkSlot();
}

} // namespace kiplo
