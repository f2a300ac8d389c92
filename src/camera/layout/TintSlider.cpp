#include "camera/layout/TintSlider.h"

#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr int kRows = 21;
constexpr float kFirstValue = -100;
constexpr float kStep = 10;
constexpr double kTickSpacing = 6;
constexpr double kLabelWidth = 30;
} // namespace

TintSlider::TintSlider(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < kRows; ++i)
        data_.push_back(kFirstValue + kStep * float(i));
    row_ = dragStartRow_ = nearestRow(0);
    DragTrackerOptions options;
    options.axis = DragAxis::horizontal;
    options.threshold = 3;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { dragStartRow_ = row_; };
    handlers.changed = [this](double translation) {
        delegateEnable = true;
        // Right lowers the tint, as the wheel's rows run the other way.
        pick(dragStartRow_ - int(std::trunc(translation / kStepLength)));
    };
    handlers.doubleTapped = [this](QPointF) { handleDoubleTap(); };
    tracker_ = new DragTracker(this, options, handlers);
}

TintSlider::~TintSlider() = default;

QString TintSlider::labelText() const { return QString::number(int(std::trunc(value() * 0.1f))); }

int TintSlider::nearestRow(float value) const
{
    int best = 0;
    for (int i = 1; i < int(data_.size()); ++i)
        if (std::abs(data_[std::size_t(i)] - value) < std::abs(data_[std::size_t(best)] - value))
            best = i;
    return best;
}

void TintSlider::selectValue(float value)
{
    row_ = nearestRow(value);
    update();
}

void TintSlider::handleDoubleTap() { pick(nearestRow(0)); }

void TintSlider::pick(int row)
{
    row = std::clamp(row, 0, int(data_.size()) - 1);
    if (row == row_)
        return;
    row_ = row;
    update();
    if (delegate && delegateEnable)
        delegate->tintSliderChanged(value());
}

void TintSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double midX = width() / 2.0, h = height();
    // Ticks around the chosen position, which sits under the centre mark, lower values left;
    // the value ÷ 10 above the mark.
    for (int i = 0; i < int(data_.size()); ++i) {
        const double x = midX + (i - row_) * kTickSpacing;
        if (x < 0 || x > width())
            continue;
        const bool zero = data_[std::size_t(i)] == 0;
        p.fillRect(QRectF(x - 0.5, h * (zero ? 0.55 : 0.65), 1, h * (zero ? 0.45 : 0.35)), QColor(255, 255, 255, zero ? 220 : 140));
    }
    p.fillRect(QRectF(midX - 1, h * 0.5, 2, h * 0.5), QColor(0xE2, 0x09, 0x12));
    const QRectF label(midX - kLabelWidth / 2, 0, kLabelWidth, h * 0.5);
    p.setPen(Qt::white);
    p.setFont(Bundle::font(QStringLiteral("NN1050"), 10));
    p.drawText(label, Qt::AlignCenter, labelText());
}

} // namespace kiplo
