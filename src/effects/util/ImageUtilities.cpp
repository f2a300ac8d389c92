/*
 * Redraws frame images at new sizes, encodes JPEG data off the main thread and turns dates and
 * placemarks into stamp text. Both resizers follow one path: they return the source for empty
 * input, paint on a canvas allocated in pixels but addressed in points, and convert the result to
 * premultiplied RGBA. The geocoder slot is shared between calls; setGeocoder and getPlace reach it
 * under its mutex, and getPlace calls its copy after unlocking.
 */
#include "effects/util/ImageUtilities.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <QPainter>

#include <cmath>
#include <mutex>

namespace kiplo {

namespace {

// Pixels of a canvas side: the side in points times the scale, a hair below a whole number
// counting as that number.
int canvasPixels(double points, double scale) { return int(std::ceil(points * scale - 1e-6)); }

// Rejects NaN and infinity as well as zero and negatives, because converting a non-finite double
// to int in canvasPixels would be undefined.
bool positive(double v) { return std::isfinite(v) && v > 0; }

QImage transparentCanvas(double width, double height, double scale)
{
    QImage canvas(canvasPixels(width, scale), canvasPixels(height, scale), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return canvas;
    // A new QImage holds uninitialised memory, so without the fill the areas no piece covers would
    // show garbage. The pixel ratio set next lets painters work in points: 100.5 points at scale 2
    // are 201 pixels.
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(scale);
    return canvas;
}

} // namespace

// ---- NineScaleResizer

NineScaleResizer::NineScaleResizer(gpu::PlatformImage source, double top, double left, double bottom, double right)
    : image(std::move(source))
{
    const QSizeF size = image.size();
    // A non-finite product becomes an inset of 0; resize then skips that border's pieces and the
    // centre reaches to the edge.
    auto points = [](double v) { return std::isfinite(v) ? int(std::round(v)) : 0; };
    insets = {points(size.height() * top), points(size.width() * left), points(size.height() * bottom),
              points(size.width() * right)};
}

gpu::PlatformImage NineScaleResizer::resize(double w, double h, bool tile) const
{
    if (image.isNull() || !positive(w) || !positive(h)) {
        log("NineScaleResizer: nothing to resize to " + toText(w) + " x " + toText(h));
        return image;
    }
    const double scale = image.scale();
    QImage canvas = transparentCanvas(w, h, scale);
    if (canvas.isNull()) {
        log("NineScaleResizer: no canvas of " + toText(w) + " x " + toText(h));
        return image;
    }
    const QImage source = image.uprightBitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double W = image.size().width(), H = image.size().height();
    const double T = insets.top, L = insets.left, B = insets.bottom, R = insets.right;

    struct Piece {
        QRectF from, to;
        bool tiles;
    };
    // Rows run top, middle, bottom, each from left to right, and only the corners never tile. A
    // 100 x 100 image with insets of 10 resized to 300 x 200 keeps 10 x 10 corners while its top
    // edge grows from 80 to 280 wide. A target narrower than both borders, say 15, gives a middle
    // width of -5, which the loop skips, and the corners overlap.
    const Piece pieces[9] = {
        {{0, 0, L, T}, {0, 0, L, T}, false},
        {{L, 0, W - L - R, T}, {L, 0, w - L - R, T}, true},
        {{W - R, 0, R, T}, {w - R, 0, R, T}, false},
        {{0, T, L, H - T - B}, {0, T, L, h - T - B}, true},
        {{L, T, W - L - R, H - T - B}, {L, T, w - L - R, h - T - B}, true},
        {{W - R, T, R, H - T - B}, {w - R, T, R, h - T - B}, true},
        {{0, H - B, L, B}, {0, h - B, L, B}, false},
        {{L, H - B, W - L - R, B}, {L, h - B, w - L - R, B}, true},
        {{W - R, H - B, R, B}, {w - R, h - B, R, B}, false},
    };

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Piece& piece : pieces) {
        if (!(piece.from.width() > 0 && piece.from.height() > 0 && piece.to.width() > 0 && piece.to.height() > 0))
            continue;
        // Both edges are rounded and the width taken as their difference, so neighbouring cuts
        // meet at one pixel. At scale 1.5 an inset of 5 points ends at 7.5, rounded to 8, and the
        // next piece starts at 8 too. Rounding the width separately could leave a gap or an
        // overlap.
        const int x0 = int(std::lround(piece.from.x() * scale)), y0 = int(std::lround(piece.from.y() * scale));
        const QRect pixels(x0, y0, int(std::lround((piece.from.x() + piece.from.width()) * scale)) - x0,
                           int(std::lround((piece.from.y() + piece.from.height()) * scale)) - y0);
        // QImage::copy pads areas outside the bitmap with transparent pixels, so the cut is
        // limited to pixels that exist.
        const QRect inside = pixels.intersected(source.rect());
        if (inside.isEmpty())
            continue;
        QImage cut = source.copy(inside);
        cut.setDevicePixelRatio(scale);
        if (tile && piece.tiles) {
            // The tile size comes from the pixels really cut, so that repeats abut after rounding
            // or clipping. A 280 point edge with an 80 point tile needs 3.5 repeats, hence 4
            // columns; the clip trims the last one, and restore lifts the clip for the next piece.
            const double pw = double(cut.width()) / scale, ph = double(cut.height()) / scale;
            const int columns = int(std::ceil(piece.to.width() / pw)), rows = int(std::ceil(piece.to.height() / ph));
            painter.save();
            painter.setClipRect(piece.to);
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < columns; ++i)
                    painter.drawImage(QPointF(piece.to.x() + i * pw, piece.to.y() + j * ph), cut);
            painter.restore();
        } else {
            painter.drawImage(piece.to, cut);
        }
    }
    painter.end();
    return gpu::PlatformImage(canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied), scale);
}

// ---- ImageUtil

gpu::PlatformImage ImageUtil::resizeToFit(const gpu::PlatformImage& image, double maxWidth, double maxHeight)
{
    const QSizeF size = image.size();
    if (image.isNull() || !positive(size.width()) || !positive(size.height()) || !positive(maxWidth) ||
        !positive(maxHeight)) {
        log("ImageUtil.resizeToFit: nothing to fit into " + toText(maxWidth) + " x " + toText(maxHeight));
        return image;
    }
    // The smaller ratio wins so that both sides fit: 200 x 100 into 100 x 100 gives min(1, 0.5) =
    // 0.5, hence 100 x 50.
    const double s = std::min(maxHeight / size.height(), maxWidth / size.width());
    const double w = s * size.width(), h = s * size.height();
    QImage canvas = transparentCanvas(w, h, image.scale());
    if (canvas.isNull()) {
        log("ImageUtil.resizeToFit: no canvas of " + toText(w) + " x " + toText(h));
        return image;
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is the whole canvas, not w x h, because the canvas is rounded up. At scale 2,
    // 33.3 points become 67 pixels, or 33.5 points; drawing only 33.3 would leave the last pixels
    // partly transparent.
    image.draw(painter, QRectF(0, 0, double(canvas.width()) / image.scale(), double(canvas.height()) / image.scale()));
    painter.end();
    return gpu::PlatformImage(canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied), image.scale());
}

// ---- ImageConverter

void ImageConverter::convertToJpeg(const gpu::PlatformImage& image, double quality,
                                   std::function<void(std::optional<QByteArray>)> completion)
{
    // Image and completion are captured by value, since the work outlives this call.
    DispatchQueue::global(QoS::userInitiated).async([image, quality, completion = std::move(completion)] {
        QByteArray data = image.jpegData(quality);
        std::optional<QByteArray> result;
        if (data.isEmpty())
            log("Error: Failed to convert image to jpeg data");
        else
            result = std::move(data);
        // Failure takes this hop as well, carrying an empty optional. A null completion is noticed
        // only here, after the encoding is done.
        MainQueue::async([completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    });
}

// ---- EditUtil

namespace {

// The mutex guards the geocoder, which is null until one is set and again after a reset.
struct GeocoderSlot {
    std::mutex mutex;
    EditUtil::Geocoder geocoder;
};

GeocoderSlot& geocoderSlot()
{
    static SharedInstance<GeocoderSlot> instance;
    return instance.get();
}

// The platform's geocoder names no places: it answers without placemarks.
void platformGeocode(const Location& location, EditUtil::GeocodeCompletion completion)
{
    LocationProvider::shared().reverseGeocode(location.coordinate,
                                              [completion](std::optional<std::string> placeName) {
                                                  std::vector<Placemark> placemarks;
                                                  // A name is filed as the locality without an area,
                                                  // so placeText puts a space before it. Without a
                                                  // name the list stays empty, and getPlace logs that
                                                  // and does not call back.
                                                  if (placeName)
                                                      placemarks.push_back({std::nullopt, placeName});
                                                  completion(std::move(placemarks), std::nullopt);
                                              });
}

struct DateParts {
    QString year, month, day;
};

// Converts to local time before taking the date, so a moment near midnight UTC can fall on a
// neighbouring day. Month and day are padded to two digits and the year loses its first two: 2005
// becomes "05".
DateParts partsOf(const QDateTime& date)
{
    const QDate d = date.toLocalTime().date();
    return {QString::number(d.year()).mid(2), QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')),
            QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))};
}

} // namespace

std::string EditUtil::dateText(const QDateTime& date)
{
    const DateParts p = partsOf(date);
    return ("'" + p.year + " " + p.month + " " + p.day).toStdString();
}

std::string EditUtil::dateTextMonthFirst(const QDateTime& date)
{
    const DateParts p = partsOf(date);
    return (p.month + " " + p.day + " '" + p.year).toStdString();
}

EditUtil::Geocoder EditUtil::setGeocoder(Geocoder geocoder)
{
    auto& slot = geocoderSlot();
    std::lock_guard lock(slot.mutex);
    // The old geocoder is moved out under the lock, so a caller can keep it and set it again
    // later.
    return std::exchange(slot.geocoder, std::move(geocoder));
}

std::string EditUtil::placeText(const Placemark& placemark)
{
    std::string text;
    if (placemark.administrativeArea)
        text = *placemark.administrativeArea;
    if (placemark.locality)
        text += " " + *placemark.locality;
    return text;
}

void EditUtil::getPlace(const Location& location, std::function<void(std::string)> completion)
{
    // The geocoder is copied out so that it runs without the lock; one that calls setGeocoder or
    // getPlace itself would otherwise deadlock.
    Geocoder geocoder;
    {
        auto& slot = geocoderSlot();
        std::lock_guard lock(slot.mutex);
        geocoder = slot.geocoder;
    }
    if (!geocoder)
        geocoder = platformGeocode;
    // An error is checked before the placemarks, and only the first placemark is used. The
    // completion runs on whichever thread the geocoder answers on, as nothing here moves it to the
    // main queue.
    geocoder(location, [completion = std::move(completion)](std::vector<Placemark> placemarks,
                                                            std::optional<std::string> error) {
        if (error) {
            log("*** Error in getPlace(for:completion:): " + *error);
            return;
        }
        if (placemarks.empty()) {
            log("*** Error in getPlace(for:completion:): placemark is nil");
            return;
        }
        if (completion)
            completion(placeText(placemarks.front()));
    });
}

} // namespace kiplo
