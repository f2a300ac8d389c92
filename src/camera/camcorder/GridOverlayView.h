#pragma once
// The camcorder preview's grid: dashed white lines over the video, three by three ("isGridType"
// 1) or three columns by four rows (2); any other type shows none. Lines are made by
// updateGrid() (and at each "needGridUpdate") and placed by the next layout pass, which reads
// the type again.

#include "platform/Cancellable.h"

#include <QLineF>
#include <QWidget>

#include <optional>
#include <vector>

namespace kiplo {

class GridOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kGridTypeKey = "isGridType";
    // White at 60 %, 1 point wide, dashes of 4 on and 4 off.
    static constexpr double kLineAlpha = 0.6;
    static constexpr double kLineWidth = 1;
    static constexpr double kDash = 4;

    explicit GridOverlayView(QWidget* parent = nullptr);

    // One line of the grid: its path once a layout pass has placed it.
    struct GridLine {
        std::optional<QLineF> path;
    };
    // The vertical lines first, then the horizontal ones.
    std::vector<GridLine> gridLines;

    // Drops the lines and makes those of the stored type (alpha 1), or none (alpha 0).
    virtual void updateGrid();
    // columns − 1 vertical and then rows − 1 horizontal lines, without paths yet.
    virtual void makeGridLines(int columns, int rows);
    // Vertical lines at the thirds of the width; horizontal ones at the rows of the stored type
    // (4 for type 2, else 3), for as many lines as there are.
    virtual void layoutGridLines();

    // The view's alpha (0 shows nothing).
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

    // The stored grid type ("isGridType"; 0 when absent or not a number).
    static int gridType();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void requestLayout();

    Cancellable gridUpdates_;
    double alpha_ = 1;
};

} // namespace kiplo
