#pragma once
// The print lists of the classic editor's frame panel ("DATE", "FILM 1", "POLAROID"), each
// making new print instances on every call, and the random pick over all three that hands out
// every print once before it starts over.

#include "effects/print/BasicEffectClass.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

using PrintEffects = std::vector<std::shared_ptr<BasicEffectClass>>;

class FrameEffectClassList {
public:
    FrameEffectClassList() = default;
    virtual ~FrameEffectClassList() = default;

    // "FRAME".
    virtual std::string listName() const;
    // New instances every call, each with customText "Nature". Base: the "None" print.
    virtual PrintEffects effects() const;

    // A new print from the three lists whose name was not handed out since the last reset; the
    // memory resets when every print was handed out ("### 랜덤 모두 사용"). Any thread.
    static std::shared_ptr<BasicEffectClass> randomEffect();
    // The picks remembered so far (their names, oldest first).
    static std::vector<std::string> recentRandomNames();
    // Draws an index below `count` (tests seed it); null restores the system's random source.
    using RandomIndex = std::function<size_t(size_t count)>;
    static RandomIndex setRandomSource(RandomIndex source);
};

class DatePrintEffectList : public FrameEffectClassList {
public:
    std::string listName() const override; // "DATE"
    PrintEffects effects() const override;  // 7 date prints
};

class FilmOverlayEffectList : public FrameEffectClassList {
public:
    std::string listName() const override; // "FILM 1"
    // 32 OverayFrame prints "FilmOverlay n" over "Post n.png", for the numbers below.
    PrintEffects effects() const override;
    static const std::vector<int>& numbers();
};

class PolaroidEffectList : public FrameEffectClassList {
public:
    std::string listName() const override; // "POLAROID"
    PrintEffects effects() const override;  // 9 instant-photo prints
};

} // namespace kiplo
