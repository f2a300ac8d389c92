#pragma once
// The frame prints: a frame picture laid over the photo (DatePrintFrame_Overlay and the four
// film-over frames, over the whole photo), over the photo cropped to the frame's proportions
// (OverayFrame, the instant-photo frames 4, 5, 8–12 and the 32 film overlays), and the
// instant-photo cards with a date label (PolaroidFrame_Type1, 2 and 3). A frame picture that is
// missing leaves the photo as it is (logged).

#include "effects/print/BasicEffectClass.h"

#include <optional>

namespace kiplo {

// Shared by the two frame families: the picture's name and the print's name as stored fields.
class FramePrintBase : public BasicEffectClass {
public:
    virtual std::string effectName() const { return effectName_; }
    virtual void setEffectName(const std::string& name) { effectName_ = name; }
    virtual std::string bgFileName() const { return bgFileName_; }
    virtual void setBgFileName(const std::string& name) { bgFileName_ = name; }
    // The frame picture's name (bgFileName unless a print names its own).
    virtual std::string frameImageName() const { return bgFileName(); }

    std::string name() const override { return effectName(); }
    // A button showing the frame picture, no title.
    QPushButton* makeButton() override;

protected:
    // The frame picture, nine-scale prepared to W × H when the print asks for it; empty when
    // the picture is missing (logged).
    gpu::PlatformImage preparedFrame(double W, double H) const;

private:
    std::string effectName_ = "OverayFrame 01";
    std::string bgFileName_ = "polaroid-frame-white-wide.png";
};

class DatePrintFrame_Overlay : public FramePrintBase {
public:
    // The frame stretched over the whole photo, normal blend; nothing is cached.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;
};

class OverayFrame : public FramePrintBase {
public:
    // The photo cropped to the frame's proportions with the frame over it; the prepared frame is
    // cached under the print's key.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;
};

// A frame print with its own name and picture.
#define KIPLO_FRAME_PRINT(Class, Base)                                                             \
    class Class : public Base {                                                                    \
    public:                                                                                        \
        std::string name() const override;                                                         \
        std::string frameImageName() const override;                                              \
    };
// The same, stretching its picture by nine slices with its own insets and font.
#define KIPLO_NINE_SCALE_FRAME_PRINT(Class, Base)                                                  \
    class Class : public Base {                                                                    \
    public:                                                                                        \
        std::string name() const override;                                                         \
        std::string frameImageName() const override;                                              \
        std::string fontName() const override;                                                     \
        bool useNineScale() const override;                                                        \
        bool tileNineScale() const override;                                                       \
        NineScaleInsets nineScaleInsets() const override;                                          \
    };

KIPLO_NINE_SCALE_FRAME_PRINT(FilmOverFrame_01, DatePrintFrame_Overlay) // "Post 36"
KIPLO_NINE_SCALE_FRAME_PRINT(FilmOverFrame_02, DatePrintFrame_Overlay) // "Post 17"
KIPLO_NINE_SCALE_FRAME_PRINT(FilmOverFrame_03, DatePrintFrame_Overlay) // "Post 32"
KIPLO_NINE_SCALE_FRAME_PRINT(FilmOverFrame_04, DatePrintFrame_Overlay) // "Post 18"
KIPLO_FRAME_PRINT(PolaroidFrame_Type4, OverayFrame)                    // "Polaroid 04", "Stories 16.png"
KIPLO_FRAME_PRINT(PolaroidFrame_Type5, OverayFrame)                    // "Polaroid 05", "Stories 57.png"
KIPLO_NINE_SCALE_FRAME_PRINT(PolaroidFrame_Type8, OverayFrame)         // "Polaroid 08", "Post 16.png"
KIPLO_NINE_SCALE_FRAME_PRINT(PolaroidFrame_Type9, OverayFrame)         // "Polaroid 09", "Post 22.png"
KIPLO_FRAME_PRINT(PolaroidFrame_Type10, OverayFrame)                   // "Polaroid 10", "Post 24.png"
KIPLO_NINE_SCALE_FRAME_PRINT(PolaroidFrame_Type11, OverayFrame)        // "Polaroid 11", "Post 57.png"
KIPLO_FRAME_PRINT(PolaroidFrame_Type12, OverayFrame)                   // "Polaroid 12", "Post 44.png"

#undef KIPLO_FRAME_PRINT
#undef KIPLO_NINE_SCALE_FRAME_PRINT

// An instant-photo card: the card picture with a date label in its bottom band, laid over the
// photo cropped to the card's proportions.
class PolaroidFrame_Type1 : public BasicEffectClass {
public:
    std::string name() const override;     // "Polaroid 01"
    std::string fontName() const override; // "NanumGarMaesGeur"
    virtual std::string frameImageName() const; // "polaroid-frame-white-wide.png"
    // Top of the date label as a fraction of the card height (0.89).
    virtual double dateLabelTop() const;
    // The card for a photo of `photo`'s size: drawn at most 1200 points on its long side, at the
    // fixed print scale; cached in ImageCacheUIImage. None (logged) when the card picture is
    // missing or no canvas can be made.
    virtual std::optional<gpu::PlatformImage> makePolaroidImage(const gpu::Image& photo, const QDateTime& date,
                                                                const std::string& prefix);

    QPushButton* makeButton() override;
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;

    // The card's layout for a W × H photo, in points.
    struct CardLayout {
        gpu::Size canvas;   // e × f: W × H scaled down so the long side is at most 1200
        double fontSize;    // e / 20
        gpu::Point labelTopLeft; // (0.1 e, f × dateLabelTop)
        double labelWidth;  // e
    };
    CardLayout cardLayout(double W, double H) const;
};

class PolaroidFrame_Type2 : public PolaroidFrame_Type1 {
public:
    std::string name() const override;           // "Polaroid 02"
    std::string fontName() const override;       // "NanumJeomGgorCe"
    std::string frameImageName() const override; // "polaroid-Frame-13.png"
    double dateLabelTop() const override;        // 0.87
};

class PolaroidFrame_Type3 : public PolaroidFrame_Type1 {
public:
    std::string name() const override;           // "Polaroid 03"
    std::string fontName() const override;       // "NanumHimNaeRaNeunMarBoDan"
    std::string frameImageName() const override; // "polaroid-frame.png"
    double dateLabelTop() const override;        // 0.86
    bool useNineScale() const override;          // true, tiled
    bool tileNineScale() const override;
    NineScaleInsets nineScaleInsets() const override; // 0.49, 0.51, 0.5, 0.4
};

} // namespace kiplo
