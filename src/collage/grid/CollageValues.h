#pragma once
// The values of the grid collage: the twelve layouts, the canvas ratios, the look of a collage
// and one slot. Plain values, copied on assignment; a slot shares its photo's bitmap.

#include "gpu/PlatformImage.h"

#include <QColor>
#include <QUuid>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo {

class CollageLayout {
public:
    // In the order of allCases().
    enum class Kind : uint8_t {
        horizontal2,
        vertical2,
        threeLeft,
        threeRight,
        horizontal3,
        vertical3,
        grid2x2,
        horizontal4,
        vertical4,
        threeTop,
        threeBottom,
        grid3x3,
    };

    static const CollageLayout horizontal2, vertical2, threeLeft, threeRight, horizontal3, vertical3, grid2x2,
        horizontal4, vertical4, threeTop, threeBottom, grid3x3;

    constexpr CollageLayout() = default; // grid2x2, the layout a new collage starts with
    constexpr explicit CollageLayout(Kind kind) : kind_(kind) {}

    // The twelve layouts in their stored order.
    static const std::array<CollageLayout, 12>& allCases();

    constexpr Kind kind() const { return kind_; }
    // "H Split", "V Split", "Left", "Right", "H 3", "V 3", "Grid", "H Strip", "V Strip", "Top",
    // "Bottom", "Grid 3x3".
    std::string_view displayName() const;
    // 2, 3, 4 or 9.
    int slotCount() const;

    friend constexpr bool operator==(CollageLayout, CollageLayout) = default;

private:
    Kind kind_ = Kind::grid2x2;
};

inline constexpr CollageLayout CollageLayout::horizontal2{Kind::horizontal2};
inline constexpr CollageLayout CollageLayout::vertical2{Kind::vertical2};
inline constexpr CollageLayout CollageLayout::threeLeft{Kind::threeLeft};
inline constexpr CollageLayout CollageLayout::threeRight{Kind::threeRight};
inline constexpr CollageLayout CollageLayout::horizontal3{Kind::horizontal3};
inline constexpr CollageLayout CollageLayout::vertical3{Kind::vertical3};
inline constexpr CollageLayout CollageLayout::grid2x2{Kind::grid2x2};
inline constexpr CollageLayout CollageLayout::horizontal4{Kind::horizontal4};
inline constexpr CollageLayout CollageLayout::vertical4{Kind::vertical4};
inline constexpr CollageLayout CollageLayout::threeTop{Kind::threeTop};
inline constexpr CollageLayout CollageLayout::threeBottom{Kind::threeBottom};
inline constexpr CollageLayout CollageLayout::grid3x3{Kind::grid3x3};

// The ratio of the collage canvas, width over height: five fixed ones and a custom one.
class AspectRatio {
public:
    // In declaration order (the order hashing uses).
    enum class Kind : uint8_t { square, portrait, landscape, instagram, wide, custom };

    static const AspectRatio square, portrait, landscape, instagram, wide;
    // A custom ratio of `width` to `height` (the custom ratio overlay gives whole numbers).
    static constexpr AspectRatio custom(double width, double height) { return AspectRatio(width, height); }

    constexpr AspectRatio() = default; // square

    // The five fixed ratios; the custom one is not listed.
    static const std::array<AspectRatio, 5>& allCases();

    constexpr Kind kind() const { return kind_; }
    constexpr bool isCustom() const { return kind_ == Kind::custom; }
    // The components of a custom ratio; 0 for the fixed ones.
    constexpr double width() const { return width_; }
    constexpr double height() const { return height_; }

    // "1:1", "4:5", "4:3", "9:16", "16:9"; a custom ratio shows its components truncated toward
    // zero, joined by ":" (custom(2.9, 1) shows "2:1"); a component that is not finite shows "?".
    std::string displayName() const;
    // Width over height: 1, 0.8, 4/3, 0.5625, 16/9, or the custom width / height.
    double ratio() const;

    // The same case and, for custom ratios, equal components: custom(4, 3) is not landscape.
    friend constexpr bool operator==(const AspectRatio&, const AspectRatio&) = default;

private:
    constexpr explicit AspectRatio(Kind fixed) : kind_(fixed) {}
    constexpr AspectRatio(double width, double height) : kind_(Kind::custom), width_(width), height_(height) {}

    Kind kind_ = Kind::square;
    double width_ = 0;
    double height_ = 0;
};

inline constexpr AspectRatio AspectRatio::square{Kind::square};
inline constexpr AspectRatio AspectRatio::portrait{Kind::portrait};
inline constexpr AspectRatio AspectRatio::landscape{Kind::landscape};
inline constexpr AspectRatio AspectRatio::instagram{Kind::instagram};
inline constexpr AspectRatio AspectRatio::wide{Kind::wide};

// The look of a collage.
struct CollageConfiguration {
    // Behind and between the cells.
    QColor backgroundColor = Qt::black;
    // Carried for the screens; no renderer reads it.
    double cornerRadius = 0;
    // Gap in points between neighbouring cells.
    double spacing = 0;
    // A number carried for the screens; the canvas ratio is the view model's AspectRatio.
    double aspectRatio = 1.0;
    // Applied to backgroundColor where the screen paints the background; the export ignores it.
    double backgroundOpacity = 1.0;

    friend bool operator==(const CollageConfiguration&, const CollageConfiguration&) = default;
};

// One slot of a collage.
struct CollageItem {
    // Identity of the slot value for lists of views; new for every item made.
    QUuid id = QUuid::createUuid();
    // The photo placed in the slot (a working copy, see collage::collagePhoto).
    std::optional<gpu::PlatformImage> image;
    // The slot index the item was made for.
    int position = 0;
    // A picked photo is being loaded for this slot.
    bool isLoading = false;
};

} // namespace kiplo

template <>
struct std::hash<kiplo::AspectRatio> {
    std::size_t operator()(const kiplo::AspectRatio& ratio) const noexcept;
};
