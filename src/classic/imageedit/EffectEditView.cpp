/*
 * Keeps eight effect values in step between the pickers, the gauge cells, the user defaults and
 * the image editor. setUp runs once, at the first show or resize with a non-empty size: it builds
 * the cells, loads the stored values and pushes them to the editor. From then on didSelectItem
 * decides which picker is visible, valueChanged carries a single changed value out, and
 * applyPreset replaces all eight. cells_, sliders and controls() are indexed by the same row
 * number, so their orders must match.
 */
#include "classic/imageedit/EffectEditView.h"

#include "classic/imageedit/ImageEditRender.h"
#include "classic/imageedit/ImageEditViewController.h"
#include "classic/imageedit/ImageEffectPreset.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ScrollingCellsView.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kiplo {

namespace {
constexpr double kCellSize = 40;
} // namespace

// The column of control cells, scrolled by the wheel or a drag; a tap selects a row.
class EffectEditView::Column : public ScrollingCellsView {
public:
    Column(EffectEditView* owner, QWidget* parent) : ScrollingCellsView(parent), owner_(owner) {}
    // cellFrame and contentHeight both read this, so a change needs relayoutNow before the cells
    // move. At 10 the content is 320 + 70 = 390 high, at the 20 set by restoreSelection 320 + 140
    // = 460.
    double spacing = 10;
    QRectF cellFrame(int row) const { return {10, row * (kCellSize + spacing), kCellSize, kCellSize}; }
    double contentHeight() const override { return 8 * kCellSize + 7 * spacing; }
    void layoutCells() override
    {
        for (std::size_t i = 0; i < owner_->cells_.size(); ++i)
            owner_->cells_[i]->setGeometry(cellFrame(int(i)).translated(0, -scrollOffset()).toRect());
    }
    void tapped(QPointF point) override
    {
        // The gaps keep the frames apart, so at most one row matches and the loop needs no break.
        for (int row = 0; row < 8; ++row)
            if (cellFrame(row).translated(0, -scrollOffset()).contains(point))
                owner_->didSelectItem(row);
    }
    void relayoutNow() { relayout(); }
    // Scrolls row `row` to the vertical centre.
    void centre(int row)
    {
        // At spacing 20, row 3 runs from 180 to 220; its centre 200 less half of a 300 high column
        // gives an offset of 50.
        setScrollOffset(cellFrame(row).center().y() - height() / 2.0);
    }

private:
    EffectEditView* owner_;
};

const std::array<EffectEditView::Control, 8>& EffectEditView::controls()
{
    // A control's position here is its row everywhere: setUp lists the pickers in this order, and
    // the number stored under selectedRowKey points into it, so moving an entry changes what a
    // saved selection means. bright and tone run from -1 to 1 around 0, the others from 0 to 1.
    static const std::array<Control, 8> table{{
        {"grain", "Grain", "film", "saveKey_edit_grain", 0, 1, 0.3f},
        {"bloom", "Bloom", "circle.hexagongrid", "saveKey_edit_bloom", 0, 1, 0.3f},
        {"vintage", "Vintage", "video.fill", "saveKey_edit_vintage", 0, 1, 0},
        {"glitch", "Glich", "circlebadge.2.fill", "saveKey_edit_glitch", 0, 1, 0.3f},
        {"blend", "Blend", "drop.fill", "saveKey_edit_blend", 0, 1, 0.3f},
        {"bright", "Bright", "sun.min", "saveKey_edit_bright", -1, 1, 0},
        {"blur", "Blur", "suit.diamond.fill", "saveKey_edit_blur", 0, 1, 0},
        {"tone", "Tone", "thermometer.sun", "saveKey_edit_tone", -1, 1, 0},
    }};
    return table;
}

EffectEditView::EffectEditView(ImageEditViewController* editor, QWidget* parent)
    : QWidget(parent), slider_grain(new CustomPicker(this)), slider_bloom(new CustomPicker(this)),
      slider_glitch(new CustomPicker(this)), slider_blend(new CustomPicker(this)),
      slider_bright(new CustomPicker(this)), slider_blur(new CustomPicker(this)), slider_tone(new CustomPicker(this)),
      slider_vintage(new CustomPicker(this)), presetSelectView(new EffectEditPreset(this)), effectLabel(new QLabel(this)),
      editor_(editor)
{
    // The pickers are named one by one because the sliders list stays empty until setUp.
    for (CustomPicker* p : {slider_grain, slider_bloom, slider_glitch, slider_blend, slider_bright, slider_blur,
                            slider_tone, slider_vintage})
        setAlpha(p, 0);
    setAlpha(presetSelectView, 0);
    effectLabel->setAlignment(Qt::AlignCenter);
    effectLabel->setFont(KiploViewTheme::font(14));
    effectLabel->setStyleSheet("color: white; background: transparent;");
}

EffectEditView::~EffectEditView() = default;

float EffectEditView::storedValue(const Control& control)
{
    const std::optional<Value> stored = UserDefaults::standard().object(control.key);
    const std::optional<double> number = stored && stored->isNumber() ? stored->toDouble() : std::nullopt;
    // A missing, non-numeric or non-finite entry gives the default, while a number out of range is
    // clamped: 1.7 stored for grain becomes 1. NaN has to be caught here, since std::clamp would
    // pass it through.
    if (!number || !std::isfinite(*number))
        return control.defaultValue;
    return std::clamp(float(*number), control.min, control.max);
}

int EffectEditView::storedRow()
{
    const std::optional<Value> stored = UserDefaults::standard().object(selectedRowKey);
    if (!stored || !stored->isNumber())
        return 0;
    const double row = *stored->toDouble();
    // Only a whole number from 0 to 7 counts; 2.5, -1 or 8 falls back to row 0. The tests come
    // before the cast because converting an out-of-range double to int is undefined.
    if (!std::isfinite(row) || row != std::floor(row) || row < 0 || row > 7)
        return 0;
    return int(row);
}

std::string EffectEditView::caption(const std::string& title, double value)
{
    // The value is narrowed first so that the text suits a float: 1 becomes "1.0", 0.3 stops at
    // one digit as "0.3", and 0.25 needs two. Nine digits are enough for every finite float.
    const float f = float(value);
    char text[32];
    if (f == std::floor(f) && std::fabs(f) < 1e7f) {
        std::snprintf(text, sizeof text, "%.1f", double(f));
    } else {
        // The shortest decimal that reads back as the same single-precision value.
        for (int precision = 1; precision <= 9; ++precision) {
            std::snprintf(text, sizeof text, "%.*g", precision, double(f));
            if (std::strtof(text, nullptr) == f)
                break;
        }
    }
    return title + " " + text;
}

ImageEffectCell* EffectEditView::cell(int row) const
{
    return row >= 0 && std::size_t(row) < cells_.size() ? cells_[std::size_t(row)] : nullptr;
}

void EffectEditView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!viewDidLayoutSubviewsCalled && width() > 0 && height() > 0)
        setUp();
}

void EffectEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Until the view has a real size there is nothing to lay out; setUp ends with its own
    // layoutViews, so this branch returns either way.
    if (!viewDidLayoutSubviewsCalled) {
        if (width() > 0 && height() > 0)
            setUp();
        return;
    }
    layoutViews();
}

void EffectEditView::layoutViews()
{
    const int w = width(), h = height();
    if (column_) {
        column_->setGeometry(20, 10, 60, std::max(0, h - 20));
        column_->relayoutNow();
    }
    effectLabel->setGeometry(w - 100, h - 10 - 25, 100, 25);
    // The pickers share one rectangle at the right edge, which works because only the selected one
    // is opaque. In a view 400 wide it runs from x = 320 to 380.
    for (CustomPicker* p : sliders)
        p->setGeometry(w - 20 - 60, 20, 60, std::max(0, h - 40));
    if (presetButton)
        presetButton->setGeometry(w - 10 - 80, 10, 80, 30);
    presetSelectView->setGeometry(0, 0, w, h);
}

void EffectEditView::setUp()
{
    // Set before anything is built, so a resize arriving during the set-up goes to layoutViews,
    // which checks for the column and the button, and can't start a second set-up.
    viewDidLayoutSubviewsCalled = true;
    // 1. The column.
    column_ = new Column(this, this);
    for (int row = 0; row < 8; ++row) {
        auto* c = new ImageEffectCell(column_);
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        cells_.push_back(c);
    }
    column_->show();
    // By the time this runs the pickers below exist as well, and until then no picker is raised to
    // full opacity unless a row is tapped. Such a tap has already stored its row, so
    // restoreSelection reads back that same row.
    runOnMainAfter(this, 0.3, [this] { restoreSelection(); });
    // 2. The caption.
    effectLabel->show();
    // 3. The preset saved last, when it has a look.
    const std::string saved =
        UserDefaults::standard().string(EffectEditPreset::savedNameKey).value_or(std::string("NONE"));
    selectedEffectPreset = ImageEffectPreset::restorable(presetSelectView->presets, saved);
    // 4. The pickers.
    sliders = {slider_grain, slider_bloom, slider_vintage, slider_glitch,
               slider_blend, slider_bright, slider_blur,    slider_tone};
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        CustomPicker* p = sliders[i];
        setAlpha(p, 0);
        p->slider_delegate = this;
        const Control& c = controls()[i];
        p->value = storedValue(c);
        p->title = c.title;
        p->iconImageName = c.icon;
    }
    for (std::size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->setRange(controls()[i].min, controls()[i].max);
    reloadColumn();
    // Passes the stored values and the restored preset to the editor, so both must be in place by
    // now.
    applyEffectChanges();
    // 5. The Preset button.
    presetButton = new QPushButton("Preset", this);
    presetButton->setFont(KiploViewTheme::font(14));
    presetButton->setStyleSheet(QString("QPushButton { color: %1; background: %2; border: 0.5px solid %1; "
                                        "border-radius: 4px; }")
                                    .arg(KiploTheme::amber().name(), KiploTheme::brick().name()));
    connect(presetButton, &QPushButton::clicked, this, [this] { presetButtonTapped(); });
    presetButton->show();
    // 6. The strip over everything.
    presetSelectView->delegate = this;
    setAlpha(presetSelectView, 0);
    // The column and the Preset button were created after the strip and would otherwise be stacked
    // above it.
    presetSelectView->raise();
    layoutViews();
}

void EffectEditView::reloadColumn()
{
    // Bounded by both lists, so the call does nothing while either is still empty.
    for (std::size_t i = 0; i < cells_.size() && i < sliders.size(); ++i) {
        ImageEffectCell* c = cells_[i];
        c->imageView()->setPicture(BundlePicture::symbol(QString::fromStdString(sliders[i]->iconImageName)));
        c->updateGauge(sliders[i]->min, sliders[i]->max, sliders[i]->value);
        setAlpha(c->contentView(), int(i) == selectedRow_ ? 1 : 0.5);
    }
}

void EffectEditView::restoreSelection()
{
    if (!column_)
        return;
    // Must come before centre, which works from cellFrame: row 5 starts at 5 * 60 = 300 with this
    // spacing, but at 250 with the old one.
    column_->spacing = 20;
    const int row = storedRow();
    selectedRow_ = row;
    column_->centre(row);
    column_->relayoutNow();
    selectedCell = cell(row);
    for (std::size_t i = 0; i < cells_.size(); ++i)
        setAlpha(cells_[i]->contentView(), int(i) == row ? 1 : 0.5);
    if (std::size_t(row) < sliders.size()) {
        setAlpha(sliders[std::size_t(row)], 1);
        showCaption(*sliders[std::size_t(row)], flooredHundredths(sliders[std::size_t(row)]->value));
    }
}

void EffectEditView::showCaption(const CustomPicker& picker, double value)
{
    effectLabel->setText(QString::fromStdString(caption(picker.title, value)));
}

void EffectEditView::didSelectItem(int row)
{
    ImageEffectCell* c = cell(row);
    if (!c || std::size_t(row) >= sliders.size())
        return;
    if (selectedCell && selectedCell != c)
        setAlpha(selectedCell->contentView(), 0.5);
    selectedCell = c;
    selectedRow_ = row;
    setAlpha(c->contentView(), 1);
    CustomPicker* picker = sliders[std::size_t(row)];
    showCaption(*picker, flooredHundredths(picker->value));
    // Hiding them all first leaves exactly one picker opaque, whichever was shown before.
    for (CustomPicker* p : sliders)
        setAlpha(p, 0);
    setAlpha(picker, 1);
    UserDefaults::standard().set(selectedRowKey, Value(std::int64_t(row)));
    log("EffectEditView didSelectItemAt : " + picker->title);
}

void EffectEditView::valueChanged(CustomPicker& picker, float value)
{
    log("CustomPickerDelegte_valueChanged");
    // Floored to hundredths in double precision: a picked −0.3 stays −0.3.
    const double v = flooredHundredths(value);
    // This table has its own order, so its index is no row: glitch is entry 2 here but row 3 in
    // sliders. That is why the defaults key is looked up through the picker's position in sliders.
    const std::pair<CustomPicker*, float ImageEffectValues::*> fields[] = {
        {slider_grain, &ImageEffectValues::grain},   {slider_bloom, &ImageEffectValues::bloom},
        {slider_glitch, &ImageEffectValues::glitch}, {slider_blend, &ImageEffectValues::blend},
        {slider_bright, &ImageEffectValues::bright}, {slider_blur, &ImageEffectValues::blur},
        {slider_tone, &ImageEffectValues::tone},     {slider_vintage, &ImageEffectValues::vintage},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (fields[i].first != &picker)
            continue;
        const auto row = std::find(sliders.begin(), sliders.end(), &picker) - sliders.begin();
        UserDefaults::standard().set(controls()[std::size_t(row)].key, Value(v));
        if (editor_) {
            // Starts from the editor's current values and replaces one field, so the other seven
            // stay as the editor holds them. No preset is passed on this path.
            ImageEffectValues values = editor_->effectValues();
            values.*fields[i].second = float(v);
            editor_->setEffectValues(values);
        }
        break;
    }
    if (column_ && selectedCell)
        selectedCell->updateGauge(selectedCell->min, selectedCell->max, float(v));
    showCaption(picker, v);
}

// Moves only the gauge of the selected cell; storing the value and updating the editor are left to
// valueChanged.
void EffectEditView::scrolling(float value)
{
    if (column_ && selectedCell)
        selectedCell->updateGauge(selectedCell->min, selectedCell->max, value);
}

void EffectEditView::presetButtonTapped()
{
    log("presetButtonTapped");
    // The strip's opacity is its open state, so a tap while it is showing changes nothing.
    if (alpha(presetSelectView) != 0)
        return;
    setAlpha(presetSelectView, 1);
    presetSelectView->raise();
}

void EffectEditView::applyPreset(const std::shared_ptr<ImageEffectPreset>& preset)
{
    log("Delegate_EffectEditPreset");
    if (!preset)
        return;
    selectedEffectPreset = preset;
    const std::pair<CustomPicker*, float> values[] = {
        {slider_bloom, preset->bloom}, {slider_blend, preset->blend}, {slider_bright, preset->bright},
        {slider_blur, preset->blur},   {slider_glitch, preset->glitch}, {slider_grain, preset->grain},
        {slider_tone, preset->tone},   {slider_vintage, preset->vintage},
    };
    // The preset's values overwrite the stored ones, so the next set-up starts from them. Before
    // setUp the sliders list is empty, the search gives 0, and the size check then skips the
    // store.
    for (const auto& [picker, value] : values) {
        picker->value = value;
        const auto row = std::find(sliders.begin(), sliders.end(), picker) - sliders.begin();
        if (std::size_t(row) < sliders.size())
            UserDefaults::standard().set(controls()[std::size_t(row)].key, Value(double(value)));
    }
    // The caption shows the preset's name in place of a control's value until a row is selected or
    // a picker changes.
    effectLabel->setText(QString::fromStdString(preset->name));
    reloadColumn();
    applyEffectChanges();
}

// Gathers the values from all eight pickers, not from the editor, and hands them over in one call
// together with the selected preset. They go as the pickers hold them, without the flooring to
// hundredths that valueChanged applies.
void EffectEditView::applyEffectChanges()
{
    log("applyEffectChanges");
    if (!editor_)
        return;
    ImageEffectValues values;
    values.grain = slider_grain->value;
    values.bloom = slider_bloom->value;
    values.glitch = slider_glitch->value;
    values.blend = slider_blend->value;
    values.bright = slider_bright->value;
    values.blur = slider_blur->value;
    values.tone = slider_tone->value;
    values.vintage = slider_vintage->value;
    editor_->setEffectValues(values, selectedEffectPreset);
}

} // namespace kiplo
