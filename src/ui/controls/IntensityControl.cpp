/*
 * Draws a ruler from two stacked children: a wheel picker with the ticks and, over it, a
 * transparent overlay with the red indicator and the label. A chosen step comes from the picker
 * into handleValueChanged, which turns it into a fraction, stores it, reports it and repaints the
 * overlay. The label takes its own path: it reads the bound index at paint time and maps that step
 * into the range. Both children are placed by hand on resize, from the same frame functions the
 * overlay paints with.
 */
#include "ui/controls/IntensityControl.h"

#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kiplo {

// Works around the frame's centre as origin. The quarter turn lays the 2 by 24 bar flat, 24 wide
// and 2 tall; a caller that wants it upright has to turn the painter back first.
void IntensityCell::paint(QPainter& painter, const QRectF& frame)
{
    painter.save();
    painter.translate(frame.center());
    painter.rotate(90);
    painter.fillRect(QRectF(-1, -12, 2, 24), Qt::white);
    painter.restore();
}

// A widget of its own so that it paints above the picker's ticks. It lets mouse events through, or
// it would block dragging the picker beneath it, and it keeps no values: frames and text are asked
// of the ruler at each paint.
class IntensityControl_horizon::Overlay : public QWidget {
public:
    explicit Overlay(IntensityControl_horizon* ruler) : QWidget(ruler), ruler_(ruler)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = KiploUITheme::red();
        const QRectF indicator = ruler_->indicatorFrame();
        p.fillRect(QRectF(indicator.center().x() - 2, indicator.top(), 4, 24), red);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QRectF(indicator.center().x() - 3, indicator.top() + 24, 6, 6));

        const QRectF label = ruler_->labelFrame();
        // Text wider than the 30-point label is cut here and does not run over the ticks.
        p.setClipRect(label);
        p.setPen(Qt::white);
        p.setFont(KiploViewTheme::font(12));
        p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, ruler_->labelText());
    }

private:
    IntensityControl_horizon* ruler_;
};

IntensityControl_horizon::IntensityControl_horizon(Binding<int> indexBasic, std::vector<int> items,
                                                   std::function<void(double)> valueChangedCallBack,
                                                   double minValue, double maxValue, bool liveUpdate,
                                                   QWidget* parent)
    : QWidget(parent),
      indexBasic_(std::move(indexBasic)),
      items_(std::move(items)),
      valueChangedCallBack_(std::move(valueChangedCallBack)),
      liveUpdate_(liveUpdate),
      minValue_(minValue),
      maxValue_(maxValue)
{
    auto cell = [](const int&) -> CellPainter {
        // The cell turns its tick back a quarter, so the bar stands upright.
        return [](QPainter& p, const QRectF& frame) {
            p.save();
            // Moving to the centre, turning and moving back keeps the frame in place, so only the
            // direction of the bar changes.
            p.translate(frame.center());
            p.rotate(-90);
            p.translate(-frame.center());
            IntensityCell::paint(p, frame);
            p.restore();
        };
    };
    picker_ = WheelPicker<int>(indexBasic_, items_, cell)
                  .contentWidthOption(WidthOption::Fixed(16))
                  .sizeFactor(0.01)
                  .alphaFactor(0.1)
                  .isLiveUpdate(liveUpdate_)
                  .onValueChanged([this](const int& step) { handleValueChanged(step); })
                  .build(this);
    overlay_ = new Overlay(this);
    // The index can also be changed through the binding by its owner, without a report from the
    // picker; observing it keeps the label in step in that case.
    indexObserver_ = indexBasic_.observe([this](const int&) { overlay_->update(); });
    setMinimumHeight(60);
}

IntensityControl_horizon::~IntensityControl_horizon() = default;

QString valueText(double value, double minValue, double maxValue)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text;
    // A range exactly 10 wide still gets decimals; only wider ones are written as whole numbers.
    if (std::abs(maxValue - minValue) > 10) {
        text = QString::asprintf("%.0f", value);
    } else {
        text = QString::asprintf("%.2f", value);
        static const QRegularExpression leadingZeros(QStringLiteral("^0+"));
        static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
        static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
        // The order matters: zeros go before the point, so that the point shields the whole part.
        // 0.70 becomes .70, then .7; 10.00 becomes 10. and then 10, keeping its zero. A negative
        // value keeps its leading zero, as in -0.5, because the text starts with the minus sign.
        text.remove(leadingZeros);
        text.remove(trailingZeros);
        text.remove(trailingPoint);
    }
    // A value that rounds to zeros would otherwise lose every digit ("", "-", "-0").
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    if (!text.contains(nonZeroDigit))
        return QStringLiteral("0");
    return text;
}

// Linear mapping: a fraction of 0.25 in the range -1 to 1 is -1 + 2 × 0.25 = -0.5.
QString IntensityControl_horizon::formattedValue(double fraction, double minValue, double maxValue)
{
    return valueText(minValue + (maxValue - minValue) * fraction, minValue, maxValue);
}

std::optional<int> IntensityControl_horizon::labelIndex(int indexBasic, std::size_t count)
{
    if (count == 0)
        return std::nullopt;
    // With 21 items an index of 25 gives 20 and one of -3 gives 0, so the result can be used to
    // index the list directly.
    return std::max(std::min(indexBasic, int(count) - 1), 0);
}

// Divides by the last position, not the count, so that step 20 of 21 gives 1 and step 7 gives
// 0.35. It works on the step's value and does not clamp: the result stays within 0 to 1 only if
// the values do within 0 to count - 1.
double IntensityControl_horizon::reportedFraction(int stepValue, std::size_t count)
{
    if (count < 2)
        return 0;
    return double(stepValue) / double(count - 1);
}

void IntensityControl_horizon::setRange(double minValue, double maxValue)
{
    minValue_ = minValue;
    maxValue_ = maxValue;
    overlay_->update();
}

QString IntensityControl_horizon::labelText() const
{
    const auto index = labelIndex(indexBasic_.get(), items_.size());
    if (!index)
        return {};
    // The factor 0.05 is 1 / 20, so label and report agree for the steps 0 to 20: step 14 is 0.7
    // in both. A different number of steps needs another factor here.
    return formattedValue(items_[std::size_t(*index)] * 0.05, minValue_, maxValue_);
}

void IntensityControl_horizon::handleValueChanged(int stepValue)
{
    const double fraction = reportedFraction(stepValue, items_.size());
    // Stored before the callback runs, so an owner that asks intensity() from inside it gets the
    // new fraction.
    intensity_ = fraction;
    if (valueChangedCallBack_)
        valueChangedCallBack_(fraction);
    overlay_->update();
}

// Leaves the lowest 20 points to the label; the limit keeps the height from going negative in a
// very short widget.
QRectF IntensityControl_horizon::pickerFrame() const
{
    return QRectF(0, 0, width(), std::max(0, height() - 20));
}

QRectF IntensityControl_horizon::indicatorFrame() const
{
    // A 4 × 24 bar over a 6-point dot, 24 points above the bottom.
    return QRectF(width() / 2.0 - 3, height() - 24 - 30, 6, 30);
}

QRectF IntensityControl_horizon::labelFrame() const
{
    // At a height of 60 the label spans 44 to 56, below the picker, which ends at 40, and the
    // indicator, which ends at 36.
    return QRectF(width() / 2.0 - 15, height() - 4 - 12, 30, 12);
}

void IntensityControl_horizon::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    picker_->setGeometry(pickerFrame().toRect());
    overlay_->setGeometry(rect());
    // The overlay covers the whole widget and must stay on top, or the ticks would hide the
    // indicator.
    overlay_->raise();
}

// The frame belongs to `parent`; without one the caller owns it, and the ruler goes with the
// frame.
StepRuler makeStepRuler(Binding<int> step, std::function<void(double)> report, StepRulerOptions options,
                        QWidget* parent)
{
    StepRuler out;
    out.frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(out.frame);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<int> steps(21);
    for (int i = 0; i < 21; ++i)
        steps[std::size_t(i)] = i;
    out.ruler = new IntensityControl_horizon(std::move(step), std::move(steps), std::move(report), options.minValue,
                                             options.maxValue, false, out.frame);
    out.ruler->spacing = 0;
    out.ruler->cellWidth = options.cellWidth;
    // Changes only the stored fraction: neither the bound step nor the label moves, and nothing is
    // reported.
    out.ruler->setStartingIntensity(0.7);
    layout->addWidget(out.ruler);
    out.frame->setFixedHeight(60);
    return out;
}

} // namespace kiplo
