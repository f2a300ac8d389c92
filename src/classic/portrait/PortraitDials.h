#pragma once
// The portrait editor's two dials: `ApertureSlider` (the background blur, labelled like lens
// apertures "f 21.0" … "f 1.0") and `PortraitEffectSlider` (the blend or the beauty strength,
// "0.0" … "10.0", chosen by its mode). Each is a vertical strip of 21 ticks on a PagerView, the
// lowest item at the bottom, with a boxed value label in the middle and a light haptic tick on
// every change; item i reports i × 0.05 (single precision) to its delegate. One implementation,
// `PortraitDial`, with the twins' differences in a table (`PortraitDialStyle`).
//
// The strip, the box and the background are built 0.3 s after creation (on the main-queue clock),
// so a mode set right after creation is the one shown. Input: a drag or a flick of the strip, a
// wheel notch per item, a click on an item. Main thread.

#include "platform/MainThreadHop.h"
#include "ui/controls/PagerView.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace kiplo {

// What sets the two dials apart.
struct PortraitDialStyle {
    const char* cellImage;      // the tick shown by each item
    double itemAlong;           // item length along the strip
    double itemAcrossInset;     // the item is the dial's width less this
    double minimumScale;        // of items away from the middle
    double boxInsetWidth;       // the value box: (W − this) × (W − boxInsetHeight)
    double boxInsetHeight;
    double backgroundTop;       // the background's frame: (0, top, W, H − 2 × top)
    const char* initialLabel;   // before any selection

    static const PortraitDialStyle aperture;
    static const PortraitDialStyle effect;
};

class PortraitDial : public QWidget, public PagerViewDataSource, public PagerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kStepCount = 20;
    static constexpr double kSpacing = 4;
    static constexpr double kMinimumAlpha = 0.8;
    static constexpr double kBuildDelay = 0.3;

    PortraitDial(const PortraitDialStyle& style, QWidget* parent);
    ~PortraitDial() override;

    int stepCount = kStepCount;
    // The item values 1.0 … stepCount + 1 (after setup).
    std::vector<double> data;
    // The selected item, −1 before the first selection.
    int currentIndex = -1;

    // Builds the item values and, 0.3 s later, the views; sets the first label at once.
    virtual void setup();
    // Moves the strip, without animation, to the first item i with i × 0.05 == value (single
    // precision), setting currentIndex and the label; nothing is ticked or reported. A value on
    // no item, or a call before the strip exists, leaves the dial as it is.
    void changeFromValue(float value);
    // Selects item i as a person does (label, tick, report); the selected item again: nothing.
    void selectIndex(int index);

    // The value an item reports.
    static float valueOf(int index) { return float(index) * 0.05f; }
    // The label text of item i.
    virtual QString labelText(int index) const = 0;
    // The background image's name when the views are built.
    virtual QString backgroundImage() const = 0;

    QLabel* label() const { return label_; }
    PagerView* pagerView() const { return pagerView_; }
    QWidget* valueBox() const { return valueBox_; }
    QWidget* background() const { return background_; }
    bool isBuilt() const { return pagerView_ != nullptr; }
    // The strip's item of a dial item and back (the lowest dial item is the strip's last).
    int pagerIndex(int index) const { return itemCount() - 1 - index; }
    int itemCount() const { return int(data.size()); }

    // PagerView
    int numberOfItems(PagerView& pager) override;
    PagerViewCell* cellForItem(PagerView& pager, int index) override;
    void didSelectItem(PagerView& pager, int index) override;
    void didScroll(PagerView& pager) override;
    void willEndDragging(PagerView& pager, int targetIndex) override;

protected:
    // Tells the delegate (when there is one) the value of item i.
    virtual void report(int index) = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildViews();
    void layoutViews();

    const PortraitDialStyle& style_;
    QLabel* label_;
    PagerView* pagerView_ = nullptr;
    QWidget* valueBox_ = nullptr;
    QWidget* background_ = nullptr;
    Lifetime lifetime_;
};

class ApertureSliderDelegate {
public:
    virtual ~ApertureSliderDelegate() = default;
    virtual void apertureValueChanged(float value) = 0;
};

class PortraitEffectSliderDelegate {
public:
    virtual ~PortraitEffectSliderDelegate() = default;
    virtual void blendValueChanged(float value) = 0;
    virtual void beautyValueChanged(float value) = 0;
};

class ApertureSlider : public PortraitDial {
    Q_OBJECT
public:
    explicit ApertureSlider(QWidget* parent = nullptr);
    // Not owned.
    ApertureSliderDelegate* delegate = nullptr;
    // "f " and the i-th item value counted from the top, one decimal.
    QString labelText(int index) const override;
    QString backgroundImage() const override { return QStringLiteral("portrait_slider_bg.png"); }

protected:
    void report(int index) override;
};

class PortraitEffectSlider : public PortraitDial {
    Q_OBJECT
public:
    explicit PortraitEffectSlider(QWidget* parent = nullptr);
    // "blend" reports the blend strength; any other mode (such as "beauty") the beauty strength.
    std::string sliderMode = "blend";
    // Not owned.
    PortraitEffectSliderDelegate* delegate = nullptr;
    // i × 0.5, one decimal.
    QString labelText(int index) const override;
    QString backgroundImage() const override;

protected:
    void report(int index) override;
};

} // namespace kiplo
