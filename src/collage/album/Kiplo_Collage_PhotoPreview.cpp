/*
 * Builds three image slots, keeps them stacked as the widget resizes, and tracks which one is
 * active. A tap goes through handleTap, which resets every border and then calls activate;
 * activeImageView is what the maker screen reads to place a picked photo.
 */
#include "collage/album/Kiplo_Collage_PhotoPreview.h"

#include "collage/album/LayerBorder.h"
#include "collage/album/StripLayout.h"
#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <cmath>

namespace kiplo {

Kiplo_Collage_PhotoPreview::Kiplo_Collage_PhotoPreview(QWidget* parent) : QWidget(parent)
{
    // The slots have to exist before setupConstraints, which dereferences all three.
    setupImageViews();
    setupConstraints();
}

void Kiplo_Collage_PhotoPreview::setupImageViews()
{
    imageView1 = new gpu::ImageView(this);
    imageView2 = new gpu::ImageView(this);
    imageView3 = new gpu::ImageView(this);
    for (gpu::ImageView* slot : slotViews()) {
        slot->setContentMode(gpu::ContentMode::AspectFill);
        collage::LayerBorder::of(slot)->set(kSlotBorder, KiploTheme::yellow());
        // One tap recogniser per slot: a click that does not become a drag.
        DragTrackerOptions options;
        options.threshold = 10;
        options.axis = DragAxis::free;
        DragHandlers handlers;
        handlers.tapped = [this, slot](QPointF) { handleTap(slot); };
        GestureWatcher::of(slot).trackDrags(options, std::move(handlers));
    }
    activeImageView = imageView1;
    activate(imageView1);
}

void Kiplo_Collage_PhotoPreview::setupConstraints()
{
    const auto all = slotViews();
    for (int i = 0; i < collage::kStripSlots; ++i)
        all[std::size_t(i)]->setGeometry(collage::stripSlotFrame(size(), i));
}

void Kiplo_Collage_PhotoPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setupConstraints();
}

// Marks only the given slot and does not restore the one active before; handleTap does that first.
// Null changes nothing.
void Kiplo_Collage_PhotoPreview::activate(gpu::ImageView* slot)
{
    if (!slot)
        return;
    collage::LayerBorder::of(slot)->set(kActiveBorder, KiploTheme::brick());
    activeImageView = slot;
}

void Kiplo_Collage_PhotoPreview::handleTap(QWidget* tapped)
{
    const auto all = slotViews();
    const auto it = std::find(all.begin(), all.end(), tapped);
    if (it == all.end())
        return;
    // Resetting has to come before activate, or the chosen slot would lose its brick border as
    // well.
    for (gpu::ImageView* slot : all)
        collage::LayerBorder::of(slot)->set(kSlotBorder, KiploTheme::yellow());
    activate(*it);
}

QSizeF Kiplo_Collage_PhotoPreview::intrinsicContentSize() const { return {-1, collage::stripHeightForWidth(width())}; }

// Rounded to the nearest whole point: a width of 100 gives 177.8, so 178.
int Kiplo_Collage_PhotoPreview::heightForWidth(int width) const
{
    return int(std::lround(collage::stripHeightForWidth(width)));
}

} // namespace kiplo
