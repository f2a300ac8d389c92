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

// What the four dials share: the wheel (created once, filling the dial and drawing its strip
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
    PickerDial(WheelPickerOrientation orientation, double rowLength, QWidget* parent);

    virtual std::size_t valueCount() const = 0;
    virtual void paintRow(QPainter& p, const QRectF& row, int index) const = 0;
    // The strip's frame in the dial's coordinates (the whole dial by default).
    virtual QRectF pickerFrame() const;
    // Everything drawn, in the dial's coordinates, at rest and when scaled for feedback.
    virtual QRectF reach() const;
    virtual double largestScale() const { return 1; }
    virtual void build() {}
    virtual void layoutDial() {}
    virtual bool hasDelegate() const = 0;
    virtual void tellDelegate(int row) = 0;
    // Whether reports reach the delegate now.
    virtual bool reporting() const { return true; }
    // The label's text for a row; empty for a dial without a label.
    virtual std::string rowText(int) const { return {}; }
    virtual void panBegan() {}
    virtual void panChanged(double) {}
    virtual void panEnded() {}
    virtual void paintUnder(QPainter&) const {}
    virtual void paintOver(QPainter&) const {}

    void setLabel(const std::string& text);
    void animateScale(double to, const AnimationCurve& curve);
    void reloadRows();
    QSizeF dialSize() const { return content().size(); }

    QMargins margins(QSize size) const override;
    void frameChanged() override;

private:
    void rowSelected(int row);
    void rowsMoved();
    void placePicker();

    double rowLength_;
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

protected:
    std::size_t valueCount() const override { return data_.size(); }
    void paintRow(QPainter& p, const QRectF& row, int index) const override;
    QRectF reach() const override;
    double largestScale() const override { return 1.2; }
    bool hasDelegate() const override { return delegate != nullptr; }
    void tellDelegate(int row) override;
    std::string rowText(int row) const override;
    void panBegan() override;
    void panEnded() override;
    void paintOver(QPainter& p) const override;

private:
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

protected:
    std::size_t valueCount() const override { return data_.size(); }
    void paintRow(QPainter& p, const QRectF& row, int index) const override;
    QRectF pickerFrame() const override;
    QRectF reach() const override;
    double largestScale() const override { return 1.15; }
    void build() override;
    bool hasDelegate() const override { return delegate != nullptr; }
    void tellDelegate(int row) override;
    void panBegan() override;
    void panEnded() override;
    void paintUnder(QPainter& p) const override;

private:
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

protected:
    std::size_t valueCount() const override { return data_.size(); }
    void paintRow(QPainter& p, const QRectF& row, int index) const override;
    QRectF reach() const override;
    void build() override;
    void layoutDial() override;
    bool hasDelegate() const override { return delegate != nullptr; }
    void tellDelegate(int row) override;
    bool reporting() const override { return delegateEnable; }
    void panBegan() override;
    void panChanged(double translation) override;
    void panEnded() override;
    void paintOver(QPainter& p) const override;

private:
    std::vector<float> data_{1.0f};
    AnimatedValue leftLight_;
    AnimatedValue rightLight_;
};

class ZoomSlider2 : public controls::PickerDial {
    Q_OBJECT
public:
    explicit ZoomSlider2(QWidget* parent = nullptr);

    ZoomSliderDelegate* delegate = nullptr;
    const std::vector<double>& data() const { return data_; }
    double labelScale() const { return labelScale_.value(); }
    std::optional<AnimationCurve> labelAnimation() const { return labelScale_.lastStyle(); }
    void finishAnimations() override;

protected:
    std::size_t valueCount() const override { return data_.size(); }
    void paintRow(QPainter& p, const QRectF& row, int index) const override;
    QRectF pickerFrame() const override;
    QRectF reach() const override;
    bool hasDelegate() const override { return delegate != nullptr; }
    void tellDelegate(int row) override;
    std::string rowText(int row) const override;
    void panBegan() override;
    void panEnded() override;
    void paintOver(QPainter& p) const override;

private:
    std::vector<double> data_;
    AnimatedValue labelScale_{1};
};

} // namespace kiplo
