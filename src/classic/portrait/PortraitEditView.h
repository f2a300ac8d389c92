#pragma once
// The portrait editor's editing surface: the captured photo, its person matte and three strengths
// (effect, beauty, blend, each 0…1 under "saveKey_apeture", "saveKey_beauty", "saveKey_blend").
// It renders a 1200-wide preview of the portrait look whenever a strength or the portrait film
// changes (it observes the portrait film's keys, whoever writes them), shows the untouched photo while the picture is held (0.2 s), steps through the
// portrait films on a flick or ← / →, shows short notices, and renders the full-size photo for
// the camera's save path.
//
// Laid out in code: `mainWrapper` (the picture, its gestures and the notice box) on the left; the
// three dials side by side in `dialArea`, a column of `kColumnWidth` on the right, whose top and
// bottom the screen fills with its tabs and buttons.
//
// Rendering: a render builds the lazy portrait graph on the interface thread and hands it to the
// picture view, which renders only the newest graph on its worker; the photo and matte handed over
// are decoded and scaled for the preview on a worker too. The full-size render runs on the save
// path's worker. Main thread.

#include "classic/PortraitCamera.h"
#include "classic/portrait/PortraitDials.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace kiplo {

class ClockValue;
class ResultGestures;
class Timer;
enum class GestureState;
namespace gpu {
class ImageView;
class Context;
} // namespace gpu

// Where the preview is cut for the camera's screen ratio, as fractions (x, y, width, height);
// none for 0 (3:4) and any value outside 1…3.
std::optional<gpu::Rect> portraitPreviewCrop(int screenSize, bool landscape);
// A notice's percentage: value × 100 in single precision, truncated.
int noticePercent(float value);

class PortraitEditView : public QWidget,
                         public ApertureSliderDelegate,
                         public PortraitEffectSliderDelegate {
    Q_OBJECT
public:
    static constexpr double kColumnWidth = 220;
    static constexpr double kPreviewWidth = 1200;
    static constexpr double kPressSeconds = 0.2;
    static constexpr double kHandOverSettle = 0.5;
    static constexpr double kNoticeSeconds = 1.5;
    static constexpr double kNoticeFadeIn = 0.2;
    static constexpr double kNoticeFadeOut = 0.3;
    static constexpr float kDefaultIntensity = 0.5f;
    static constexpr const char* saveKey_apeture = "saveKey_apeture"; // spelt so in stored settings
    static constexpr const char* saveKey_beauty = "saveKey_beauty";
    static constexpr const char* saveKey_blend = "saveKey_blend";

    // `camera`: the screen's ratio, the device orientation and the save path (null: none).
    explicit PortraitEditView(std::shared_ptr<PortraitCamera> camera, QWidget* parent = nullptr);
    ~PortraitEditView() override;

    // The panel that last ran setup (null once it went).
    static PortraitEditView* instance();

    std::optional<gpu::PlatformImage> image;
    std::optional<gpu::Image> originImage;
    std::optional<gpu::Image> previewPortraitImage;
    std::optional<gpu::Image> maskImage;
    float effectIntensity = kDefaultIntensity;
    float beautyIntensity = kDefaultIntensity;
    float blendIntensity = kDefaultIntensity;

    ApertureSlider* apetureSlider = nullptr;
    PortraitEffectSlider* blendSlider = nullptr;
    PortraitEffectSlider* beautySlider = nullptr;
    QWidget* mainWrapper = nullptr;
    QWidget* dialArea = nullptr;
    gpu::ImageView* originImageView = nullptr; // made 0.5 s after the hand-over
    gpu::ImageView* renderImageView = nullptr;
    QWidget* noticeView = nullptr;
    QLabel* noticeLabel = nullptr;

    // Restores the strengths, wires the dials and the gestures, follows the portrait film; once,
    // right after creation.
    void setup();
    // The photo (upright) and its matte; the preview follows once they are prepared.
    void setPortraitImage(const gpu::PlatformImage& photo, const gpu::Image& mask);
    // Renders the preview with the strengths and the portrait film of now.
    void renderPreview();
    void apertureValueChanged(float value) override;
    void blendValueChanged(float value) override;
    void beautyValueChanged(float value) override;
    // true: a flick to the left (the next film), false: to the right (the previous one).
    void handleGesture(bool left);
    // The held picture: the untouched photo while held, the render once released or cancelled.
    void handleTap(GestureState state);
    void showNotice(const QString& text, bool highlight);
    void timerCallback();
    // Renders the full-size photo and hands it to the camera's save path; false (a line) without
    // a photo or a matte. The outcome shows as a notice (saved) or an alert (failed).
    bool saveImage();
    // Drops the images and the views; the portrait film is no longer followed.
    void clear();

    // What the panel shows, for tests and the lab.
    QString noticeText() const;
    bool noticeHighlighted() const { return noticeHighlighted_; }
    double noticeAlpha() const;
    // Previews handed to the picture view so far.
    int previewsRequested() const { return previewsRequested_; }
    // The last preview graph (cropped), or none.
    const std::optional<gpu::Image>& lastPreview() const { return lastPreview_; }
    // The hand-over's images are being prepared.
    bool isPreparing() const { return preparing_; }
    // Told with every notice shown.
    std::function<void(const QString& text, bool highlight)> noticeShown;
    // Told with the save path's answer (after the notice or the alert).
    std::function<void(const PortraitSaveOutcome&)> saveAnswered;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void afterHandOver();
    void saveFinished(const PortraitSaveOutcome& outcome);
    float readIntensity(const char* key) const;

    QString noticeText_;
    bool noticeHighlighted_ = false;
    std::unique_ptr<ClockValue> noticeFade_;
    std::shared_ptr<Timer> noticeTimer;
    std::shared_ptr<PortraitCamera> camera_;
    std::shared_ptr<gpu::Context> context_;
    std::optional<gpu::Image> previewMask_;
    std::optional<gpu::Image> lastPreview_;
    ResultGestures* gestures_ = nullptr;
    int previewsRequested_ = 0;
    int handOver_ = 0; // counts hand-overs; a preparation for an older one is dropped
    bool preparing_ = false;
    std::vector<Cancellable> filmObservations_;
    Lifetime lifetime_;
};

} // namespace kiplo
