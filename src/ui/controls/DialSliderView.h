#pragma once
// A dial of tick marks under a fixed centre marker that picks an integer from a closed range,
// like the aperture ring of a lens: it follows the finger, resists past the ends (rubber
// band), ticks on every step and springs to the nearest value when released.

#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"
#include "ui/controls/FeedbackGenerators.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace kiplo {

// --- geometry and arithmetic ---------------------------------------------------------------------

// The value under the marker for a drag of tx from `visualBase`, before clamping: beyond the
// ends the excess e becomes 2 ln(e + 1).
double dialRawValue(int visualBase, double tx, double stepWidth, int lo, int hi);
// The raw value clamped to lo … hi and truncated toward zero.
int dialValueUnderMarker(double raw, int lo, int hi);
// The dial's shift for a raw value.
inline double dialDragOffset(double stepWidth, int visualBase, double raw) { return stepWidth * (visualBase - raw); }
// The value a drag of tx ends on: rounded (halves away from zero), clamped.
int dialFinalValue(int visualBase, double tx, double stepWidth, int lo, int hi);

struct DialTick {
    int index = 0;
    QRectF rect;
    bool selected = false; // the tick of the value under the marker: yellow and 2 points wide
    double opacity = 1;
};
// The ticks drawn on a canvas of width × height.
std::vector<DialTick> dialTicks(double width, double height, double stepWidth, int visualBase, double dragOffset,
                                int tempValue, int lo, int hi);
QRectF dialCentreMarker(double width, double height);
// The canvas within a view of width × height: under the label (10 points when shown), sharing
// the rest with a spacer of at least 12 points.
QRectF dialCanvasFrame(double width, double height, bool showLabel);

// --- the view ------------------------------------------------------------------------------------

class DialSliderView : public QWidget {
    Q_OBJECT
public:
    enum class UpdateMode { realTime, onEnded };
    using LabelFormatter = std::function<QString(int)>;

    DialSliderView(Binding<int> value, int lower, int upper, double stepWidth, LabelFormatter labelFormatter = {},
                   bool showLabel = true, UpdateMode updateMode = UpdateMode::realTime,
                   std::function<void(int)> onEnded = {}, QWidget* parent = nullptr);
    ~DialSliderView() override;

    int upperBound() const { return hi_; }
    double stepWidth() const { return stepWidth_; }
    UpdateMode updateMode() const { return updateMode_; }

    double dragOffset() const { return dragOffset_; }
    int tempValue() const { return tempValue_; }
    int visualBaseValue() const { return visualBaseValue_; }
    bool isDragging() const { return isDragging_; }
    QString labelText() const;

    // The shift drawn now (the drag offset, or the spring back to 0 after a release).
    double displayedOffset() const { return shownOffset_.value(); }
    std::optional<AnimationCurve> releaseAnimation() const { return shownOffset_.lastStyle(); }
    void finishAnimations() { shownOffset_.finish(); }
    QRectF canvasFrame() const;

    // The drag, also callable directly: translation along x from where the drag began.
    void dragChanged(double tx);
    void dragEnded(double tx);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void valueChangedOutside(int value);

    Binding<int> value_;
    int lo_;
    int hi_;
    double stepWidth_;
    LabelFormatter labelFormatter_;
    bool showLabel_;
    UpdateMode updateMode_;
    std::function<void(int)> onEnded_;
    double dragOffset_ = 0;
    int tempValue_ = 0;
    int visualBaseValue_ = 0;
    bool isDragging_ = false;
    int lastHapticValue_ = 0;
    ImpactFeedbackGenerator hapticImpact_{ImpactStyle::light};
    SelectionFeedbackGenerator hapticSelection_;
    AnimatedValue shownOffset_;
    Cancellable valueObserver_;
};

} // namespace kiplo
