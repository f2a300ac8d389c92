/*
 * Builds a layer collage screen from code and ties its gap picker, layout pager and buttons to the
 * shared base screen. Construction creates the widgets first, then restores the stored colour and
 * gap into them. After that a gap or colour change takes one path: apply the value, store it, then
 * ask for a new preview. gapSize holds the picker's value, while the store holds gapRatio(), half
 * of it.
 */
#include "collage/layer/Kiplo_CollageMakeViewController.h"

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/theme/HexColor.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

constexpr int kPanelWidth = 200;
constexpr int kPanelTrailing = 20;
// The panel's width plus its trailing margin, 200 + 20, so the result ends where the panel begins;
// change the three together.
constexpr int kResultTrailing = 220;
constexpr int kPickerWidth = 55;
constexpr int kPickerHeight = 200;
constexpr int kPagerX = 75;
constexpr int kPagerWidth = 60;
constexpr double kSymbolSize = 11;
constexpr double kColorCornerRadius = 12;

} // namespace

Kiplo_CollageMakeViewController::Kiplo_CollageMakeViewController(QWidget* parent) : LayerCollageScreen(parent)
{
    buildInterface();
    collageTypeView->delegate = this;
    loadStoredState();
    if (const auto stored = UserDefaults::standard().string(collage::kBackgroundColorKey)) {
        print("[Kiplo_CollageMakeViewController] colour", *stored);
        setBackgroundColor(colorHex(*stored, 1.0));
    } else {
        setBackgroundColor(Qt::black);
    }
    // The stored gap ratio is the control's value halved. It is the picker's default too: the
    // default selected after the range is set must not replace the stored gap.
    float control = 0;
    // A stored ratio of 0.2 gives a control value of 0.4. The finite check is needed because
    // clamping does not turn a NaN into a number in range.
    if (const auto space = UserDefaults::standard().optionalDouble(collage::kSpaceKey); space && std::isfinite(*space)) {
        print("[Kiplo_CollageMakeViewController] gap", *space);
        control = float(std::clamp(*space / kGapPerValue, 0.0, 1.0));
    }
    verticalSlider->setSliderRange(control, 0, 1, 0.1f);
    if (control != 0)
        verticalSlider->selectValue(control);
}

Kiplo_CollageMakeViewController::~Kiplo_CollageMakeViewController()
{
    // The picker is a descendant widget, deleted by the base destructor after this class's part is
    // gone; clearing the delegate keeps it from calling back into that.
    if (verticalSlider)
        verticalSlider->delegate = nullptr;
    cleanUp();
}

void Kiplo_CollageMakeViewController::buildInterface()
{
    resultImageView = new gpu::ImageView(this);
    resultImageView->setContext(Kiplo_GpuContextHelper::shared().context());
    resultImageView->setBackgroundColor(Qt::black);
    panel_ = new QWidget(this);
    verticalSlider = new Kiplo_VPickerView(true, true, std::nullopt, panel_);
    verticalSlider->isLiveUpdateMode = true;
    verticalSlider->delegate = this;
    collageTypeView = new Kiplo_CollageTypeView(panel_);
    symbolButton("photo", kSymbolSize, [this] { presentPhotoPicker(); });
    sizeBtn = symbolButton("arrow.up.left.and.arrow.down.right", kSymbolSize, [this] { nextSize(); });
    colorBtn = new collage::CollageColorButton(panel_, kColorCornerRadius, 0, QStringLiteral("eyedropper.full"));
    connect(colorBtn, &QAbstractButton::clicked, this, [this] { showColorPicker(); });
    buttons_.push_back(colorBtn);
    symbolButton("shuffle", kSymbolSize, [this] { touch_shuffle(); });
    symbolButton("square.and.arrow.down", kSymbolSize, [this] { saveAndShare(); });
    symbolButton("chevron.compact.down", kSymbolSize, [this] { closeCollage(); });
}

void Kiplo_CollageMakeViewController::resizeEvent(QResizeEvent* event)
{
    const int w = width(), h = height();
    // At a width of 1000 the result takes 0 to 780 and the panel 780 to 980; below 220 the
    // result's width stops at 0 instead of going negative.
    placePanel(QRect(0, 0, std::max(0, w - kResultTrailing), h), QRect(w - kPanelTrailing - kPanelWidth, 0, kPanelWidth, h));
    verticalSlider->setGeometry(0, (h - kPickerHeight) / 2, kPickerWidth, kPickerHeight);
    collageTypeView->setGeometry(kPagerX, 0, kPagerWidth, h);
    QWidget::resizeEvent(event);
}

void Kiplo_CollageMakeViewController::Kiplo_VPickerView_Delegate_Changed(const std::string&, float value)
{
    print("[Kiplo_CollageMakeViewController] gap control", value);
    // Set before gapRatio() reads it: a picker value of 0.4 is stored as 0.2, and the constructor
    // doubles it back.
    gapSize = value;
    UserDefaults::standard().set(collage::kSpaceKey, Value(gapRatio()));
    updatePreview();
}

// The colour applies as the dialog moves, and on OK.
void Kiplo_CollageMakeViewController::showColorPicker() { openColorDialog(true); }

void Kiplo_CollageMakeViewController::colorPickerDidSelect(const QColor& color)
{
    setBackgroundColor(color);
    // The constructor reads this text back with colorHex(), so the two must agree on the format.
    const std::string text = collage::hexText(color);
    print("[Kiplo_CollageMakeViewController] colour", text);
    UserDefaults::standard().set(collage::kBackgroundColorKey, Value(text));
    updatePreview();
}

void Kiplo_CollageMakeViewController::closeCollage()
{
    cleanUp();
    dismissHost();
}

} // namespace kiplo
