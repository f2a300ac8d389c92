/*
 * Shows the adjustment controls as a list above a row with a reset button and a step ruler for the
 * selected control. A tap goes through selectControl, which records the choice and moves the ruler
 * to the step of the stored value. In the other direction the ruler's position is turned into a
 * value and written by applyValue to the processor's published value, found by the control's name.
 * The cells read the same values each time they are painted.
 */
#include "editor/panels/KiploEditSettingView.h"

#include "effectview/controls/Kiplo_EditControl.h"
#include "engine/VRXBasicProcessor.h"
#include "platform/Log.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/IntensityControl.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

EffectCellStyle editCellStyle()
{
    EffectCellStyle style;
    style.fillRadius = 8;
    style.outlineRadius = 8;
    return style;
}

constexpr double kCellPadding = 16, kCellSpacing = 12, kIconSide = 24, kNameSize = 14;

} // namespace

// Laid out from both ends: the icon takes the left, the value box the right, and the name gets
// what is left between them. A cell without a control paints nothing.
void EditControlCell::paint(QPainter& p, const QRectF& frame) const
{
    if (!type)
        return;
    paintSelectableCell(p, frame, KiploEditSettingView::itemHeight, isSelected, editCellStyle(),
                        [&](QPainter& painter, const QRectF& cell) {
                            const QRectF row = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
                            const QRectF icon(row.left(), row.center().y() - kIconSide / 2, kIconSide, kIconSide);
                            drawSymbol(painter, QString::fromStdString(type->icon), 20, Qt::white, icon.center());
                            // The value in a small box at the end.
                            const QFont font = KiploUITheme::font(kNameSize);
                            painter.setFont(font);
                            const QFontMetricsF metrics(font);
                            const QString text = valueText(value.get(), type->minValue, 1);
                            const double boxWidth = metrics.horizontalAdvance(text) + 12;
                            const QRectF box(row.right() - boxWidth, row.center().y() - metrics.height() / 2 - 2,
                                             boxWidth, metrics.height() + 4);
                            painter.drawText(box, Qt::AlignCenter, text);
                            // The name between them, shrunk to 0.8 of its size when short of room.
                            const QRectF name(icon.right() + kCellSpacing, row.top(),
                                              std::max(0.0, box.left() - kCellSpacing - icon.right() - kCellSpacing),
                                              row.height());
                            const QString title = QString::fromStdString(type->name);
                            QFont nameFont = font;
                            const double natural = metrics.horizontalAdvance(title);
                            // A name 100 points wide in 90 points of room gets 14 × 90 / 100 =
                            // 12.6, cut to 12 pixels. The floor is 14 × 0.8 = 11.2, cut to 11; a
                            // name still too long at that size does not fit whole.
                            if (natural > name.width() && natural > 0)
                                nameFont.setPixelSize(int(std::max(kNameSize * 0.8, kNameSize * name.width() / natural)));
                            painter.setFont(nameFont);
                            painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
                        });
}

KiploEditSettingView::KiploEditSettingView(VRXBasicProcessor& viewModel, QWidget* parent)
    : EditorPanel(parent), viewModel(viewModel), controls_(EditControl_Photo_List::controls())
{
    QVBoxLayout* column = makeCardColumn(12);
    QWidget* content = column->parentWidget();

    std::vector<ScrollItem> items;
    for (size_t i = 0; i < controls_.size(); ++i) {
        const int index = int(i);
        auto control = controls_[i];
        // The cell is made anew on each paint, so it picks up the selection and value of that
        // moment. Index and control are captured by copy, since the loop's variables are gone by
        // then.
        items.push_back({itemHeight, [this, index, control](QPainter& p, const QRectF& frame) {
                             EditControlCell{control, selectedControlIndex.value() == index, valueBinding(*control)}
                                 .paint(p, frame);
                         }});
    }
    list_ = new VisualEffectScrollView(std::move(items), 40, 4, Binding<int>::of(selectedControlIndex), content);
    connect(list_, &RollingScrollView::itemTapped, this, [this](int index) {
        selectControl(index);
        list_->update();
    });
    column->addWidget(list_, 1);

    valueRow_ = new QWidget(content);
    auto* row = new QHBoxLayout(valueRow_);
    row->setContentsMargins(18, 0, 0, 0);
    row->setSpacing(0);
    RoundSymbolButtonStyle resetStyle;
    resetStyle.symbol = "arrow.counterclockwise";
    resetStyle.symbolSize = 18;
    resetStyle.fill = KiploUITheme::background();
    resetStyle.circle = true;
    resetStyle.size = QSize(44, 44);
    reset_ = new RoundSymbolButton(resetStyle, valueRow_);
    connect(reset_, &QAbstractButton::clicked, this, [this] { resetValues(); });
    auto* resetHolder = new QVBoxLayout;
    resetHolder->setContentsMargins(0, 0, 0, 12);
    resetHolder->addStretch(1);
    resetHolder->addWidget(reset_);
    row->addLayout(resetHolder);
    StepRulerOptions options;
    options.cellWidth = 60;
    // Only a starting range; updateValueRow sets the range of the selected control.
    options.minValue = -1;
    const StepRuler ruler = makeStepRuler(Binding<int>::of(selectedIntensityIndex),
                                          [this](double r) {
                                              // Maps the ruler's 0 … 1 onto the control's minimum
                                              // … 1: with a minimum of -1, r = 0.75 gives 0.5, and
                                              // with a minimum of 0 it gives 0.75. With nothing
                                              // selected, nothing is written.
                                              if (const Kiplo_EditControl_Type* c = selected())
                                                  applyValue(*c, c->minValue + (1 - double(c->minValue)) * r);
                                          },
                                          options, valueRow_);
    ruler_ = ruler.ruler;
    row->addWidget(ruler.frame, 1);
    valueRow_->setFixedHeight(60);
    column->addWidget(valueRow_);

    // The subscription skips the value already present, so updateValueRow is called once by hand
    // to set the first state.
    selectionObserver_ = selectedControlIndex.subscribeDropFirst([this](const int&) { updateValueRow(); });
    updateValueRow();
    // The same ten values as in the table of parameter(); a value added there has to be observed
    // here too.
    for (Published<double>* value :
         {&viewModel.brightness, &viewModel.contrast, &viewModel.saturation, &viewModel.exposure, &viewModel.highlight,
          &viewModel.shadow, &viewModel.temperature, &viewModel.tint, &viewModel.sharpness, &viewModel.noise})
        observe(*value);
}

// Links a control to its value by exact, case-sensitive name. Some keys differ from the fields
// they stand for ("Bright", "Sharp"), so renaming a control cuts its link. An unknown name gives
// null.
Published<double>* KiploEditSettingView::parameter(const std::string& name) const
{
    const std::pair<const char*, Published<double>*> links[] = {
        {"Exposure", &viewModel.exposure},       {"Bright", &viewModel.brightness}, {"Contrast", &viewModel.contrast},
        {"Saturation", &viewModel.saturation},   {"Highlight", &viewModel.highlight}, {"Shadow", &viewModel.shadow},
        {"Temperature", &viewModel.temperature}, {"Tint", &viewModel.tint},          {"Sharp", &viewModel.sharpness},
        {"Noise", &viewModel.noise},
    };
    for (const auto& [key, value] : links)
        if (name == key)
            return value;
    return nullptr;
}

// For a control without a linked value the binding reads 0 and ignores writes. It holds a plain
// pointer to the published value and must not be used after that value is gone.
Binding<double> KiploEditSettingView::valueBinding(const Kiplo_EditControl_Type& control)
{
    Published<double>* value = parameter(control.name);
    return Binding<double>([value] { return value ? value->value() : 0.0; },
                           [value](const double& v) {
                               if (value)
                                   value->set(v);
                           });
}

// Null for an index outside the list, which is how "nothing selected" is expressed. The pointer
// stays owned by controls_.
const Kiplo_EditControl_Type* KiploEditSettingView::selected() const
{
    const int index = selectedControlIndex.value();
    return index >= 0 && index < int(controls_.size()) ? controls_[size_t(index)].get() : nullptr;
}

bool KiploEditSettingView::hasValueRow() const { return selected() != nullptr; }

// The row is hidden while nothing is selected; otherwise the ruler takes the range of the control,
// whose upper end is 1 for all of them.
void KiploEditSettingView::updateValueRow()
{
    const Kiplo_EditControl_Type* control = selected();
    valueRow_->setVisible(control != nullptr);
    if (control)
        ruler_->setRange(control->minValue, 1);
}

// The inverse of the ruler's mapping, on steps 0 … 20. With a minimum of -1, the value 0 is step
// 10 and 0.5 is step 15; with a minimum of 0, the value 0.33 is 6.6 and rounds to step 7. Values
// beyond the range end at the first or last step.
int KiploEditSettingView::stepOfValue(double value, double minimum)
{
    if (!std::isfinite(value))
        value = 0; // a stored value that is no number: the step of 0
    const double hundredths = std::round(value * 100) / 100;
    const double step = (hundredths - minimum) / (1 - minimum) * 20;
    // A minimum of 1 with a value of 1 divides 0 by 0. This has to be caught before the clamp,
    // which would let NaN through to the integer conversion.
    if (std::isnan(step))
        return 0;
    return int(std::lround(std::clamp(step, 0.0, 20.0)));
}

// The index is set first because selected() reads it. The processor is given the index as it came,
// so that syncFromProcessor can restore the choice later. An index outside the list selects
// nothing and leaves the ruler's step as it was.
void KiploEditSettingView::selectControl(int64_t index)
{
    selectedControlIndex = panelIndex(index);
    viewModel.currentControlIndex = index;
    if (const Kiplo_EditControl_Type* control = selected()) {
        selectedIntensityIndex = stepOfValue(valueBinding(*control).get(), control->minValue);
        log("selectedIntensityIndex: " + std::to_string(selectedIntensityIndex.value()));
    }
}

void KiploEditSettingView::applyValue(const Kiplo_EditControl_Type& control, double value)
{
    valueBinding(control).set(value);
}

// Puts every control back to 0, not only the selected one. For a minimum of -1 that is the middle
// of the ruler, step 10; for a minimum of 0 it is step 0.
void KiploEditSettingView::resetValues()
{
    for (const auto& control : controls_)
        applyValue(*control, 0);
    // The ruler follows the reset, so it never shows a step its value has left.
    if (const Kiplo_EditControl_Type* control = selected())
        selectedIntensityIndex = stepOfValue(0, control->minValue);
}

// Takes over the selection kept in the processor, and with it the ruler's step for the value
// stored there.
void KiploEditSettingView::syncFromProcessor()
{
    selectControl(viewModel.currentControlIndex.value());
}

} // namespace kiplo
