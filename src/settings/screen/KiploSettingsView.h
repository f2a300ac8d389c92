#pragma once
// The settings screen the camera opens from its settings button: on opaque black, the camera and
// general pages stacked (both alive, the one at "selectedSettingIndex" shown) beside a narrow
// column at the right edge: the aperture button (the camera simulator, full screen above), one
// cell per page, and the close button. In a portrait window the column is a row under the pages.
//
// Closing dismisses the screen; the camera screen hears from the navigator that it is uncovered
// and resumes (a location fix while location tagging is on, a stopped camera reset, the volume
// keys released a second later).
//
// KiploSettingsViewHostController::present() shows a fresh screen over the top-most one, fading
// in; without a window or navigator it shows nothing and answers false. Main thread.

#include "platform/Cancellable.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/PaintedButton.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kiplo {

class CameraSettingsView;
class GeneralSettingsView;

enum class SettingMenuType { camera, general };
inline constexpr std::array<SettingMenuType, 2> kSettingMenuTypes{SettingMenuType::camera, SettingMenuType::general};
// "camera.fill", "gearshape.fill".
QString icon(SettingMenuType type);

// A page's cell of the side column, 48 × 48: the symbol, and when selected a white dot at the
// leading edge on a faint outlined box (gliding there over 0.15 s when animated).
class SettingMenuCell : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr double kSymbolSize = 18;
    static constexpr double kDotSize = 3;
    static constexpr double kDotOffset = 4;
    static constexpr double kAnimationSeconds = 0.15;

    explicit SettingMenuCell(const QString& icon, QWidget* parent = nullptr);
    ~SettingMenuCell() override;
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    // Where the dot is drawn (empty when not selected).
    QRectF dotRect() const;

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    QString icon_;
    bool selected_ = false;
    ClockValue amount_;
};

// A 48 × 48 button of the side column: the symbol on a faint outlined box. The weight is the
// symbol's stroke as asked for ("light", "medium"); the bundle's symbols have one.
class SettingIconButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr double kSymbolSize = 16;

    SettingIconButton(const QString& icon, QString weight, QWidget* parent = nullptr);

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    QString icon_;
    QString weight_;
};

class KiploSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageLeadingPadding = 48;
    static constexpr int kVerticalPadding = 24;
    static constexpr int kSpacing = 16; // page area to the side column
    static constexpr int kColumnWidth = 48;
    static constexpr int kColumnTrailingPadding = 40;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kSeparatorPadding = 4;
    static constexpr double kTabAnimationSeconds = 0.15;

    // `dismiss`: takes the screen away (the host's); none closes this view.
    explicit KiploSettingsView(std::function<void()> dismiss = {}, QWidget* parent = nullptr);
    ~KiploSettingsView() override;

    // The stored tab as its reader reads it.
    std::int64_t selectedIndex() const;
    // A tap on a page's cell: stores its position, the pages crossing over in 0.15 s.
    void selectTab(SettingMenuType type);

    CameraSettingsView* cameraPage() const { return cameraPage_; }
    GeneralSettingsView* generalPage() const { return generalPage_; }
    QWidget* page(SettingMenuType type) const;
    // The page's opacity now (0 … 1).
    double pageOpacity(SettingMenuType type) const;
    SettingMenuCell* menuCell(SettingMenuType type) const;
    SettingIconButton* apertureButton() const { return aperture_; }
    SettingIconButton* closeButton() const { return close_; }
    // Where the page beside the column would be narrower than high (a portrait window), the
    // column's buttons lie in a row under the page instead, the page as wide as the screen.
    bool isStacked() const;
    QRect pageArea() const;

    // The aperture button: the camera simulator full screen over the top-most screen.
    void touchAperture();
    // The close button (once).
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh(bool animated);
    void applyOpacity(int page);

    std::function<void()> dismiss_;
    CameraSettingsView* cameraPage_ = nullptr;
    GeneralSettingsView* generalPage_ = nullptr;
    std::array<std::unique_ptr<ClockValue>, 2> opacity_;
    std::array<SettingMenuCell*, 2> cells_{};
    SettingIconButton* aperture_ = nullptr;
    SettingIconButton* close_ = nullptr;
    std::array<QWidget*, 2> separators_{};
    bool tapping_ = false;
    bool closed_ = false;
    Cancellable watch_;
};

// The screen that hosts KiploSettingsView as the navigator presents it
// ("KiploSettingsViewHostController"), fading in over kFadeSeconds.
class KiploSettingsViewHostController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "KiploSettingsViewHostController";
    static constexpr double kFadeSeconds = 0.3;

    explicit KiploSettingsViewHostController(QWidget* parent = nullptr);
    ~KiploSettingsViewHostController() override;

    // A fresh screen over the top-most one; false (nothing shown) without a window or navigator.
    static bool present();
    // The screen presented now (null when none).
    static KiploSettingsViewHostController* presented();

    KiploSettingsView* rootView() const { return view_; }
    bool prefersHomeIndicatorAutoHidden() const { return true; }
    // The fade's opacity now.
    double fadeOpacity() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fadeIn();
    void dismissScreen();

    KiploSettingsView* view_ = nullptr;
    std::unique_ptr<ClockValue> fade_;
};

} // namespace kiplo
