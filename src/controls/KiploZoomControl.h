#pragma once
// A zoom dial of 100 × 100 that drives a capture device's zoom factor directly, and a ruler of
// horizontal lines. Only a view layout creates either: nothing in the camera screen does, and
// nothing hands the zoom control a device (without one, a turn of the dial changes nothing).

#include <QWidget>
#include <memory>

namespace kiplo {

namespace media {
class CaptureDevice;
}

class RotatingCircleView;

class KiploZoomControl : public QWidget {
    Q_OBJECT
public:
    // Built from a layout: `frame` is the control's frame there; the dial is set up at once.
    explicit KiploZoomControl(const QRect& frame, QWidget* parent = nullptr);

    std::shared_ptr<media::CaptureDevice> cameraDevice;
    double zoomLevel = 1.0;
    double minZoomFactor = 1.0;
    double maxZoomFactor = 1.0;

    RotatingCircleView* rotatingCircleView() const { return dial_; }

    // Sets the device's zoom to zoomLevel under its configuration lock; a failed lock is
    // reported with "Failed to set zoom level: " and leaves the zoom as it was.
    void applyZoom();

private:
    void setupDial();

    RotatingCircleView* dial_ = nullptr;
};

// A ruler: a white line every 5 points across the full width, every fifth line 1 point wide and
// the others 0.5, leaving a gap of 15 points each side of the middle. Takes no input.
class LineView : public QWidget {
    Q_OBJECT
public:
    explicit LineView(QWidget* parent = nullptr);

    // The lines drawn in a view `height` points high: their y and width.
    struct Line {
        double y;
        double width;
    };
    static std::vector<Line> lines(double height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kiplo
