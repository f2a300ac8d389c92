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

// One row of the lens and print lists: the name in "NN1050" on red (selected, 16 pt, scaled
// 1.05) or on the theme's background (14 pt, at 70 %), with a 0.5-point #242424 border.
struct LensEffectCell {
    std::string effectName;
    int index = 0;
    std::function<int()> selectedIndex; // the list's current selection
    std::function<void()> onTap;
    double itemHeight = 45;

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

    // Step k of a stored intensity: intensity × 20 in single precision, cut toward zero.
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
