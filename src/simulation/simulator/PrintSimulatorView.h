#pragma once
// The camera simulator's print tab: the twenty prints in their flat order as lens cells; a tap
// makes the tapped print the choice and renders the simulator again (which stores it).

#include "simulation/print/PrintSimulatorModel.h"
#include "platform/Published.h"

#include <QWidget>

#include <memory>

namespace kiplo {

class CameraSimulatorModel;
class PrintSimulatorModel;
class VisualEffectScrollView;

class PrintSimulatorView : public QWidget {
    Q_OBJECT
public:
    static constexpr double itemHeight = 45;

    PrintSimulatorView(CameraSimulatorModel& cameraModel, PrintSimulatorModel& model, QWidget* parent = nullptr);
    ~PrintSimulatorView() override;

    Published<int> selectedIndex{0};
    std::shared_ptr<BasicEffectClass> selectedEffect;

    // The tapped print becomes the choice, then one render; the selected cell again changes nothing.
    void selectEffect(int index);
    VisualEffectScrollView* list() const { return list_; }

protected:
    // Takes the stored choice each time the tab is shown.
    void showEvent(QShowEvent* event) override;

private:
    CameraSimulatorModel& cameraModel_;
    PrintSimulatorModel& model_;
    PrintEffectList effects_;
    VisualEffectScrollView* list_ = nullptr;
};

} // namespace kiplo
