#pragma once
// Still photos: settings, the delegate callback sequence and the delivered photos.
//
// capturePhoto() returns at once; the delegate is called on the output's own serial queue in
// this order: willBeginCapture, willCapturePhoto, didCapturePhoto, didFinishProcessingPhoto
// (once per photo: the RAW photo first, then the processed one), didFinishCapture. A request
// that cannot be served (session not running, unsupported settings) gets
// didFinishProcessingPhoto and didFinishCapture with an error.
//
// Processed photos are JPEG; HEVC requests are served as JPEG data (the file type says so). A
// JPEG carries the photo's EXIF orientation and, with matte delivery on, the portrait matte.
// RAW photos are DNG (16-bit linear RGB) on devices that support RAW.
//
// A photo is the camera's picture at the moment it was asked for, not when the output's queue
// gets to it: capturePhoto() freezes the camera's controls, how it is held and (for a camera that
// streams its stills) its last frame, and the shutter clicks then. A camera that draws its
// picture (the synthetic camera, a picture as camera) makes the same photo again from the
// moment's JSON in a later run (remakePhoto).

#include "media/capture/CaptureOutputs.h"
#include "platform/BackgroundWork.h"

#include <condition_variable>
#include <optional>
#include <memory>
#include <set>
#include <string_view>
#include <thread>

namespace kiplo::media {

class PhotoOutput;

// One camera at one moment: which camera, its controls, how it was held, how its photo is shown,
// the sizes the photo's settings asked for. Copies share it.
class StillMoment {
public:
    bool isNull() const { return !d_; }
    // The camera can make the photo again from the JSON alone, in a later run.
    bool isRemakable() const;
    std::string json() const;
    // None for text that is not such a moment (read by the bounded JSON reader).
    static std::optional<StillMoment> fromJson(std::string_view text);

    struct Data;

private:
    friend class PhotoOutput;
    std::shared_ptr<const Data> d_;
};

class PhotoSettings {
public:
    struct PreviewFormat {
        uint32_t pixelFormat = pixelformat::BGRA32;
        int width = 0;
        int height = 0;
    };

    // Processed JPEG.
    PhotoSettings();
    static PhotoSettings withCodec(VideoCodecType codec);
    // Uncompressed processed photo (BGRA32).
    static PhotoSettings withPixelFormat(uint32_t pixelFormat);
    // RAW, optionally with a processed companion.
    static PhotoSettings withRawPixelFormat(uint32_t rawPixelFormat, std::optional<VideoCodecType> processed = std::nullopt);
    // A copy with a new unique ID.
    static PhotoSettings from(const PhotoSettings& other);

    int64_t uniqueID() const { return uniqueID_; }
    std::optional<VideoCodecType> processedCodec() const { return codec_; }
    std::optional<uint32_t> processedPixelFormat() const { return pixelFormat_; }
    std::optional<uint32_t> rawPhotoPixelFormatType() const { return rawFormat_; }
    bool hasProcessedPhoto() const { return codec_ || pixelFormat_; }
    // "public.jpeg", "public.tiff" (uncompressed) or "com.adobe.raw-image" (RAW only).
    std::string processedFileType() const;

    bool highResolutionPhotoEnabled = false;
    QualityPrioritization photoQualityPrioritization = QualityPrioritization::balanced;
    FlashMode flashMode = FlashMode::off;
    bool autoStillImageStabilizationEnabled = true;
    bool depthDataDeliveryEnabled = false;
    bool depthDataFiltered = true;
    bool embedsDepthDataInPhoto = true;
    bool portraitEffectsMatteDeliveryEnabled = false;
    // A delivered matte is stored in the JPEG too (PortraitMatteData.h).
    bool embedsPortraitEffectsMatteInPhoto = true;
    std::vector<uint32_t> availablePreviewPhotoPixelFormatTypes() const { return {pixelformat::BGRA32}; }
    std::optional<PreviewFormat> previewPhotoFormat;
    // The moment the photo is of; none: the moment capturePhoto() is called.
    StillMoment moment;

    // What a later run needs to ask for the same photo again (the settings' JSON members, not
    // the moment), and the settings read back with a new unique ID.
    std::string json() const;
    static std::optional<PhotoSettings> fromJson(std::string_view text);

private:
    int64_t uniqueID_;
    std::optional<VideoCodecType> codec_ = VideoCodecType::jpeg;
    std::optional<uint32_t> pixelFormat_;
    std::optional<uint32_t> rawFormat_;
};

struct ResolvedPhotoSettings {
    int64_t uniqueID = 0;
    Dimensions photoDimensions;
    Dimensions rawPhotoDimensions;
    Dimensions previewDimensions;
    Dimensions livePhotoMovieDimensions; // always empty: no live photos
    MediaTime photoProcessingTimeRangeStart;
    MediaTime photoProcessingTimeRangeDuration;
    int expectedPhotoCount = 1;
    bool isFlashEnabled = false;
};

struct PortraitEffectsMatte {
    gpu::PixelBuffer mattingImage; // Gray8, 255 on people
};

struct PhotoMetadata {
    uint32_t orientation = 1; // EXIF orientation of the pixels as delivered
    float iso = 0;
    double exposureDuration = 0; // seconds
    float exposureBias = 0;
    float aperture = 0;
    std::string cameraName;
};

class CapturePhoto {
public:
    MediaTime timestamp;
    bool isRawPhoto = false;
    // BGRA8: the processed photo, or for a RAW photo the picture developed from its data.
    gpu::PixelBuffer pixelBuffer;
    gpu::PixelBuffer previewPixelBuffer; // when a preview format was asked for
    std::optional<DepthData> depthData;
    std::optional<PortraitEffectsMatte> portraitEffectsMatte;
    PhotoMetadata metadata;
    ResolvedPhotoSettings resolvedSettings;
    int photoCount = 1;
    std::string fileType;

    // The photo as a file (JPEG, TIFF or DNG); nothing when it could not be encoded. A JPEG is
    // encoded when first asked for (most photos are only read as pixels), once, on any thread.
    std::optional<std::vector<uint8_t>> fileDataRepresentation() const;

private:
    friend class PhotoOutput;
    struct Encoding;
    std::optional<std::vector<uint8_t>> fileData_;
    std::shared_ptr<Encoding> encoding_;
};

class PhotoCaptureDelegate {
public:
    virtual ~PhotoCaptureDelegate() = default;
    virtual void willBeginCapture(class PhotoOutput&, const ResolvedPhotoSettings&) {}
    virtual void willCapturePhoto(class PhotoOutput&, const ResolvedPhotoSettings&) {}
    virtual void didCapturePhoto(class PhotoOutput&, const ResolvedPhotoSettings&) {}
    virtual void didFinishProcessingPhoto(class PhotoOutput&, const CapturePhoto&, const std::optional<CaptureError>&) {}
    virtual void didFinishCapture(class PhotoOutput&, const ResolvedPhotoSettings&, const std::optional<CaptureError>&) {}
};

class PhotoOutput : public CaptureOutput {
public:
    static std::shared_ptr<PhotoOutput> create();
    ~PhotoOutput() override;

    // The output keeps the delegate until didFinishCapture has been called.
    void capturePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate);
    // The moment of now for these settings: this output's camera, its controls and its turn. A
    // null moment without a camera.
    StillMoment freezeMoment(const PhotoSettings& settings) const;
    // The photo of `settings.moment` made again by its camera, with no session needed (an output
    // of its own is enough); the delegate hears it as a capture. A moment whose camera cannot
    // remake it, or that is gone, gets an error.
    void remakePhoto(const PhotoSettings& settings, std::shared_ptr<PhotoCaptureDelegate> delegate);

    bool isHighResolutionCaptureEnabled() const { return highRes_; }
    void setHighResolutionCaptureEnabled(bool v) { highRes_ = v; }
    QualityPrioritization maxPhotoQualityPrioritization() const { return maxQuality_; }
    void setMaxPhotoQualityPrioritization(QualityPrioritization q) { maxQuality_ = q; }

    std::vector<VideoCodecType> availablePhotoCodecTypes() const;
    std::vector<uint32_t> availablePhotoPixelFormatTypes() const;
    std::vector<uint32_t> availableRawPhotoPixelFormatTypes() const;
    static bool isBayerRAWPixelFormat(uint32_t f);
    static bool isAppleProRAWPixelFormat(uint32_t f);
    bool isAppleProRAWSupported() const;
    bool isAppleProRAWEnabled() const { return proRaw_; }
    void setAppleProRAWEnabled(bool v);

    bool isDepthDataDeliverySupported() const;
    bool isDepthDataDeliveryEnabled() const { return depth_; }
    void setDepthDataDeliveryEnabled(bool v);
    bool isPortraitEffectsMatteDeliverySupported() const;
    bool isPortraitEffectsMatteDeliveryEnabled() const { return matte_; }
    void setPortraitEffectsMatteDeliveryEnabled(bool v);

    // Number of captures requested and not finished yet.
    int capturesInProgress() const { return pending_; }

protected:
    MediaType mediaType() const override { return MediaType::video; }

private:
    PhotoOutput();
    struct Request {
        PhotoSettings settings;
        std::shared_ptr<PhotoCaptureDelegate> delegate;
        std::optional<CaptureError> error; // refused before it was queued
        bool remake = false;
        // Held from the request until its delegate has been told: the process lets it finish.
        std::shared_ptr<BackgroundWork::Token> inFlight;
    };
    // The capture-delegate queue; shared with its thread so the output may go away first.
    struct Work {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Request> queue;
        bool stop = false;
    };
    static void worker(std::shared_ptr<Work> work, std::weak_ptr<PhotoOutput> output);
    void process(const Request& r);
    std::optional<CaptureError> validate(const PhotoSettings& s) const;
    void enqueue(PhotoSettings settings, std::shared_ptr<PhotoCaptureDelegate> delegate, bool remake);
    ResolvedPhotoSettings resolve(const PhotoSettings& s) const;

    std::atomic<bool> highRes_{false}, proRaw_{false}, depth_{false}, matte_{false};
    std::atomic<QualityPrioritization> maxQuality_{QualityPrioritization::balanced};
    std::atomic<int> pending_{0};

    std::shared_ptr<Work> work_;
    std::set<int64_t> usedIDs_; // guarded by work_->mutex
    std::thread thread_;
};

} // namespace kiplo::media
