#pragma once
// The camera screen's direct controls that are not dials: the self-timer capture, the film and
// effect opacity actions, the lens and white-balance panel buttons, the swipes and taps over the
// preview with tap to focus and its focus mark, and the screen's answers to the older video
// editor. Main thread; the delayed steps run on the main queue while the screen lives.

#include "camera/PartInterfaces.h"
#include "media/capture/CaptureTypes.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QWidget;

namespace kiplo {

class BundleImageView;
class CountdownTimerView;
class CustomSlider_edit;
class KiploRND_VideoEditor;
struct CameraOutlets;

// The platform's swipe directions.
enum class SwipeDirection : int { none = 0, right = 1, left = 2, up = 4, down = 8 };

class ScreenControls final : public TouchSteps {
public:
    // A swipe is a drag at least this long, mostly sideways or mostly up or down.
    static constexpr double kSwipeLength = 50;
    // The focus mark: 100 × 70 centred on the tap, above the picture, shrunk to 0.95 over 0.3 s,
    // settled ("focusImgOn", full size) 0.3 s after the tap, faded out over 0.3 s from 0.3 s after
    // that.
    static constexpr QSizeF kFocusMarkSize{100, 70};
    static constexpr double kFocusShrinkScale = 0.95;
    static constexpr double kFocusStepSeconds = 0.3;
    // The manual focus strip reads the lens position again this much later.
    static constexpr double kLensPositionRecheck = 0.5;
    // The panels slide 5 points over 0.2 s.
    static constexpr double kPanelSlide = -5;
    static constexpr double kPanelSeconds = 0.2;
    // The self-timer's countdown: 200 × 200 centred in the screen.
    static constexpr double kCountdownSide = 200;
    static constexpr double kCountdownFontSize = 80;
    // After the video editor closes, the volume keys wait this long.
    static constexpr double kVolumeShutterDelay = 1.0;

    struct Peers {
        CameraAccess& session;
        const ModeSteps& modes;
        ShutterControl& shutter;
        ScreenSteps& screen;
        ResetSteps& reset;
    };

    // `host`: the screen the self-timer's countdown covers.
    ScreenControls(const CameraOutlets& outlets, Peers peers, QWidget& host, OwnerGuard owner);

    float filterOpacity = 0.8f;
    float effectOpacity = 0.8f;
    // Tap to focus: automatic focus at the point, else a focus lock there.
    bool autoFocus = false;
    // The focus mark of the latest tap.
    BundleImageView* focusImg = nullptr;
    // The older video editor while it is open (not owned; empty once it has gone).
    QPointer<KiploRND_VideoEditor> videoEditor;

    // From now on each change of the focus setting sets tap to focus at once and resets the
    // camera ResetSteps::kSettingResetDelay later.
    void followSettings();

    void touch_capture();
    void change_filterOpacity(CustomSlider_edit& slider);
    void chage_effectOpacity(CustomSlider_edit& slider);
    // The lens picker's area: opened (sliding in from 5 points left) or closed.
    void touch_cameraFront();
    // The white-balance panel likewise; in depth mode only a notice.
    void touch_WBBtn();

    // ---- TouchSteps
    void installGestureRecognizers() override;
    void setTapToAutoFocus(bool automatic) override { autoFocus = automatic; }
    void handleGesture(SwipeDirection direction);
    // A tap at `location` in the preview's coordinates.
    void handleTap(QPointF location);
    void setAutoFocus(double x, double y);
    void setManualFocus(double x, double y);

    // The older video editor's answers; a saved export of the private temporary folder is
    // removed once the library has answered. Its close frees the volume keys a second later; the
    // camera resumes on the navigator's closing event, as after every other screen.
    void saveVideo(const QString& url);
    void exportRequested();
    void editorClosed();

    // The swipe a drag's translation makes (none when too short).
    static SwipeDirection swipeDirection(QPointF translation);
    // The point of interest of a tap in a preview of `bounds`: the back camera's as it is, the
    // front camera's upside down; each coordinate kept inside 0…1.
    static media::PointF pointOfInterest(QPointF location, QSizeF bounds, bool backCamera);

private:
    // Slides `panel` open (from 5 points left, ease-in) or closed (5 points left, ease-out); the
    // ISO readout it would cut moves beside it meanwhile (or hides where there is no room) and
    // returns when it closes.
    void slidePanel(QWidget* panel, bool open);
    void settleFocusMark();
    // An opacity action: the slider brought to hundredths; a new value stored, the preview area
    // refreshed and the value printed after `line` (refreshed once more for the effect); the
    // same value again changes nothing.
    void applyOpacity(CustomSlider_edit& slider, float& stored, const char* line, bool refreshAgain);
    void installSwipesAndTap(QWidget* surface);

    const CameraOutlets& outlets_;
    Peers peers_;
    QWidget& host_;
    OwnerGuard owner_;
    Cancellable autoFocus_;
};

} // namespace kiplo
