/*
 * Models one option cell as four outlines and a label, and paints it scaled, turned and dimmed
 * into a given rectangle. Each configure call shows the parts of one kind of option, hides the
 * others and works out frames in the cell's own content coordinates. Selection touches only alpha
 * and scale, so it can change without configuring again. Painting reads this state and changes
 * none of it.
 */
#include "effects/frame/FrameOptionCell.h"

#include "platform/Bundle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

QRectF centred(const QSizeF& content, double w, double h)
{
    return QRectF((content.width() - w) / 2, (content.height() - h) / 2, w, h);
}

// Draws around the part's centre so that `scale` shrinks it in place. The painter is scaled, so
// the pen thins too: at 0.7 the 2 point line becomes 1.4.
void outline(QPainter& p, const FrameOptionCell::Part& part, double scale = 1.0)
{
    if (part.hidden || part.frame.isEmpty())
        return;
    p.save();
    p.translate(part.frame.center());
    p.scale(scale, scale);
    // Inset by half the pen width on each side, so the stroke stays inside the frame.
    const QRectF r(-part.frame.width() / 2 + 1, -part.frame.height() / 2 + 1, part.frame.width() - 2,
                   part.frame.height() - 2);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // A radius beyond half the shorter side is cut to that half: a 48 point frame leaves 46 inside
    // the pen, so 23 at most.
    const double radius = std::min(part.cornerRadius, std::min(r.width(), r.height()) / 2);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

} // namespace

FrameOptionCell::FrameOptionCell() { setupViews(); }

// Runs from the constructor, where a subclass's override is not yet reached. The corner frame is
// set nowhere else, so a changed `contentSize` needs this called again.
void FrameOptionCell::setupViews()
{
    const double w = contentSize.width(), h = contentSize.height();
    ratioLabelFrame = QRectF(0, (h - 20) / 2, w, 20);
    cornerView.frame = centred(contentSize, 0.8 * w, 0.8 * w);
    paddingOuterView.frame = centred(contentSize, w, w);
    paddingInnerView.frame = paddingOuterView.frame;
}

void FrameOptionCell::configureRatio(const QString& label, double widthRatio, double heightRatio)
{
    ratioView.hidden = false;
    ratioLabelHidden = false;
    cornerView.hidden = paddingOuterView.hidden = paddingInnerView.hidden = true;
    ratioLabel = label;
    const double s = std::min(0.8 * contentSize.width(), 0.8 * contentSize.height());
    // Stays 0 × 0 for a zero, negative or non-finite ratio; `outline` then skips the empty frame
    // while the label still shows.
    double w = 0, h = 0;
    if (widthRatio > 0 && heightRatio > 0 && std::isfinite(widthRatio / heightRatio)) {
        const double q = widthRatio / heightRatio;
        // The longer side gets s: with s = 48, 16:9 gives 48 × 27 and 9:16 gives 27 × 48.
        if (q >= 1) {
            w = s;
            h = s / q;
        } else {
            w = q * s;
            h = s;
        }
    }
    ratioView.frame = centred(contentSize, w, h);
}

void FrameOptionCell::configureCorner(const QString& label, double radius)
{
    ratioLabelHidden = false;
    cornerView.hidden = false;
    ratioView.hidden = paddingOuterView.hidden = paddingInnerView.hidden = true;
    ratioLabel = label;
    cornerView.cornerRadius = radius;
}

void FrameOptionCell::configurePadding(FramePaddingLevel::PaddingLevel level)
{
    ratioView.hidden = cornerView.hidden = true;
    ratioLabelHidden = true;
    paddingOuterView.hidden = paddingInnerView.hidden = false;
    paddingOuterScale = 0.7;
    paddingOuterView.frame = centred(contentSize, contentSize.width(), contentSize.height());
    // The frame carries only the level's scale; `paint` applies the outer 0.7 on top, so a level
    // scale of 0.5 gives a 30 point frame drawn at 21 in a selected cell.
    const double inner = FramePaddingLevel::innerSquareScale(level);
    paddingInnerView.frame = centred(contentSize, contentSize.width() * inner, contentSize.height() * inner);
}

void FrameOptionCell::setSelected(bool selected)
{
    // The turn follows the device, not the selection, so it stays.
    contentAlpha = selected ? 1.0 : 0.7;
    scale = selected ? 1.0 : 0.5;
}

// Leaves the parts, frames and label as they were, so a configure call has to follow.
void FrameOptionCell::prepareForReuse()
{
    contentAlpha = 0.7;
    rotation = 0;
    scale = 0.5;
}

void FrameOptionCell::paint(QPainter& p, const QRectF& rect) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The steps apply to the content in reverse: its centre moves to the origin, it is scaled,
    // turned, then placed at the centre of `rect`.
    p.translate(rect.center());
    p.rotate(rotation);
    p.scale(scale, scale);
    p.translate(-contentSize.width() / 2, -contentSize.height() / 2);
    // Multiplied, so an opacity already set on the painter still counts.
    p.setOpacity(p.opacity() * contentAlpha);
    outline(p, ratioView);
    outline(p, cornerView);
    if (!paddingOuterView.hidden) {
        // The inner square sits inside the outer one and shares its scale.
        outline(p, paddingOuterView, paddingOuterScale);
        outline(p, paddingInnerView, paddingOuterScale);
    }
    if (!ratioLabelHidden) {
        p.setPen(Qt::white);
        p.setFont(Bundle::font(QStringLiteral("NN1050"), 11));
        p.drawText(ratioLabelFrame, Qt::AlignCenter, ratioLabel);
    }
    p.restore();
}

} // namespace kiplo
