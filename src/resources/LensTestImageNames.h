#pragma once
// The camera simulator's test photos, one per lens it suits, shared by the test image manager
// and the resource generator. Landscape 4:3 JPEGs, small enough for the simulator's synchronous
// preview chain.

#include <array>
#include <string_view>

namespace kiplo::resources {

inline constexpr std::array<std::string_view, 10> kLensTestImageNames = {
    "lensTestImg1.jpg",      "lensTestImg_cross.jpg", "lensTestImg_focus.jpg", "lensTestImg_bloom.jpg",
    "lensTestImg_screw.jpg", "lensTestImg_barrel.jpg", "lensTestImg_8mm.jpg",  "lensTestImg_fish.jpg",
    "lensTestImg_tilt.jpg",  "lensTestImg_vignette.jpg",
};
inline constexpr int kLensTestImageWidth = 1280;
inline constexpr int kLensTestImageHeight = 960;

} // namespace kiplo::resources
