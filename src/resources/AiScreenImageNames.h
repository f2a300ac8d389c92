#pragma once
// The AI screens' bundle images, shared by the screens and the resource generator: the style
// screen's sample portrait and its thirteen preset thumbnails, the profile screen's sixteen preset
// thumbnails, and the before and after pictures of the remove-people, restore and upscale demos.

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

// The profile presets' thumbnails in preset order, file names exactly (the female
// "Professional Studio" ends ".jpg", the others ".JPG").
inline constexpr std::array<std::string_view, 8> kMaleProfileThumbnails = {
    "Male_ID_Photo.JPG",         "Male_Classic_Business.JPG", "Male_Smart_Casual.JPG",  "Male_Natural_Light.JPG",
    "Male_Outdoor_Portrait.JPG", "Male_Professional_Studio.JPG", "Male_Black_&_White.JPG", "Male_Warm_Tones.JPG",
};
inline constexpr std::array<std::string_view, 8> kFemaleProfileThumbnails = {
    "Female_ID_Photo.JPG",         "Female_Classic_Business.JPG",     "Female_Smart_Casual.JPG",
    "Female_Natural_Light.JPG",    "Female_Outdoor_Portrait.JPG",     "Female_Professional_Studio.jpg",
    "Female_Black_&_White.JPG",    "Female_Warm_Tones.JPG",
};
inline constexpr int kProfileThumbnailSide = 256;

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
