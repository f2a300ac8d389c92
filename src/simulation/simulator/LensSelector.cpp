/*
 * Draws selectable effect cells, puts them in a rolling list, and runs the lens panel made of such
 * a list above an intensity ruler. Cells keep callbacks instead of state: painting asks for the
 * current index and a tap runs the cell's own action, so one published index decides both the
 * highlight and whether the ruler is usable. A lens tap writes the model's index and then reads
 * back the stored intensity; a ruler report writes the intensity and asks the camera model for a
 * render. Showing the panel pulls both values from the lens model again.
 */
#include "simulation/simulator/LensSelector.h"

#include "lens/LensSimulatorModel.h"
#include "platform/Log.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiplo {

void paintSelectableCell(QPainter& p, const QRectF& frame, double itemHeight, bool selected,
                         const EffectCellStyle& style,
                         const std::function<void(QPainter&, const QRectF& cell)>& content)
{
    // Paired with the restore() at the end, so the opacity, transform, pen and brush set here do
    // not leak into whatever the same painter draws next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's opacity, so a fade set by the caller is kept: 0.5 outside
    // gives 0.35 for an unselected cell.
    if (style.emphasis)
        p.setOpacity(p.opacity() * (selected ? 1.0 : 0.7));
    // With the origin at the frame's centre the scale grows the cell evenly on all sides; a
    // 45-point cell spans -22.5 to 22.5 before it.
    p.translate(frame.center());
    const double scale = style.emphasis && selected ? 1.05 : 1.0;
    p.scale(scale, scale);
    const double width = std::max(0.0, frame.width() - 2 * style.horizontalInset);
    const QRectF cell(-width / 2, -itemHeight / 2, width, itemHeight);
    const QColor fill = selected ? KiploUITheme::red() : KiploUITheme::background();
    if (style.fillRadius > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(cell, style.fillRadius, style.fillRadius);
    } else {
        p.fillRect(cell, fill);
    }
    if (style.outline) {
        p.setPen(QPen(colorHexCode("#242424"), 0.5));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the 0.5 pen width, so the stroke lies inside the cell.
        const QRectF edge = cell.adjusted(0.25, 0.25, -0.25, -0.25);
        if (style.outlineRadius > 0)
            p.drawRoundedRect(edge, style.outlineRadius, style.outlineRadius);
        else
            p.drawRect(edge);
    }
    p.setPen(Qt::white);
    if (content)
        content(p, cell);
    p.restore();
}

void LensEffectCell::paint(QPainter& p, const QRectF& frame) const
{
    const bool selected = isSelected();
    paintSelectableCell(p, frame, itemHeight, selected, style, [&](QPainter& painter, const QRectF& cell) {
        painter.setFont(KiploViewTheme::font(selected ? style.selectedFontSize : style.fontSize));
        painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(effectName));
    });
}

ScrollItem LensEffectCell::item() const
{
    // The closure owns a copy of the cell, so the item can outlive the vector it was made from.
    LensEffectCell copy = *this;
    return {itemHeight, [copy](QPainter& p, const QRectF& frame) { copy.paint(p, frame); }};
}

VisualEffectScrollView* makeEffectCellList(std::vector<LensEffectCell> cells, Published<int>& selectedIndex,
                                           QWidget* parent)
{
    // The items are made first, because the tap handler below takes the vector by move.
    std::vector<ScrollItem> items;
    for (const LensEffectCell& cell : cells)
        items.push_back(cell.item());
    auto* list = new VisualEffectScrollView(std::move(items), 40, 4, Binding<int>::of(selectedIndex), parent);
    QObject::connect(list, &VisualEffectScrollView::itemTapped, list, [list, cells = std::move(cells)](int index) {
        if (index >= 0 && index < int(cells.size()) && cells[size_t(index)].onTap)
            cells[size_t(index)].onTap();
        // Cells look up the selection while painting, so a repaint after onTap is enough to move
        // the highlight.
        list->update();
    });
    return list;
}

namespace {

// Black, corners of 12 points; the content fills it.
class EffectPanelCard : public QWidget {
public:
    explicit EffectPanelCard(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        // paintEvent rounds only the card's own background; the mask also cuts the child widgets
        // that cover the corners. It depends on the size, so it is rebuilt on each resize.
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(event->size())), 12, 12);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        QWidget::resizeEvent(event);
    }
};

} // namespace

QWidget* KiploEffectSettingView::effectPanelCard(QWidget* content, QWidget* parent)
{
    auto* card = new EffectPanelCard(parent);
    // Stretched over the whole card, so its top edge is the card's.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card->layout()->addWidget(content);
    return card;
}

LensSelector::LensSelector(CameraSimulatorModel& cameraModel, LensSimulatorModel& lensModel, QWidget* parent)
    : KiploEffectSettingView(parent), cameraModel_(cameraModel), lensModel_(lensModel)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    std::vector<LensEffectCell> cells;
    // Read once: the cells are fixed here, each index being the effect's position in the model's
    // list.
    const auto effects = lensModel_.availableEffects.value();
    for (size_t i = 0; i < effects.size(); ++i) {
        const int index = int(i);
        cells.push_back({effects[i]->name(), index, [this] { return selectedIndex.value(); },
                         [this, index] { selectEffect(index); }, itemHeight});
    }
    list_ = makeEffectCellList(std::move(cells), selectedIndex, content);
    column->addWidget(list_, 1);

    const StepRuler ruler = makeStepRuler(Binding<int>::of(selectedIntensityIndex),
                                          [this](double value) { applyIntensity(value); }, {}, content);
    ruler_ = ruler.ruler;
    rulerFrame_ = ruler.frame;
    column->addWidget(rulerFrame_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(effectPanelCard(content, this));

    // The subscription skips the present value, hence the direct call after it for the starting
    // state. Both need ruler_ and rulerFrame_ to be set already.
    selectionObserver_ = selectedIndex.subscribeDropFirst([this](const int&) { updateRulerState(); });
    updateRulerState();
}

LensSelector::~LensSelector() = default;

// 0.5 gives 10; 0.33 gives 6.6 and so 6; 2.0 gives 40 and is held at 20; a negative value gives 0.
int LensSelector::intensityStep(float intensity)
{
    const float step = intensity * 20.0f;
    // NaN has to leave before the clamp, whose comparisons would let it through to the int
    // conversion.
    if (std::isnan(step))
        return 0;
    // A hand-edited setting may hold any number; int() of one beyond int's range is undefined.
    return int(std::clamp(step, 0.0f, float(kSteps - 1)));
}

void LensSelector::syncWithLensModel()
{
    selectedIntensityIndex = intensityStep(lensModel_.loadIntensity());
    log("__selectedIntensityIndex : " + std::to_string(selectedIntensityIndex.value()));
    selectedIndex = int(lensModel_.effectIndex.value());
}

void LensSelector::selectEffect(int index)
{
    if (index == selectedIndex.value())
        return;
    selectedIndex = index;
    // The model's index has to change before loadIntensity(), which answers for the lens the model
    // then holds.
    lensModel_.effectIndex = index;
    selectedIntensityIndex = intensityStep(lensModel_.loadIntensity());
}

void LensSelector::applyIntensity(double value)
{
    const float intensity = float(value);
    lensModel_.intensity = std::isfinite(intensity) ? intensity : 0.5f;
    // The render uses the models' current choices, so the new intensity must be stored first.
    cameraModel_.applyCurrentEffect();
}

bool LensSelector::rulerEnabled() const { return ruler_->isEnabled(); }

void LensSelector::updateRulerState()
{
    const bool enabled = selectedIndex.value() != 0;
    ruler_->setEnabled(enabled);
    if (enabled) {
        // Setting an effect deletes the one before it and null removes it, so repeated calls leave
        // at most one effect on each widget.
        rulerFrame_->setGraphicsEffect(nullptr);
        ruler_->setGraphicsEffect(nullptr);
    } else {
        // A widget holds a single graphics effect, so the fade goes on the frame and the blur on
        // the ruler itself.
        auto* faint = new QGraphicsOpacityEffect(rulerFrame_);
        faint->setOpacity(0.2);
        rulerFrame_->setGraphicsEffect(faint);
        auto* blur = new QGraphicsBlurEffect(ruler_);
        blur->setBlurRadius(4);
        ruler_->setGraphicsEffect(blur);
    }
}

void LensSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only a
    // show made by the program reloads from the model.
    if (!event->spontaneous())
        syncWithLensModel();
}

} // namespace kiplo
