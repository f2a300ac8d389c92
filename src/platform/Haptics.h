#pragma once
// Haptic feedback. The desktop has none: events go to a sink, which tests replace with a
// recording one.

#include <memory>
#include <mutex>
#include <vector>

namespace kiplo {

enum class ImpactStyle { light, medium, heavy, soft, rigid };
enum class HapticNotification { success, warning, error };

struct HapticEvent {
    enum class Kind { impact, selection, notification } kind;
    ImpactStyle style = ImpactStyle::medium;
    double intensity = 1.0;
    HapticNotification notification = HapticNotification::success;
};

class HapticsSink {
public:
    virtual ~HapticsSink() = default;
    virtual void play(const HapticEvent& event) = 0;
};

// Keeps every event; counts by kind/style.
class RecordingHapticsSink : public HapticsSink {
public:
    void play(const HapticEvent& event) override;
    std::vector<HapticEvent> events() const;
    int count() const;
    int impacts(ImpactStyle style) const;
    int selections() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<HapticEvent> events_;
};

class Haptics {
public:
    static void impact(ImpactStyle style, double intensity = 1.0);
    static void selection();
    static void notification(HapticNotification type);

    // nullptr restores the silent default sink.
    static void setSink(std::shared_ptr<HapticsSink> sink);
    static std::shared_ptr<HapticsSink> sink();
};

} // namespace kiplo
