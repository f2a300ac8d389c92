/*
 * Holds the collage's state and changes it through published values, so a change is made by
 * assigning or by modify(). Choices from the control panel update a value and are then told on the
 * chosen signal, apart from the spacing. The item list must be rebuilt after selectedLayout
 * changes, because its length comes from that layout's slot count. Exports work on a snapshot of
 * the state, while the drawers read the current items and hand them to the shared collage renderer
 * with the cells of a layout.
 */
#include "collage/grid/CollageViewModel.h"

#include "platform/Log.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace kiplo {

namespace {

// Clamps a colour component to 0...1, the range QColor::fromRgbF accepts for ordinary RGB colours.
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

CollageViewModel::CollageViewModel()
{
    // The item list starts empty, so this makes the first four empty slots from the default
    // grid2x2.
    updateCollageItems();
    loadSavedBackgroundColor();
    // A stored 25 becomes 10 and a stored -3 becomes 0; the stored number itself is not rewritten.
    const double spacing = std::clamp(savedSpacing(), 0.0, kMaxSpacing);
    configuration.modify([spacing](CollageConfiguration& c) { c.spacing = spacing; });
}

void CollageViewModel::loadSavedBackgroundColor()
{
    const QColor color = QColor::fromRgbF(float(unit(savedColorRed())), float(unit(savedColorGreen())),
                                          float(unit(savedColorBlue())), float(unit(savedColorOpacity())));
    configuration.modify([&color](CollageConfiguration& c) { c.backgroundColor = color; });
}

void CollageViewModel::chooseLayout(CollageLayout layout)
{
    choosing_ = true;
    // The layout goes first because updateCollageItems reads the slot count from it. Between the
    // two assignments the lengths can differ: going from grid2x2 to grid3x3 there are briefly four
    // items for nine slots.
    selectedLayout = layout;
    updateCollageItems();
    // Cleared before the signal, so a receiver of chosen already finds isChoosing() false and the
    // new slots in place.
    choosing_ = false;
    chosen(CollageChoice::layout);
}

void CollageViewModel::chooseAspectRatio(const AspectRatio& ratio)
{
    choosing_ = true;
    selectedAspectRatio = ratio;
    choosing_ = false;
    chosen(CollageChoice::aspectRatio);
}

// Changes no value here; the ratio itself arrives later through chooseAspectRatio.
void CollageViewModel::chooseCustomRatio() { chosen(CollageChoice::customRatio); }

void CollageViewModel::chooseSpacing(double spacing)
{
    // Changes the shown spacing without clamping or storing it; the caller keeps it in range and
    // writes savedSpacing.
    configuration.modify([spacing](CollageConfiguration& c) { c.spacing = spacing; });
}

void CollageViewModel::updateBackgroundColor(const QColor& color)
{
    configuration.modify([&color](CollageConfiguration& c) { c.backgroundColor = color; });
    if (!color.isValid())
        return;
    // Converted first, so that a colour given as HSV, for example, is stored by its red, green and
    // blue, the form loadSavedBackgroundColor reads back.
    const QColor rgb = color.toRgb();
    savedColorRed = unit(rgb.redF());
    savedColorGreen = unit(rgb.greenF());
    savedColorBlue = unit(rgb.blueF());
    savedColorOpacity = unit(rgb.alphaF());
}

void CollageViewModel::updateCollageItems()
{
    // Photos are gathered in slot order without the gaps. With photos in slots 0, 2 and 3, a
    // change to threeLeft puts them in slots 0, 1 and 2, and a change to horizontal2 keeps the
    // first two and drops the third.
    std::vector<gpu::PlatformImage> photos;
    for (const CollageItem& item : collageItems.value())
        if (item.image)
            photos.push_back(*item.image);
    const int count = selectedLayout.value().slotCount();
    // Default-made items bring a fresh id, no photo and no loading mark. Since updateImage goes by
    // index and not by id, a photo that arrives after a rebuild lands in whichever slot now has
    // that index, or is refused if the collage has shrunk below it.
    std::vector<CollageItem> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        items[size_t(i)].position = i;
        if (size_t(i) < photos.size())
            items[size_t(i)].image = photos[size_t(i)];
    }
    collageItems = std::move(items);
}

void CollageViewModel::setLoading(int index, bool loading)
{
    if (index < 0 || size_t(index) >= collageItems.value().size())
        return;
    // Checked before modify() so that a bad index does not touch the published value, and again
    // inside on the vector being edited.
    collageItems.modify([&](std::vector<CollageItem>& items) {
        if (size_t(index) < items.size())
            items[size_t(index)].isLoading = loading;
    });
}

void CollageViewModel::updateImage(const gpu::PlatformImage& image, int index)
{
    const size_t count = collageItems.value().size();
    if (index < 0 || size_t(index) >= count) {
        log("⚠️ [CollageViewModel] No slot " + std::to_string(index) + " for the photo: the collage has "
            + std::to_string(count) + " slots");
        return;
    }
    // One side of zero is enough to refuse the photo. The loading mark stays as it was, so a
    // caller that set it has to clear it with setLoading.
    if (image.isNull() || !(image.size().width() > 0 && image.size().height() > 0)) {
        log("⚠️ [CollageViewModel] The photo for slot " + std::to_string(index) + " has no size; it is not placed");
        return;
    }
    collageItems.modify([&](std::vector<CollageItem>& items) {
        if (size_t(index) < items.size()) {
            items[size_t(index)].image = image;
            items[size_t(index)].isLoading = false;
        }
    });
}

void CollageViewModel::clearAllImages()
{
    collageItems.modify([](std::vector<CollageItem>& items) {
        for (CollageItem& item : items)
            item.image.reset();
    });
}

bool CollageViewModel::hasAnyImage() const
{
    // The copy makes begin() and end() belong to one and the same vector.
    const auto items = collageItems.value();
    return std::any_of(items.begin(), items.end(), [](const CollageItem& item) { return item.image.has_value(); });
}

collage::CollageSnapshot CollageViewModel::snapshot() const
{
    return {collageItems.value(), selectedLayout.value(), selectedAspectRatio.value(), configuration.value()};
}

std::optional<gpu::PlatformImage> CollageViewModel::exportCollage() const
{
    if (!hasAnyImage()) {
        log("❌ Export failed: No images to export");
        return std::nullopt;
    }
    // Rendering reads the copied state, the same kind of snapshot that a worker is given.
    return collage::renderCollage(snapshot());
}

void CollageViewModel::drawLayout(QPainter& painter, double width, double height) const
{
    const double s = configuration.value().spacing;
    using K = CollageLayout::Kind;
    // The switch has no default, so a compiler that checks enum switches can point out a layout
    // without a drawer.
    switch (selectedLayout.value().kind()) {
    case K::grid2x2: return drawGrid2x2(painter, width, height, s);
    case K::horizontal2: return drawHorizontal2(painter, width, height, s);
    case K::vertical2: return drawVertical2(painter, width, height, s);
    case K::threeLeft: return drawThreeLeft(painter, width, height, s);
    case K::threeRight: return drawThreeRight(painter, width, height, s);
    case K::horizontal3: return drawHorizontal3(painter, width, height, s);
    case K::vertical3: return drawVertical3(painter, width, height, s);
    case K::horizontal4: return drawHorizontal4(painter, width, height, s);
    case K::vertical4: return drawVertical4(painter, width, height, s);
    case K::threeTop: return drawThreeTop(painter, width, height, s);
    case K::threeBottom: return drawThreeBottom(painter, width, height, s);
    case K::grid3x3: return drawGrid3x3(painter, width, height, s);
    }
}

void CollageViewModel::drawLayoutCells(QPainter& painter, CollageLayout layout, double width, double height,
                                       double spacing) const
{
    // Cells come from the layout passed in, not from selectedLayout, so a drawer called directly
    // draws its own arrangement with the current items.
    collage::drawCells(painter, collageItems.value(), collage::exportCells(layout, width, height, spacing));
}

// This drawer and the ones after it differ in nothing but the layout they name.
void CollageViewModel::drawGrid2x2(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::grid2x2, w, h, s);
}
void CollageViewModel::drawHorizontal2(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::horizontal2, w, h, s);
}
void CollageViewModel::drawVertical2(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::vertical2, w, h, s);
}
void CollageViewModel::drawThreeLeft(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::threeLeft, w, h, s);
}
void CollageViewModel::drawThreeRight(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::threeRight, w, h, s);
}
void CollageViewModel::drawHorizontal3(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::horizontal3, w, h, s);
}
void CollageViewModel::drawVertical3(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::vertical3, w, h, s);
}
void CollageViewModel::drawHorizontal4(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::horizontal4, w, h, s);
}
void CollageViewModel::drawVertical4(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::vertical4, w, h, s);
}
void CollageViewModel::drawThreeTop(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::threeTop, w, h, s);
}
void CollageViewModel::drawThreeBottom(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::threeBottom, w, h, s);
}
void CollageViewModel::drawGrid3x3(QPainter& p, double w, double h, double s) const
{
    drawLayoutCells(p, CollageLayout::grid3x3, w, h, s);
}

void CollageViewModel::drawImage(const gpu::PlatformImage& image, const QRectF& rect, QPainter& painter) const
{
    collage::drawPhoto(painter, image, rect);
}

} // namespace kiplo
