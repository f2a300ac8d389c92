/*
 * Takes a picked photo through decoding, depth estimation and blur rendering, and publishes each
 * stage's result. loadImage leads to generateDepthMap, which waits for the model if it must, then
 * to requestDepth, depthAnswered, processImage, startRender and renderFinished. Slow steps work on
 * copies and come back through onMain, carrying the generation they started with so that a late
 * answer can be told from a current one. A handful of flags record which stage is open, and
 * updateProcessing folds them into isProcessing. Sharing runs beside this chain: it renders the
 * full-size photo and depth map with the same settings.
 */
#include "depth/editor/PhotoDepthEditorViewModel.h"

#include "gpu/Kernel.h"
#include "gpu/PhotoReader.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/UtilClass.h"

#include <QWidget>

#include <cmath>

namespace kiplo {

namespace {

using State = DepthAnything::ModelLoadingState;
using Self = std::weak_ptr<PhotoDepthEditorViewModel*>;

// Runs fn with the model on the main queue, unless the model is gone by then.
template <class Fn>
void onMain(const Self& weak, Fn fn)
{
    // The weak reference is locked only when the block runs, on the queue the model lives on, so
    // queued work neither keeps the model alive nor reaches it after its destruction.
    MainQueue::async([weak, fn = std::move(fn)]() mutable {
        if (auto self = weak.lock())
            fn(**self);
    });
}

// Forwards to the process-wide model and holds no state of its own, so separate instances all see
// the same loading state.
class SharedDepthService : public PhotoDepthEditorViewModel::DepthService {
public:
    State modelLoadingState() const override { return DepthAnything::shared().modelLoadingState(); }
    void loadModel() override { DepthAnything::shared().loadModel(); }
    void depthImage(const gpu::PlatformImage& photo, std::function<void(DepthAnything::DepthResult)> completion) override
    {
        DepthAnything::shared().depthImage(photo, std::move(completion));
    }
    Cancellable observeModelLoadingState(std::function<void(State)> observer) override
    {
        return DepthAnything::shared().observeModelLoadingState(std::move(observer));
    }
};

// A picked file read and decoded: the photo upright and its preview, or why not.
struct Pick {
    // The default is the silent outcome: returning early without setting it makes loadImage change
    // nothing and show no notice.
    enum class Outcome { loaded, unreadable, notAnImage } outcome = Outcome::notAnImage;
    gpu::PlatformImage photo;
    gpu::PlatformImage preview;
};

// Runs on a worker, so it touches no view model state and hands everything back by value.
Pick readPick(const QString& path)
{
    Pick pick;
    auto reader = gpu::PhotoReader::fromFile(path);
    // The limit has to be set before read(), which then reports an oversized photo as an error
    // instead of returning it.
    reader.setLargestPixels(qint64(PhotoDepthEditorViewModel::maxPhotoPixels));
    const auto decoded = reader.read();
    if (!decoded) {
        // A file that is no picture at all is passed over; one that is, but cannot be used, is told.
        if (decoded.error().problem == gpu::PhotoProblem::notAPicture)
            return pick;
        print("❌ [PhotoDepthEditor] Cannot read", path, ":", describe(decoded.error()));
        pick.outcome = Pick::Outcome::unreadable;
        return pick;
    }
    pick.outcome = Pick::Outcome::loaded;
    pick.photo = fixedOrientation(*decoded);
    // The preview is made here, from the upright photo, to keep the scaling off the main thread;
    // requestDepth picks it up later.
    pick.preview = PhotoDepthEditorViewModel::makePreview(pick.photo);
    return pick;
}

} // namespace

std::shared_ptr<PhotoDepthEditorViewModel::DepthService> PhotoDepthEditorViewModel::sharedDepthService()
{
    return std::make_shared<SharedDepthService>();
}

PhotoDepthEditorViewModel::PhotoDepthEditorViewModel(QObject* parent)
    : PhotoDepthEditorViewModel(sharedDepthService(), parent)
{
}

// self_ holds a pointer to this object, not ownership of it. Callbacks take weak references to it,
// and these expire when the model is destroyed.
PhotoDepthEditorViewModel::PhotoDepthEditorViewModel(std::shared_ptr<DepthService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)), self_(std::make_shared<PhotoDepthEditorViewModel*>(this))
{
    autoFocusEffect = AutoFocusDepthEffect::create();
    findPresenter = [] { return UtilClass::shared().topViewController(); };
    // A null sheet becomes false, which shareImage turns into its notice.
    presentShareSheet = [](QWidget* presenter, const gpu::PlatformImage& image) {
        return ShareSheet::present(presenter, ShareItem::image(image, QStringLiteral("Depth.jpg"))) != nullptr;
    };
    // Called from the constructor, so this class's version runs even if a subclass overrides it.
    // It comes last because it may already report a failure, which uses the state set up above.
    setupModelObserver();
}

PhotoDepthEditorViewModel::~PhotoDepthEditorViewModel()
{
    if (retry_)
        retry_->cancel();
}

void PhotoDepthEditorViewModel::setupModelObserver()
{
    Self weak = self_;
    loadedObserver_ = NotificationCenter::defaultCenter().addObserver("DepthModelLoaded", [weak](const Notification&) {
        if (auto self = weak.lock())
            (*self)->depthModelLoaded();
    });
    stateObserver_ = service_->observeModelLoadingState([weak](State state) {
        auto self = weak.lock();
        if (self && state == State::failed)
            (*self)->reportModelFailure();
    });
    // The state is read after the observers are in place, so a change from here on is not missed.
    // A model that loaded or failed before this editor opened is handled by the first two cases;
    // any other state asks for a load.
    switch (service_->modelLoadingState()) {
    case State::loaded: isModelLoaded = true; break;
    case State::failed: reportModelFailure(); break;
    default: service_->loadModel(); break;
    }
}

void PhotoDepthEditorViewModel::depthModelLoaded()
{
    // Only the flag is set here. A photo that is waiting notices it at its next retry, up to half
    // a second later.
    onMain(self_, [](PhotoDepthEditorViewModel& m) { m.isModelLoaded = true; });
}

void PhotoDepthEditorViewModel::reportModelFailure()
{
    // A failure can arrive both from the state observer and from the check during setup; the flag
    // keeps it to one notice. Once the model has loaded, a failure report is ignored.
    if (failureReported_ || isModelLoaded())
        return;
    failureReported_ = true;
    // Must be set before generateDepthMap below, which would otherwise go back to waiting.
    modelLoadFailed = true;
    alert(describe(DepthAnythingError::modelNotLoaded));
    // A photo waiting for the model goes on with the stand-in depth map now.
    if (waitingForModel_) {
        if (retry_)
            retry_->cancel();
        retry_.reset();
        generateDepthMap();
    }
}

void PhotoDepthEditorViewModel::loadImage(const std::optional<QString>& item, std::function<void()> done)
{
    if (!item) {
        if (done)
            done();
        return;
    }
    // Numbers picks in the order they were made, since decoding may finish in another order. If
    // pick 2 is shown first, pick 1 then fails the test 1 > 2 and is left out, though its done
    // still runs.
    const std::uint64_t pick = ++picks_;
    Self weak = self_;
    DispatchQueue::global(QoS::userInitiated).async([weak, pick, path = *item, done = std::move(done)] {
        Pick result = readPick(path);
        onMain(weak, [pick, result = std::move(result), done](PhotoDepthEditorViewModel& m) {
            if (result.outcome == Pick::Outcome::unreadable) {
                m.alert("Failed to load photo.");
            } else if (result.outcome == Pick::Outcome::loaded && pick > m.lastPublishedPick_) {
                // A pick that finishes after a later one has been shown is dropped.
                m.lastPublishedPick_ = pick;
                // The generation moves on only when a photo has really been loaded, so an
                // unreadable or dropped pick leaves the current photo and its running work
                // untouched.
                ++m.generation_;
                m.pendingPreview_ = result.preview;
                m.originalImage = result.photo;
                m.displayImage = result.photo;
                m.processedImage = gpu::PlatformImage();
                m.depthImage = gpu::PlatformImage();
                // previewImage still holds the earlier photo until requestDepth replaces it.
                // Clearing the preview depth map makes processImage refuse to render in between,
                // so the old picture is not blurred over the new one.
                m.previewDepthImage = gpu::PlatformImage();
                // An answer still due for the earlier photo will be discarded before it can clear
                // this flag, so it is cleared here.
                m.depthPending_ = false;
                m.generateDepthMap();
            }
            if (done)
                done();
        });
    });
}

// Also serves as its own retry: while the model is neither loaded nor failed, it schedules itself
// again every half second and asks for the depth map once that changes.
void PhotoDepthEditorViewModel::generateDepthMap()
{
    if (originalImage().isNull())
        return;
    if (!isModelLoaded() && !modelLoadFailed()) {
        waitingForModel_ = true;
        updateProcessing();
        // At most one retry is queued, so a second pick made while waiting shares it. The block
        // resets retry_ before calling back in, or the next round could not schedule another.
        if (!retry_) {
            Self weak = self_;
            retry_ = std::make_shared<DispatchWorkItem>([weak] {
                if (auto self = weak.lock()) {
                    (*self)->retry_.reset();
                    (*self)->generateDepthMap();
                }
            });
            MainQueue::asyncAfter(0.5, retry_);
        }
        return;
    }
    waitingForModel_ = false;
    requestDepth();
}

void PhotoDepthEditorViewModel::requestDepth()
{
    const gpu::PlatformImage photo = originalImage();
    // The preview made with the pick serves once. A later request for the same photo finds it
    // empty and scales again, here on the main thread.
    previewImage = pendingPreview_.isNull() ? makePreview(photo) : pendingPreview_;
    pendingPreview_ = gpu::PlatformImage();
    depthPending_ = true;
    updateProcessing();
    const std::uint64_t generation = generation_;
    Self weak = self_;
    service_->depthImage(photo, [weak, generation](DepthAnything::DepthResult result) {
        onMain(weak, [generation, result = std::move(result)](PhotoDepthEditorViewModel& m) {
            m.depthAnswered(generation, result);
        });
    });
}

// Turns the service's answer into a full-size and a preview depth map. A failure is not shown to
// the user: a gradient takes the place of both maps and rendering goes on.
void PhotoDepthEditorViewModel::depthAnswered(std::uint64_t generation, DepthAnything::DepthResult result)
{
    if (generation != generation_)
        return;
    // Copies are taken on the main thread because the worker below must not read the model's
    // members.
    const gpu::PlatformImage photo = originalImage(), preview = previewImage;
    const gpu::PlatformImage depth = result ? *result : gpu::PlatformImage();
    if (!result)
        print("❌ [PhotoDepthEditor] Depth map failed:", describe(result.error()), "- using a gradient");
    // Scaling or drawing the maps at the photo's size is work for a worker.
    Self weak = self_;
    DispatchQueue::global(QoS::userInitiated).async([weak, generation, photo, preview, depth] {
        gpu::PlatformImage full = depth, small;
        // Tests the image, not the result, so a successful answer that holds a null image also
        // gets the gradient.
        if (!depth.isNull()) {
            small = makePreview(depth);
        } else {
            const QSize size = photo.pixelSize();
            full = gpu::PlatformImage(gradientDepthMap(size.width(), size.height()));
            // The small gradient matches the preview's pixels; without a preview it takes the
            // photo's size.
            const QSize previewSize = preview.isNull() ? size : preview.pixelSize();
            small = gpu::PlatformImage(gradientDepthMap(previewSize.width(), previewSize.height()));
        }
        onMain(weak, [generation, full, small](PhotoDepthEditorViewModel& m) {
            // Checked a second time, because another photo may have been published while the
            // worker was making the maps.
            if (generation != m.generation_)
                return;
            m.depthImage = full;
            m.previewDepthImage = small;
            m.depthPending_ = false;
            m.processImage();
        });
    });
}

// The entry point for every preview render. With an input missing it drops any pending request,
// since the arrival of the depth map calls it again; with a render running it only marks one as
// pending, so ten calls during one render lead to a single further render.
void PhotoDepthEditorViewModel::processImage()
{
    if (previewImage.isNull() || previewDepthImage.isNull() || !autoFocusEffect) {
        renderPending_ = false;
        updateProcessing();
        return;
    }
    if (renderInFlight_) {
        renderPending_ = true;
        updateProcessing();
        return;
    }
    startRender();
}

// Settings and focus are read here, at the start, so changes made during the render need another
// processImage call. Every path below must end in renderFinished, or renderInFlight_ stays set and
// no later preview render can start.
void PhotoDepthEditorViewModel::startRender()
{
    renderInFlight_ = true;
    renderPending_ = false;
    updateProcessing();
    AutoFocusDepthEffect::Parameters p;
    p.blurRadius = blurRadius();
    p.depthRange = depthRange();
    p.maskSmoothness = maskSmoothness();
    p.darkBlur = darkBlur();
    const std::uint64_t generation = generation_;
    Self weak = self_;
    // Without a tapped point the effect chooses the focus itself; the true passed to
    // renderFinished records that this was the automatic path.
    if (!currentFocusPoint) {
        autoFocusEffect->processWithAutoFocus(previewImage, previewDepthImage, p, false,
                                              [weak, generation](AutoFocusDepthEffect::Result r) {
                                                  onMain(weak, [generation, image = r.image](PhotoDepthEditorViewModel& m) {
                                                      m.renderFinished(generation, true, image);
                                                  });
                                              });
        return;
    }
    auto done = [weak, generation](gpu::PlatformImage image) {
        onMain(weak, [generation, image](PhotoDepthEditorViewModel& m) { m.renderFinished(generation, false, image); });
    };
    const QImage photo = previewImage.bitmap(), depth = previewDepthImage.bitmap();
    if (photo.isNull() || depth.isNull()) {
        // Even this immediate failure goes through the main queue, so renderFinished runs after
        // startRender has returned, as it does for a real render.
        done({});
        return;
    }
    const double W = photo.width(), H = photo.height();
    // The tapped point is normalised, so it is scaled to the preview's pixels: (0.25, 0.5) on a
    // 1200 × 900 preview samples the depth at (300, 450).
    const float focus = AutoFocusDepthEffect::sampleDepth(depth, currentFocusPoint->x() * W,
                                                          currentFocusPoint->y() * H, W, H);
    log("🔍 [AutoFocus] 🔄 Applying blur with focusDepth: " + toText(focus));
    log("!!! modifiedParameters.maskSmoothness: " + toText(p.maskSmoothness));
    auto renderer = autoFocusEffect->depthBlurEffect();
    auto toImage = [done](QImage result, QImage) {
        done(result.isNull() ? gpu::PlatformImage() : gpu::PlatformImage(result, 1.0, gpu::ImageOrientation::up));
    };
    if (p.maskSmoothness > 0) {
        renderer->renderWithMaskSmoothing(depth, autoFocusEffect, p.darkBlur, photo, p.maskSmoothness, p.blurRadius,
                                          p.depthRange, focus, toImage);
    } else {
        log("!!! adjustedDepthRange: " + toText(p.depthRange));
        log("!!! parameters.darkBlur: " + toText(p.darkBlur));
        renderer->renderDepthBlur(photo, depth, p.darkBlur, p.blurRadius, focus, p.depthRange, toImage);
    }
}

void PhotoDepthEditorViewModel::renderFinished(std::uint64_t generation, bool automatic, gpu::PlatformImage image)
{
    // The slot is freed whatever the generation, because a render of an earlier photo occupied it
    // too. Only the result and the notice depend on the generation.
    renderInFlight_ = false;
    if (generation == generation_) {
        if (automatic || !image.isNull()) {
            // A failed automatic render clears the picture; a failed tapped one keeps it.
            processedImage = image;
            displayImage = image;
        }
        if (image.isNull())
            alert("Failed to process image.");
    }
    // A pending request goes through processImage rather than straight to startRender, so the
    // inputs are checked again; a new photo may have cleared the depth map meanwhile.
    if (renderPending_)
        processImage();
    else
        updateProcessing();
}

void PhotoDepthEditorViewModel::resetSettings()
{
    blurRadius = 5.0f;
    maskSmoothness = 1.0f;
    depthRange = 0.75f;
    blurRadiusInt = 50;
    depthRangeInt = 10;
    // Dropping the tapped point returns to automatic focus. It is done before the single render
    // request below, which therefore sees all the new values.
    currentFocusPoint.reset();
    if (!originalImage().isNull())
        processImage();
}

// Settings and focus are read during the call, so later changes do not affect a share already
// under way. A null image tells the completion of failure, and for missing inputs it runs before
// this method returns.
void PhotoDepthEditorViewModel::renderFullResolution(std::function<void(gpu::PlatformImage)> completion)
{
    const gpu::PlatformImage photo = originalImage(), depthMap = depthImage();
    if (photo.isNull() || depthMap.isNull() || !autoFocusEffect) {
        completion({});
        return;
    }
    AutoFocusDepthEffect::Parameters p;
    p.blurRadius = blurRadius();
    p.depthRange = depthRange();
    p.maskSmoothness = maskSmoothness();
    p.darkBlur = darkBlur();
    if (!currentFocusPoint) {
        autoFocusEffect->processWithAutoFocus(photo, depthMap, p, false,
                                              [completion](AutoFocusDepthEffect::Result r) { completion(r.image); });
        return;
    }
    const QImage bitmap = photo.bitmap(), depth = depthMap.bitmap();
    if (bitmap.isNull() || depth.isNull()) {
        completion({});
        return;
    }
    const double W = bitmap.width(), H = bitmap.height();
    // The depth is sampled again from the full-size map, with the normalised point scaled to the
    // full-size photo instead of the preview.
    const float focus = AutoFocusDepthEffect::sampleDepth(depth, currentFocusPoint->x() * W,
                                                          currentFocusPoint->y() * H, W, H);
    log("🔍 [AutoFocus] 🔄 Applying blur with focusDepth: " + toText(focus));
    log("!!! modifiedParameters.maskSmoothness: " + toText(p.maskSmoothness));
    auto renderer = autoFocusEffect->depthBlurEffect();
    if (p.maskSmoothness > 0) {
        renderer->renderWithMaskSmoothingImage(depth, autoFocusEffect, p.darkBlur, bitmap, p.maskSmoothness,
                                               p.blurRadius, p.depthRange, focus, completion);
    } else {
        log("!!! adjustedDepthRange: " + toText(p.depthRange));
        log("!!! parameters.darkBlur: " + toText(p.darkBlur));
        renderer->renderDepthBlurImage(bitmap, depth, p.darkBlur, p.blurRadius, focus, p.depthRange, completion);
    }
}

void PhotoDepthEditorViewModel::shareImage()
{
    QPointer<QWidget> presenter = findPresenter ? findPresenter() : nullptr;
    if (!presenter) {
        alert("Unable to share.");
        return;
    }
    // A counter rather than a flag, because shares may overlap and the busy state must last until
    // the final one ends. The completion lowers it before any early return.
    ++shareRenders_;
    updateProcessing();
    Self weak = self_;
    renderFullResolution([weak, presenter](gpu::PlatformImage image) {
        onMain(weak, [presenter, image](PhotoDepthEditorViewModel& m) {
            --m.shareRenders_;
            m.updateProcessing();
            if (image.isNull()) {
                m.alert("Failed to process image.");
                return;
            }
            // The widget found at the start may have been destroyed during the render, which the
            // QPointer reveals; a presenter is then looked up afresh.
            QWidget* from = presenter ? presenter.data() : (m.findPresenter ? m.findPresenter() : nullptr);
            if (!from || !m.presentShareSheet || !m.presentShareSheet(from, image))
                m.alert("Unable to share.");
        });
    });
}

gpu::PlatformImage PhotoDepthEditorViewModel::makePreview(const gpu::PlatformImage& image)
{
    const QSizeF size = image.size();
    if (image.isNull() || size.width() <= maxPreviewWidth)
        return image;
    // A 4000 × 3000 photo becomes 1200 × 900. The lower bound of 1 matters for very flat pictures:
    // 5000 × 1 would round to a height of 0.
    const int height = std::max(1, int(std::lround(maxPreviewWidth / size.width() * size.height())));
    const QImage scaled = image.uprightBitmap().scaled(int(maxPreviewWidth), height, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    // If scaling fails, the full-size image stands in as the preview, so callers still get a
    // usable picture.
    return scaled.isNull() ? image : gpu::PlatformImage(scaled, 1.0);
}

QImage PhotoDepthEditorViewModel::gradientDepthMap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The projection of each pixel centre onto the diagonal from (0, 0) to (W, H).
    const double W = width, H = height, length2 = W * W + H * H;
    // Each block of rows writes only its own scan lines, so the blocks need no locking.
    gpu::parallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const double along = (y + 0.5) * H;
            for (int x = 0; x < width; ++x) {
                // For a 2 × 2 map the squared diagonal is 8: the top-left centre gives 2/8, grey
                // 64, the other diagonal's two centres 4/8, grey 128, and the bottom-right one
                // 6/8, grey 191. Pure black and white are only approached, more closely as the map
                // grows.
                const double t = ((x + 0.5) * W + along) / length2; // inside (0, 1) at every centre
                const int v = int(std::lround(t * 255.0));
                row[x] = qRgb(v, v, v);
            }
        }
    });
    return image;
}

void PhotoDepthEditorViewModel::alert(const std::string& message)
{
    // The text is set before the flag, so whoever reacts to showAlert finds the new message.
    alertMessage = message;
    showAlert = true;
}

// Has to be called after any change to these flags that is not followed by another step that calls
// it. The value is assigned only when it differs, so moving from one busy stage to the next does
// not publish it again.
void PhotoDepthEditorViewModel::updateProcessing()
{
    const bool busy = waitingForModel_ || depthPending_ || renderInFlight_ || renderPending_ || shareRenders_ > 0;
    if (busy != isProcessing())
        isProcessing = busy;
}

} // namespace kiplo
