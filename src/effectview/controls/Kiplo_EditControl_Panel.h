#pragma once
// The adjustment panel: from left to right the adjustment ruler with the selected control's name,
// a column of round control cells (each the control's symbol, or its value when selected, over a
// ring gauge of the value) and the close button; a reset button above the ruler. A value picked
// on the ruler goes into the shared control and the host is told to render again with
// `editControlRender`; the panel renders nothing itself. The controls' values may be read by a
// render on another thread while the panel writes them.

#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/controls/Kiplo_PhotoEdit_Slider.h"
#include "effectview/controls/SlideInPanel.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "ui/controls/ScrollingCellsView.h"
#include "ui/controls/WeakDelegate.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace kiplo {

// The host of the adjustment panel.
class Kiplo_PhotoEditControlDelegate {
public:
    virtual ~Kiplo_PhotoEditControlDelegate() = default;
    // The close button was tapped.
    virtual void controlClosed() = 0;
    // A value changed or all were reset: render again with the panel's editControlRender.
    virtual void imageEdited() = 0;
};

// The ring gauge of a control cell: a 1-point ring in 333333 on a round 242424 ground and a
// 2-point white arc from the top sweeping |progress| of the ring, clockwise for a positive
// progress, counter-clockwise for a negative one.
class Kiplo_PhotoEditControl_Cell_GaugeView : public QWidget {
    Q_OBJECT
public:
    explicit Kiplo_PhotoEditControl_Cell_GaugeView(QWidget* parent = nullptr);

    double progress() const { return progress_; }
    // Clamped to −1 … 1 (not a number: 0); redraws.
    void setProgress(double progress);
    // The arc as drawn: its start (the top, in degrees counter-clockwise from 3 o'clock as Qt
    // measures) and its signed sweep (negative: clockwise on screen).
    double arcStartDegrees() const { return 90; }
    double arcSweepDegrees() const { return -360 * progress_; }
    static constexpr double ringWidth = 1;
    static constexpr double arcWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
};

// One control of the list: its symbol (shown unselected) or its value in percent (selected) over
// the gauge, turned upright with the device; half transparent unless selected.
class Kiplo_PhotoEditControl_Cell : public QWidget {
    Q_OBJECT
public:
    explicit Kiplo_PhotoEditControl_Cell(QWidget* parent = nullptr);
    ~Kiplo_PhotoEditControl_Cell() override;

    float max = 1;
    float min = 0;

    Kiplo_PhotoEditControl_Cell_GaugeView* gaugeView() const { return gaugeView_; }
    void setImage(const QString& symbolName);
    // Nothing unless minimum < maximum; otherwise stores them and, on the next turn of the main
    // queue, shows the value clamped into the range on the gauge (not a number: the maximum) and
    // 100 × value as a whole number in the label ("-50").
    void setRange(float minimum, float maximum, float value);
    void setSelectedLook(bool selected);
    bool isSelectedLook() const { return selected_; }
    QString valueText() const { return valueText_; }
    // The symbol's and the label's turn (radians).
    void applyOrientation();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Face;
    Kiplo_PhotoEditControl_Cell_GaugeView* gaugeView_;
    Face* face_;
    QString symbol_;
    QImage symbolImage_;
    QString valueText_;
    bool selected_ = false;
    double rotation_ = 0;
    Cancellable orientationObserver_;
};

class Kiplo_PhotoEditControl_ListDelegate {
public:
    virtual ~Kiplo_PhotoEditControl_ListDelegate() = default;
    virtual void didSelectControl(const std::shared_ptr<Kiplo_EditControl_Type>& control) = 0;
};

// The column of control cells, 50 × 50 each, 10 apart; it scrolls when they do not fit.
class Kiplo_EditControl_List : public ScrollingCellsView {
    Q_OBJECT
public:
    static constexpr const char* lastSelectedControlKey = "Kiplo_PhotoEditControl_List_lastSelectedControlKey";
    static constexpr double itemSide = 50;
    static constexpr double lineSpacing = 10;

    explicit Kiplo_EditControl_List(QWidget* parent = nullptr);
    ~Kiplo_EditControl_List() override;

    std::shared_ptr<Kiplo_EditControl_Type> selectedControl;
    Kiplo_PhotoEditControl_Cell* selectedCell = nullptr;
    WeakDelegate<Kiplo_PhotoEditControl_ListDelegate> delegate;

    const EditControlList& controls() const { return controls_; }
    void setControls(EditControlList controls);
    Kiplo_PhotoEditControl_Cell* cell(int index) const;
    int selectedIndex() const { return selectedIndex_; }

    // Selects control i (the user's tap, the first selection and the reselection): stores i,
    // scrolls it to the middle and tells the delegate.
    void selectControl(int index);
    // Control 0, 0.3 s after the list is made.
    void selectInitialControl();
    // The stored control (0 when none is stored or it is not one of these), told once more.
    void reselectStoredControl();
    // Every cell configured again from its control.
    void reloadData();
    QRectF itemFrame(int index) const;

protected:
    double contentHeight() const override;
    void layoutCells() override;
    void tapped(QPointF point) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void configure(int index);
    void scrollToCentre(int index, bool animated);

    EditControlList controls_;
    std::vector<Kiplo_PhotoEditControl_Cell*> cells_;
    int selectedIndex_ = -1;
};

class Kiplo_EditControl : public SlideInPanel,
                          public Kiplo_PhotoEditControl_ListDelegate,
                          public Kiplo_PhotoEdit_Slider_Delegate {
    Q_OBJECT
public:
    // Logs, makes the panel over the video table (`video`) or the photo table with `delegate`,
    // at alpha 0 in `parent`, and slides it in.
    static Kiplo_EditControl* addToView(QWidget* parent, Kiplo_PhotoEditControlDelegate* delegate, bool video,
                                        const QRect& frame);

    Kiplo_EditControl(const QRect& frame, Kiplo_EditControl_Render render, QWidget* parent);
    ~Kiplo_EditControl() override;

    // The host's photo (kept for the host; the panel does not read it).
    std::optional<gpu::Image> originalEditImage;
    WeakDelegate<Kiplo_PhotoEditControlDelegate> delegate;
    Kiplo_EditControl_Render editControlRender;
    bool isPhotoMode = true;
    bool isLiveUpdateMode = true;

    Kiplo_PhotoEdit_Slider* sliderView() const { return sliderView_; }
    Kiplo_EditControl_List* controlListView() const { return controlListView_; }

    // Every control back to 0; the host told at once; the stored control selected again 0.1 s
    // later.
    void resetButtonTapped();
    void closeButtonTapped() override;
    void presetButtonTapped() {}

    void didSelectControl(const std::shared_ptr<Kiplo_EditControl_Type>& control) override;
    void sliderValueChanged(float value) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void layoutViews();

    Kiplo_PhotoEdit_Slider* sliderView_;
    Kiplo_EditControl_List* controlListView_;
    RoundSymbolButton* resetButton_;
    RoundSymbolButton* presetButton_;
};

} // namespace kiplo
