#include "collage/grid/CollageRenderer.h"

#include "gpu/AreaScaler.h"
#include "gpu/Kernel.h"
#include "gpu/PlatformImageRenderer.h"
#include "platform/Log.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <cmath>

namespace kiplo::collage {

QSizeF exportCanvasSize(const AspectRatio& ratio)
{
    if (ratio == AspectRatio::square)
        return {kExportLongSide, kExportLongSide};
    const double r = ratio.ratio();
    if (r >= 1)
        return {kExportLongSide, kExportLongSide / r};
    return {kExportLongSide * r, kExportLongSide};
}

std::vector<QRectF> exportCells(CollageLayout layout, double W, double H, double s)
{
    using K = CollageLayout::Kind;
    std::vector<QRectF> cells;
    // n equal columns or rows.
    auto columns = [&](int n) {
        const double w = (W - (n - 1) * s) / n;
        for (int i = 0; i < n; ++i)
            cells.emplace_back(i * (w + s), 0, w, H);
    };
    auto rows = [&](int n) {
        const double h = (H - (n - 1) * s) / n;
        for (int i = 0; i < n; ++i)
            cells.emplace_back(0, i * (h + s), W, h);
    };
    auto grid = [&](int k) {
        const double w = (W - (k - 1) * s) / k, h = (H - (k - 1) * s) / k;
        for (int i = 0; i < k * k; ++i)
            cells.emplace_back((i % k) * (w + s), (i / k) * (h + s), w, h);
    };
    switch (layout.kind()) {
    case K::horizontal2: columns(2); break;
    case K::vertical2: rows(2); break;
    case K::horizontal3: columns(3); break;
    case K::vertical3: rows(3); break;
    case K::horizontal4: columns(4); break;
    case K::vertical4: rows(4); break;
    case K::grid2x2: grid(2); break;
    case K::grid3x3: grid(3); break;
    case K::threeLeft: {
        const double a = 0.6 * (W - s), b = 0.4 * (W - s), h = (H - s) / 2;
        cells = {{0, 0, a, H}, {a + s, 0, b, h}, {a + s, h + s, b, h}};
        break;
    }
    case K::threeRight: {
        const double a = 0.4 * (W - s), b = 0.6 * (W - s), h = (H - s) / 2;
        cells = {{0, 0, a, h}, {0, h + s, a, h}, {a + s, 0, b, H}};
        break;
    }
    case K::threeTop: {
        const double a = 0.6 * (H - s), b = 0.4 * (H - s), w = (W - s) / 2;
        cells = {{0, 0, W, a}, {0, a + s, w, b}, {w + s, a + s, w, b}};
        break;
    }
    case K::threeBottom: {
        const double a = 0.4 * (H - s), b = 0.6 * (H - s), w = (W - s) / 2;
        cells = {{0, 0, w, a}, {w + s, 0, w, a}, {0, a + s, W, b}};
        break;
    }
    }
    return cells;
}

QRectF aspectFillRect(QSizeF imageSize, const QRectF& cell)
{
    const double ia = imageSize.width() / imageSize.height();
    const double ra = cell.width() / cell.height();
    if (ia > ra) {
        const double w = ia * cell.height();
        return {cell.x() + (cell.width() - w) * 0.5, cell.y(), w, cell.height()};
    }
    const double h = cell.width() / ia;
    return {cell.x(), cell.y() + (cell.height() - h) * 0.5, cell.width(), h};
}

namespace {

// The bitmap as four 8-bit channels in the order the canvas keeps them; premultiplied when it has
// alpha, as area averaging needs.
QImage asCanvasPixels(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// The pixels of one photo in one cell, to be copied one to one onto the device: `pixels` go at
// `at`, and only `visible` of the device (the cell's pixels) shows. Planned first, then scaled
// (`scaler` writes `pixels` from `source`).
struct Tile {
    QImage source;
    std::shared_ptr<float> memory; // of `pixels`, from the render pool
    QImage pixels;
    QPoint at;
    QRect visible;
    std::optional<gpu::AreaScaler> scaler;
    bool failed = false; // no memory for `pixels`
};

// Device pixels of a cell: each edge rounded to the nearest pixel boundary, so neighbouring cells
// keep their gap and a cell on the canvas edge reaches it.
QRect devicePixels(const QRectF& device)
{
    const int x0 = int(std::lround(device.left())), x1 = int(std::lround(device.right()));
    const int y0 = int(std::lround(device.top())), y1 = int(std::lround(device.bottom()));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Plans the photo's tile for `cell` under a painter whose device transform is `toDevice` (a scale
// and a translation): only the part of the photo that shows is scaled.
Tile planTile(const gpu::PlatformImage& photo, const QRectF& cell, const QTransform& toDevice)
{
    Tile tile;
    const QRectF device = toDevice.mapRect(cell);
    tile.visible = devicePixels(device);
    if (tile.visible.isEmpty())
        return tile;
    tile.source = asCanvasPixels(photo.uprightBitmap());
    const double sw = tile.source.width(), sh = tile.source.height();
    const QRectF drawn = aspectFillRect(QSizeF(sw, sh), device);
    // Device pixels per photo pixel (one factor: the aspect is kept).
    const double k = drawn.width() / sw;
    if (!(k > 0) || !std::isfinite(k))
        return tile;
    // The photo pixels under the visible device pixels, widened to whole pixels, and where they
    // land on the device (the photo's own edges exactly on the drawn edges).
    struct Span {
        int from, to;
        double d0, d1;
    };
    auto span = [k](double visible0, double visible1, double drawn0, double size, double drawnSize) {
        const int from = std::clamp(int(std::floor((visible0 - drawn0) / k)), 0, int(size));
        const int to = std::clamp(int(std::ceil((visible1 - drawn0) / k)), from, int(size));
        return Span{from, to, from == 0 ? drawn0 : drawn0 + from * k,
                    to == int(size) ? drawn0 + drawnSize : drawn0 + to * k};
    };
    const Span x = span(tile.visible.left(), tile.visible.left() + tile.visible.width(), drawn.x(), sw, drawn.width());
    const Span y = span(tile.visible.top(), tile.visible.top() + tile.visible.height(), drawn.y(), sh, drawn.height());
    const int left = int(std::lround(x.d0)), top = int(std::lround(y.d0));
    const int width = int(std::lround(x.d1)) - left, height = int(std::lround(y.d1)) - top;
    if (x.to <= x.from || y.to <= y.from || width <= 0 || height <= 0)
        return tile;
    // Pooled memory: renders one after another find it mapped already.
    try {
        tile.memory = gpu::renderScratch(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        tile.failed = true;
        return tile;
    }
    tile.pixels = QImage(reinterpret_cast<uchar*>(tile.memory.get()), width, height, qsizetype(width) * 4,
                         tile.source.format());
    tile.at = QPoint(left, top);
    tile.scaler.emplace(tile.source, QRect(x.from, y.from, x.to - x.from, y.to - y.from), tile.pixels);
    return tile;
}

// Scales every planned tile: the rows of all of them shared out over the processors at once.
void scaleTiles(const std::vector<Tile>& tiles)
{
    std::vector<std::pair<const gpu::AreaScaler*, int>> starts; // each scaler and its first row
    int total = 0;
    for (const Tile& tile : tiles)
        if (tile.scaler && tile.scaler->rows() > 0) {
            starts.emplace_back(&*tile.scaler, total);
            total += tile.scaler->rows();
        }
    gpu::parallelRows(total, [&starts](int y0, int y1) {
        for (const auto& [scaler, first] : starts) {
            const int from = std::max(y0, first), to = std::min(y1, first + scaler->rows());
            if (from < to)
                scaler->run(from - first, to - first);
        }
    });
}

// Copies the visible part of a tile one to one onto the device.
void paintTile(QPainter& painter, const Tile& tile)
{
    if (!tile.scaler)
        return;
    const QRect target = tile.visible & QRect(tile.at, tile.pixels.size());
    if (target.isEmpty())
        return;
    painter.save();
    // Points of the painter become device pixels, whatever the device adds below the world
    // transform.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.drawImage(target.topLeft(), tile.pixels, target.translated(-tile.at));
    painter.restore();
}

bool usable(const gpu::PlatformImage& photo)
{
    const QSizeF size = photo.size();
    return !photo.isNull() && size.width() > 0 && size.height() > 0;
}

// Whether the painter maps points onto the device by a scale and a translation alone, so tiles
// can be copied one to one.
bool mapsByScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
}

// Any other transform: the platform's own scaled draw, clipped.
void drawTransformed(QPainter& painter, const gpu::PlatformImage& photo, const QRectF& cell)
{
    painter.save();
    painter.setClipRect(cell, Qt::IntersectClip);
    photo.draw(painter, aspectFillRect(photo.size(), cell));
    painter.restore();
}

} // namespace

bool drawPhoto(QPainter& painter, const gpu::PlatformImage& photo, const QRectF& cell)
{
    if (!usable(photo) || cell.isEmpty())
        return true;
    if (!mapsByScale(painter)) {
        drawTransformed(painter, photo, cell);
        return true;
    }
    Tile tile = planTile(photo, cell, painter.deviceTransform());
    if (tile.scaler)
        tile.scaler->run();
    paintTile(painter, tile);
    return !tile.failed;
}

void drawPlaceholder(QPainter& painter, const QRectF& cell)
{
    painter.save();
    QPen frame(QColor::fromRgbF(1, 1, 1, 0.1f), 1.0);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.fillRect(cell, Qt::black);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell);
    painter.restore();
}

bool drawCells(QPainter& painter, const std::vector<CollageItem>& items, const std::vector<QRectF>& cells)
{
    const int n = int(std::min(items.size(), cells.size()));
    auto photoOf = [&](int i) -> const gpu::PlatformImage* {
        const auto& image = items[size_t(i)].image;
        return image ? &*image : nullptr;
    };
    std::vector<Tile> tiles(static_cast<size_t>(n));
    const bool copies = mapsByScale(painter);
    if (copies) {
        const QTransform toDevice = painter.deviceTransform();
        for (int i = 0; i < n; ++i)
            if (const auto* photo = photoOf(i); photo && usable(*photo))
                tiles[size_t(i)] = planTile(*photo, cells[size_t(i)], toDevice);
        scaleTiles(tiles);
    }
    bool drawn = true;
    for (int i = 0; i < n; ++i) {
        drawn = drawn && !tiles[size_t(i)].failed;
        const gpu::PlatformImage* photo = photoOf(i);
        if (!photo)
            drawPlaceholder(painter, cells[size_t(i)]);
        else if (copies)
            paintTile(painter, tiles[size_t(i)]);
        else if (usable(*photo))
            drawTransformed(painter, *photo, cells[size_t(i)]);
    }
    return drawn;
}

std::optional<gpu::PlatformImage> renderCollage(const CollageSnapshot& snapshot)
{
    const QSizeF canvas = exportCanvasSize(snapshot.aspectRatio);
    const gpu::ImageRenderer renderer(canvas, kExportScale, /*opaque*/ true);
    if (renderer.pixelSize().isEmpty()) {
        log("❌ Failed to get graphics context");
        return std::nullopt;
    }
    const QColor background = snapshot.configuration.backgroundColor;
    bool drawn = false;
    const gpu::PlatformImage image = renderer.image([&](QPainter& painter) {
        // The opaque canvas starts black: a translucent background shows black through it.
        if (background.isValid())
            painter.fillRect(QRectF(QPointF(0, 0), canvas), background);
        drawn = drawCells(painter, snapshot.items,
                          exportCells(snapshot.layout, canvas.width(), canvas.height(), snapshot.configuration.spacing));
    });
    if (image.isNull() || !drawn) {
        log("❌ Failed to create image from context");
        return std::nullopt;
    }
    return image;
}

gpu::PlatformImage collagePhoto(const gpu::PlatformImage& image)
{
    if (image.isNull())
        return image;
    // Reduced as stored, then turned: the turn then moves fewer pixels.
    const QImage stored = asCanvasPixels(image.bitmap());
    const int shorter = std::min(stored.width(), stored.height());
    QImage reduced = stored;
    if (shorter > kWorkingCopyShortSide) {
        const double f = double(kWorkingCopyShortSide) / shorter;
        const int w = stored.width() == shorter ? kWorkingCopyShortSide : std::max(1, int(std::lround(stored.width() * f)));
        const int h = stored.height() == shorter ? kWorkingCopyShortSide : std::max(1, int(std::lround(stored.height() * f)));
        reduced = QImage(w, h, stored.format());
        if (reduced.isNull())
            return {};
        gpu::AreaScaler(stored, stored.rect(), reduced).run();
    }
    return gpu::PlatformImage(gpu::orientedUpright(reduced, image.orientation()), image.scale());
}

} // namespace kiplo::collage
