/*
 * Shows one adjustment control at a time on a vertical ruler and lists the controls of a shared
 * table beside it. Picking a cell sends its control to the ruler through didSelectControl; moving
 * the ruler comes back through sliderValueChanged, which writes the value into the shared control,
 * refreshes the selected cell and then tells the host. The list, the render and the static table
 * point at the same control objects, so values outlive a panel and show again in the next one. The
 * first selection runs on a delay after construction, and until then no control is selected.
 */
#include "effectview/controls/Kiplo_EditControl_Panel.h"

#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/RulerWheel.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
const QColor kGaugeGround(0x24, 0x24, 0x24);
const QColor kRing(0x33, 0x33, 0x33);
// On a cell of 50 this leaves a symbol box of 26 × 26.
constexpr double kSymbolInset = 12;
constexpr double kValueFont = 14;
constexpr double kUnselectedAlpha = 0.5;
// Long enough for the list's owner to call setControls and set the delegate first; an empty list
// selects nothing.
constexpr double kInitialSelectionDelay = 0.3;
constexpr double kReselectDelay = 0.1;
// In the control's own units: one step is 5 on a cell's label, which shows 100 × value.
constexpr float kSliderStep = 0.05f;
// The panel's layout, in points.
constexpr int kListTrailing = 55;
// Left free at both ends of the ruler, which makes room for a button above and one below it.
constexpr int kSliderInset = 100;
constexpr int kLeading = 10;
constexpr int kSliderWidth = 80;
constexpr int kResetTop = 15;
constexpr QSize kButtonSize(80, 50);
constexpr double kButtonSymbol = 20;
} // namespace

// ---- gauge

Kiplo_PhotoEditControl_Cell_GaugeView::Kiplo_PhotoEditControl_Cell_GaugeView(QWidget* parent) : QWidget(parent)
{
    // Taps must fall through to the list, which works out the cell from the position in tapped().
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Kiplo_PhotoEditControl_Cell_GaugeView::setProgress(double progress)
{
    // std::clamp hands a NaN back unchanged, so anything not finite, infinities included, is
    // turned into 0 before it can reach the arc's angles.
    progress_ = std::isfinite(progress) ? std::clamp(progress, -1.0, 1.0) : 0.0;
    update();
}

void Kiplo_PhotoEditControl_Cell_GaugeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double side = std::min(bounds.width(), bounds.height());
    // The ground, its corners half the height round.
    QPainterPath ground;
    ground.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    p.fillPath(ground, kGaugeGround);
    // The pen is centred on the circle. In a cell of 50 the radius is 23, so the 2-point arc
    // reaches 24 and stays 1 point inside the edge.
    const double radius = side / 2 - arcWidth;
    const QRectF circle(bounds.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRing, ringWidth));
    p.drawEllipse(circle);
    if (progress_ == 0)
        return;
    p.setPen(QPen(Qt::white, arcWidth, Qt::SolidLine, Qt::FlatCap));
    // A full turn looks the same in both directions, so it is drawn as a closed circle with no
    // ends meeting at the top.
    if (std::abs(progress_) >= 1) {
        p.drawEllipse(circle);
        return;
    }
    // Qt's angles run counter-clockwise in sixteenths of a degree.
    p.drawArc(circle, int(std::lround(arcStartDegrees() * 16)), int(std::lround(arcSweepDegrees() * 16)));
}

// ---- cell

// The symbol or the value, turned upright, over the gauge.
class Kiplo_PhotoEditControl_Cell::Face : public QWidget {
public:
    // Reads the cell's private fields while painting and keeps no copy of them, so the cell must
    // call update() on it after changing the symbol, text, turn or selection.
    explicit Face(Kiplo_PhotoEditControl_Cell* cell) : QWidget(cell), cell_(cell)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF c = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the rotation turn the content about the
        // middle of the cell instead of its top left corner.
        p.translate(c);
        p.rotate(cell_->rotation_ * 180 / std::numbers::pi);
        p.translate(-c);
        if (cell_->selected_) {
            p.setPen(Qt::white);
            p.setFont(KiploViewTheme::font(kValueFont));
            p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, cell_->valueText_);
        } else {
            const QRectF box = QRectF(rect()).adjusted(kSymbolInset, kSymbolInset, -kSymbolInset, -kSymbolInset);
            drawBundlePicture(p, BundlePicture::symbol(cell_->symbol_), cell_->symbolImage_, box, Qt::white);
        }
    }

private:
    Kiplo_PhotoEditControl_Cell* cell_;
};

Kiplo_PhotoEditControl_Cell::Kiplo_PhotoEditControl_Cell(QWidget* parent)
    : QWidget(parent), gaugeView_(new Kiplo_PhotoEditControl_Cell_GaugeView(this)), face_(new Face(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Takes the present orientation at once; the observer below reports only later changes.
    applyOrientation();
    setAlpha(this, kUnselectedAlpha);
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { applyOrientation(); });
}

// The observer's callback holds a bare pointer to this cell, so it has to be cancelled before the
// cell goes.
Kiplo_PhotoEditControl_Cell::~Kiplo_PhotoEditControl_Cell() { orientationObserver_.cancel(); }

void Kiplo_PhotoEditControl_Cell::setImage(const QString& symbolName)
{
    symbol_ = symbolName;
    // A name without a symbol shows nothing.
    symbolImage_ = decodeBundlePicture(BundlePicture::symbol(symbolName));
    face_->update();
}

// The range is stored at once, but gauge and label follow through runOnMain. The gauge gets the
// clamped value and the label the value as given: with a range of -1 to 1, a value of -0.5 gives
// half a ring counter-clockwise and "-50", while 1.2 would fill the ring and read "120".
void Kiplo_PhotoEditControl_Cell::setRange(float minimum, float maximum, float value)
{
    // Written as a negation so that a NaN bound is refused too; it also keeps std::clamp's
    // precondition that the lower bound is not above the upper.
    if (!(minimum < maximum))
        return;
    min = minimum;
    max = maximum;
    const float clamped = std::clamp(std::isnan(value) ? maximum : value, minimum, maximum);
    runOnMain(this, [this, clamped, value] {
        gaugeView_->setProgress(clamped);
        valueText_ = QString::asprintf("%.0f", double(value) * 100);
        face_->update();
    });
}

void Kiplo_PhotoEditControl_Cell::setSelectedLook(bool selected)
{
    selected_ = selected;
    setAlpha(this, selected ? 1.0 : kUnselectedAlpha);
    face_->update();
}

void Kiplo_PhotoEditControl_Cell::applyOrientation()
{
    // An orientation without an angle leaves the last turn in place.
    if (const auto angle = editorRotation(MotionProvider::shared().deviceOrientation(), std::numbers::pi)) {
        rotation_ = *angle;
        face_->update();
    }
}

void Kiplo_PhotoEditControl_Cell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    gaugeView_->setGeometry(rect());
    face_->setGeometry(rect());
}

// Left empty because the gauge and the face, both child widgets, paint everything.
void Kiplo_PhotoEditControl_Cell::paintEvent(QPaintEvent*) {}

// ---- list

Kiplo_EditControl_List::Kiplo_EditControl_List(QWidget* parent) : ScrollingCellsView(parent)
{
    runOnMainAfter(this, kInitialSelectionDelay, [this] { selectInitialControl(); });
}

Kiplo_EditControl_List::~Kiplo_EditControl_List() = default;

// Deletes the old cells at once and drops every pointer to them before new ones are made. The
// vector is taken over but the controls in it stay shared with the caller's table.
void Kiplo_EditControl_List::setControls(EditControlList controls)
{
    for (auto* cell : cells_)
        delete cell;
    cells_.clear();
    selectedCell = nullptr;
    selectedIndex_ = -1;
    controls_ = std::move(controls);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        auto* cell = new Kiplo_PhotoEditControl_Cell(this);
        cell->resize(int(itemSide), int(itemSide));
        cell->show();
        // The cell must be in the list before configure() runs, since configure() looks it up by
        // index.
        cells_.push_back(cell);
        configure(int(i));
    }
    relayout();
}

Kiplo_PhotoEditControl_Cell* Kiplo_EditControl_List::cell(int index) const
{
    return index >= 0 && std::size_t(index) < cells_.size() ? cells_[std::size_t(index)] : nullptr;
}

void Kiplo_EditControl_List::configure(int index)
{
    Kiplo_PhotoEditControl_Cell* c = cell(index);
    const auto& control = controls_[std::size_t(index)];
    if (!c || !control)
        return;
    c->setImage(QString::fromStdString(control->icon));
    // The upper end is the constant 1, the same one didSelectControl gives the ruler, so gauge and
    // ruler cover the same range.
    c->setRange(control->minValue, 1, control->value);
    c->setSelectedLook(index == selectedIndex_);
}

void Kiplo_EditControl_List::reloadData()
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        configure(int(i));
}

// In content coordinates, before scrolling, which is why callers shift it by the scroll offset.
// Cell 2 starts at 2 × 60 = 120 and ends at 170.
QRectF Kiplo_EditControl_List::itemFrame(int index) const
{
    return QRectF(width() - itemSide, index * (itemSide + lineSpacing), itemSide, itemSide);
}

double Kiplo_EditControl_List::contentHeight() const
{
    // No gap follows the last cell: ten cells take 10 × 60 - 10 = 590.
    return cells_.empty() ? 0 : cells_.size() * (itemSide + lineSpacing) - lineSpacing;
}

void Kiplo_EditControl_List::layoutCells()
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->move(itemFrame(int(i)).translated(0, -scrollOffset()).topLeft().toPoint());
}

void Kiplo_EditControl_List::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Kiplo_EditControl_List::tapped(QPointF point)
{
    // Tests the frames as scrolled; a tap in the gap between two cells matches none and changes
    // nothing.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (itemFrame(int(i)).translated(0, -scrollOffset()).contains(point)) {
            selectControl(int(i));
            return;
        }
}

void Kiplo_EditControl_List::scrollToCentre(int index, bool animated)
{
    // Cell 3 has its centre at 205, so a viewport 400 high asks for offset 5.
    scrollTo(itemFrame(index).center().y() - viewportHeight() / 2, animated);
}

void Kiplo_EditControl_List::selectControl(int index)
{
    if (index < 0 || std::size_t(index) >= controls_.size())
        return;
    if (Kiplo_PhotoEditControl_Cell* previous = cell(selectedIndex_); previous && selectedIndex_ != index)
        previous->setSelectedLook(false);
    // Index, control and cell are all set before the delegate is told, because sliderValueChanged
    // writes through the selected control and cell.
    selectedIndex_ = index;
    selectedControl = controls_[std::size_t(index)];
    selectedCell = cell(index);
    if (selectedCell)
        selectedCell->setSelectedLook(true);
    UserDefaults::standard().set(lastSelectedControlKey, Value(std::int64_t(index)));
    scrollToCentre(index, true);
    if (auto* d = delegate.get())
        d->didSelectControl(selectedControl);
}

void Kiplo_EditControl_List::selectInitialControl()
{
    if (controls_.empty())
        return;
    // Jumps there without animation first. selectControl then stores index 0 like any other
    // selection, replacing the index stored before.
    scrollToCentre(0, false);
    selectControl(0);
}

void Kiplo_EditControl_List::reselectStoredControl()
{
    if (controls_.empty())
        return;
    // One key serves the ten- and the eleven-control tables: an index past this table's end
    // (or anything that is no index) selects the first control.
    const int index = storedIndex(lastSelectedControlKey, int(controls_.size())).value_or(0);
    scrollToCentre(index, false);
    selectControl(index);
    // selectControl has already told the delegate once, so a delegate has to accept the same
    // control twice in a row.
    if (auto* d = delegate.get())
        d->didSelectControl(selectedControl);
}

// ---- panel

Kiplo_EditControl* Kiplo_EditControl::addToView(QWidget* parent, Kiplo_PhotoEditControlDelegate* delegate, bool video,
                                                const QRect& frame)
{
    // The list is copied but its shared pointers lead to the table's own controls, so the panel
    // opens with the values last set on them.
    Kiplo_EditControl_Render render(video ? EditControl_Video_List::controls() : EditControl_Photo_List::controls());
    auto* panel = SlideInPanel::addToView<Kiplo_EditControl>(parent, frame, std::move(render));
    panel->isPhotoMode = !video;
    panel->delegate.set(delegate);
    panel->showAnimated();
    return panel;
}

Kiplo_EditControl::Kiplo_EditControl(const QRect& frame, Kiplo_EditControl_Render render, QWidget* parent)
    : SlideInPanel(frame, parent), editControlRender(std::move(render)),
      sliderView_(new Kiplo_PhotoEdit_Slider(SliderOrientation::vertical, this)),
      controlListView_(new Kiplo_EditControl_List(this)),
      resetButton_(makeSymbolButton(QStringLiteral("arrow.counterclockwise"), kButtonSize, kButtonSymbol, this)),
      presetButton_(makeSymbolButton(QStringLiteral("slider.horizontal.3"), kButtonSize, kButtonSymbol, this))
{
    setupViews();
}

Kiplo_EditControl::~Kiplo_EditControl() = default;

void Kiplo_EditControl::setupViews()
{
    controlListView_->setControls(editControlRender.controls);
    controlListView_->delegate.set(this);
    sliderView_->isLiveUpdateMode = false;
    sliderView_->delegate = this;
    sliderView_->valueTextAlignCenter = true;
    connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonTapped(); });
    connect(presetButton_, &QAbstractButton::clicked, this, [this] { presetButtonTapped(); });
    setAlpha(presetButton_, 0);
    layoutViews();
    // Siblings made later lie on top in Qt, so the button is raised above the views created here.
    // The notification below is posted after setControls, when the cells are already observing,
    // and it reaches other observers in the process as well.
    closeButton()->raise();
    // The orientation-dependent views lay themselves out.
    NotificationCenter::defaultCenter().post(MotionProvider::orientationDidChangeNotification);
}

void Kiplo_EditControl::layoutViews()
{
    const int w = width(), h = height();
    controlListView_->setGeometry(w - kListTrailing - int(Kiplo_EditControl_List::itemSide), 0,
                                  int(Kiplo_EditControl_List::itemSide), h);
    // A panel 400 high gives a ruler from 100 to 300, between the reset button (15 to 65) and the
    // lower one (350 to 400). Below a height of 200 the ruler's height stays 0 instead of going
    // negative.
    sliderView_->setGeometry(kLeading, kSliderInset, kSliderWidth, std::max(0, h - 2 * kSliderInset));
    resetButton_->setGeometry(QRect(QPoint(kLeading, kResetTop), kButtonSize));
    presetButton_->setGeometry(QRect(QPoint(kLeading, h - kButtonSize.height()), kButtonSize));
}

void Kiplo_EditControl::resizeEvent(QResizeEvent* event)
{
    SlideInPanel::resizeEvent(event);
    layoutViews();
}

void Kiplo_EditControl::didSelectControl(const std::shared_ptr<Kiplo_EditControl_Type>& control)
{
    if (!control)
        return;
    sliderView_->setSliderRange(control->value, control->minValue, 1, kSliderStep);
    sliderView_->setText(QString::fromStdString(control->name));
}

// The value is written before imageEdited() so that a render started by the host reads the new
// one. Before the first selection there is no control or cell to update, yet the host is still
// told.
void Kiplo_EditControl::sliderValueChanged(float value)
{
    if (controlListView_->selectedControl)
        controlListView_->selectedControl->value = value;
    if (Kiplo_PhotoEditControl_Cell* cell = controlListView_->selectedCell)
        cell->setRange(cell->min, cell->max, value);
    if (auto* d = delegate.get())
        d->imageEdited();
}

// The zeros are in the shared controls before the host hears of them. The cells are refreshed at
// once, while the ruler gets its new value only with the delayed reselection, through
// didSelectControl.
void Kiplo_EditControl::resetButtonTapped()
{
    for (const auto& control : controlListView_->controls())
        if (control)
            control->value = 0;
    controlListView_->reloadData();
    runOnMainAfter(this, kReselectDelay, [this] { controlListView_->reselectStoredControl(); });
    if (auto* d = delegate.get())
        d->imageEdited();
}

// Closing leaves the values as they are in the shared table. The host hears of it before the panel
// starts to hide.
void Kiplo_EditControl::closeButtonTapped()
{
    if (auto* d = delegate.get())
        d->controlClosed();
    hideAnimated();
}

} // namespace kiplo
