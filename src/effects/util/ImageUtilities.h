#pragma once
// Small image services of the prints, the capture pipeline and the editors: nine-slice
// resizing of frame images, fitting an image into a box, JPEG encoding off the main thread,
// and the date and place texts of the date stamps. Everything draws into its own bitmap, so it
// runs on any thread.

#include "gpu/PlatformImage.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>

namespace kiplo {

// Stretches a frame image to a new size by nine slices: the corners keep their size, the edges
// and the centre are stretched or, when tiling, repeated at their own size and clipped.
class NineScaleResizer {
public:
    struct Insets {
        int top = 0, left = 0, bottom = 0, right = 0; // points
        bool operator==(const Insets&) const = default;
    };

    // The insets are the fractions of the image's height (top, bottom) and width (left, right)
    // in points, each rounded to the nearest whole point (halves away from zero).
    NineScaleResizer(gpu::PlatformImage image, double top, double left, double bottom, double right);

    gpu::PlatformImage image;
    Insets insets;

    // A new image of (width, height) points at the source's scale. A target without extent, or
    // an empty source, logs and gives the source back. Pieces without extent are skipped.
    gpu::PlatformImage resize(double width, double height, bool tile) const;
};

class ImageUtil {
public:
    // The image redrawn at min(maxWidth / width, maxHeight / height) of its size (larger when
    // the box is larger), at its own scale. An empty image or a box without extent logs and
    // gives the image back.
    static gpu::PlatformImage resizeToFit(const gpu::PlatformImage& image, double maxWidth, double maxHeight);
};

class ImageConverter {
public:
    // Encodes on a global user-initiated queue; the completion runs on the main queue with the
    // JPEG data, or none (logged) when encoding fails. `quality` is 0…1.
    static void convertToJpeg(const gpu::PlatformImage& image, double quality,
                              std::function<void(std::optional<QByteArray>)> completion);
};

// What a reverse geocoding reports of a place.
struct Placemark {
    std::optional<std::string> administrativeArea;
    std::optional<std::string> locality;
};

class EditUtil {
public:
    // "'24 05 07" for 7 May 2024 (local calendar).
    static std::string dateText(const QDateTime& date);
    // "05 07 '24" for the same date.
    static std::string dateTextMonthFirst(const QDateTime& date);

    // The geocoder answers with placemarks or an error text (never both).
    using GeocodeCompletion = std::function<void(std::vector<Placemark> placemarks, std::optional<std::string> error)>;
    using Geocoder = std::function<void(const Location& location, GeocodeCompletion completion)>;
    // Replaces the geocoder (null restores the platform's, which knows no places). Returns the
    // previous one.
    static Geocoder setGeocoder(Geocoder geocoder);

    // The administrative area, then a space and the locality, of the first placemark. On an
    // error or without placemarks the failure is logged and the completion is not called.
    // Coordinates are never logged.
    static void getPlace(const Location& location, std::function<void(std::string)> completion);
    // The text of one placemark (possibly empty, or starting with a space when only the
    // locality is known).
    static std::string placeText(const Placemark& placemark);
};

} // namespace kiplo
