#pragma once
// The manual camera's picker dials: a spinning wheel of one column of values with drawn rows
// and a delegate told the chosen value.
//
//   KSlider      shutter speed: a vertical wheel of exposure times 1/x s, a red centre mark and
//                a "1 / x" label;
//   IsoSlider    ISO: a horizontal strip of "ISO n" labels over a dark selection box, limited to
//                what the camera's format supports;
//   WbSlider     white balance: a horizontal strip of ticks, 1800 K … 9800 K, with a blue and a
//                yellow box at its ends;
//   ZoomSlider2  a vertical wheel of zoom steps 1.0 … 1.3.
//
// Every dial tells its delegate the picker's selected row when the user settles on a row and
// again whenever the rows on show move (a drag, an animation frame, a layout), so the delegate
// hears repeated reports while the wheel turns. Dragging a dial plays a feedback animation only.
// Delegates are not owned.

#include "controls/InsetControl.h"
#include "ui/controls/Animation.h"
#include "ui/controls/WheelPicker.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kiplo {

namespace media {
class CaptureDevice;
struct CaptureDeviceFormat;
} // namespace media

struct KSliderDelegate {
    virtual ~KSliderDelegate() = default;
    // `value` is x of an exposure of 1/x second.
    virtual void setShutterSpeed(int key, double value) = 0;
};

struct IsoSliderDelegate {
    virtual ~IsoSliderDelegate() = default;
    virtual void setISO(int value) = 0;
};

struct WbSliderDelegate {
    virtual ~WbSliderDelegate() = default;
    virtual void wbSliderChanged(float kelvin) = 0;
};

struct ZoomSliderDelegate {
    virtual ~ZoomSliderDelegate() = default;
    virtual void zoomSliderChanged(int key, double value) = 0;
};

namespace controls {

// One dial of the table: its wheel, its rows and their drawing, what is drawn around them, its
// label and reports, and how it answers a drag. Sizes are the dial's frame.
struct PickerDialRow {
    WheelPickerOrientation orientation = WheelPickerOrientation::vertical;
    double rowLength = 0;
    std::function<std::size_t()> count;
    std::function<void(QPainter&, const QRectF& row, int index)> paintRow;
    // The strip's frame in the dial (the whole dial when empty).
    std::function<QRectF(QSizeF)> pickerFrame;
    // Everything drawn, at rest and when scaled for feedback (the strip when empty).
    std::function<QRectF(QSizeF)> reach;
    // The whole dial's scale while it is dragged (eased in and out over 0.2 s); 1: none.
    double dragScale = 1;
    // The label's text for a row; empty for a dial without a label.
    std::function<std::string(int row)> text;
    // Tells the delegate a row, while reporting() holds (a delegate is set and listens).
    std::function<bool()> reporting;
    std::function<void(int row)> report;
    std::function<void(QPainter&)> paintUnder, paintOver;
    // The drag's phases, after the dial's own feedback.
    std::function<void(WheelDragPhase, double translation)> dragged;
    // Runs on every layout (setupView).
    std::function<void()> laidOut;
};

// A dial made from its row: the wheel (created once, filling the dial and drawing its strip
// inset), the reports, the label and the pan feedback.
class PickerDial : public InsetControl {
    Q_OBJECT
public:
    ~PickerDial() override;

    int delegateKey = 0;

    // Builds the dial on the first call and lays it out on every call.
    void setupView();

    WheelPickerView* picker() const { return picker_; }
    // The picker's selected row: under the centre while dragged, else the latest selection.
    int selectedRow() const;
    int rowCount() const;
    // The label's text: empty for a dial without one, or before anything was shown.
    const QString& labelText() const { return label_; }
    // The whole dial's drawing scale (the pan feedback; 1 at rest) and its latest animation.
    double feedbackScale() const { return scale_.value(); }
    std::optional<AnimationCurve> feedbackAnimation() const { return scale_.lastStyle(); }
    virtual void finishAnimations();

protected:
    PickerDial(PickerDialRow row, QWidget* parent);

    void setLabel(const std::string& text);
    void reloadRows();
    QSizeF dialSize() const { return content().size(); }

    QMargins margins(QSize size) const override;
    void frameChanged() override;

private:
    QRectF pickerFrame() const;
    QRectF reach() const;
    std::size_t count() const;
    std::string rowText(int row) const;
    bool reporting() const;
    void dragged(WheelDragPhase phase, double translation);
    void rowSelected(int row);
    void rowsMoved();
    void placePicker();

    PickerDialRow row_;
    bool pickerAdded_ = false;
    WheelPickerView* picker_ = nullptr;
    QString label_;
    AnimatedValue scale_{1};
};

} // namespace controls

class KSlider : public controls::PickerDial {
    Q_OBJECT
public:
    explicit KSlider(QWidget* parent = nullptr);

    KSliderDelegate* delegate = nullptr;
    const std::vector<double>& data() const { return data_; }

    // Selects (animated) the row nearest to an exposure of `seconds`; reports nothing itself.
    void setNearValue(double seconds);

private:
    // The dial's row; `dial` is still being made: only its address is kept.
    static controls::PickerDialRow row(KSlider* dial);

    std::vector<double> data_;
};

class IsoSlider : public controls::PickerDial {
    Q_OBJECT
public:
    explicit IsoSlider(QWidget* parent = nullptr);

    IsoSliderDelegate* delegate = nullptr;
    const std::vector<int>& data() const { return data_; }

    // Keeps the ISO values strictly inside the active format's range (always chosen from the
    // full list) and selects the row nearest to `value`, animated. When no value lies inside,
    // the list stays as it was and nothing is selected.
    void refreshRange(const media::CaptureDevice& device, int value);
    void refreshRange(const media::CaptureDeviceFormat& activeFormat, int value);

private:
    // The dial's row; `dial` is still being made: only its address is kept.
    static controls::PickerDialRow row(IsoSlider* dial);

    std::vector<int> data_;
};

class WbSlider : public controls::PickerDial {
    Q_OBJECT
public:
    explicit WbSlider(QWidget* parent = nullptr);

    WbSliderDelegate* delegate = nullptr;
    // Reports reach the delegate only while true: set when the user starts dragging the dial,
    // cleared only by its owner.
    bool delegateEnable = false;
    const std::vector<float>& data() const { return data_; }

    // Selects (animated) the row nearest to `kelvin`; reports nothing itself.
    void selectValue(float kelvin);

    // How far each end box is lit by a drag: 0 at rest (alpha 0.5), 1 lit (alpha 1, scale 1.2).
    double leftBoxLight() const { return leftLight_.value(); }
    double rightBoxLight() const { return rightLight_.value(); }
    std::optional<AnimationCurve> boxAnimation() const { return leftLight_.lastStyle(); }
    void finishAnimations() override;

private:
    // The dial's row; `dial` is still being made: only its address is kept.
    static controls::PickerDialRow row(WbSlider* dial);
    void dragged(WheelDragPhase phase, double translation);

    std::vector<float> data_;
    AnimatedValue leftLight_;
    AnimatedValue rightLight_;
};

class ZoomSlider2 : public controls::PickerDial {
    Q_OBJECT
public:
    explicit ZoomSlider2(QWidget* parent = nullptr);

    ZoomSliderDelegate* delegate = nullptr;
    double labelScale() const { return labelScale_.value(); }
    std::optional<AnimationCurve> labelAnimation() const { return labelScale_.lastStyle(); }
    void finishAnimations() override;

private:
    // The dial's row; `dial` is still being made: only its address is kept.
    static controls::PickerDialRow row(ZoomSlider2* dial);

    std::vector<double> data_;
    AnimatedValue labelScale_{1};
};

} // namespace kiplo
