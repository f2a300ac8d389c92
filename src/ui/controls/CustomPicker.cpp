/*
 * Connects a wheel of values to a delegate, and separately shows a value's share of its range as
 * an arc. setRange() fills data, the wheel draws its rows from it and hands back row numbers, and
 * picked() and rowsMoved() turn those into values for slider_delegate. On the gauge side,
 * updateGauge() waits, stores a ratio in progress and lets updateProgress() move the painted
 * stroke to it.
 */
#include "ui/controls/CustomPicker.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/RulerValues.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/HexColor.h"
#include "ui/util/ViewAlpha.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr int kSteps = 20;
constexpr int kDecimals = 2;
constexpr double kGaugeDelay = 0.3;
constexpr double kStrokeSeconds = 0.01;
constexpr double kSymbolInset = 10;
constexpr double kContentAlpha = 0.5;
} // namespace

// ---- CustomPicker

CustomPicker::CustomPicker(QWidget* parent) : QWidget(parent)
{
    WheelPickerModel model;
    // The cells are built from data at the time the model asks for them, so data has to be
    // replaced before reloadItems() is called. Each painter captures its row number and nothing
    // else, so it holds no reference into the vector.
    model.cells = [this] {
        std::vector<CellPainter> cells;
        for (std::size_t i = 0; i < data.size(); ++i)
            cells.push_back([i](QPainter& p, const QRectF& row) {
                // rowLine() answers in the row's own coordinates; the shift puts the line where
                // the row is being drawn.
                p.fillRect(rowLine(int(i), row.width()).translated(row.topLeft()), Qt::white);
            });
        return cells;
    };
    model.report = [this](int row) { picked(row); };
    model.reports = true;
    picker_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                  WheelPickerSettings::platformPicker(WheelPickerOrientation::vertical, rowHeight),
                                  WheelPickerStart{}, this);
    picker_->setRowsMovedHandler([this] { rowsMoved(); });
    picker_->setGeometry(rect());
}

CustomPicker::~CustomPicker()
{
    // The wheel is a child widget, deleted by the QWidget base after this class's own members are
    // gone. Its handler captures this, so it is cleared while the object is still whole.
    picker_->setRowsMovedHandler({});
}

void CustomPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    picker_->setGeometry(rect());
}

QRectF CustomPicker::rowLine(int row, double width)
{
    // Both kinds of line are centred at 10, the middle of a 20-point row: 9 + 2 / 2 and 9.5 + 1 /
    // 2. In a row 60 wide the even line is 44 long and the odd one 40.
    if (row % 2 == 0)
        return QRectF(8, 9, std::max(0.0, width - 16), 2);
    return QRectF(10, 9.5, std::max(0.0, width - 20), 1);
}

int CustomPicker::selectedRow() const { return picker_->selectedRow(); }

void CustomPicker::setRange(float minimum, float maximum)
{
    // Refused bounds become an empty list, so they leave by the same exit as a range that yields
    // no rows, before any member has changed.
    const std::vector<float> rows = std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum
                                        ? roundedRows(rulerRows(minimum, maximum, (maximum - minimum) / kSteps), kDecimals)
                                        : std::vector<float>{};
    if (rows.empty()) {
        log(title + " : setRange ignored (" + toText(minimum) + " … " + toText(maximum) + ")");
        return;
    }
    min = minimum;
    max = maximum;
    data = rows;
    log(title + " : " + rowsDescription(data));
    // Reloaded before selecting, because the index from nearestRow() refers to the new data.
    picker_->reloadItems();
    // A selection made here is not the user's: nothing is reported.
    picker_->selectRow(data.size() == 1 ? 0 : nearestRow(data, value), true);
}

void CustomPicker::picked(int row)
{
    // data is public and can be replaced without a reload of the wheel, so a row is checked before
    // it serves as an index.
    if (row < 0 || std::size_t(row) >= data.size())
        return;
    value = data[std::size_t(row)];
    if (title == "Bright")
        log("Bright pickerView : " + toText(value));
    if (slider_delegate)
        slider_delegate->valueChanged(*this, value);
}

void CustomPicker::rowsMoved()
{
    const int row = picker_->selectedRow();
    // value is not written here: the delegate hears what passes the centre, and picked() stores
    // the choice.
    if (slider_delegate && row >= 0 && std::size_t(row) < data.size())
        slider_delegate->scrolling(data[std::size_t(row)]);
}

// ---- CustomGaugeView

CustomGaugeView::CustomGaugeView(QWidget* parent) : QWidget(parent)
{
    // Every step of the animated stroke repaints, so updateProgress() needs no update() of its
    // own.
    connect(&strokeEnd_, &AnimatedValue::changed, this, [this] { update(); });
}

CustomGaugeView::~CustomGaugeView() = default;

void CustomGaugeView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void CustomGaugeView::updateProgress()
{
    strokeEnd_.animateTo(progress, AnimationCurve::easeInOut(kStrokeSeconds));
}

void CustomGaugeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath disc;
    disc.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    p.fillPath(disc, colorHexValue("#242424"));
    // A stroke that is not a number must be replaced first, as std::clamp would pass it through.
    const double end = std::clamp(std::isfinite(strokeEnd()) ? strokeEnd() : 0.0, 0.0, 1.0);
    if (end <= 0)
        return;
    // The stroke reaches half its width beyond this circle, so it ends 0.75 short of the edge. A
    // view 40 wide gives a radius of 20 - 1.5 = 18.5.
    const double radius = std::min(bounds.width(), bounds.height()) / 2 - lineWidth;
    if (radius <= 0)
        return;
    const QRectF circle(bounds.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath arc;
    // From the top, clockwise (the painter's angles run counter-clockwise from three o'clock).
    arc.arcMoveTo(circle, 90);
    arc.arcTo(circle, 90, -360 * end);
    QPen pen(Qt::white, lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    p.strokePath(arc, pen);
}

// ---- ImageEffectCell

ImageEffectCell::ImageEffectCell(QWidget* parent)
    : QWidget(parent), contentView_(new QWidget(this)), imageView_(new BundleImageView({}, contentView_)),
      gaugeView_(new CustomGaugeView(contentView_))
{
    // The gauge is created after the symbol under the same parent and would otherwise cover it.
    gaugeView_->lower();
    log("ImageEffectCell setupViews : " + toText(1.0));
    setAlpha(contentView_, kContentAlpha);
}

ImageEffectCell::~ImageEffectCell() = default;

void ImageEffectCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    contentView_->setGeometry(rect());
    // The content view is sized first, since both children take their geometry from its rect.
    gaugeView_->setGeometry(contentView_->rect());
    const int inset = int(kSymbolInset);
    imageView_->setGeometry(contentView_->rect().adjusted(inset, inset, -inset, -inset));
}

double ImageEffectCell::gaugeRatio(float minimum, float maximum, float value)
{
    // Written as a negation so that a bound that is not a number also gives 0; the division below
    // then has a positive divisor.
    if (!(minimum < maximum))
        return 0;
    // From -100 to 100, a value of 50 gives 150 / 200 = 0.75, and 130 is held to 100 and gives 1.
    const float v = std::isnan(value) ? minimum : std::clamp(value, minimum, maximum);
    return double(v - minimum) / double(maximum - minimum);
}

void ImageEffectCell::updateGauge(float minimum, float maximum, float value)
{
    if (!(minimum < maximum) || !std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    min = minimum;
    max = maximum;
    // The arguments are captured by copy, so a delayed run shows what its own call asked for even
    // if min and max have changed since.
    runOnMainAfter(this, kGaugeDelay, [this, minimum, maximum, value] {
        gaugeView_->progress = gaugeRatio(minimum, maximum, value);
        // A dark disc behind the symbol.
        gaugeView_->setCornerRadius(gaugeView_->height() / 2.0);
        gaugeView_->updateProgress();
    });
}

} // namespace kiplo
