#pragma once
// The AI screens' bundle images, shared by the screens and the resource generator: the style
// screen's sample portrait and its thirteen preset thumbnails, and the before and after pictures
// of the remove-people, restore and upscale demos.

#include <array>
#include <string_view>

namespace kiplo::resources {

inline constexpr std::string_view kStyleSampleImage = "style_origin.jpg";
inline constexpr int kStyleSampleWidth = 768;
inline constexpr int kStyleSampleHeight = 1024;

// Base names; the files are these + ".jpg".
inline constexpr std::array<std::string_view, 13> kStyleThumbnails = {
    "Pixar",   "Disney", "Ghibli",      "Minecraft",   "Angel",         "Toy_Box",       "Toy_Story",
    "Sticker", "LEGO",   "Cartoon",     "Sailor_Moon", "Dragon_Ball",   "Adventure_Time",
};
inline constexpr int kStyleThumbnailSide = 256;

struct DemoPairNames {
    std::string_view before;
    std::string_view after;
};
inline constexpr DemoPairNames kRemovePeopleDemo{"remove_people.jpg", "after_remove_people.jpg"};
inline constexpr DemoPairNames kRestoreDemo{"ai_restore.jpg", "after_ai_restore.jpg"};
inline constexpr DemoPairNames kUpscaleDemo{"ai_upscale.jpg", "after_ai_upscale.jpg"};
inline constexpr int kDemoWidth = 1200;
inline constexpr int kDemoHeight = 900;

} // namespace kiplo::resources
