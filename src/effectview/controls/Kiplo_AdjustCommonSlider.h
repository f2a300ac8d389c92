#pragma once
// The ruler slider of the editors' panels: a wheel of values drawn as ticks (every fifth long),
// with a label showing a prefix and the value picked. It keeps the picked value in the user
// defaults under its key, shows the stored value again when it is first laid out, returns to a
// default on a double tap and tells its delegate each value. Three kinds change the value list,
// the text and the rows: Kiplo_AdjustCustomSlider (signed values, one decimal),
// Kiplo_AdjustSpeedSlider (playback speed, its values logged with "x") and Kiplo_ToneSlider
// (maximum first, rows painted in the tone palette's colour of their value).
//
// Order of use: create with an orientation, setRange() when the list is not the default one,
// then the delegate, setPrefix(), the key and the flags; the first layout (the slider shown)
// builds the wheel and restores the stored value.
//
// Values lie on an even grid with both ends present (rulerRows). A pick sets currentValue first
// and then tells the delegate once, so a host rendering from currentValue renders the new value;
// so do a double tap and scrollToValue().

#include "effectview/controls/RulerWheel.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace kiplo {

enum class SliderOrientation { horizontal = 0, vertical = 1 };

class Kiplo_AdjustCommonSliderDelegate {
public:
    virtual ~Kiplo_AdjustCommonSliderDelegate() = default;
    virtual void sliderValueChanged(float value) = 0;
};

class Kiplo_AdjustCommonSlider : public RulerWheelHost {
    Q_OBJECT
public:
    static constexpr double rowHeight = 15;

    explicit Kiplo_AdjustCommonSlider(SliderOrientation orientation, QWidget* parent = nullptr);
    ~Kiplo_AdjustCommonSlider() override;

    // Set by the host.
    Kiplo_AdjustCommonSliderDelegate* delegate = nullptr; // not owned
    std::string saveKey;
    float defaultValue = 0;
    bool reversedUI = false; // read at the first layout
    bool autoRotateUI = true;
    bool valueTextAlignCenter = false; // the value centred on a red badge (vertical rulers)

    SliderOrientation orientation() const { return orientation_; }
    const std::vector<float>& sliderValues() const { return sliderValues_; }
    const QString& labelText() const { return label_; }
    bool didSelected() const { return didSelected_; }
    float currentValue() const { return currentValue_; }

    // min … max by step (see the kinds). An invalid range (not rising, a step not above 0, not
    // finite, more than 10 001 rows) keeps the old list; the base logs it.
    virtual void setRange(float minimum, float maximum, float step);
    // Shows the value stored under the key: a number of any kind, else 0.5. Its row, or the row
    // of 0.5, or row 0 is selected and the label shows the stored value; currentValue stays.
    virtual void loadSliderValue();
    void resetToDefaultValue();
    // Makes a value of the list the current one without storing it; a value not in the list is
    // logged and changes nothing.
    void scrollToValue(float value);
    void setPrefix(const QString& prefix);
    // The label shows the value, and the delegate hears it.
    void valueToText(float value);
    void deviceDidRotate() override;

    // The first layout: builds the wheel (once). Runs by itself when the slider is shown.
    void layoutSubviews();

    // The text of a value after the prefix.
    virtual QString valueText(float value) const;
    // The default list: 0 … 1 by 0.05.
    static std::vector<float> defaultValues();

    // Geometry, in the slider's coordinates: the wheel's strip and the label (before its turn),
    // and the label's turn.
    QRectF pickerFrame() const;
    QRectF labelFrame() const;
    double labelRotation() const { return labelRotation_; }

protected:
    virtual void setupPickerView();
    // Draws row `index` into its frame (upright).
    virtual void paintRow(QPainter& p, const QRectF& frame, int index) const;
    // Whether the value under the wheel is stored while it turns (after the first pick).
    virtual bool storesWhileScrolling() const { return true; }
    // Takes a valid range's list (a wheel already built shows it).
    void takeRows(std::vector<float> rows);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    std::vector<float> sliderValues_;

private:
    void rowsMoved();
    void didSelectRow(int row);
    void store(float value) const;
    void showText(float value);
    void tellDelegate(float value);
    void updateLabelRotation();
    void placePicker();
    void paintLabel(QPainter& p) const;

    SliderOrientation orientation_;
    QString prefix_;
    QString label_;
    bool didSelected_ = false;
    float lastSendValue_ = -10000;
    float currentValue_ = 0;
    bool isPickerViewSetupDone_ = false;
    double labelRotation_ = 0;
};

// Signed values to one decimal ("-1.0", "-.3", "0.0"); an invalid range is ignored silently and
// the list is not stored.
class Kiplo_AdjustCustomSlider : public Kiplo_AdjustCommonSlider {
    Q_OBJECT
public:
    explicit Kiplo_AdjustCustomSlider(SliderOrientation orientation, QWidget* parent = nullptr);
    void setRange(float minimum, float maximum, float step) override;
    QString valueText(float value) const override;

protected:
    // The list of a valid range, from the maximum down when asked; an invalid one is ignored.
    void takeSignedRows(float minimum, float maximum, float step, bool maximumFirst);
};

// Playback speed: as the base, each text also logged with "x" ("1.5x").
class Kiplo_AdjustSpeedSlider : public Kiplo_AdjustCommonSlider {
    Q_OBJECT
public:
    explicit Kiplo_AdjustSpeedSlider(SliderOrientation orientation, QWidget* parent = nullptr);
    QString valueText(float value) const override;
};

// Colour tone: the custom list from the maximum down, rows painted as bands of the tone palette's
// colour; nothing is stored while it turns.
class Kiplo_ToneSlider : public Kiplo_AdjustCustomSlider {
    Q_OBJECT
public:
    explicit Kiplo_ToneSlider(SliderOrientation orientation, QWidget* parent = nullptr);
    void setRange(float minimum, float maximum, float step) override;

protected:
    void paintRow(QPainter& p, const QRectF& frame, int index) const override;
    bool storesWhileScrolling() const override { return false; }
};

} // namespace kiplo
