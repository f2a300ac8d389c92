/*
 * Stacks three containers, each with a player layer, and keeps one layer marked as active by its
 * border. Construction runs in a fixed order: the layers are made first, since placing them and
 * watching for taps both go through the container pointers. A tap travels from the container's
 * gesture handler through its tag to the layer at the same index, which then becomes active.
 */
#include "collage/album/Kiplo_Collage_VideoPreview.h"

#include "collage/album/LayerBorder.h"
#include "collage/album/StripLayout.h"
#include "ui/controls/DragTracker.h"

#include <QVariant>

#include <cmath>

namespace kiplo {

namespace {
constexpr const char* kTagProperty = "tag";
} // namespace

Kiplo_Collage_VideoPreview::Kiplo_Collage_VideoPreview(QWidget* parent) : QWidget(parent)
{
    setupPlayerLayers();
    setupConstraints();
    setupTapGestures();
}

void Kiplo_Collage_VideoPreview::setupPlayerLayers()
{
    containerView1 = new QWidget(this);
    containerView2 = new QWidget(this);
    containerView3 = new QWidget(this);
    playerLayer1 = new PlayerLayerView(containerView1);
    playerLayer2 = new PlayerLayerView(containerView2);
    playerLayer3 = new PlayerLayerView(containerView3);
    for (PlayerLayerView* layer : playerLayers()) {
        layer->setVideoGravity(VideoGravity::resizeAspectFill);
        // Presses reach the container, whose tap picks the layer.
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    activePlayerLayer = playerLayer1;
    activate(playerLayer1);
}

void Kiplo_Collage_VideoPreview::setupConstraints()
{
    const auto all = containers();
    for (int i = 0; i < collage::kStripSlots; ++i) {
        // Neighbouring slots round the same boundary, so no gap or overlap appears between them. A
        // height of 320 gives tops at 0, 107 and 213, and heights of 107, 106 and 107.
        QWidget* container = all[std::size_t(i)];
        container->setGeometry(collage::stripSlotFrame(size(), i));
        // Each layer fills its container.
        playerLayers()[std::size_t(i)]->setGeometry(container->rect());
    }
}

void Kiplo_Collage_VideoPreview::setupTapGestures()
{
    const auto all = containers();
    for (int tag = 0; tag < collage::kStripSlots; ++tag) {
        QWidget* container = all[std::size_t(tag)];
        container->setProperty(kTagProperty, tag);
        DragTrackerOptions options;
        options.threshold = 10;
        options.axis = DragAxis::free;
        DragHandlers handlers;
        handlers.tapped = [this, container](QPointF) { handleTap(container); };
        GestureWatcher::of(container).trackDrags(options, std::move(handlers));
    }
}

void Kiplo_Collage_VideoPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The containers and layers are in no Qt layout, so their frames are worked out again at each
    // new size.
    setupConstraints();
}

int Kiplo_Collage_VideoPreview::tagOf(const QWidget* view)
{
    if (!view)
        return -1;
    const QVariant tag = view->property(kTagProperty);
    // A view without the property gives an invalid QVariant, whose toInt() would be 0, the tag of
    // the top container. The check keeps such a view at -1.
    return tag.isValid() ? tag.toInt() : -1;
}

void Kiplo_Collage_VideoPreview::handleTap(QWidget* container)
{
    const int tag = tagOf(container);
    // The tag alone is not enough: the container at that index must be this very widget, so a
    // foreign view with a matching property activates nothing.
    if (tag < 0 || tag >= collage::kStripSlots || containers()[std::size_t(tag)] != container)
        return;
    activate(playerLayers()[std::size_t(tag)]);
}

void Kiplo_Collage_VideoPreview::activate(PlayerLayerView* layer)
{
    if (!layer)
        return;
    // The old layer turns yellow before the new one turns blue. When both are the same layer, as
    // at construction or on a second tap, the two calls share one border and the blue set last
    // stays.
    if (activePlayerLayer)
        collage::LayerBorder::of(activePlayerLayer)->set(kPreviousBorder, QColor(Qt::yellow));
    collage::LayerBorder::of(layer)->set(kActiveBorder, QColor(Qt::blue));
    activePlayerLayer = layer;
}

int Kiplo_Collage_VideoPreview::heightForWidth(int width) const
{
    // The inverse of 9:16, rounded to whole points: a width of 180 asks for a height of 320.
    return int(std::lround(collage::stripHeightForWidth(width)));
}

} // namespace kiplo
