#pragma once
// The depth editor's right-hand column: the "APERTURE" and "RANGE" dials, the "DARK BLUR"
// switch, and the photo, reset, share and close buttons. It keeps no state of its own: it works
// on the editor screen's state and view model. The dials write their integers when released;
// every change of those integers, whoever makes it, sets the model's float and renders.

#include "platform/Cancellable.h"
#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPainter;

namespace kiplo {

class DialSliderView;
class PhotoDepthEditorView;
class PhotoDepthEditorViewModel;

// The press style of the panel's buttons: white at 0.08 behind the whole label and a shrink to
// 0.95 about the centre while pressed, changes eased in and out over 0.1 s.
struct SidebarControlStyle {
    static constexpr double pressedFillOpacity = 0.08;
    static constexpr double pressedScale = 0.95;
    static AnimationCurve animation() { return AnimationCurve::easeInOut(0.1); }
    // Paints the background of `rect` for `pressed` (0 released … 1 pressed) and scales the
    // painter about the rectangle's centre; the label is painted after.
    static void apply(QPainter& painter, const QRectF& rect, double pressed);
};

// A button in SidebarControlStyle showing one symbol.
class SidebarControlButton : public PaintedButton {
    Q_OBJECT
public:
    SidebarControlButton(QString symbol, QWidget* parent = nullptr);
    // The symbol's opacity (white).
    void setSymbolOpacity(double opacity);
    double symbolOpacity() const { return symbolOpacity_; }
    double pressedProgress() const { return pressed_.value(); }
    void finishAnimations() { pressed_.finish(); }

private:
    QString symbol_;
    double symbolOpacity_ = 0.9;
    AnimatedValue pressed_;
};

// The dark-blur switch: a 44 × 24 capsule with a white knob, right while on.
class DarkBlurSwitch : public PaintedButton {
    Q_OBJECT
public:
    explicit DarkBlurSwitch(QWidget* parent = nullptr);
    void setOn(bool on, bool animated);
    bool isOn() const { return on_; }
    // The knob's offset from the centre (−10 off … 10 on), animations included.
    double knobOffset() const { return knob_.value(); }
    void finishAnimations() { knob_.finish(); }

private:
    bool on_ = true;
    AnimatedValue knob_;
};

class PhotoDepthEditorSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    PhotoDepthEditorSidePanel(PhotoDepthEditorView& screen, PhotoDepthEditorViewModel& model, QWidget* parent = nullptr);
    ~PhotoDepthEditorSidePanel() override;

    DialSliderView* apertureDial() const { return aperture_; }
    DialSliderView* rangeDial() const { return range_; }
    DarkBlurSwitch* darkBlurSwitch() const { return darkBlur_; }
    SidebarControlButton* photoButton() const { return photo_; }
    SidebarControlButton* resetButton() const { return reset_; }
    SidebarControlButton* shareButton() const { return share_; }
    SidebarControlButton* closeButton() const { return close_; }
    // The values shown beside "APERTURE" and "RANGE".
    QString apertureValueText() const;
    QString rangeValueText() const;

    void finishAnimations();

private:
    void blurRadiusIntChanged(int value);
    void depthRangeIntChanged(int value);
    void refreshShare();

    PhotoDepthEditorView& screen_;
    PhotoDepthEditorViewModel& model_;
    DialSliderView* aperture_ = nullptr;
    DialSliderView* range_ = nullptr;
    DarkBlurSwitch* darkBlur_ = nullptr;
    SidebarControlButton* photo_ = nullptr;
    SidebarControlButton* reset_ = nullptr;
    SidebarControlButton* share_ = nullptr;
    SidebarControlButton* close_ = nullptr;
    QLabel* apertureValue_ = nullptr;
    QLabel* rangeValue_ = nullptr;
    int lastBlurRadiusInt_ = 0;
    int lastDepthRangeInt_ = 0;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
