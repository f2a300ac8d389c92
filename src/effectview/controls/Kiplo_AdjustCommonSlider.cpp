/*
 * Turns a list of floats into a wheel of ticks and carries the chosen value to the settings, the
 * label and the delegate. The first layout builds the wheel, whose callbacks lead back here: a
 * pick goes to didSelectRow, a movement to rowsMoved, a double tap to resetToDefaultValue.
 * Selecting and restoring both go by row number in sliderValues_, so the list must be in its final
 * order before a row is looked up. The subclasses change the range, the text, the row painting or
 * the storing during a turn, and leave that path as it is.
 */
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"

#include "effectview/controls/RulerWheel.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/controls/RulerValues.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
// The wheel reaches 40 points past either end of the slider.
constexpr double kPickerOverhang = 80;
constexpr double kVerticalPickerWidth = 30;
constexpr double kHorizontalPickerWidth = 35;
constexpr double kHorizontalPickerDrop = 5;
constexpr double kLabelOffset = 25;
const QSizeF kVerticalLabel(34, 24);
constexpr double kHorizontalLabelHeight = 40;
constexpr double kBadgeRadius = 4;
constexpr double kLabelFont = 14;
constexpr double kToneBand = 8;
constexpr double kPickLogDelay = 1.0;
} // namespace

std::vector<float> Kiplo_AdjustCommonSlider::defaultValues()
{
    return rulerRows(0, 1, 0.05f);
}

// The default list is taken at once, so a slider whose host never calls setRange still has its 21
// rows from 0 to 1.
Kiplo_AdjustCommonSlider::Kiplo_AdjustCommonSlider(SliderOrientation orientation, QWidget* parent)
    : RulerWheelHost(parent), sliderValues_(defaultValues()), orientation_(orientation)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

Kiplo_AdjustCommonSlider::~Kiplo_AdjustCommonSlider() = default;

// ---- the list

void Kiplo_AdjustCommonSlider::takeRows(std::vector<float> rows)
{
    sliderValues_ = std::move(rows);
    if (picker_) {
        // A wheel already built shows the new rows.
        const int row = std::min(picker_->position(), int(sliderValues_.size()) - 1);
        // The wheel asks for its row count through a callback, so it reloads before a row is
        // selected. The old position was clamped first: position 20 with a new list of 11 rows
        // becomes row 10. An empty list would give −1, which max raises to 0.
        picker_->reloadItems();
        picker_->selectRow(std::max(row, 0), false);
    }
}

// Writes the minimum under saveKey, if one is set, and sends it to the delegate. Set the key after
// this call when a value stored earlier has to survive. currentValue_ is not touched.
void Kiplo_AdjustCommonSlider::setRange(float minimum, float maximum, float step)
{
    std::vector<float> rows = rulerRows(minimum, maximum, step);
    // Returning here also keeps front() below from running on an empty vector.
    if (rows.empty()) {
        log("잘못된 범위 또는 스텝 값입니다.");
        return;
    }
    takeRows(std::move(rows));
    log("sliderValues : " + rowsDescription(sliderValues_));
    store(sliderValues_.front());
    valueToText(sliderValues_.front());
}

// ---- texts

QString Kiplo_AdjustCommonSlider::valueText(float value) const { return unsignedRulerText(value); }

// The wheel's foreground painter draws the label, so the wheel needs a repaint as well as the
// slider.
void Kiplo_AdjustCommonSlider::showText(float value)
{
    label_ = prefix_ + QLatin1Char(' ') + valueText(value);
    update();
    if (picker_)
        picker_->update();
}

void Kiplo_AdjustCommonSlider::tellDelegate(float value)
{
    if (delegate)
        delegate->sliderValueChanged(value);
}

// Leaves currentValue_ alone, so during this callback the argument is the new value and
// currentValue() may still be the earlier one.
void Kiplo_AdjustCommonSlider::valueToText(float value)
{
    showText(value);
    tellDelegate(value);
}

// With a row selected, this also sends that row's value to the delegate, so changing the prefix
// later counts as a value event. Without a valid row the label is the prefix alone.
void Kiplo_AdjustCommonSlider::setPrefix(const QString& prefix)
{
    prefix_ = prefix;
    const int row = selectedRow();
    if (row >= 0 && std::size_t(row) < sliderValues_.size()) {
        valueToText(sliderValues_[std::size_t(row)]);
        return;
    }
    label_ = prefix_;
    update();
}

// ---- storing and restoring

void Kiplo_AdjustCommonSlider::store(float value) const
{
    if (!saveKey.empty())
        UserDefaults::standard().set(saveKey, Value(value));
}

// Needs both a key and a wheel; otherwise it returns without telling the delegate anything. Row
// and label can differ: with the default list and a stored 3, the wheel goes to row 10 (0.5) while
// the label and the delegate get 3.
void Kiplo_AdjustCommonSlider::loadSliderValue()
{
    if (saveKey.empty() || !picker_)
        return;
    float value = 0.5f;
    // A number of any kind; anything else (text, a Boolean, not a finite number) reads as 0.5.
    if (const auto stored = UserDefaults::standard().object(saveKey); stored && stored->isNumber()) {
        const double v = stored->coerceDouble();
        if (std::isfinite(v))
            value = float(v);
    }
    int row = rowOf(sliderValues_, value);
    if (row < 0)
        row = rowOf(sliderValues_, 0.5f);
    picker_->selectRow(std::max(row, 0), false);
    valueToText(value);
}

void Kiplo_AdjustCommonSlider::resetToDefaultValue() { scrollToValue(defaultValue); }

void Kiplo_AdjustCommonSlider::scrollToValue(float value)
{
    const int row = rowOf(sliderValues_, value);
    if (row < 0) {
        log("지정된 기본값이 슬라이더 범위를 벗어났습니다.");
        return;
    }
    currentValue_ = value;
    if (picker_) {
        picker_->selectRow(row, false);
        showText(value);
        tellDelegate(value);
        log("기본값으로 스크롤 설정되었습니다.");
    } else {
        // Before the first layout there is no wheel to move: only currentValue_ and the label
        // change, and the delegate is not called.
        label_ = prefix_ + QLatin1Char(' ') + QString::fromStdString(toText(value));
        update();
    }
    log("기본값 " + toText(value) + "로 설정되었습니다.");
}

// ---- the wheel

void Kiplo_AdjustCommonSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can come before the slider is shown, when the host may still be setting the key and
    // flags; the first layout then waits for showEvent.
    if (isVisible())
        layoutSubviews();
    placePicker();
}

void Kiplo_AdjustCommonSlider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutSubviews();
}

void Kiplo_AdjustCommonSlider::layoutSubviews()
{
    if (isPickerViewSetupDone_)
        return;
    // Must precede setupPickerView, which looks up the restored value's row. With 0 … 1 reversed,
    // row 0 is 1 and row 20 is 0.
    if (reversedUI)
        std::reverse(sliderValues_.begin(), sliderValues_.end());
    // Set before the wheel is built, so a layout re-entered from the delegate call during
    // restoring returns at once and no second wheel is made.
    isPickerViewSetupDone_ = true;
    setupPickerView();
    log("Kiplo_AdjustCommonSlider layoutSubviews");
    updateLabelRotation();
}

// Both orientations take the length from the height. A vertical slider 300 high gets a strip of
// 380, from −40 to 340; a horizontal one 60 high gets a strip 140 long, centred 5 below the
// middle.
QRectF Kiplo_AdjustCommonSlider::pickerFrame() const
{
    const QPointF c = QRectF(rect()).center();
    const double length = height() + kPickerOverhang;
    if (orientation_ == SliderOrientation::vertical)
        return QRectF(c.x() - kVerticalPickerWidth / 2, c.y() - length / 2, kVerticalPickerWidth, length);
    // Made as a vertical wheel and turned a quarter: it runs across, as long as the slider is high.
    const QPointF centre = c + QPointF(0, kHorizontalPickerDrop);
    return QRectF(centre.x() - length / 2, centre.y() - kHorizontalPickerWidth / 2, length, kHorizontalPickerWidth);
}

// For a vertical slider of 100 by 300 the box spans x 8 to 42 and y 138 to 162; centred on the
// badge it moves right by 25. A horizontal label takes the full width, its centre 25 above the
// middle.
QRectF Kiplo_AdjustCommonSlider::labelFrame() const
{
    const QPointF c = QRectF(rect()).center();
    if (orientation_ == SliderOrientation::vertical) {
        const QPointF centre = valueTextAlignCenter ? c : c - QPointF(kLabelOffset, 0);
        return QRectF(centre - QPointF(kVerticalLabel.width() / 2, kVerticalLabel.height() / 2), kVerticalLabel);
    }
    return QRectF(0, c.y() - kLabelOffset - kHorizontalLabelHeight / 2, width(), kHorizontalLabelHeight);
}

void Kiplo_AdjustCommonSlider::setupPickerView()
{
    const bool horizontal = orientation_ == SliderOrientation::horizontal;
    RulerWheelRows rows;
    // Reads the list at call time, so replacing sliderValues_ needs a reload and not a new wheel.
    rows.count = [this] { return int(sliderValues_.size()); };
    rows.paint = [this](QPainter& p, const QRectF& frame, int index) { paintRow(p, frame, index); };
    rows.picked = [this](int row) { didSelectRow(row); };
    makeWheel(horizontal, rowHeight, std::move(rows));
    picker_->setForegroundPainter([this](QPainter& p) { paintLabel(p); });
    picker_->setDoubleTapHandler([this](QPointF) { resetToDefaultValue(); });
    placePicker();
    loadSliderValue();
    // Connected after the stored value is restored, so movement caused by restoring cannot reach
    // rowsMoved.
    picker_->setRowsMovedHandler([this] { rowsMoved(); });
}

void Kiplo_AdjustCommonSlider::placePicker()
{
    if (!picker_)
        return;
    picker_->setGeometry(rect());
    picker_->setStripFrame(pickerFrame());
}

void Kiplo_AdjustCommonSlider::paintRow(QPainter& p, const QRectF& frame, int index) const
{
    const RulerTick tick = rulerTick(frame, index, orientation_ == SliderOrientation::horizontal);
    // Multiplied rather than set, so that opacity already applied by the wheel is kept.
    p.setOpacity(p.opacity() * tick.opacity);
    p.fillRect(tick.rect, Qt::white);
}

void Kiplo_AdjustCommonSlider::paintLabel(QPainter& p) const
{
    const QRectF frame = labelFrame();
    // The origin moves to the label's centre before the turn, so the text spins in place instead
    // of swinging round the slider's corner.
    p.translate(frame.center());
    p.rotate(labelRotation_ * 180 / std::numbers::pi);
    const QRectF box(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
    if (valueTextAlignCenter && orientation_ == SliderOrientation::vertical) {
        QPainterPath badge;
        badge.addRoundedRect(box, kBadgeRadius, kBadgeRadius);
        p.fillPath(badge, KiploTheme::red());
        // Keeps a text wider than the 34-point badge from running past its rounded edge.
        p.setClipPath(badge);
    }
    p.setFont(KiploViewTheme::font(kLabelFont));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

// ---- the user's rows

void Kiplo_AdjustCommonSlider::rowsMoved()
{
    // Until the first pick, movement must not overwrite the stored value. After it, a turning
    // wheel updates only the store; the delegate and currentValue_ wait for the pick.
    if (!storesWhileScrolling() || !didSelected_ || !picker_)
        return;
    if (const auto value = newValueUnderCentre(sliderValues_, lastSendValue_))
        store(*value);
}

// Storing comes before the delegate call, so a delegate that reads the settings finds the new
// value there.
void Kiplo_AdjustCommonSlider::didSelectRow(int row)
{
    if (row < 0 || std::size_t(row) >= sliderValues_.size())
        return;
    const float value = sliderValues_[std::size_t(row)];
    didSelected_ = true;
    lastSendValue_ = value;
    store(value);
    currentValue_ = value;
    showText(value);
    tellDelegate(value);
    log("Kiplo_AdjustCommonSlider didSelectRow : " + std::to_string(row));
    runOnMainAfter(this, kPickLogDelay, [this] {
        // Asks the wheel again instead of reusing row, because it may have been turned during the
        // delay.
        const int shown = selectedRow();
        if (shown >= 0 && std::size_t(shown) < sliderValues_.size())
            log("Kiplo_AdjustCommonSlider selected row " + std::to_string(shown) + " : " +
                toText(sliderValues_[std::size_t(shown)]));
    });
}

// ---- turning

void Kiplo_AdjustCommonSlider::deviceDidRotate() { updateLabelRotation(); }

void Kiplo_AdjustCommonSlider::updateLabelRotation()
{
    if (!autoRotateUI)
        return;
    // No angle for an orientation leaves the label at its last turn. The angle is in radians;
    // paintLabel converts it, π/2 becoming 90 degrees.
    if (const auto angle = editorRotation(MotionProvider::shared().deviceOrientation(), std::numbers::pi)) {
        labelRotation_ = *angle;
        if (picker_)
            picker_->update();
    }
}

// ---- the kinds

Kiplo_AdjustCustomSlider::Kiplo_AdjustCustomSlider(SliderOrientation orientation, QWidget* parent)
    : Kiplo_AdjustCommonSlider(orientation, parent)
{
}

void Kiplo_AdjustCustomSlider::setRange(float minimum, float maximum, float step)
{
    takeSignedRows(minimum, maximum, step, false);
}

// Unlike the base setRange, this only replaces the list: the label stays and the delegate hears
// nothing.
void Kiplo_AdjustCustomSlider::takeSignedRows(float minimum, float maximum, float step, bool maximumFirst)
{
    std::vector<float> rows = rulerRows(minimum, maximum, step);
    if (rows.empty())
        return;
    if (maximumFirst)
        std::reverse(rows.begin(), rows.end());
    takeRows(std::move(rows));
    log("self.sliderValues : " + rowsDescription(sliderValues_));
}

QString Kiplo_AdjustCustomSlider::valueText(float value) const { return signedRulerText(value); }

Kiplo_AdjustSpeedSlider::Kiplo_AdjustSpeedSlider(SliderOrientation orientation, QWidget* parent)
    : Kiplo_AdjustCommonSlider(orientation, parent)
{
}

QString Kiplo_AdjustSpeedSlider::valueText(float value) const
{
    log(toText(value) + "x");
    return Kiplo_AdjustCommonSlider::valueText(value);
}

Kiplo_ToneSlider::Kiplo_ToneSlider(SliderOrientation orientation, QWidget* parent)
    : Kiplo_AdjustCustomSlider(orientation, parent)
{
}

// For −1 … 1 by 0.1, row 0 is 1, row 10 is 0 and row 20 is −1.
void Kiplo_ToneSlider::setRange(float minimum, float maximum, float step)
{
    takeSignedRows(minimum, maximum, step, true);
}

void Kiplo_ToneSlider::paintRow(QPainter& p, const QRectF& frame, int index) const
{
    if (index < 0 || std::size_t(index) >= sliderValues_.size())
        return;
    const QColor colour = toQColor(VideoEditor_Filter_Temperature::paletteColor(sliderValues_[std::size_t(index)]));
    const QPointF c = frame.center();
    // In a row of 15 points the 8-point band leaves 3.5 free on either side, so neighbouring
    // colours stay apart.
    const QRectF band = orientation() == SliderOrientation::horizontal
                            ? QRectF(c.x() - kToneBand / 2, frame.top(), kToneBand, frame.height())
                            : QRectF(frame.left(), c.y() - kToneBand / 2, frame.width(), kToneBand);
    p.fillRect(band, colour);
}

} // namespace kiplo
