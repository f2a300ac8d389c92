#pragma once
// What lies on and around the camera screen's preview besides the frames: the screen ratio with
// the grid over it, the film and ratio labels, the zoom dial's reset for a new camera, the torch
// across a camera change, the flash, date and face-effect buttons and the film popup (one sheet
// for the screen's life). Main thread, except the screen ratio, which the frame queue reads.

#include "camera/PartInterfaces.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kiplo {

class FilterSheetPresenter;
class GridView;
struct CameraOutlets;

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
// The stored screen ratio as the screen holds it: a number beyond an int's range stays out of the
// ratios' range (saturated, not wrapped).
int storedScreenSize();

} // namespace layout

class PreviewControls final : public ScreenSteps {
public:
    // `host`: the screen the film popup covers.
    PreviewControls(const CameraOutlets& outlets, CameraAccess& session, QWidget& host);
    ~PreviewControls() override;

    // The screen ratio: 0 4:3, 1 16:9, 2 1:1, 3 3:2. Read by the frame queue.
    std::atomic<int> screenSize{0};
    // The torch (1 on), the date stamp and the face effect.
    int flashMode = 0;
    bool dateEnable = false;
    bool faceEffectEnable = true;
    // The grid over the screen ratio, in `gridViewWrapper`; replaced by every grid update.
    GridView* gridView = nullptr;

    // The film, flash, date and face-effect buttons' actions.
    void connectButtons();
    // From now on a changed ratio setting is the screen's ratio at once, the preview area and
    // grid following; a changed grid setting refreshes both.
    void followSettings(OwnerGuard owner);

    // ---- ScreenSteps
    int ratio() const override { return screenSize; }
    void setRatio(int value) override { screenSize = value; }
    void updateGrid() override;
    void refreshScreenRatio() override;
    void configureZoomSlider() override;
    void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device) override;

    void touch_flash();
    void touch_dateBtn();
    void touch_faceEffectBtn();
    void showFilterSelectPopup();
    void dismissFilterSelectPopup();
    // The popup's presenter (made by the first showing), holding its sheet and container.
    FilterSheetPresenter* filterSelectPresenter() const { return presenter_; }

private:
    FilterSheetPresenter& presenter();

    const CameraOutlets& outlets_;
    CameraAccess& session_;
    QWidget& host_;
    FilterSheetPresenter* presenter_ = nullptr; // a child of the screen
    std::vector<Cancellable> observations_;
};

} // namespace kiplo
