#pragma once
// What lies on and around the camera screen's preview besides the frames: the grid over the
// screen ratio, the film and ratio labels, the zoom dial's reset for a new camera, the torch
// across a camera change, the flash, date and face-effect buttons, the film popup (one sheet for
// the screen's life) and the shutter's long press. Main thread.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo::media {
class CaptureDevice;
}

namespace kiplo {

enum class GestureState;
class FilterSheetPresenter;
class ViewController;
struct CameraSeams;

namespace layout {

// The grid's aspect (width : height) of a screen ratio 0 … 3: 400:300, 160:90, 100:100, 300:200;
// none for any other value.
std::optional<QSizeF> gridAspect(int screenSize);
// The largest rectangle of `aspect` inside `bounds`, centred in it.
QRectF aspectFitRect(QSizeF aspect, const QRectF& bounds);
// The grid's frame over a preview of `previewSize`: the ratio's rectangle fitted and centred, or
// the whole preview for a value without one.
QRectF gridFrame(int screenSize, QSizeF previewSize);
// The film label of a film file name: its first piece between full stops that is not empty
// ("Nature.png" → "Nature", ".jpg" → "jpg"); empty when there is none ("...").
std::string filmLabelText(std::string_view fileName);
// "4:3", "16:9", "1:1", "3:2" for 0 … 3.
QString ratioLabelText(int screenSize);

} // namespace layout

class PreviewControls {
public:
    // A press on the shutter held this long is a long press, never also a tap.
    static constexpr double kShutterLongPress = 0.2;
    // The shutter's long press ends as a drag beyond this many points (the press's slack).
    static constexpr double kShutterSlack = 10;

    explicit PreviewControls(ViewController& screen);
    ~PreviewControls();

    // The film, flash, date and face-effect buttons' actions.
    void connectButtons();
    // The seams the camera reset runs: the ratio refresh, the zoom dial's reset, the new camera.
    void fillSeams(CameraSeams& seams);

    void updateGrid();
    void refreshScreenRatio();
    void configureZoomSlider();
    void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device);
    void touch_flash();
    void touch_dateBtn();
    void touch_faceEffectBtn();
    void showFilterSelectPopup();
    void dismissFilterSelectPopup();
    // The popup's presenter (made by the first showing), holding its sheet and container.
    FilterSheetPresenter* filterSelectPresenter() const { return presenter_; }
    // The shutter's long-press recogniser: a press held 0.2 s reports began, then ended (or
    // cancelled) where it lifts, and its release taps nothing; a shorter press taps the button.
    void installShutterLongPress();

private:
    FilterSheetPresenter& presenter();

    ViewController& screen_;
    FilterSheetPresenter* presenter_ = nullptr; // a child of the screen
    bool shutterLongPressInstalled_ = false;
};

} // namespace kiplo
