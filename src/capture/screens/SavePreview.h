#pragma once
// The save preview: the full-screen screen that follows a photo of the in-place road when
// automatic saving is off. It shows the processed photo on black (a GPU image view until its
// bitmap is rendered off the interface thread, then the bitmap), lets the user pinch it larger
// for a moment, compare it with the original, open the layered-effect editor on it, save it, or
// close the screen and return to the camera.
//
// Save takes the bitmap shown (rendering the photo on a worker while there is none yet), hands it
// and its original to the in-place save and,
// while automatic saving is off, also puts a JPEG 0.99 into the product album; the alert says
// "Saved" only once every step has reported success, else "Error" with the reason.
//
// What it asks of the camera it was opened from comes through SavePreviewActions
// (capture/SavePreviewActions.h). Everything here runs on the main thread but the renders and the
// encoding.

#include "capture/InPlaceLane.h"
#include "capture/SavePreviewActions.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/LocationProvider.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;

namespace kiplo {

class AlertOverlay;
class AnimatedValue;
class PinchTracker;
class ProgressOverlay;

namespace gpu {
class ImageView;
}

struct SavePreviewParts {
    // The photo rendered into a bitmap (a worker; a new context each time); none on failure.
    std::function<std::optional<gpu::PlatformImage>(const gpu::Image&)> render;
    // JPEG encoding with the converter's contract (a worker, then the main queue; none on
    // failure). Default: ImageConverter::convertToJpeg.
    std::function<void(const gpu::PlatformImage&, double quality, std::function<void(std::optional<QByteArray>)>)>
        convertToJpeg;
    // How long the entry and exit cross-fade take (tests: 0).
    double fadeDuration = 0.3;
};

class SavePreview : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 180;
    static constexpr int kLineWidth = 1;
    static constexpr int kColumnPadding = 20;
    static constexpr int kRowHeight = 52;
    static constexpr int kRowSpacing = 12;
    static constexpr int kGroupGap = 20;
    static constexpr int kSidePadding = 16;
    static constexpr int kBottomPadding = 24;
    static constexpr int kTopSpacer = 20;
    static constexpr double kJpegQuality = 0.99;
    static constexpr double kCompareDuration = 0.3;
    static constexpr double kFadeDuration = 0.3;
    static inline const char* const kConvertFailed = "Failed to convert image";

    using Parts = SavePreviewParts;

    SavePreview(std::optional<gpu::PlatformImage> original, gpu::Image edited,
                SavePreviewActions actions = SavePreviewActions::direct(), Parts parts = {}, QWidget* parent = nullptr);
    ~SavePreview() override;

    // ---- the controls' actions
    void save();
    void edit();
    void compare();
    void close();

    // ---- state
    bool isSaving() const { return isSaving_; }
    bool showSaveAlert() const;
    const std::optional<std::string>& saveError() const { return saveError_; }
    bool showingEditView() const { return editor_ != nullptr; }
    bool showingOriginal() const { return showingOriginal_; }
    const std::optional<gpu::PlatformImage>& loadedImage() const { return loadedImage_; }
    double scale() const { return scale_; }
    // The scale the picture is drawn at now (follows `scale` through its springs).
    double shownScale() const;

    // ---- views
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* editButton() const { return edit_; }
    QAbstractButton* compareButton() const { return compare_; } // null without an original
    QAbstractButton* closeButton() const { return close_; }
    QWidget* imageArea() const;
    gpu::ImageView* previewView() const { return previewView_; }
    AlertOverlay* alert() const;
    ProgressOverlay* savingOverlay() const;
    QWidget* editor() const { return editor_; }
    // The compare control's text and icon name.
    QString compareText() const;
    QString compareIcon() const;

    // ScreenEvents: each appearance renders the photo into `loadedImage`.
    void screenDidAppear() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Picture;
    void layoutViews();
    void renderForDisplay();
    void saveRendered(std::optional<gpu::PlatformImage> image);
    void finishSave(std::optional<std::string> error);
    void setSaving(bool saving);
    void setScale(double scale, bool released);
    void updatePictureViews();

    std::optional<gpu::PlatformImage> originalUIImage_;
    gpu::Image editedImage_;
    SavePreviewActions actions_;
    Parts parts_;

    bool isSaving_ = false;
    std::optional<std::string> saveError_;
    std::optional<gpu::PlatformImage> loadedImage_;
    double scale_ = 1.0;
    bool showingOriginal_ = false;
    bool closing_ = false;

    Picture* picture_ = nullptr;
    gpu::ImageView* previewView_ = nullptr;
    gpu::ImageView* originalPreviewView_ = nullptr;
    QAbstractButton* save_ = nullptr;
    QAbstractButton* edit_ = nullptr;
    QAbstractButton* compare_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QPointer<ProgressOverlay> overlay_;
    QPointer<AlertOverlay> alert_;
    QPointer<QWidget> editor_;
    AnimatedValue* shownScale_ = nullptr;
    AnimatedValue* originalMix_ = nullptr; // 0 the edited photo … 1 the original
    AnimatedValue* fade_ = nullptr;        // the screen's own cross-fade
    PinchTracker* pinch_ = nullptr;
    Lifetime lifetime_;
};

class SavePreviewHosting {
public:
    // Presents a save preview of the two images full screen on the main navigator, cross-fading.
    // Without a navigator: the line "Failed to find root view controller", nothing shown, false.
    static bool present(const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited,
                        SavePreviewActions actions = SavePreviewActions::direct(), SavePreview::Parts parts = {});
};

} // namespace kiplo
