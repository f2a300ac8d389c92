#pragma once
// Frames of the 8 mm overlay clip: bright projector artefacts on black. Each frame depends only
// on the clip's seed and its index, so any frame can be drawn on its own (the still is frame 0).

#include <QImage>

#include <cstdint>
#include <vector>

namespace kiplo::resgen {

class OverlayClip {
public:
    OverlayClip(int width, int height, int frameCount, uint64_t seed);

    // Frame `index` (0 … frameCount − 1) as an opaque 32-bit image (B G R A in memory).
    QImage frame(int index) const;
    int frameCount() const { return frameCount_; }

private:
    struct Scratch {
        double x, bend, width, brightness, phase, top, bottom;
    };
    struct Hair {
        int first, last; // frames it shows in
        double x, y, length, angle, curl, width, brightness;
    };
    int width_, height_, frameCount_;
    uint64_t seed_;
    std::vector<Scratch> scratches_;
    std::vector<Hair> hairs_;
};

// An opaque 32-bit image as RGB888, converted on the calling thread.
QImage toRgb888(const QImage& image);

} // namespace kiplo::resgen
