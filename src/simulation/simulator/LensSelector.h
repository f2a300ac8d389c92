#pragma once
// The camera simulator's lens tab: the lens effects as a rolling list of cells above an
// intensity ruler of 21 steps, framed by the black effect panel card. A tap selects the lens in
// the shared lens model and moves the ruler to its stored intensity; a ruler step sets the
// intensity and renders the simulator again. The cell and the card are shared with the print
// tab and the editors' panels.

#include "platform/Published.h"
#include "ui/controls/VisualEffectScrollView.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace kiplo {

class CameraSimulatorModel;
class IntensityControl_horizon;
class LensSimulatorModel;

// How a list cell shows its selection. The defaults are the lens list's look: square corners,
// a 0.5-point #242424 border, the name at 16 points when selected and 14 otherwise, the
// selected cell scaled 1.05 and the others at 70 %.
struct EffectCellStyle {
    double fillRadius = 0;       // corners of the red / background fill
    bool outline = true;         // the #242424 border, 0.5 points wide
    double outlineRadius = 0;    // its corners
    double selectedFontSize = 16;
    double fontSize = 14;
    bool emphasis = true;        // scale 1.05 / opacity 0.7 by selection
    double horizontalInset = 0;  // room left and right outside the fill
};

// Paints a selectable cell: fill (red when selected, the theme's background otherwise), the
// border over it, the scale and opacity; then `content` draws into the cell's rectangle
// (`itemHeight` tall, centred in `frame`) with white as the pen.
void paintSelectableCell(QPainter& painter, const QRectF& frame, double itemHeight, bool selected,
                         const EffectCellStyle& style,
                         const std::function<void(QPainter&, const QRectF& cell)>& content);

// One row of the lens and print lists (and of the editors' text lists): the name in "NN1050"
// on a selectable cell.
struct LensEffectCell {
    std::string effectName;
    int index = 0;
    std::function<int()> selectedIndex; // the list's current selection
    std::function<void()> onTap;
    double itemHeight = 45;
    EffectCellStyle style = {};

    bool isSelected() const { return selectedIndex && selectedIndex() == index; }
    void paint(QPainter& painter, const QRectF& frame) const;
    // The cell as an item of the rolling list.
    ScrollItem item() const;
};

// A list of cells in a rolling list of item height 40 and four visible items, bound to
// `selectedIndex`; a tap runs the tapped cell's onTap.
VisualEffectScrollView* makeEffectCellList(std::vector<LensEffectCell> cells, Published<int>& selectedIndex,
                                           QWidget* parent = nullptr);

// Base of the effect panels: frames content in the panel card.
class KiploEffectSettingView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // `content` stretched over the card, top aligned, on black, clipped to corners of 12
    // points. The card becomes content's parent.
    static QWidget* effectPanelCard(QWidget* content, QWidget* parent = nullptr);
};

class LensSelector : public KiploEffectSettingView {
    Q_OBJECT
public:
    static constexpr double itemHeight = 45;
    static constexpr int kSteps = 21;

    LensSelector(CameraSimulatorModel& cameraModel, LensSimulatorModel& lensModel, QWidget* parent = nullptr);
    ~LensSelector() override;

    Published<int> selectedIndex{0};
    Published<int> selectedIntensityIndex{10};

    // Ruler step of the stored intensity of the lens model's lens, then the lens index
    // (each time the tab is shown).
    void syncWithLensModel();
    // A cell's tap: selects the lens and moves the ruler to its stored intensity; the same cell
    // again changes nothing.
    void selectEffect(int index);
    // The ruler's report: the lens intensity (a value that is not finite gives 0.5), then a render.
    void applyIntensity(double value);

    // Step k of a stored intensity: intensity × 20 in single precision, cut toward zero and
    // kept within 0 … 20 (NaN gives 0).
    static int intensityStep(float intensity);

    VisualEffectScrollView* list() const { return list_; }
    IntensityControl_horizon* ruler() const { return ruler_; }
    // The ruler takes input only off "None".
    bool rulerEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateRulerState();

    CameraSimulatorModel& cameraModel_;
    LensSimulatorModel& lensModel_;
    VisualEffectScrollView* list_ = nullptr;
    IntensityControl_horizon* ruler_ = nullptr;
    QWidget* rulerFrame_ = nullptr;
    Cancellable selectionObserver_;
};

} // namespace kiplo
