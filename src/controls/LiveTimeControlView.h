#pragma once
// The long exposure's time: a value strip that restores the time chosen last (the setting
// "LiveTimeControlValue"), offers five bookmarks, saves every new choice and passes it to the
// delegate (not owned).

#include "controls/PageViewPicker.h"

#include <QPointer>
#include <QWidget>
#include <string>

namespace kiplo {

struct Delegate_LiveTimeControlView {
    virtual ~Delegate_LiveTimeControlView() = default;
    virtual void setExposureTime(double time) = 0;
};

class LiveTimeControlView : public QWidget, public PageViewPickerDelegate {
    Q_OBJECT
public:
    static constexpr const char* valueKey = "LiveTimeControlValue";

    explicit LiveTimeControlView(QWidget* parent = nullptr);

    Delegate_LiveTimeControlView* delegate = nullptr;

    // Sets the strip's range, chooses the saved time again (the minimum when none is saved),
    // and installs the bookmarks 0.3 s later.
    virtual void configureRange(float min, float max, float step);
    void valueSelected(float value) override;
    // The end of an animation: "captureAnimation" takes the capture animation's layer away and
    // shows the strip again; any other animation changes nothing.
    void animationDidStop(const std::string& animationId, bool finished);

    PageViewPicker* pageViewPicker() const { return pageViewPicker_; }
    double selectedDuration() const { return selectedDuration_; }
    // The layer a capture animation draws in (the control does not own what draws it).
    void setCaptureAnimationLayer(QWidget* layer) { captureAnimationLayer_ = layer; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PageViewPicker* pageViewPicker_ = nullptr;
    QPointer<QWidget> captureAnimationLayer_;
    double selectedDuration_ = 0;
};

} // namespace kiplo
