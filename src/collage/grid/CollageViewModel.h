#pragma once
// The state behind the grid collage screen: the slots with their photos, the chosen layout and
// canvas ratio, the look (background colour and spacing persist between launches), the picker's
// state, and the export of the collage into one image. It knows no widget. It belongs to the
// main thread; snapshot() hands its state to a worker (collage::exportAndShare renders there).

#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageValues.h"
#include "gpu/PlatformImage.h"
#include "platform/AppStorage.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"
#include "platform/Signal.h"

#include <QColor>

#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace kiplo {

// A choice of the control panel, as told to the screen showing the collage.
enum class CollageChoice { layout, aspectRatio, customRatio };

class CollageViewModel {
public:
    // Four empty slots in grid2x2, square, and the stored background colour and spacing.
    CollageViewModel();
    CollageViewModel(const CollageViewModel&) = delete;
    CollageViewModel& operator=(const CollageViewModel&) = delete;

    // One item per slot of selectedLayout, in slot order (after updateCollageItems).
    Published<std::vector<CollageItem>> collageItems;
    // Assign, then call updateCollageItems.
    Published<CollageLayout> selectedLayout{CollageLayout::grid2x2};
    Published<AspectRatio> selectedAspectRatio{AspectRatio::square};
    Published<CollageConfiguration> configuration;
    // The single-photo picker is shown.
    Published<bool> isImagePickerPresented{false};
    // The slot the picker was opened for.
    Published<std::optional<int>> selectedItemIndex;
    // A share export runs (collage::exportAndShare starts one at a time).
    Published<bool> isSharing{false};

    // The stored look: colour components 0...1 (black, opacity 1) and the spacing in points
    // (0). Values that are not finite read as their defaults; the readers clamp the components to
    // 0...1 and the spacing to 0...10, the range of the spacing control. The screen writes
    // savedSpacing together with configuration.spacing when the control moves.
    AppStorage<double> savedColorRed{"collageBackgroundColorRed", 0.0, finiteOnly};
    AppStorage<double> savedColorGreen{"collageBackgroundColorGreen", 0.0, finiteOnly};
    AppStorage<double> savedColorBlue{"collageBackgroundColorBlue", 0.0, finiteOnly};
    AppStorage<double> savedColorOpacity{"collageBackgroundColorOpacity", 1.0, finiteOnly};
    AppStorage<double> savedSpacing{"collageSpacing", 0.0, finiteOnly};

    // The largest spacing the control offers, in points.
    static constexpr double kMaxSpacing = 10;

    // configuration.backgroundColor from the stored components (sRGB).
    void loadSavedBackgroundColor();
    // Shows `color` as it is and stores its sRGB components; a colour that cannot be read as such
    // (an invalid one) leaves the stored values as they were.
    void updateBackgroundColor(const QColor& color);
    // The control panel's choices: a layout (its slots rebuilt, also for the selected one), a
    // ratio, the custom ratio overlay asked for, the spacing. While a choice changes its value,
    // isChoosing() is true (the screen animates the change); each but the spacing is told on
    // `chosen` once made (the screen gives a light haptic, or opens the overlay).
    void chooseLayout(CollageLayout layout);
    void chooseAspectRatio(const AspectRatio& ratio);
    void chooseCustomRatio();
    void chooseSpacing(double spacing);
    bool isChoosing() const { return choosing_; }
    Signal<CollageChoice> chosen;

    // Rebuilds the slots for selectedLayout in one assignment: the photos keep their order and
    // move up over empty slots, those past the new slot count are dropped; every item is new
    // (fresh id, not loading). Also closes gaps without a layout change.
    void updateCollageItems();
    // Marks slot `index` as loading; nothing for an index outside the slots.
    void setLoading(int index, bool loading);
    // Puts `image` into slot `index` and clears its loading mark. An index outside the slots
    // logs the index and the slot count; a photo of no size logs that; neither changes anything.
    void updateImage(const gpu::PlatformImage& image, int index);
    // Empties every slot; loading marks, ids and the layout stay.
    void clearAllImages();
    bool hasAnyImage() const;

    // What an export reads, copied.
    collage::CollageSnapshot snapshot() const;
    // The collage rendered now (collage::renderCollage), on the calling thread. None, after
    // "❌ Export failed: No images to export", when no slot holds a photo, or when rendering
    // fails. The model is left unchanged.
    std::optional<gpu::PlatformImage> exportCollage() const;

    // Draws every slot of selectedLayout on a width × height canvas (points of the painter) with
    // configuration.spacing, through that layout's drawer.
    void drawLayout(QPainter& painter, double width, double height) const;
    // One drawer per layout: the layout's cells on a width × height canvas with `spacing`, item i
    // in cell i (collage::drawCells).
    void drawGrid2x2(QPainter& painter, double width, double height, double spacing) const;
    void drawHorizontal2(QPainter& painter, double width, double height, double spacing) const;
    void drawVertical2(QPainter& painter, double width, double height, double spacing) const;
    void drawThreeLeft(QPainter& painter, double width, double height, double spacing) const;
    void drawThreeRight(QPainter& painter, double width, double height, double spacing) const;
    void drawHorizontal3(QPainter& painter, double width, double height, double spacing) const;
    void drawVertical3(QPainter& painter, double width, double height, double spacing) const;
    void drawHorizontal4(QPainter& painter, double width, double height, double spacing) const;
    void drawVertical4(QPainter& painter, double width, double height, double spacing) const;
    void drawThreeTop(QPainter& painter, double width, double height, double spacing) const;
    void drawThreeBottom(QPainter& painter, double width, double height, double spacing) const;
    void drawGrid3x3(QPainter& painter, double width, double height, double spacing) const;
    // One photo aspect-filled into one cell (collage::drawPhoto).
    void drawImage(const gpu::PlatformImage& image, const QRectF& rect, QPainter& painter) const;

    // Ends when the model goes: work handed to a worker reports back only while it lives.
    const Lifetime& lifetime() const { return lifetime_; }

private:
    void drawLayoutCells(QPainter& painter, CollageLayout layout, double width, double height, double spacing) const;

    Lifetime lifetime_;
    bool choosing_ = false;
};

} // namespace kiplo
