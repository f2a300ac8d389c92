#pragma once
// Haptic feedback generators over the platform's haptics, and the shared set of prepared ones.

#include "platform/Haptics.h"

namespace kiplo {

class ImpactFeedbackGenerator {
public:
    explicit ImpactFeedbackGenerator(ImpactStyle style = ImpactStyle::medium) : style_(style) {}
    ImpactStyle style() const { return style_; }
    void prepare() { prepared_ = true; }
    bool isPrepared() const { return prepared_; }
    void impactOccurred(double intensity = 1.0) const { Haptics::impact(style_, intensity); }

private:
    ImpactStyle style_;
    bool prepared_ = false;
};

class SelectionFeedbackGenerator {
public:
    void prepare() {}
    void selectionChanged() const { Haptics::selection(); }
};

// Three impact generators, prepared when the manager is made.
class Kiplo_HapticManager {
public:
    static Kiplo_HapticManager& shared();

    ImpactFeedbackGenerator lightImpactGenerator{ImpactStyle::light};
    ImpactFeedbackGenerator mediumImpactGenerator{ImpactStyle::medium};
    ImpactFeedbackGenerator heavyImpactGenerator{ImpactStyle::heavy};

private:
    Kiplo_HapticManager();
};

} // namespace kiplo
