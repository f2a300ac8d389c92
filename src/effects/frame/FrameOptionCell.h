#pragma once
// One cell of the frame panel's option strip: a ratio rectangle with its label, a rounded corner
// square with its label, or two nested squares for a margin. The cell is a small model of its
// parts (frames in the cell's 60 × 60 content, shown or hidden) that the strip paints.

#include "effects/frame/FrameMaker.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace kiplo {

class FrameOptionCell {
public:
    // One drawn part: a square-cornered or rounded outline, 2 points wide, white.
    struct Part {
        bool hidden = true;
        QRectF frame;
        double cornerRadius = 0;
    };

    FrameOptionCell();
    virtual ~FrameOptionCell() = default;

    Part ratioView, cornerView, paddingOuterView, paddingInnerView;
    QString ratioLabel;
    bool ratioLabelHidden = true;
    QRectF ratioLabelFrame;
    // The outer margin square is drawn at this scale of its frame.
    double paddingOuterScale = 1.0;
    bool isActive = false;
    // Content alpha and the cell's transform (a turn in degrees, then a scale).
    double contentAlpha = 0.7;
    double rotation = 0;
    double scale = 0.5;
    QSizeF contentSize{60, 60};

    // The parts' frames that do not depend on an option; the label in "NN1050" at 11 points.
    virtual void setupViews();
    // The ratio rectangle: s = min(0.8 × width, 0.8 × height) of the content, q = w / h; s × s / q
    // when q ≥ 1, else q s × s. A ratio without extent draws nothing.
    virtual void configureRatio(const QString& label, double widthRatio, double heightRatio);
    // The corner square (0.8 × the content width) rounded by `radius`.
    virtual void configureCorner(const QString& label, double radius);
    // The margin: the outer square at 0.7 scale, the inner one at the level's inner-square scale.
    void configurePadding(FramePaddingLevel::PaddingLevel level);

    // Selected: alpha 1 and full size; otherwise alpha 0.7 and half size. The turn stays.
    void setSelected(bool selected);
    // A cell taken for reuse: alpha 0.7, half size.
    void prepareForReuse();

    // Paints the cell into `rect` (its 60 × 60 place in the strip).
    void paint(QPainter& painter, const QRectF& rect) const;
};

} // namespace kiplo
