#pragma once
// The sample photo of the classic effect recipe, shared by the recipe and the resource generator.

#include <string_view>

namespace kiplo::resources {

inline constexpr std::string_view kRecipeSampleImage = "RT_Leica.png";
inline constexpr int kRecipeSampleWidth = 1200;
inline constexpr int kRecipeSampleHeight = 800;

} // namespace kiplo::resources
