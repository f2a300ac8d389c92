#pragma once
// The date prints: a small stamp near the lower right corner (DatePrintFrame_Default and its nine
// variants), and a dark caption strip along the photo's long lower edge with the product word,
// the film's name and the date (DatePrintFrame_film). The rendered stamp and strip are cached in
// ImageCache under the print's key, so repeated prints of one size on one day draw them once.

#include "effects/print/BasicEffectClass.h"
#include "gpu/text/TextImage.h"

#include <QColor>

#include <optional>

namespace kiplo {

class DatePrintFrame_Default : public BasicEffectClass {
public:
    std::string name() const override;     // "Date 00"
    std::string fontName() const override; // "Typewriter_Condensed-Bold"
    // White.
    virtual QColor textColor() const;
    // 35 points.
    virtual double fontSize() const;
    // The stamp, 280 × 60 pixels, blurred a little; cached under cacheKey(date, width, height).
    virtual gpu::Image makeDateImage(const QDateTime& date, double width, double height);

    // Today's date in the short local style, in the print's font and colour.
    QPushButton* makeButton() override;
    // The stamp added over the photo near its lower right corner.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;

    // The stamp's text: year first ("'26 03 07") or month first ("03 07 '26").
    std::string dateText(const QDateTime& date) const;
    // How the stamp's text is drawn: the print's font, size and colour, kerning 10, a shadow of
    // the text colour at alpha 0.3 offset 1.5 right and down with a blur of 1.5.
    gpu::TextStyle stampStyle() const;

    // Where the stamp goes on a W × H photo: size × 2 s with s = max(W, H) / 2400, centred at
    // (W − 0.8 × layer width, H − layer height).
    struct StampLayer {
        gpu::Size size;
        gpu::Point centre;
    };
    static StampLayer stampLayer(double W, double H, gpu::Size stamp);
    // The canvas of a stamp, in pixels.
    static constexpr int stampWidth = 280, stampHeight = 60;
};

#define KIPLO_DATE_PRINT(Class)                                                                    \
    class Class : public DatePrintFrame_Default {                                                  \
    public:                                                                                        \
        std::string name() const override;                                                         \
        std::string fontName() const override;                                                     \
        QColor textColor() const override;                                                         \
        double fontSize() const override;                                                          \
        bool monthFirstDate() const override;                                                      \
    };

KIPLO_DATE_PRINT(DatePrintFrame)        // "Date 01"
KIPLO_DATE_PRINT(DatePrintFrame_white)  // "Date 02"
KIPLO_DATE_PRINT(DatePrintFrame_Mono)   // "Mono M"
KIPLO_DATE_PRINT(DatePrintFrame_nn)     // "Dasun"
KIPLO_DATE_PRINT(DatePrintFrame_dots)   // "Dot", month first
KIPLO_DATE_PRINT(DatePrintFrame_dot2)   // "Dot2", month first
KIPLO_DATE_PRINT(DatePrintFrame_hand01) // "DateHand01"
KIPLO_DATE_PRINT(DatePrintFrame_hand02) // "DateHand02"
KIPLO_DATE_PRINT(DatePrintFrame_hand03) // "DateHand03"

#undef KIPLO_DATE_PRINT

class DatePrintFrame_film : public BasicEffectClass {
public:
    std::string name() const override;     // "Date 03"
    std::string fontName() const override; // "DS-Digital-Bold"
    // "Date 03" in the print's font at 16 points, white.
    QPushButton* makeButton() override;
    // The strip laid over the photo: as it is on a landscape or square photo, turned a quarter
    // turn clockwise on a portrait one, so it runs along the photo's left long side.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;

    // The strip for a photo with long side `width` and short side `height`: a canvas whose short
    // side is 1000 points, a dark band in its bottom 5 % with the play icon, "KIPLO", the film
    // name (customText) and the date. Cached under cacheKey + customText. None (logged) when no
    // canvas of that size can be made.
    std::optional<gpu::Image> makeFilmStripImage(const QDateTime& date, double width, double height);
};

} // namespace kiplo
