#pragma once
// Pixel effects the controls draw with: hue rotation with brightness, and a Gaussian blur.

class QImage;

namespace kiplo {

// Turns the hue by `degrees` (the standard luminance-preserving hue matrix: greys stay grey)
// and adds `brightness` to red, green and blue. Works on premultiplied ARGB32 in place.
void rotateHueAndBrighten(QImage& image, double degrees, double brightness);
// A Gaussian blur with standard deviation `radius` pixels, edges treated as transparent.
// Radii under 0.1 return the image unchanged.
QImage gaussianBlurred(const QImage& image, double radius);

} // namespace kiplo
