/*
 * Blurs a photo and mixes it with the sharp original according to a depth map, a focus depth and a
 * depth range. A render encodes blur and mix into one command buffer and goes on in that buffer's
 * completed handler, where a dark blur adds a second mix with a darkened copy. A Frame carries
 * textures and settings from one step to the next. The smoothing entry points first soften the
 * depth map in a buffer of their own, then render through the owner's renderer. Failed renders
 * answer with null images.
 */
#include "depth/DepthBlurEffect.h"

#include "depth/GreyMaps.h"
#include "gpu/CIFilter.h"
#include "gpu/Context.h"
#include "platform/Log.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace kiplo {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const char* const kDepthBlurKernel = "depthBlurKernel";
const char* const kGaussianBlurKernel = "gaussianBlurKernel";

// Values the renders cannot use become the nearest sound one, with a line saying so.
float usableRadius(float value, const char* what)
{
    // Rejects NaN, infinities and negative values. Zero passes and means no blur or no smoothing.
    if (std::isfinite(value) && value >= 0)
        return value;
    log(std::string("⚠️ [DepthBlurEffect] ") + what + " " + toText(value) + " is not usable, using 0");
    return 0;
}

float usableOr(float value, float fallback, const char* what)
{
    // Negative values pass here, unlike for a radius; what is replaced is NaN and the infinities.
    if (std::isfinite(value))
        return value;
    log(std::string("⚠️ [DepthBlurEffect] ") + what + " " + toText(value) + " is not usable, using " + toText(fallback));
    return fallback;
}

// Lets the callers that want one image share the code that yields two: the blurred image is
// dropped and a null result becomes an empty PlatformImage.
DepthBlurEffect::PairCompletion toPair(DepthBlurEffect::ImageCompletion completion)
{
    return [completion = std::move(completion)](QImage result, QImage) {
        completion(result.isNull() ? gpu::PlatformImage() : gpu::PlatformImage(result, 1.0, gpu::ImageOrientation::up));
    };
}

} // namespace

// What a render keeps between its command buffers.
struct DepthBlurEffect::Frame {
    // The first two are inputs. The blur pass fills blurred, and both mixes write output.
    gpu::Texture photo, depth, blurred, output;
    // t0 is the start of the render and tc the moment before the first commit; both serve the
    // timing lines.
    Clock::time_point t0, tc;
    bool darkBlur = false;
    // The radius as asked for, before it is adapted to the photo's size; the darkening is worked
    // out from it.
    float baseRadius = 0;
    // Handed to the mix kernel as raw bytes, so the order of the two values matters.
    float params[2] = {0, 0}; // focus depth, depth range
};

std::string DepthBlurEffect::logName(BlurMethod method)
{
    return method == BlurMethod::customGaussian ? "Custom Gaussian" : "MPS Gaussian";
}

// Gives all the parts or nothing, so a renderer built from them can use the device and both
// pipelines without checking again.
std::optional<DepthBlurEffect::Parts> DepthBlurEffect::makeParts()
{
    Parts parts;
    parts.deviceManager = MetalDeviceManager::shared();
    if (!parts.deviceManager)
        return std::nullopt;
    parts.depthBlurPipeline = parts.deviceManager->pipelineState(kDepthBlurKernel);
    parts.gaussianBlurPipeline = parts.deviceManager->pipelineState(kGaussianBlurKernel);
    if (!parts.depthBlurPipeline || !parts.gaussianBlurPipeline)
        return std::nullopt;
    return parts;
}

// Expects the parts from makeParts and does not test them. The image context is made here and may
// turn out null, which darkenImage checks for.
DepthBlurEffect::DepthBlurEffect(Parts parts)
    : deviceManager_(std::move(parts.deviceManager)),
      depthBlurPipeline_(std::move(parts.depthBlurPipeline)),
      gaussianBlurPipeline_(std::move(parts.gaussianBlurPipeline)),
      ciContext_(gpu::Context::create())
{
}

DepthBlurEffect::~DepthBlurEffect() = default;

// Grows with the square root of the shorter side, so large photos get a wider blur but not in full
// proportion. For 4000 × 3000 and a base of 5, the ratio is 2 and 1.414 * 5 = 7.07 is rounded up
// to 8. Rounding up keeps a small positive base from vanishing, while a base of 0 stays 0.
float DepthBlurEffect::adaptiveRadius(int width, int height, float baseRadius)
{
    const float ratio = float(std::min(width, height)) / 1500.0f;
    return std::ceil(std::sqrt(ratio) * baseRadius);
}

// Linear in the longer side and not rounded, unlike the blur radius: 4000 × 3000 with smoothness 4
// gives 4 * 4 = 16.
float DepthBlurEffect::smoothingSigma(int width, int height, float smoothness)
{
    return float(std::max(width, height)) / 1000.0f * smoothness;
}

gpu::Texture DepthBlurEffect::makeTexture(const QImage& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return {};
    // ARGB32 premultiplied is B, G, R, A in memory on this little-endian machine, and so is
    // RGB32 with its alpha byte 0xff: those bitmaps are used as they are, others converted. The
    // texture keeps the bitmap alive; nothing writes into photo or depth textures.
    const QImage::Format f = bitmap.format();
    // Copying a QImage shares its pixels, so a bitmap in a fitting format costs no pixel copy
    // here.
    auto held = std::make_shared<QImage>(f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied
                                             ? bitmap
                                             : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (held->isNull())
        return {};
    // Goes through constBits because bits() would detach a shared image and copy all its pixels.
    auto* bits = const_cast<uchar*>(held->constBits());
    // The last argument is the owner: the heap-held image lives as long as the buffer does. The
    // stride comes from the bitmap, as its rows may be padded.
    return gpu::Texture::wrap(gpu::PixelBuffer::wrap(bits, held->width(), held->height(),
                                                     size_t(held->bytesPerLine()), gpu::PixelFormat::BGRA8,
                                                     std::shared_ptr<void>(held, held.get())));
}

// The pixels are not copied, so a texture should be fully rendered before its image is handed out;
// later writes would show in the image.
QImage DepthBlurEffect::makeCGImage(const gpu::Texture& texture)
{
    if (texture.isNull() || texture.format() != gpu::PixelFormat::BGRA8)
        return {};
    // The image shares the texture's pixels and keeps them alive; read-only, so a painter on
    // it copies first.
    auto* keep = new gpu::PixelBuffer(texture.buffer());
    // Qt calls the cleanup function when the last image sharing these pixels goes, and that
    // releases the buffer reference.
    return QImage(
        static_cast<const uchar*>(keep->data()), keep->width(), keep->height(), qsizetype(keep->stride()),
        QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<gpu::PixelBuffer*>(info); }, keep);
}

// Returns a new bitmap with the brightness offset applied, negative for darker. Each failure gives
// a null image, which finishRender takes as a reason to keep the plain mix.
QImage DepthBlurEffect::darkenImage(const QImage& bitmap, float brightness)
{
    if (!ciContext_)
        return {};
    const gpu::Texture source = makeTexture(bitmap);
    if (source.isNull())
        return {};
    auto filter = ci::Filter::named("CIColorControls");
    if (!filter)
        return {};
    filter.setValue("inputImage", gpu::Image::fromBuffer(source.buffer(), false, gpu::AlphaType::Premultiplied));
    filter.setValue("inputBrightness", double(brightness));
    const gpu::Image output = filter.outputImage();
    if (output.isEmpty())
        return {};
    // Same size as the source, so the darkened copy can take the place of the blurred texture in
    // the second mix.
    gpu::Texture target =
        deviceManager_->device().makeScratchTexture(source.width(), source.height(), gpu::PixelFormat::BGRA8);
    if (target.isNull() || !ciContext_->renderInto(output, target.buffer(), gpu::AlphaType::Premultiplied))
        return {};
    return makeCGImage(target);
}

// True means that the blur has been encoded, not that it has run. False means that nothing was
// added to the buffer, so the caller can still encode the custom blur into it.
bool DepthBlurEffect::applyMPSGaussianBlur(const gpu::Texture& source, gpu::Texture& destination,
                                           CommandBuffer& buffer, float radius)
{
    if (source.isNull() || destination.isNull() || source.width() != destination.width()
        || source.height() != destination.height()) {
        log("❌ [DepthBlurEffect] Invalid texture dimensions for MPS blur");
        return false;
    }
    auto usable = [](gpu::PixelFormat f) { return f == gpu::PixelFormat::BGRA8 || f == gpu::PixelFormat::RGBA8; };
    if (!usable(source.format()) || !usable(destination.format())) {
        log("⚠️ [DepthBlurEffect] Incompatible pixel format for MPS, need custom blur");
        return false;
    }
    log("!!! sizeRatio: " + toText(float(std::max(source.width(), source.height())) / 1000.0f));
    log("📊 [DepthBlurEffect] MPS Gaussian blur - radius: " + toText(radius) + ", sigma: " + toText(radius));
    // Runs later, when the buffer is executed, so textures and radius are captured by value.
    buffer.encode([source, destination, radius]() mutable {
        // Written as a negation so that NaN also lands here.
        if (!(radius > 0)) {
            // Sigma 0 is no blur at all.
            if (source.format() != destination.format())
                return false;
            // Copied row by row because the two textures may have different strides. Both accepted
            // formats take 4 bytes a pixel.
            for (int y = 0; y < source.height(); ++y)
                std::memcpy(destination.buffer().row(y), source.buffer().row(y), size_t(source.width()) * 4);
            return true;
        }
        // The radius is passed on as the sigma, unchanged.
        return gpu::blurTexture(source, destination, gpu::TextureBlur{gpu::TextureBlurKind::Gaussian, radius});
    });
    return true;
}

// Failures while setting up call the completion on the caller's thread before this method returns;
// after the commit it is called from the buffer's completed handler. Both images are null on
// failure, otherwise the first is the mix and the second the undarkened blur.
void DepthBlurEffect::renderDepthBlur(const QImage& photo, const QImage& depth, bool darkBlur, float blurRadius,
                                      float focusDepth, float depthRange, PairCompletion completion)
{
    const float b = usableRadius(blurRadius, "Blur radius");
    const float focus = usableOr(focusDepth, 0.5f, "Focus depth");
    const float range = usableOr(depthRange, 0.0f, "Depth range");

    auto frame = std::make_shared<Frame>();
    frame->t0 = Clock::now();
    const int W = photo.width(), H = photo.height();
    log("📊 [DepthBlurEffect] Image size: " + toText(W) + "x" + toText(H));
    // Worked from the checked radius, so the square root and the rounding see a finite value.
    const float r = adaptiveRadius(W, H, b);
    log("📊 [DepthBlurEffect] Base blur radius: " + toText(b) + ", Adaptive blur radius: " + toText(r));

    const auto tt = Clock::now();
    frame->photo = makeTexture(photo);
    frame->depth = makeTexture(depth);
    const gpu::Device& device = deviceManager_->device();
    if (!frame->photo.isNull()) {
        // Both are written whole by the passes.
        frame->blurred = device.makeScratchTexture(frame->photo.width(), frame->photo.height(), frame->photo.format());
        frame->output = device.makeScratchTexture(frame->photo.width(), frame->photo.height(), frame->photo.format());
    }
    auto buffer = deviceManager_->makeCommandBuffer();
    // One test covers all the steps above: a null photo leaves blurred and output null as well.
    if (frame->photo.isNull() || frame->depth.isNull() || frame->blurred.isNull() || frame->output.isNull() || !buffer) {
        log("❌ [DepthBlurEffect] Failed to create textures or command buffer");
        completion({}, {});
        return;
    }
    log("⏱ [DepthBlurEffect] Texture creation: " + toFixed(secondsSince(tt), 3) + "s");
    // Read once, so the log line and the branch below agree even if the setting changes meanwhile.
    const BlurMethod method = blurMethod();
    log("📊 [DepthBlurEffect] Using blur method: " + logName(method));

    const int gw = frame->photo.width(), gh = frame->photo.height();
    // Captures by reference, which holds because it is called only within this method.
    auto encodeCustomBlur = [&](ComputeCommandEncoder& encoder) {
        encoder.setComputePipelineState(gaussianBlurPipeline_);
        encoder.setTexture(frame->photo, 0);
        encoder.setTexture(frame->blurred, 1);
        encoder.setBytes(&r, sizeof r, 0);
        encoder.dispatch(gw, gh);
    };
    // The encoder that is open after these branches also takes the mix. Blur and mix thus go into
    // the same buffer, with the blur first, as the mix reads its result.
    std::unique_ptr<ComputeCommandEncoder> encoder;
    if (method == BlurMethod::mpsGaussian) {
        // A refusal leaves the buffer untouched, so the custom kernel can take over in it.
        if (!applyMPSGaussianBlur(frame->photo, frame->blurred, *buffer, r)) {
            log("⚠️ [DepthBlurEffect] MPS blur failed, using custom blur fallback");
            encoder = buffer->makeComputeCommandEncoder();
            if (!encoder) {
                log("❌ [DepthBlurEffect] Failed to create compute encoder for fallback");
                completion({}, {});
                return;
            }
            encodeCustomBlur(*encoder);
        } else {
            // The blur went directly into the buffer, so this encoder is opened after it and
            // serves the mix alone.
            encoder = buffer->makeComputeCommandEncoder();
            if (!encoder) {
                log("❌ [DepthBlurEffect] Failed to create compute encoder for depth mixing");
                completion({}, {});
                return;
            }
        }
    } else {
        encoder = buffer->makeComputeCommandEncoder();
        if (!encoder) {
            log("❌ [DepthBlurEffect] Failed to create compute encoder for custom blur");
            completion({}, {});
            return;
        }
        encodeCustomBlur(*encoder);
    }
    // Kept in the frame and not in locals because the second mix of a dark blur needs the same
    // values.
    frame->params[0] = focus;
    frame->params[1] = range;
    encodeMix(*encoder, *frame, frame->blurred);

    log("⏱ [DepthBlurEffect] Blur and mix setup completed");
    // The handler reads these fields when the buffer is done, so they are filled in before the
    // commit.
    frame->tc = Clock::now();
    frame->darkBlur = darkBlur;
    frame->baseRadius = b;
    commitThen(*buffer, frame, std::move(completion), &DepthBlurEffect::finishRender);
}

// Both mixes go through here and differ only in the blurred texture. Each starts from the sharp
// photo and overwrites output whole, so the second replaces the first and does not add to it. The
// encoder is closed at the end and takes no more passes.
void DepthBlurEffect::encodeMix(ComputeCommandEncoder& encoder, const Frame& frame, const gpu::Texture& blurred) const
{
    encoder.setComputePipelineState(depthBlurPipeline_);
    encoder.setTexture(frame.photo, 0);
    encoder.setTexture(blurred, 1);
    encoder.setTexture(frame.depth, 2);
    encoder.setTexture(frame.output, 3);
    encoder.setBytes(frame.params, sizeof frame.params, 0);
    encoder.dispatch(frame.photo.width(), frame.photo.height());
    encoder.endEncoding();
}

void DepthBlurEffect::commitThen(CommandBuffer& buffer, std::shared_ptr<Frame> frame, PairCompletion completion,
                                 void (DepthBlurEffect::*step)(const std::shared_ptr<Frame>&, const PairCompletion&))
{
    // The renderer is held weakly: released before the work is done, the completion gets nothing.
    std::weak_ptr<DepthBlurEffect> weak = weak_from_this();
    // Added before the commit, so the buffer cannot finish without it. A buffer that did not
    // complete skips the step and answers with null images.
    buffer.addCompletedHandler(
        [weak, frame = std::move(frame), completion = std::move(completion), step](CommandBuffer& done) {
            // The strong reference keeps the renderer alive while the step runs.
            auto self = weak.lock();
            if (!self || done.status() != CommandBuffer::Status::completed) {
                completion({}, {});
                return;
            }
            ((*self).*step)(frame, completion);
        });
    buffer.commit();
}

// Runs after the first mix. With darkBlur it darkens the blurred image and mixes again; without
// it, or when the darkening fails, the first mix is the result.
void DepthBlurEffect::finishRender(const std::shared_ptr<Frame>& frame, const PairCompletion& completion)
{
    log("⏱ [DepthBlurEffect] GPU execution: " + toFixed(secondsSince(frame->tc), 3) + "s");
    log("!!! darkBlur: " + toText(frame->darkBlur));
    if (frame->darkBlur) {
        // Worked in doubles so that the lines read as the factor is meant ("0.025", not
        // "0.024999999").
        const double factor = double(frame->baseRadius) * 0.005;
        log("!!! darknessFactor: " + toText(factor));
        // Uses the base radius, so the darkening does not depend on the photo's size: a base
        // radius of 10 gives a factor of 0.05 and a brightness of -0.05.
        const double brightness = -factor;
        log("!!! brightnessAdjustment: " + toText(brightness));
        const QImage blurred = makeCGImage(frame->blurred);
        const QImage darkened = blurred.isNull() ? QImage() : darkenImage(blurred, float(brightness));
        if (!darkened.isNull()) {
            auto buffer = deviceManager_->makeCommandBuffer();
            const gpu::Texture darkTexture = makeTexture(darkened);
            auto encoder = buffer ? buffer->makeComputeCommandEncoder() : nullptr;
            if (!buffer || darkTexture.isNull() || !encoder) {
                log("❌ [DepthBlurEffect] Failed to create resources for darkened blend");
                // Nothing has touched output since the first mix, so the plain render is returned
                // instead of a failure.
                completion(makeCGImage(frame->output), makeCGImage(frame->blurred));
                return;
            }
            encodeMix(*encoder, *frame, darkTexture);
            // The render goes on in the second buffer's handler, which will call the completion;
            // the return keeps it from being called here too.
            commitThen(*buffer, frame, completion, &DepthBlurEffect::finishDarkenedRender);
            return;
        }
    }
    finishDarkenedRender(frame, completion);
}

// The last step of both kinds of render, despite its name: plain ones come here straight from
// finishRender.
void DepthBlurEffect::finishDarkenedRender(const std::shared_ptr<Frame>& frame, const PairCompletion& completion)
{
    const auto tg = Clock::now();
    QImage result = makeCGImage(frame->output);
    // The blur as the first pass left it; the darkened copy is not handed out.
    QImage blurred = makeCGImage(frame->blurred);
    log("⏱ [DepthBlurEffect] CGImage creation: " + toFixed(secondsSince(tg), 3) + "s");
    log("⏱ [DepthBlurEffect] Total processing time: " + toFixed(secondsSince(frame->t0), 3) + "s");
    log("========================================");
    completion(std::move(result), std::move(blurred));
}

void DepthBlurEffect::renderDepthBlurImage(const QImage& photo, const QImage& depth, bool darkBlur, float blurRadius,
                                           float focusDepth, float depthRange, ImageCompletion completion)
{
    renderDepthBlur(photo, depth, darkBlur, blurRadius, focusDepth, depthRange, toPair(std::move(completion)));
}

void DepthBlurEffect::renderWithMaskSmoothing(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner,
                                              bool darkBlur, const QImage& photo, float maskSmoothness,
                                              float blurRadius, float depthRange, float focusDepth,
                                              PairCompletion completion)
{
    smoothThenRender(depth, std::move(owner), darkBlur, photo, maskSmoothness, blurRadius, depthRange, focusDepth,
                     std::move(completion));
}

void DepthBlurEffect::renderWithMaskSmoothingImage(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner,
                                                   bool darkBlur, const QImage& photo, float maskSmoothness,
                                                   float blurRadius, float depthRange, float focusDepth,
                                                   ImageCompletion completion)
{
    smoothThenRender(depth, std::move(owner), darkBlur, photo, maskSmoothness, blurRadius, depthRange, focusDepth,
                     toPair(std::move(completion)));
}

// Smooths the depth map if asked to, then renders. When smoothing is off or cannot be set up or
// carried out, the depth map is used as given, so the render still goes ahead.
void DepthBlurEffect::smoothThenRender(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner, bool darkBlur,
                                       const QImage& photo, float maskSmoothness, float blurRadius, float depthRange,
                                       float focusDepth, PairCompletion completion)
{
    const float s = usableRadius(maskSmoothness, "Mask smoothness");
    // The plain render on the owner's renderer, with the depth map it is given.
    auto renderOnOwner = [owner, darkBlur, photo, blurRadius, depthRange, focusDepth](const QImage& depthMap,
                                                                                      PairCompletion done) {
        // The owner is looked up when the render starts, after any smoothing. If it has gone by
        // then, or has no renderer, the answer is two null images.
        auto o = owner.lock();
        auto renderer = o ? o->depthBlurEffect() : nullptr;
        if (!renderer) {
            done({}, {});
            return;
        }
        log("!!! adjustedDepthRange: " + toText(depthRange));
        log("!!! parameters.darkBlur: " + toText(darkBlur));
        // The other settings are passed on unchecked, as renderDepthBlur checks them itself. The
        // renderer used is the owner's, which need not be this object.
        renderer->renderDepthBlur(photo, depthMap, darkBlur, blurRadius, focusDepth, depthRange, std::move(done));
    };
    if (s > 0) {
        const gpu::Texture depthTexture = makeTexture(depth);
        auto buffer = deviceManager_->makeCommandBuffer();
        if (!depthTexture.isNull() && buffer) {
            // Taken from the size of the depth map, not of the photo: a map 1000 pixels on its
            // longer side with smoothness 4 gets a sigma of 4.
            const float sigma = smoothingSigma(depthTexture.width(), depthTexture.height(), s);
            // Only the red channel counts for the renderer: it alone is smoothed, into a grey map.
            auto smoothed = std::make_shared<QImage>();
            const QImage depthBitmap = makeCGImage(depthTexture);
            // The result travels through the shared image: the encoded step fills it, and the
            // handler reads it once the buffer is done.
            buffer->encode([depthBitmap, smoothed, sigma] {
                *smoothed = depth::smoothDepthMap(depthBitmap, sigma);
                return !smoothed->isNull();
            });
            std::weak_ptr<DepthBlurEffect> weak = weak_from_this();
            buffer->addCompletedHandler([weak, smoothed, depth, renderOnOwner,
                                         completion = std::move(completion)](CommandBuffer& done) mutable {
                QImage smoothedBitmap;
                // If this renderer has gone or the buffer failed, the image stays null and the
                // unsmoothed map captured alongside is used.
                if (weak.lock() && done.status() == CommandBuffer::Status::completed)
                    smoothedBitmap = *smoothed;
                // Moving the captured completion out is why the handler is mutable.
                renderOnOwner(smoothedBitmap.isNull() ? depth : smoothedBitmap, std::move(completion));
            });
            buffer->commit();
            return;
        }
    }
    // Reached with the completion still intact, since the branch that moves it away returns.
    renderOnOwner(depth, std::move(completion));
}

} // namespace kiplo
