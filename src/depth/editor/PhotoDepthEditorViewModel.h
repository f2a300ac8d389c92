#pragma once
// PhotoDepthEditorViewModel: the state and the work behind the depth editor. A picked photo gets
// its depth map from the depth model service; a preview of at most 1200 pixels across (and its
// depth map) is rendered with the depth-of-field blur whenever a setting or the focus changes,
// focused on the tapped point or, without one, on the largest face; share renders the same at
// full size and hands it to the share sheet.
//
// Main thread only. Every answer from a worker reaches the model through the main queue and only
// while the model exists. Each pick starts a new generation: depth maps and renders of an
// earlier photo are dropped when they arrive. Preview renders are coalesced: while one runs,
// further requests leave one pending render, started with the values of that moment when the
// running one ends, so the last setting is what shows.

#include "depth/AutoFocusDepthEffect.h"
#include "depth/DepthAnything.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace kiplo {

class DispatchWorkItem;

class PhotoDepthEditorViewModel : public QObject {
    Q_OBJECT
public:
    // What the editor needs of the depth model service.
    class DepthService {
    public:
        virtual ~DepthService() = default;
        virtual DepthAnything::ModelLoadingState modelLoadingState() const = 0;
        virtual void loadModel() = 0;
        // Answers once, on any thread.
        virtual void depthImage(const gpu::PlatformImage& photo,
                                std::function<void(DepthAnything::DepthResult)> completion) = 0;
        // Every later change of the loading state, on the main thread.
        virtual Cancellable observeModelLoadingState(std::function<void(DepthAnything::ModelLoadingState)> observer) = 0;
    };
    // The process's depth model service (`DepthAnything::shared()`).
    static std::shared_ptr<DepthService> sharedDepthService();

    static constexpr double maxPreviewWidth = 1200;
    // Photos larger than this are not loaded ("Failed to load photo.").
    static constexpr double maxPhotoPixels = 100e6;

    explicit PhotoDepthEditorViewModel(QObject* parent = nullptr);
    explicit PhotoDepthEditorViewModel(std::shared_ptr<DepthService> service, QObject* parent = nullptr);
    ~PhotoDepthEditorViewModel() override;

    Published<gpu::PlatformImage> originalImage;
    Published<gpu::PlatformImage> processedImage;
    Published<gpu::PlatformImage> depthImage;
    Published<gpu::PlatformImage> displayImage;
    Published<bool> isProcessing{false};
    Published<bool> showAlert{false};
    Published<std::string> alertMessage;
    Published<bool> isModelLoaded{false};
    // The depth model could not be loaded: the editor runs on the gradient depth map.
    Published<bool> modelLoadFailed{false};
    Published<float> blurRadius{5.0f};
    Published<float> maskSmoothness{4.0f};
    Published<float> depthRange{0.75f};
    Published<bool> darkBlur{true};
    Published<int> blurRadiusInt{50};
    Published<int> depthRangeInt{10};

    // Tapped focus, normalised to the shown image (top-left origin); none focuses automatically.
    std::optional<QPointF> currentFocusPoint;
    gpu::PlatformImage previewImage;
    gpu::PlatformImage previewDepthImage;
    std::shared_ptr<AutoFocusDepthEffect> autoFocusEffect;

    virtual void setupModelObserver();
    virtual void depthModelLoaded();
    // Reads and decodes the picked file off the main thread; `done` runs on the main thread once
    // the pick has been dealt with (at once without a file).
    virtual void loadImage(const std::optional<QString>& item, std::function<void()> done = {});
    virtual void generateDepthMap();
    virtual void processImage();
    virtual void resetSettings();
    // The effect at the photo's full size; the completion may run on any thread.
    void renderFullResolution(std::function<void(gpu::PlatformImage)> completion);
    void shareImage();

    // Where the share sheet is presented from (default: the main window's top screen) and how
    // (default: the desktop share sheet with the image, saved as "Depth.jpg"); false when no
    // sheet could be shown.
    std::function<QWidget*()> findPresenter;
    std::function<bool(QWidget* presenter, const gpu::PlatformImage& image)> presentShareSheet;

    // The preview of a photo: itself up to `maxPreviewWidth` points wide, otherwise redrawn at
    // that width (height in proportion, rounded) at scale 1.
    static gpu::PlatformImage makePreview(const gpu::PlatformImage& image);
    // The stand-in depth map: grey from black at the top-left corner to white at the
    // bottom-right one, along the diagonal, opaque 32-bit.
    static QImage gradientDepthMap(int width, int height);

private:
    void reportModelFailure();
    void requestDepth();
    void depthAnswered(std::uint64_t generation, DepthAnything::DepthResult result);
    void startRender();
    void renderFinished(std::uint64_t generation, bool automatic, gpu::PlatformImage image);
    void alert(const std::string& message);
    void updateProcessing();

    std::shared_ptr<DepthService> service_;
    std::shared_ptr<PhotoDepthEditorViewModel*> self_;
    Cancellable loadedObserver_;
    Cancellable stateObserver_;
    std::shared_ptr<DispatchWorkItem> retry_;

    std::uint64_t generation_ = 0;      // of the photo shown; a pick starts the next
    std::uint64_t picks_ = 0;           // picks started
    std::uint64_t lastPublishedPick_ = 0;
    gpu::PlatformImage pendingPreview_; // made with the pick, taken when the depth is asked for
    bool waitingForModel_ = false;
    bool depthPending_ = false;
    bool renderInFlight_ = false;
    bool renderPending_ = false;
    int shareRenders_ = 0;
    bool failureReported_ = false;
};

} // namespace kiplo
