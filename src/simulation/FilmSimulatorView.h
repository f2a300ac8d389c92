#pragma once
// The film tab of the camera simulator: three rulers of 21 steps setting the film simulator's
// grain, beauty and film-burn strengths in steps of 0.05. Every step re-renders the simulator's
// preview through the one call it is given (the render stores the strengths).

#include "platform/Published.h"

#include <QWidget>

#include <array>
#include <functional>

namespace kiplo {

class FilmSimulatorModel;
class IntensityControl_horizon;

class FilmSimulatorView : public QWidget {
    Q_OBJECT
public:
    // `applyCurrentEffect` re-renders the simulator's preview (the camera simulator model's).
    FilmSimulatorView(FilmSimulatorModel& filmSimulatorModel, std::function<void()> applyCurrentEffect,
                      QWidget* parent = nullptr);
    ~FilmSimulatorView() override;

    enum Section { grain, beauty, burn };
    static constexpr int kSteps = 21;

    // The ruler step showing a strength: its integer part × 20 (0.3 → 6, 0.35 → 7).
    static int stepFor(double strength);

    int selectedIndex(Section section) const { return indices_[section]->value(); }
    IntensityControl_horizon* ruler(Section section) const { return rulers_[section]; }
    // What a ruler does when it reports fraction v: the strength becomes v, then one re-render.
    void rulerChanged(Section section, double value);
    // Reloads the steps from the model (each time the tab is shown).
    void syncWithModel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    FilmSimulatorModel& model_;
    std::function<void()> applyCurrentEffect_;
    std::array<std::unique_ptr<Published<int>>, 3> indices_;
    std::array<IntensityControl_horizon*, 3> rulers_{};
};

} // namespace kiplo
