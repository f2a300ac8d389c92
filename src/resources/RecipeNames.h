#pragma once
// The sample photos of the classic effect recipe and of the print settings page, shared by their
// users and the resource generator.

#include <string_view>

namespace kiplo::resources {

inline constexpr std::string_view kRecipeSampleImage = "RT_Leica.png";
inline constexpr int kRecipeSampleWidth = 1200;
inline constexpr int kRecipeSampleHeight = 800;
// The print settings page's preview sample: the same landscape scene, as JPEG.
inline constexpr std::string_view kDatePrintPreviewSample = "DatePrintPreviewSample.jpg";

} // namespace kiplo::resources
