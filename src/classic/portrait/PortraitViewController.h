#pragma once
// The portrait editor: the full-window screen a portrait shot opens, over the camera screen. It
// holds the edit panel (`PortraitEditView`: the picture and the three dials), the film tab (the
// portrait film panel in `filterView`), the "ORIGINAL" switch, Save and Close, laid out in code:
// the picture on the left, a column of 220 on the right with the tabs "EFFECT" and "FILM" on top,
// the dials or the film panel, then the switch and the two buttons.
//
// The camera it was opened over (a PortraitCamera) gives it the screen's ratio, the device
// orientation and its save path. The shot it was opened for (its file, file type and location) is
// taken from that camera when it opens, so a later shot cannot change what Save keeps. Save hands
// the edited photo to the camera's save path with the device orientation of that moment and, with
// the switch on, adds the untouched file to the photo library outside any album. Main thread.

#include "classic/PortraitCamera.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;

namespace kiplo {

class ClockValue;
class EditMenuButton2;
class Navigator;
class PortraitEditView;
class PortraitFilmPanel;

class PortraitViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* key_portraitOriginalSave = "key_portraitOriginalSave";
    static constexpr double kHandOverDelay = 0.3;
    static constexpr double kTabFade = 0.2;

    explicit PortraitViewController(QWidget* parent = nullptr);
    ~PortraitViewController() override;

    // Opens the editor on `image` (upright) and its matte through the main navigator, over the
    // camera screen, as "PortraitViewController", reading `camera`; null (a line) without a
    // navigator.
    static PortraitViewController* present(const gpu::PlatformImage& image, const gpu::Image& mask,
                                           std::shared_ptr<PortraitCamera> camera);
    // The same through `navigator`.
    static PortraitViewController* present(Navigator& navigator, const gpu::PlatformImage& image, const gpu::Image& mask,
                                           std::shared_ptr<PortraitCamera> camera);

    std::optional<gpu::PlatformImage> outputImage; // cleared on close
    std::optional<gpu::PlatformImage> originImage;
    std::optional<gpu::Image> maskImage;
    // The shot the editor was opened for (none: no original to keep).
    std::optional<PortraitShot> shot;

    QWidget* filterView = nullptr;
    EditMenuButton2* effectBtn = nullptr;
    EditMenuButton2* filterBtn = nullptr;
    QWidget* editWrapperView = nullptr;
    PortraitEditView* editView = nullptr;
    QAbstractButton* originalSaveSwitch = nullptr;
    QAbstractButton* saveButton = nullptr;
    QAbstractButton* closeButton = nullptr;
    PortraitFilmPanel* filmPanel() const { return filmPanel_; }

    // Loading: the switch, the tabs, the edit panel, the photo's hand-over 0.3 s later.
    void viewDidLoad();
    void touch_filterBtn();
    void touch_effectBtn();
    void touch_close();
    void touch_save();
    void originalSaveSwitchChanged();
    // The film container's alpha, the tab state (0 the effect tab, 1 the film tab).
    double filterAlpha() const;

    // Told once the original's library save has ended: the asset's file, or none and the reason.
    std::function<void(std::optional<QString> file, std::optional<std::string> error)> originalSaved;
    // Told once Close has dismissed the editor and handed the camera back.
    std::function<void()> closed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void styleTabs(bool filmSelected);
    void setFilterAlpha(double alpha);
    void saveOriginal();
    void originalFailed(const std::string& reason);

    PortraitFilmPanel* filmPanel_ = nullptr;
    Navigator* navigator_ = nullptr; // the one that presented the editor
    std::shared_ptr<PortraitCamera> camera_;
    std::unique_ptr<ClockValue> filterFade_;
    bool loaded_ = false;
    bool closing_ = false;
    Lifetime lifetime_;
};

} // namespace kiplo
