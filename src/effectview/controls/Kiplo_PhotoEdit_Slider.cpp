/*
 * Turns a range and step into a list of values and shows it as a turning strip of ticks with a
 * text label painted over it. setSliderRange fills the list, has a new wheel made and selects the
 * starting row; from then on the wheel calls back here for the row count, the ticks, the label,
 * the user's picks and its movement. Row indices tie the two together: both reporting paths look a
 * row up in sliderValues_ and update lastSendValue_ before the delegate hears of it. The label is
 * placed in two passes, a base position first and then the device's turn, which replaces it when
 * there is an angle.
 */
#include "effectview/controls/Kiplo_PhotoEdit_Slider.h"

#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/RulerWheel.h"
#include "platform/Log.h"
#include "ui/controls/RulerValues.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
// The extra length for both ends together, so the strip passes each end by 40.
constexpr double kPickerOverhang = 80;
constexpr double kPickerWidth = 30;
constexpr double kWidePickerWidth = 40;
constexpr double kLabelOffset = 25;
constexpr double kHorizontalLabelHeight = 40;
// The label on its side (a portrait device) and lying (landscape).
const QSizeF kStandingLabel(24, 80);
const QSizeF kLyingLabel(80, 24);
constexpr double kPortraitLabelShift = 32;
constexpr double kBadgeRadius = 4;
constexpr double kLabelFont = 12;
} // namespace

Kiplo_PhotoEdit_Slider::Kiplo_PhotoEdit_Slider(SliderOrientation orientation, QWidget* parent)
    : RulerWheelHost(parent), orientation_(orientation)
{
}

Kiplo_PhotoEdit_Slider::~Kiplo_PhotoEdit_Slider() = default;

void Kiplo_PhotoEdit_Slider::setSliderRange(float value, float minimum, float maximum, float step)
{
    // Checked before any member is written, so on the early return the old values and the old
    // wheel still match each other.
    std::vector<float> rows = rulerRows(minimum, maximum, step);
    if (rows.empty()) {
        log("잘못된 범위 또는 스텝 값입니다.");
        return;
    }
    // Lowered while the wheel is replaced and positioned, which makes rowsMoved() ignore movement
    // caused by that; it goes up again once the row is selected.
    didSelected_ = false;
    std::reverse(rows.begin(), rows.end());
    // The values must be in place before rebuildPicker(), whose count callback reads them. For 0 …
    // 1 by 0.5 the rows are 1, 0.5, 0, so a starting value of 0.5 selects row 1.
    sliderValues_ = std::move(rows);
    rebuildPicker();
    // A negative result from nearestRow() is raised to 0, the row of the highest value.
    picker_->selectRow(std::max(nearestRow(sliderValues_, value), 0), false);
    didSelected_ = true;
}

QRectF Kiplo_PhotoEdit_Slider::pickerFrame() const
{
    // Centred on the slider: a vertical one 200 high gets a strip 280 long, from y = −40 to y =
    // 240.
    const QPointF c = QRectF(rect()).center();
    const double length = height() + kPickerOverhang;
    const double thickness = orientation_ == SliderOrientation::vertical && valueTextAlignCenter ? kWidePickerWidth
                                                                                                 : kPickerWidth;
    if (orientation_ == SliderOrientation::vertical)
        return QRectF(c.x() - thickness / 2, c.y() - length / 2, thickness, length);
    return QRectF(c.x() - length / 2, c.y() - thickness / 2, length, thickness);
}

void Kiplo_PhotoEdit_Slider::rebuildPicker()
{
    RulerWheelRows rows;
    rows.count = [this] { return int(sliderValues_.size()); };
    rows.paint = [this](QPainter& p, const QRectF& frame, int index) {
        const RulerTick tick = rulerTick(frame, index, orientation_ == SliderOrientation::horizontal);
        // Multiplied into the painter's current opacity, so a fade already set on the painter is
        // kept.
        p.setOpacity(p.opacity() * tick.opacity);
        p.fillRect(tick.rect, Qt::white);
    };
    rows.picked = [this](int row) { didSelectRow(row); };
    makeWheel(orientation_ == SliderOrientation::horizontal, rowHeight, std::move(rows));
    // makeWheel() has just put a new object in picker_, so the strip frame, the label painter and
    // the movement handler have to be set again on every rebuild.
    picker_->setStripFrame(pickerFrame());
    picker_->setForegroundPainter([this](QPainter& p) { paintLabel(p); });
    picker_->setRowsMovedHandler([this] { rowsMoved(); });
    // The order matters: placeLabel() resets the rotation to 0 and would wipe out the turn if it
    // ran second.
    placeLabel();
    applyOrientation();
}

void Kiplo_PhotoEdit_Slider::placeLabel()
{
    const QPointF c = QRectF(rect()).center();
    labelRotation_ = 0;
    if (orientation_ == SliderOrientation::vertical) {
        // With a slider 60 × 200 the centre is (30, 100); an uncentred label moves to (5, 100) and
        // its 24 × 80 frame covers x −7 … 17 and y 60 … 140.
        const QPointF centre = valueTextAlignCenter ? c : c - QPointF(kLabelOffset, 0);
        labelFrame_ = QRectF(centre - QPointF(kStandingLabel.width() / 2, kStandingLabel.height() / 2), kStandingLabel);
        labelBackground_ = valueTextAlignCenter;
        return;
    }
    // A band of full width whose middle lies 25 above the centre: at height 100 it runs from y = 5
    // to y = 45.
    labelFrame_ = QRectF(0, c.y() - kLabelOffset - kHorizontalLabelHeight / 2, width(), kHorizontalLabelHeight);
    labelBackground_ = false;
}

void Kiplo_PhotoEdit_Slider::applyOrientation()
{
    const DeviceOrientation o = MotionProvider::shared().deviceOrientation();
    // An orientation without an angle leaves the label as it stands: the last turn after a device
    // change, or the base position when placeLabel() has just run.
    const auto angle = editorRotation(o, std::numbers::pi);
    if (!angle)
        return;
    const QPointF c = QRectF(rect()).center();
    labelRotation_ = *angle;
    if (isPortrait(o)) {
        const QPointF centre = c + QPointF(kPortraitLabelShift, 0);
        labelFrame_ = QRectF(centre - QPointF(kStandingLabel.width() / 2, kStandingLabel.height() / 2), kStandingLabel);
        labelBackground_ = false;
    } else {
        labelFrame_ = QRectF(c - QPointF(kLyingLabel.width() / 2, kLyingLabel.height() / 2), kLyingLabel);
        labelBackground_ = true;
    }
    update();
    // The label is drawn by the wheel's foreground painter, so repainting the slider alone does
    // not ask the wheel for a new label.
    if (picker_)
        picker_->update();
}

void Kiplo_PhotoEdit_Slider::deviceDidRotate() { applyOrientation(); }

void Kiplo_PhotoEdit_Slider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the wheel, so it is resized by hand. Before the first setSliderRange()
    // there is none, and only the label's geometry is worked out.
    if (picker_) {
        picker_->setGeometry(rect());
        picker_->setStripFrame(pickerFrame());
        placeLabel();
    }
    applyOrientation();
}

void Kiplo_PhotoEdit_Slider::paintLabel(QPainter& p) const
{
    const QPointF c = labelFrame_.center();
    // The frame is the label's box on screen; turned a quarter, the label's own box is its
    // transpose.
    const bool quarter = std::abs(std::abs(labelRotation_) - std::numbers::pi / 2) < 1e-6;
    // A 24 × 80 frame turned by −π/2 gives an own box of 80 × 24, so the text runs along the long
    // side. The comparison has a tolerance because the angles are floating-point radians.
    const QSizeF own = quarter ? labelFrame_.size().transposed() : labelFrame_.size();
    // The origin goes to the label's centre before the rotation, so the label turns about its own
    // middle and the box can be laid out around (0, 0).
    p.translate(c);
    p.rotate(labelRotation_ * 180 / std::numbers::pi);
    const QRectF box(-own.width() / 2, -own.height() / 2, own.width(), own.height());
    if (labelBackground_) {
        QPainterPath badge;
        badge.addRoundedRect(box, kBadgeRadius, kBadgeRadius);
        p.fillPath(badge, KiploTheme::red());
        p.setClipPath(badge);
    }
    p.setFont(KiploViewTheme::font(kLabelFont));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

void Kiplo_PhotoEdit_Slider::setText(const QString& text)
{
    label_ = text;
    update();
    if (picker_)
        picker_->update();
}

QString Kiplo_PhotoEdit_Slider::valueTextFor(float value)
{
    // Traced: 0.5 gives "0.50", ".50", ".5"; 10 gives "10.00", "10.", "10"; 0.999 rounds to "1.00"
    // and ends as "1".
    QString text = QString::asprintf("%.2f", double(value));
    // Below 1 the leading zero goes; the minus of a negative value stays ("-.5").
    if (value < 1) {
        if (text.startsWith(QLatin1String("-0")))
            text.remove(1, 1);
        else if (text.startsWith(QLatin1Char('0')))
            text.remove(0, 1);
    }
    // The point stops this loop, so zeros of the whole part survive; that is why the point is
    // removed only afterwards.
    while (text.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char('.')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Zero loses all its characters on the way ("0.00", ".00", ".", empty), and −0.001 is left
    // with only its minus; both read "0".
    if (text.isEmpty() || text == QLatin1String("-"))
        return QStringLiteral("0");
    return text;
}

void Kiplo_PhotoEdit_Slider::valueToText(float value) { setText(valueTextFor(value)); }

void Kiplo_PhotoEdit_Slider::rowsMoved()
{
    // The user's wheel turning; rows placed by code (a new range, a layout) report nothing.
    if (!didSelected_ || !isLiveUpdateMode || !picker_ || !picker_->isDragging())
        return;
    // lastSendValue_ is passed by reference and takes the new value, so many small movements
    // within one row give one report.
    const auto value = newValueUnderCentre(sliderValues_, lastSendValue_);
    if (value && delegate)
        delegate->sliderValueChanged(*value);
}

void Kiplo_PhotoEdit_Slider::didSelectRow(int row)
{
    // The row comes from the wheel, so it is checked against the current values before it is used
    // as an index.
    if (row < 0 || std::size_t(row) >= sliderValues_.size()) {
        log("Index out of range");
        return;
    }
    const float value = sliderValues_[std::size_t(row)];
    didSelected_ = true;
    // There is no comparison with the last value here: a pick is reported even if the live path
    // has just sent the same value, and also when live mode is off.
    lastSendValue_ = value;
    if (delegate)
        delegate->sliderValueChanged(value);
}

} // namespace kiplo
