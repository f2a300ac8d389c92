// The 8 mm overlay: a short looping clip of projector light on black (dust, hairs, scratches,
// flicker, the glow of the gate edges and the sprocket holes) and one still frame of it. The
// users add it over the picture, so black leaves the picture as it is.

#include "ImageWriters.h"
#include "OverlayDrawing.h"
#include "Producers.h"
#include "simulation/OverlayResources.h"

#include "media/video/VideoWriter.h"

#include <QImage>

#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of both files' fingerprints: raise it when the drawing or the encoding changes.
constexpr const char* kOverlayCodeVersion = "8mm-overlay-3";

void writeOverlayVideo(const std::filesystem::path& dest)
{
    using namespace kiplo::resources;
    const OverlayClip clip(kOverlayWidth, kOverlayHeight, kOverlayFrameCount, seedFor(kOverlayVideoFile));
    media::VideoWriter writer(dest.string(), media::ContainerType::Mpeg4);
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::H264;
    settings.width = kOverlayWidth;
    settings.height = kOverlayHeight;
    settings.frameRate = kOverlayFrameRate;
    settings.maxKeyFrameInterval = kOverlayFrameRate;
    if (!writer.setVideoSettings(settings) || !writer.startWriting())
        throw std::runtime_error("cannot start the overlay video: " + writer.error());
    writer.startSession(media::MediaTime::zero());
    for (int i = 0; i < kOverlayFrameCount; ++i) {
        QImage frame = clip.frame(i);
        const gpu::PixelBuffer buffer = gpu::PixelBuffer::wrap(frame.bits(), frame.width(), frame.height(),
                                                               size_t(frame.bytesPerLine()), gpu::PixelFormat::BGRA8,
                                                               nullptr);
        if (!writer.appendVideo(buffer, media::MediaTime(i, kOverlayFrameRate)))
            throw std::runtime_error("cannot add overlay frame " + std::to_string(i) + ": " + writer.error());
    }
    if (!writer.finishWritingAndWait())
        throw std::runtime_error("cannot finish the overlay video: " + writer.error());
}

void writeOverlayStill(const std::filesystem::path& dest)
{
    using namespace kiplo::resources;
    // The still is the clip's first frame (same seed as the video).
    const OverlayClip clip(kOverlayWidth, kOverlayHeight, kOverlayFrameCount, seedFor(kOverlayVideoFile));
    writeJpeg(toRgb888(clip.frame(0)), dest, 92, ChromaSampling::s420);
}

class OverlayVideoProducer : public Producer {
public:
    std::string_view name() const override { return "overlay8mm"; }

    std::vector<Job> jobs(const GenContext&) const override
    {
        using namespace kiplo::resources;
        return {
            {kOverlayVideoFile, writeOverlayVideo, std::string(kOverlayCodeVersion) + " video"},
            {kOverlayStillFile, writeOverlayStill, std::string(kOverlayCodeVersion) + " still"},
        };
    }
};

} // namespace

std::unique_ptr<Producer> makeOverlayVideoProducer() { return std::make_unique<OverlayVideoProducer>(); }

} // namespace kiplo::resgen
