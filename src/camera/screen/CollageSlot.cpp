/*
 * Builds the collage screen inside the given container and hands it back in a slot whose clear,
 * picker and share callbacks hold a guarded pointer, so one that outlives the screen does nothing.
 */
#include "camera/screen/CollageSlot.h"

#include "collage/layer/CollageMakeViewController.h"

#include <QPointer>

namespace kiplo {

CollageScreenSlot makeLayerCollageScreen(QWidget* container)
{
    auto* screen = new CollageMakeViewController(container);
    QPointer<CollageMakeViewController> live(screen);
    CollageScreenSlot slot;
    slot.widget = screen;
    slot.clearCollage = [live] {
        if (live)
            live->clearCollage();
    };
    slot.presentCollagePicker = [live] {
        if (live)
            live->presentPhotoPicker();
    };
    slot.shareCollage = [live] {
        if (live)
            live->saveAndShare();
    };
    return slot;
}

} // namespace kiplo
