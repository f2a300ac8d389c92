/*
 * Builds the cell as a pill whose outline is a widget mask. The constructor fixes the radius and
 * lays out once, textLabel() adds the label on demand and lays out again, and layoutContent()
 * renews both the mask and the label frame for the current size.
 */
#include "ui/controls/PagerViewCell_Mode.h"

#include "platform/Bundle.h"

#include <QLabel>
#include <QPainterPath>
#include <QRegion>

namespace kiplo {

// A frame 40 high gives a radius of 20; the default empty frame gives 0 and so square corners. A
// later resize leaves the radius as it is.
PagerViewCell_Mode::PagerViewCell_Mode(const QRect& frame, QWidget* parent)
    : PagerViewCell(parent), cornerRadius_(frame.height() / 2.0)
{
    setAutoFillBackground(false);
    contentView()->setAutoFillBackground(false);
    setGeometry(frame);
    layoutContent();
}

PagerViewCell_Mode::~PagerViewCell_Mode() = default;

QLabel* PagerViewCell_Mode::textLabel()
{
    // The pointer clears itself if the label is deleted, so the next call makes a new one in the
    // same container.
    if (textLabel_)
        return textLabel_;
    if (!labelContainer_) {
        labelContainer_ = new QWidget(contentView());
        labelContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        labelContainer_->show();
    }
    auto* label = new QLabel(labelContainer_);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setFont(Bundle::font(QStringLiteral("Nexa Bold"), 13));
    label->setAlignment(Qt::AlignCenter);
    label->show();
    textLabel_ = label;
    layoutContent();
    return label;
}

void PagerViewCell_Mode::applyCorners()
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    const QRegion region(path.toFillPolygon().toPolygon());
    setMask(region);
}

void PagerViewCell_Mode::layoutContent()
{
    PagerViewCell::layoutContent();
    applyCorners();
    if (labelContainer_) {
        const QRect bounds = contentView()->rect();
        labelContainer_->setGeometry(bounds.x(), 0, bounds.width(), height());
        // One point down from the container's centre.
        if (textLabel_)
            textLabel_->setGeometry(labelContainer_->rect().translated(0, 1));
    }
}

} // namespace kiplo
