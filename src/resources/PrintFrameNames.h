#pragma once
// The print frame pictures: the "Post N" and "Stories N" frames and the three instant-photo
// cards. Each is a PNG with alpha, 2048 pixels on its long side: an opaque decorated border
// around a fully transparent window. Frames that a print stretches by nine slices keep all
// detail inside their corner insets (fractions of the frame's height for top and bottom, of its
// width for left and right), so stretching or tiling the edges and the centre smears nothing.

#include <array>
#include <cstdint>
#include <string_view>

namespace kiplo::resources {

enum class FrameStyle : uint8_t {
    NoOverlay,  // "Post 000.png": a slashed circle on transparent (a thumbnail, never composited)
    FilmEdge,   // a dark film edge with sprocket holes
    Mat,        // a plain mat with a rounded window
    Tape,       // a thin white border held by tape strips at the corners
    TornPaper,  // a paper border with a torn inner edge
    LightLeak,  // a dark border with warm light-leak corners
    Marks,      // a cream border with handwritten-style marks in the corners
    Story,      // a 9:16 story frame
    Card,       // a white instant-photo card with a blank bottom band
};

struct NineScale {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool tiled = false;
};

struct PrintFrame {
    std::string_view file;
    int width = 0, height = 0;
    FrameStyle style = FrameStyle::Mat;
    bool nineScale = false;
    NineScale insets;
    // The transparent window, as fractions of the width and height (left, top, right, bottom).
    double window[4] = {0.1, 0.1, 0.9, 0.9};
};

inline constexpr int kPrintFrameLongSide = 2048;

inline constexpr std::array<PrintFrame, 43> kPrintFrames = {{
    {"Post 000.png", 1024, 1024, FrameStyle::NoOverlay, false, {}, {0, 0, 0, 0}},
    {"Post 1.png", 1638, 2048, FrameStyle::FilmEdge, false, {}, {0.1, 0.08, 0.9, 0.92}},
    {"Post 2.png", 2048, 2048, FrameStyle::Mat, false, {}, {0.08, 0.08, 0.92, 0.92}},
    {"Post 5.png", 2048, 1365, FrameStyle::Tape, false, {}, {0.05, 0.07, 0.95, 0.93}},
    {"Post 6.png", 1365, 2048, FrameStyle::TornPaper, false, {}, {0.09, 0.07, 0.91, 0.93}},
    {"Post 7.png", 1638, 2048, FrameStyle::LightLeak, false, {}, {0.07, 0.06, 0.93, 0.94}},
    {"Post 10.png", 2048, 2048, FrameStyle::Marks, false, {}, {0.08, 0.08, 0.92, 0.84}},
    {"Post 11.png", 2048, 1365, FrameStyle::FilmEdge, false, {}, {0.05, 0.12, 0.95, 0.88}},
    {"Post 16.png", 1638, 2048, FrameStyle::Mat, true, {0.2, 0.45, 0.3, 0.29, false}, {0.07, 0.06, 0.93, 0.9}},
    {"Post 17.png", 2048, 2048, FrameStyle::Marks, true, {0.25, 0.45, 0.74, 0.45, false}, {0.06, 0.06, 0.94, 0.94}},
    {"Post 18.png", 2048, 1365, FrameStyle::FilmEdge, true, {0.45, 0.2, 0.3, 0.45, true}, {0.04, 0.12, 0.96, 0.88}},
    {"Post 19.png", 1365, 2048, FrameStyle::Mat, false, {}, {0.1, 0.08, 0.9, 0.88}},
    {"Post 20.png", 1638, 2048, FrameStyle::Tape, false, {}, {0.06, 0.05, 0.94, 0.95}},
    {"Post 22.png", 2048, 2048, FrameStyle::Tape, true, {0.3, 0.42, 0.5, 0.46, true}, {0.05, 0.05, 0.95, 0.95}},
    {"Post 23.png", 2048, 1365, FrameStyle::LightLeak, false, {}, {0.05, 0.08, 0.95, 0.92}},
    {"Post 24.png", 1365, 2048, FrameStyle::Marks, false, {}, {0.08, 0.06, 0.92, 0.84}},
    {"Post 26.png", 2048, 2048, FrameStyle::TornPaper, false, {}, {0.09, 0.09, 0.91, 0.91}},
    {"Post 31.png", 1638, 2048, FrameStyle::FilmEdge, false, {}, {0.12, 0.05, 0.88, 0.95}},
    {"Post 32.png", 2048, 1365, FrameStyle::Mat, true, {0.25, 0.2, 0.7, 0.3, true}, {0.05, 0.07, 0.95, 0.93}},
    {"Post 33.png", 1365, 2048, FrameStyle::LightLeak, false, {}, {0.07, 0.05, 0.93, 0.95}},
    {"Post 35.png", 2048, 2048, FrameStyle::Tape, false, {}, {0.06, 0.06, 0.94, 0.94}},
    {"Post 36.png", 1638, 2048, FrameStyle::Marks, true, {0.3, 0.35, 0.3, 0.64, false}, {0.06, 0.05, 0.94, 0.95}},
    {"Post 37.png", 2048, 1365, FrameStyle::TornPaper, false, {}, {0.06, 0.09, 0.94, 0.91}},
    {"Post 38.png", 1365, 2048, FrameStyle::FilmEdge, false, {}, {0.14, 0.05, 0.86, 0.95}},
    {"Post 41.png", 2048, 2048, FrameStyle::LightLeak, false, {}, {0.06, 0.06, 0.94, 0.94}},
    {"Post 42.png", 1638, 2048, FrameStyle::Mat, false, {}, {0.09, 0.07, 0.91, 0.86}},
    {"Post 44.png", 2048, 1365, FrameStyle::Marks, false, {}, {0.06, 0.08, 0.94, 0.82}},
    {"Post 45.png", 1365, 2048, FrameStyle::Tape, false, {}, {0.07, 0.05, 0.93, 0.95}},
    {"Post 46.png", 2048, 2048, FrameStyle::FilmEdge, false, {}, {0.05, 0.12, 0.95, 0.88}},
    {"Post 47.png", 1638, 2048, FrameStyle::TornPaper, false, {}, {0.09, 0.07, 0.91, 0.93}},
    {"Post 48.png", 2048, 1365, FrameStyle::Mat, false, {}, {0.07, 0.1, 0.93, 0.9}},
    {"Post 49.png", 1365, 2048, FrameStyle::LightLeak, false, {}, {0.07, 0.05, 0.93, 0.95}},
    {"Post 50.png", 2048, 2048, FrameStyle::Marks, false, {}, {0.07, 0.07, 0.93, 0.86}},
    {"Post 52.png", 1638, 2048, FrameStyle::Tape, false, {}, {0.06, 0.05, 0.94, 0.95}},
    {"Post 53.png", 2048, 1365, FrameStyle::TornPaper, false, {}, {0.06, 0.09, 0.94, 0.91}},
    {"Post 54.png", 1365, 2048, FrameStyle::FilmEdge, false, {}, {0.14, 0.05, 0.86, 0.95}},
    {"Post 55.png", 2048, 2048, FrameStyle::LightLeak, false, {}, {0.06, 0.06, 0.94, 0.94}},
    {"Post 57.png", 1638, 2048, FrameStyle::Mat, true, {0.45, 0.45, 0.5, 0.5, false}, {0.08, 0.07, 0.92, 0.93}},
    {"Stories 16.png", 1152, 2048, FrameStyle::Story, false, {}, {0.06, 0.1, 0.94, 0.82}},
    {"Stories 57.png", 1152, 2048, FrameStyle::Story, false, {}, {0.1, 0.14, 0.9, 0.9}},
    {"polaroid-frame-white-wide.png", 2048, 1632, FrameStyle::Card, false, {}, {0.045, 0.06, 0.955, 0.78}},
    {"polaroid-Frame-13.png", 1720, 2048, FrameStyle::Card, false, {}, {0.06, 0.05, 0.94, 0.8}},
    {"polaroid-frame.png", 1720, 2048, FrameStyle::Card, true, {0.49, 0.51, 0.5, 0.4, true}, {0.06, 0.05, 0.94, 0.8}},
}};

} // namespace kiplo::resources
