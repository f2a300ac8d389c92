#pragma once
// Base of every print effect: the last step applied to a photo (a date stamp, a caption strip,
// a frame or an instant-photo card). A print keeps no state that changes while it applies, so
// one instance may be applied from several threads; the rendered overlays are shared through
// the two image caches under the print's cache key.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <QDateTime>

#include <string>

class QPushButton;

namespace kiplo {

class BasicEffectClass {
public:
    BasicEffectClass();
    virtual ~BasicEffectClass();

    // The fixed border of a frame image for nine-scale resizing, as fractions of the frame
    // image's height (top, bottom) and width (left, right).
    struct NineScaleInsets {
        double top = 0.1, left = 0.1, bottom = 0.1, right = 0.1;
        bool operator==(const NineScaleInsets&) const = default;
    };

    // The display name ("None"); the identity of the random pick and part of the cache key.
    virtual std::string name() const;
    // The font of the preview button and of any text the print draws ("DS-Digital-Italic").
    virtual std::string fontName() const;
    // When true the frame image is nine-scale stretched to the photo before use (false).
    virtual bool useNineScale() const;
    // When true a date stamp reads month, day, year (false).
    virtual bool monthFirstDate() const;
    // Passed to the nine-scale resize: repeat edges and centre instead of stretching (false).
    virtual bool tileNineScale() const;
    // Free text a print may draw; "Nature" when the print is made.
    virtual std::string customText() const;
    virtual void setCustomText(const std::string& text);
    // 0.1 on every side.
    virtual NineScaleInsets nineScaleInsets() const;
    // The finished photo for `date` (callers pass the current date). The base returns the
    // input itself.
    virtual gpu::Image apply(const gpu::Image& image, const QDateTime& date);
    // A new button for preview lists: title `name` in `fontName` at 14 points. The caller
    // owns it.
    virtual QPushButton* makeButton();
    // Class name, "_", name, "_", the local date "yyyy.MM.dd", "_", width "x" height (both
    // truncated to whole numbers).
    virtual std::string cacheKey(const QDateTime& date, double width, double height) const;

    // The class name without namespaces ("DatePrintFrame_Default").
    std::string typeName() const;

    // The frame image redrawn to fit inside W × H (aspect kept), then nine-scale resized to
    // W × H with this print's insets and tiling.
    gpu::PlatformImage prepareNineScaleFrame(const gpu::PlatformImage& frame, double width, double height) const;

private:
    std::string customText_ = "Nature";
};

} // namespace kiplo
