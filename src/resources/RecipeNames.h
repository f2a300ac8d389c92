#pragma once
// The sample photos of the classic effect recipe and of the print settings page, shared by their
// users and the resource generator.

#include <string>
#include <string_view>

namespace kiplo::resources {

inline constexpr std::string_view kRecipeSampleImage = "RT_Leica.png";
inline constexpr int kRecipeSampleWidth = 1200;
inline constexpr int kRecipeSampleHeight = 800;
// The print settings page's preview sample: the same landscape scene, as JPEG.
inline constexpr std::string_view kDatePrintPreviewSample = "DatePrintPreviewSample.jpg";
// The film-process page's six samples, "sampleImage0.jpg" … "sampleImage5.jpg".
inline constexpr int kFilmProcessSampleCount = 6;
inline constexpr int kFilmProcessSampleWidth = 1200;
inline constexpr int kFilmProcessSampleHeight = 900;
inline std::string filmProcessSampleName(int index) { return "sampleImage" + std::to_string(index) + ".jpg"; }

} // namespace kiplo::resources
