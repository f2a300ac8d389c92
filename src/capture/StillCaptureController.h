#pragma once
// The still capture behind the camera screen's shutter: the press (location request, counters,
// review check), the photo request, the long exposure, the photos taken from preview frames, the
// photo output's callback, and the in-place save's interface steps. Each photo takes one road
// (capture/PhotoRoad.h): the press's road is chosen at the press, the delivered photo's again
// from the same facts once it is known whether its original came (the post-capture queue, or the
// effect chain and the in-place save of the in-place lane). Every library save goes through the
// library writer, which alone checks the access; the screen hears the outcome. The camera
// screen's operations of the same names are one line each over it; it reaches the screen through
// StillCaptureScreen and the screens above it through its hook slots (CaptureScreenHooks.h).
//
// Each request freezes the shot at the press (the capture choices, the RAW flag, the device
// orientation and the camera position) in a table keyed by its photo settings' unique ID; the
// callback finishes the photo with that state, whatever the screen shows by then, and the entry
// leaves once its photo is handled or has failed.
//
// Threads: the press, the long exposure's end and every interface change on the main thread;
// the callback on the photo output's queue, which only wraps or decodes the pixels and hands
// over to the main thread.

#include "capture/CaptureSettings.h"
#include "capture/InPlaceLane.h"
#include "capture/LongExposure.h"
#include "capture/PhotoRoad.h"
#include "capture/PressedShots.h"
#include "capture/StillCaptureScreen.h"
#include "gpu/PixelBuffer.h"
#include "media/capture/PhotoOutput.h"
#include "platform/MainThreadHop.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiplo {
struct SavePreviewActions;
}

namespace kiplo::capture {

class StillCaptureController : public std::enable_shared_from_this<StillCaptureController> {
public:
    // The shot as it was at the press.
    struct PressState {
        CaptureChoices choices;
        int deviceOrientation = 1;
        int cameraPosition = 1;
        bool isRowMode = false;
        bool depthMode = false;
        // What the photo's road is chosen by (a plain photo's, unless the press says otherwise).
        ShotFacts facts;
        // The photo's id while it is kept as pressed (capture/PressedShots.h); null otherwise.
        QUuid shot;
        bool retaken = false; // pressed in an earlier run
        QDateTime takenAt = QDateTime::currentDateTime();
    };

    // A photo as the photo output delivers it.
    struct DeliveredPhoto {
        std::int64_t uniqueID = 0;
        gpu::PixelBuffer pixelBuffer; // BGRA8; null when the photo has none
        std::optional<QByteArray> fileData;
        media::PhotoMetadata metadata;
        bool isRawPhoto = false;
        // A RAW shot's file data goes into the album as it is; a ProRAW shot's processed
        // companion only gives the picture.
        bool fileDataToAlbum = true;
        int photoCount = 1;
        int expectedPhotoCount = 1;
        std::optional<std::string> error;
        // The camera could not take it now (its session stopped): a later start may.
        bool takeLater = false;
        // A ProRAW shot's DNG, held back for the album until the picture's job is kept.
        std::optional<QByteArray> albumData;

        // The file data is copied only where it is read: without pixels, for a RAW photo, or
        // for any photo of a RAW shot (`keepFileData`: its data goes to the album as it is).
        static DeliveredPhoto from(const media::CapturePhoto& photo, const std::optional<media::CaptureError>& error,
                                   bool keepFileData = false);
    };

    struct Parts {
        InPlaceLane* lane = nullptr; // default: the shared lane
        // Where a delivered photo is queued; default: the shared post-capture queue.
        std::function<void(const gpu::Image& processed, const gpu::PlatformImage& original, const CaptureSettings&,
                           std::function<void()> completion, PhotoHandoff handoff)>
            enqueue;
        // How a request reaches the photo output (on a global queue); default: its capturePhoto.
        std::function<void(const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings&,
                           std::shared_ptr<media::PhotoCaptureDelegate>)>
            capture;
    };

    // Values of "key_option_outputMode".
    static constexpr std::int64_t kOutputRaw = 0;
    static constexpr std::int64_t kOutputPhoto = 1;
    static constexpr std::int64_t kOutputMidsize = 2;
    // Seconds after a press: the shutter opens again, the review check runs.
    static constexpr double kShutterReopenDelay = 0.2;
    static constexpr double kReviewCheckDelay = 1.0;
    // Seconds after a photo is queued or saved in place until the mode indicator is back.
    static constexpr double kIndicatorDelay = 0.5;
    // Seconds past its length a long exposure that holds no frame yet waits for the camera's
    // first one (a camera slower than the exposure); after that it ends with nothing.
    static constexpr double kLongestFrameWait = 10.0;

    explicit StillCaptureController(std::shared_ptr<StillCaptureScreen> screen);
    StillCaptureController(std::shared_ptr<StillCaptureScreen> screen, Parts parts);
    ~StillCaptureController();
    StillCaptureController(const StillCaptureController&) = delete;
    StillCaptureController& operator=(const StillCaptureController&) = delete;

    // The screen is going: nothing reaches it from now on. Main thread.
    void detach();

    // ---- the press (main thread)
    void takePicture();
    // A normal photo with the shot's state of now.
    void requestPhotoCapture();
    // Ends the running long exposure now: its mean becomes the photo.
    void finishLongExposure();
    // Runs `fn` once no long exposure collects frames any more: at once when none does. A long
    // exposure holds the process's end from its press until its photo is on its road (whose entry
    // keeps it), so one under way at a quit still takes its frames to its end, then `fn` runs.
    void afterLongExposure(std::function<void()> fn);
    static constexpr const char* kLongExposureUnderWay = "a long exposure being taken";
    // The RAW format a request takes: the first ProRAW format while ProRAW is enabled, else the
    // first Bayer format; none when the list has none of that kind.
    static std::optional<std::uint32_t> rawFormat(const std::vector<std::uint32_t>& available, bool proRawEnabled);
    // The camera screen's portrait capture object, finishing its shots through this controller
    // (the chain, the mode indicator).
    std::shared_ptr<PortraitCaptureClass> makePortraitCapture();
    // The shot's state of now, or with the given pose (a frame taken as a photo).
    PressState pressState() const;
    PressState pressState(int deviceOrientation, int cameraPosition) const;
    // The camera screen's position, ratio and device of now; none without a screen.
    std::optional<CameraScreenState> cameraScreenState() const;
    // A preview frame taken as a photo (the frame road): turned upright, its original, and the
    // pose of the moment it was asked for. Any thread; the road runs on the main thread.
    void takeFrame(const gpu::Image& upright, std::optional<gpu::PlatformImage> original, int deviceOrientation,
                   int cameraPosition);

    // Takes again, from their moments, the photos pressed in an earlier run that no road kept
    // (capture/PressedShots.h), and sends each down its road with the state of its press. Only
    // in the process holding the home's lock. Main thread.
    static void retakeLeftShots();
    // Photos of earlier runs being taken again: looked for, asked of the camera or on their way to
    // their road (once there, the road's own state tells). Main thread.
    static std::size_t retakesUnderWay();
    // The description kept for a pressed photo, and the press read back from one.
    static std::string shotJson(const PressState& press, const media::PhotoSettings& settings);
    struct LeftShot {
        PressState press;
        media::PhotoSettings settings;
    };
    static std::optional<LeftShot> readShot(std::string_view json);

    // ---- the photo output (its queue)
    // The delegate given to the photo output (holds the controller weakly). Main thread.
    std::shared_ptr<media::PhotoCaptureDelegate> photoDelegate();
    void photoOutputDidFinishProcessing(DeliveredPhoto photo);
    // The shutter sound plays for every capture; nothing is silenced.
    void silenceShutterSound();
    void photoCaptureFinished(std::int64_t uniqueID);

    // ---- both roads (main thread)
    void resumeAfterCapture();
    // The effect chain's entry: the photo turned upright, the shot's state (none: now), its
    // original when it has one. `finished` hears how the photo's job ended (saved in the gallery
    // and the library, handed to the save preview, or failed).
    void updateTakenOrientation(const gpu::Image& image, bool withFilter, std::optional<gpu::PlatformImage> original = {},
                                std::optional<PressState> press = {}, std::optional<ExposureFacts> facts = {},
                                std::function<void(const InPlaceLane::Outcome&)> finished = {});
    // Automatic saving is off: the finished photo for the save preview over the paused camera;
    // false (the camera going on) when no navigator can show it.
    // `ended` runs once the preview has saved the photo or closed. `record`: the shot's, whose
    // moment and place its save and its edits keep (none: the state at save time); `press`: the
    // id of the shot's press, which names the preview's album copy (none: a photo of its own).
    bool openSavePreview(const std::optional<gpu::PlatformImage>& original, const gpu::PlatformImage& image,
                         std::function<void()> ended = {}, std::optional<CaptureSettings> record = {},
                         QUuid press = {});
    // A finished photo saved in place (the shot's record when there is one, else the state at
    // save time); `finished` hears how the save ended.
    void processResultImage(const gpu::PlatformImage& image, std::optional<gpu::PlatformImage> original = {},
                            std::optional<CaptureSettings> record = {},
                            std::function<void(const InPlaceLane::Outcome&)> finished = {});
    // The save preview has closed: the volume-key shutter free again. The camera resumes on the
    // navigator's closing event, as after every screen over it.
    void savePreviewClosed();
    // File data into the product album through the library writer; the overlay's reset and the
    // screen's word on the outcome follow the library's report, then `done` learns whether the
    // library holds the data. `taken`: the moment of its press (none: now); `press`: its id,
    // which names the photo in the album (none: unknown).
    void performPhotoSave(QByteArray data, std::optional<Location> location = {}, std::function<void(bool)> done = {},
                          std::optional<QDateTime> taken = std::nullopt, QUuid press = {});
    void resetAfterSave();

    // ---- the long exposure's frames (added on the frame queue)
    LongExposure& longExposure() { return longExposure_; }
    // Requests waiting for their photo (the ProRAW delegates' too when asked on the main thread).
    std::size_t pendingRequests() const;
    // Delivered photos not yet held by their road (decoded or developed on a worker, or waiting
    // for the main thread). Any thread.
    std::size_t photosOnTheirWay() const;
    // `captureDelegates`: the ProRAW delegates of captures under way. Main thread.
    std::size_t captureDelegateCount() const { return captureDelegates_.size(); }

private:
    // The exposure's length has passed: it ends now when it holds a frame, else with its first.
    void longExposureDue(std::uint64_t exposure);
    // Ends exposure `exposure` if it still runs.
    void finishLongExposure(std::uint64_t exposure);
    // What the controller's photo delegates share: the controller, held weakly, and the shutter's
    // sound silenced as the photo is taken.
    class ControllerDelegate : public media::PhotoCaptureDelegate {
    public:
        explicit ControllerDelegate(std::weak_ptr<StillCaptureController> controller) : controller_(std::move(controller)) {}
        void willCapturePhoto(media::PhotoOutput&, const media::ResolvedPhotoSettings&) override { silence(); }
        void didCapturePhoto(media::PhotoOutput&, const media::ResolvedPhotoSettings&) override { silence(); }

    protected:
        std::shared_ptr<StillCaptureController> controller() const { return controller_.lock(); }

    private:
        void silence() const
        {
            if (const auto c = controller_.lock())
                c->silenceShutterSound();
        }
        std::weak_ptr<StillCaptureController> controller_;
    };
    class Delegate;
    class RAWCaptureDelegate;
    struct Pixels;
    void requestPhotoCapture(const PressState& press, std::optional<std::int64_t> outputMode);
    // The request of a press: its moment frozen and, where its camera can take it again, the
    // shot kept as pressed; then asked of the output. Main thread.
    void request(const std::shared_ptr<media::PhotoOutput>& output, media::PhotoSettings settings, PressState press,
                 std::shared_ptr<media::PhotoCaptureDelegate> delegate, bool onWorker = true);
    // The photo's road holds it: its pressed entry goes.
    static std::function<void()> releaseShot(const PressState& press);
    // A press that did not become a photo: its entry goes unless a later start can take it.
    static void dropShot(const PressState& press, bool takeLater);
    // A RAW shot: ProRAW where the photo output has it, else Bayer RAW, else an uncompressed
    // photo. Its file data goes to the album as it is; its picture takes the effect chain.
    void takePictureRAW(const PressState& press);
    void captureProRAW(const std::shared_ptr<media::PhotoOutput>& output, const PressState& press);
    void captureBayerRAW(const std::shared_ptr<media::PhotoOutput>& output, const PressState& press);
    // The file data of a RAW shot into the album as it is (main thread).
    void saveRawData(QByteArray data, const PressState& press);
    bool isRawRequest(std::int64_t uniqueID) const;
    std::optional<PressState> takeRequest(std::int64_t uniqueID, bool last);
    // The delivered photo finished with the shot's state (none: the screen's state now).
    void finishDelivered(DeliveredPhoto photo, std::optional<PressState> press);
    void finishPhoto(std::shared_ptr<Pixels> pixels, PressState press);
    // A photo down its road: the post-capture queue, or the effect chain and the in-place save.
    // `albumData` (a RAW shot's DNG) goes with the photo: the in-place job keeps it in its entry
    // and hands it to the album once that entry is written.
    void sendDown(PhotoRoad road, const gpu::Image& image, std::optional<gpu::PlatformImage> original, PressState press,
                  std::optional<ExposureFacts> facts, std::optional<QByteArray> albumData = std::nullopt);
    void chain(const gpu::Image& image, bool withFilter, std::optional<gpu::PlatformImage> original,
               std::optional<PressState> press, std::optional<ExposureFacts> facts, std::optional<QByteArray> albumData,
               std::function<void(const InPlaceLane::Outcome&)> finished = {});
    void interfaceStepsOfSave();
    // The library's report on a photo of the capture: the overlay's reset, the screen told (a
    // failure sets `told`, the photo's).
    void librarySaveDone(bool saved, const std::shared_ptr<bool>& told);
    // What tells the screen that a photo is kept nowhere, once and only while `told` is not set.
    std::function<void()> notKeptTold(std::shared_ptr<bool> told);
    // What tells the screen ("Save failed") that a photo's album copy waits in memory for room,
    // once and only while `told` is not set.
    std::function<void()> copyWaitsTold(std::shared_ptr<bool> told);
    // A pressed photo that nothing on disk holds: the screen says so. Any thread.
    void photoNotKept();
    InPlaceLane::Hooks laneHooks();
    SavePreviewActions savePreviewActions(std::function<void()> ended, std::optional<CaptureSettings> record,
                                          QUuid press);
    InPlaceLane& lane();
    StillCaptureScreen* screen() const { return screen_.get(); }

    std::shared_ptr<StillCaptureScreen> screen_;
    Parts parts_;
    std::shared_ptr<media::PhotoCaptureDelegate> delegate_;
    mutable std::mutex requestsMutex_;
    std::unordered_map<std::int64_t, PressState> requests_;
    // Shared with the work that carries each delivered photo, which may outlive the controller.
    std::shared_ptr<std::atomic<int>> onTheirWay_ = std::make_shared<std::atomic<int>>(0);
    // Main thread.
    std::unordered_map<std::int64_t, std::shared_ptr<RAWCaptureDelegate>> captureDelegates_;
    LongExposure longExposure_;
    std::optional<PressState> longExposurePress_;
    // Which exposure a timer or a first frame ends (main thread).
    std::uint64_t longExposureNumber_ = 0;
    // What waits for the running exposure to end (main thread).
    std::vector<std::function<void()>> afterLongExposure_;
    // Work it posted runs on only while it lives and is attached to its screen (last: it ends
    // first). The guard is read from any thread.
    Lifetime lifetime_;
    const OwnerGuard guard_{lifetime_};
};

} // namespace kiplo::capture
