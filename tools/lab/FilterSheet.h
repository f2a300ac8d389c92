#pragma once
// The camera screen as `kiplo-lab filter-sheet` stands it in: a grey camera view over a FILTER
// button that shows the filter selection sheet through the camera screen's presenter.

#include <QWidget>

class QPushButton;

namespace kiplo {
class FilterSheetPresenter;
}

namespace kiplo::lab {

class StandInCameraScreen : public QWidget {
public:
    StandInCameraScreen();

    QWidget* cameraView() const { return cameraView_; }
    QPushButton* filterButton() const { return filterButton_; }
    FilterSheetPresenter* presenter() const { return presenter_; }

private:
    QWidget* cameraView_;
    QPushButton* filterButton_;
    FilterSheetPresenter* presenter_;
};

} // namespace kiplo::lab
