#pragma once
// Image file writers with the exact settings the bundle needs (deterministic output).

#include <cstdint>
#include <filesystem>
#include <vector>

class QImage;

namespace kiplo::resgen {

enum class ChromaSampling { s444, s420 };

// Baseline JPEG of an image (converted to RGB888 if needed), quality 1..100. Throws on failure.
// 4:4:4 keeps full-resolution chroma, which lookup tables need (4:2:0 bands them).
std::vector<uint8_t> encodeJpeg(const QImage& image, int quality, ChromaSampling sampling);
void writeJpeg(const QImage& image, const std::filesystem::path& path, int quality, ChromaSampling sampling);

// Lossless PNG (keeps the image's alpha if it has one). Throws on failure.
void writePng(const QImage& image, const std::filesystem::path& path);

} // namespace kiplo::resgen
