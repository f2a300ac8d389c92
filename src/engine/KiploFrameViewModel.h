#pragma once
// The editors' shared frame choice (ratio, padding, corner, background), and the tabs of the
// effect editors.

#include "effects/frame/FrameMaker.h"
#include "platform/Published.h"

#include <QColor>

#include <array>
#include <optional>
#include <string>

namespace kiplo {

struct KiploFrameSettings {
    FrameSizeRatio ratio{1, 1, true};
    FramePaddingLevel::PaddingLevel padding = FramePaddingLevel::PaddingLevel::none;
    FrameCorner corner{0};
    QColor backgroundColor = QColor(255, 255, 255);
    bool operator==(const KiploFrameSettings&) const = default;
};

class KiploFrameViewModel {
public:
    static KiploFrameViewModel& shared();
    // Origin (the image's own ratio), no padding, corner 0, white; every assignment is told.
    Published<KiploFrameSettings> settings{KiploFrameSettings{}};
};

enum class KiploUI_EffectCategory { filter, cinema, effect, print, edit, frame, overlay };

// "Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay".
std::string rawValue(KiploUI_EffectCategory category);
std::optional<KiploUI_EffectCategory> effectCategoryFromRawValue(const std::string& raw);
// Every category in tab order.
const std::array<KiploUI_EffectCategory, 7>& allEffectCategories();

} // namespace kiplo
