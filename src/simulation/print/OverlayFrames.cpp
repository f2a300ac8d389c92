/*
 * Lays frame pictures and instant-photo cards over a photo. A picture is loaded by prepared(),
 * stretched by nine slices if the print asks for it, turned into a GPU image and blended over the
 * photo. DatePrintFrame_Overlay keeps the whole photo, while OverayFrame and the
 * PolaroidFrame_Type1 cards first crop it to the frame's proportions. Those two cache in two
 * stages: the prepared frame or finished card under the print's key, then, in the shared
 * LaidFrames, its copy at the crop size. A missing picture or an empty blend result gives back the
 * original photo.
 */
#include "simulation/print/OverlayFrames.h"

#include "effects/util/ImageCache.h"
#include "effects/util/ImageUtilities.h"
#include "gpu/Filters.h"
#include "gpu/text/TextImage.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "simulation/print/PrintSupport.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace kiplo {

namespace {

// A preview button with the frame picture as its background and no title.
QPushButton* frameButton(const std::string& picture)
{
    // The button has no parent, so the receiver has to take ownership of it. If the picture is not
    // found it stays a plain flat button.
    auto* button = new QPushButton;
    button->setFlat(true);
    if (const auto path = Bundle::imagePath(QString::fromStdString(picture)))
        button->setStyleSheet(QStringLiteral("QPushButton { border-image: url(\"%1\"); }").arg(*path));
    return button;
}

gpu::PlatformImage prepared(const BasicEffectClass& print, const std::string& picture, double W, double H)
{
    // A null result means the picture is missing, and callers have to test for it before use.
    // Without nine-scale the picture keeps its own size and W and H are ignored.
    const gpu::PlatformImage frame = loadFrameImage(picture);
    if (frame.isNull()) {
        log("print " + print.name() + ": no frame picture \"" + picture + "\"; the photo is left as it is");
        return frame;
    }
    return print.useNineScale() ? print.prepareNineScaleFrame(frame, W, H) : frame;
}

// The frame as a GPU image: values as stored (not opaque), straight alpha.
gpu::Image frameImage(const gpu::PlatformImage& frame)
{
    return gpu::Image::fromQImage(frame.uprightBitmap(), false).unpremultiplied();
}

gpu::Image framed(const gpu::Image& photo, const gpu::Image& frame, const gpu::Rect& crop)
{
    // Skips the crop when it would cover the whole photo. The comparison is exact, so a crop that
    // is off by a fraction still goes through cropped().
    const bool whole = crop.x == 0 && crop.y == 0 && crop.width == photo.width() && crop.height == photo.height();
    const gpu::Image base = whole ? photo : photo.cropped(crop);
    const gpu::Image out = gpu::blend(frame, base, gpu::BlendMode::Normal);
    // The fallback is the photo as it came in, not the cropped base.
    return out.isEmpty() ? photo : out;
}

// The last few frames or cards laid at a crop size, rendered to pixels at that size: repeated
// prints of one frame, and prints taking turns, neither convert nor resample it again. Keyed by
// the cached picture each comes from; the one used longest ago goes first.
struct LaidFrames {
    static constexpr size_t kKept = 3;
    struct Entry {
        // For cards this is the bitmap's cache key, for frames the address from identity().
        int64_t source = 0;
        gpu::Size size;
        gpu::Image image;
    };
    // Guards `entries`; it is held for lookups and changes but not while a frame is rendered.
    std::mutex mutex;
    std::vector<Entry> entries; // the most recently used last
};

LaidFrames& laidFrames()
{
    static SharedInstance<LaidFrames> instance;
    return instance.get();
}

// Looks up under the lock, renders without it, then locks again to store, so a slow render does
// not hold up other threads. Two threads that miss on the same frame together each render it and
// each add an entry. `make` runs only on a miss, and before this function returns, so it may
// capture the caller's arguments by reference.
gpu::Image laidAt(int64_t source, gpu::Size size, const std::function<gpu::Image()>& make)
{
    auto& cache = laidFrames();
    {
        std::lock_guard lock(cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (it->source == source && it->size == size) {
                // Moves the hit to the end, as with A, B, C becoming B, C, A when A is found.
                // Afterwards `it` points at a different entry, so the image is read from back().
                std::rotate(it, it + 1, cache.entries.end());
                return cache.entries.back().image;
            }
    }
    const gpu::Image image = renderedOverlay(make().resized(size));
    // Removing the front entry before adding keeps the list at three at most; the front is the one
    // unused for longest because hits move to the back.
    std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= LaidFrames::kKept)
        cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({source, size, image});
    return image;
}

gpu::Image cardAt(const gpu::PlatformImage& card, gpu::Size size)
{
    // Qt keeps this key the same for copies that share their pixels, so a card returned again from
    // ImageCacheUIImage can find its laid copy.
    return laidAt(card.bitmap().cacheKey(), size, [&card] { return frameImage(card); });
}

gpu::Image frameAt(const gpu::Image& frame, gpu::Size size)
{
    // A frame that already has the right size is used directly and takes no place among the kept
    // entries.
    if (frame.size() == size)
        return frame;
    return laidAt(int64_t(reinterpret_cast<uintptr_t>(frame.identity())), size, [&frame] { return frame; });
}

} // namespace

// ---- the frame families

QPushButton* FramePrintBase::makeButton() { return frameButton(frameImageName()); }

gpu::PlatformImage FramePrintBase::preparedFrame(double W, double H) const
{
    return prepared(*this, frameImageName(), W, H);
}

gpu::Image DatePrintFrame_Overlay::apply(const gpu::Image& image, const QDateTime&)
{
    if (!printable(image))
        return image;
    // The film-over prints built on this class all use nine slices, so their frame is prepared for
    // the photo's own size and no crop is needed.
    const gpu::PlatformImage frame = preparedFrame(image.width(), image.height());
    if (frame.isNull())
        return image;
    const gpu::Image out = gpu::blend(frameImage(frame), image, gpu::BlendMode::Normal);
    return out.isEmpty() ? image : out;
}

gpu::Image OverayFrame::apply(const gpu::Image& image, const QDateTime& date)
{
    if (!printable(image))
        return image;
    const double W = image.width(), H = image.height();
    // The date and photo size are part of the key, so a new size prepares its own frame.
    const std::string key = cacheKey(date, W, H);
    print("OverayFrame name : " + name());
    print("cacheKey : " + key);
    gpu::Image frame;
    if (const auto cached = ImageCache::shared().image(key)) {
        print("캐시 이미지 사용");
        frame = *cached;
    } else {
        const gpu::PlatformImage picture = preparedFrame(W, H);
        // Returns before anything is stored, so a missing picture is looked for again on the next
        // print.
        if (picture.isNull())
            return image;
        frame = renderedOverlay(frameImage(picture));
        ImageCache::shared().setImage(frame, key);
    }
    // The crop takes its proportions from the frame, so the print can come out smaller than the
    // photo. The frame is then brought to the crop's size, which leaves the photo's pixels
    // unscaled.
    const gpu::Rect crop = aspectCropRect(W, H, frame.width(), frame.height());
    return framed(image, frameAt(frame, {crop.width, crop.height}), crop);
}

#define KIPLO_FRAME_PRINT_DEF(Class, Name, Picture)                                                \
    std::string Class::name() const { return Name; }                                               \
    std::string Class::frameImageName() const { return Picture; }
// The four insets are handed on in the order written, so each row has to follow the field order of
// NineScaleInsets.
#define KIPLO_NINE_SCALE_FRAME_PRINT_DEF(Class, Name, Picture, Font, Tile, T, L, B, R)             \
    KIPLO_FRAME_PRINT_DEF(Class, Name, Picture)                                                    \
    std::string Class::fontName() const { return Font; }                                           \
    bool Class::useNineScale() const { return true; }                                              \
    bool Class::tileNineScale() const { return Tile; }                                             \
    BasicEffectClass::NineScaleInsets Class::nineScaleInsets() const { return {T, L, B, R}; }

// The macro used for a row has to be the same kind as in the header: the nine-scale one defines
// four more overrides, which the plain declaration lacks.
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(FilmOverFrame_01, "Post 36", "Post 36.png", "DS-Digital-Italic", false, 0.3, 0.35, 0.3, 0.64)
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(FilmOverFrame_02, "Post 17", "Post 17.png", "DotsAllForNowJL", false, 0.25, 0.45, 0.74, 0.45)
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(FilmOverFrame_03, "Post 32", "Post 32.png", "NanumGarMaesGeur", true, 0.25, 0.2, 0.7, 0.3)
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(FilmOverFrame_04, "Post 18", "Post 18.png", "nn1050", true, 0.45, 0.2, 0.3, 0.45)
// The instant-photo frames keep the base's font.
KIPLO_FRAME_PRINT_DEF(PolaroidFrame_Type4, "Polaroid 04", "Stories 16.png")
KIPLO_FRAME_PRINT_DEF(PolaroidFrame_Type5, "Polaroid 05", "Stories 57.png")
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(PolaroidFrame_Type8, "Polaroid 08", "Post 16.png", "DS-Digital-Italic", false, 0.2, 0.45, 0.3, 0.29)
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(PolaroidFrame_Type9, "Polaroid 09", "Post 22.png", "DS-Digital-Italic", true, 0.3, 0.42, 0.5, 0.46)
KIPLO_FRAME_PRINT_DEF(PolaroidFrame_Type10, "Polaroid 10", "Post 24.png")
KIPLO_NINE_SCALE_FRAME_PRINT_DEF(PolaroidFrame_Type11, "Polaroid 11", "Post 57.png", "DS-Digital-Italic", false, 0.45, 0.45, 0.5, 0.5)
KIPLO_FRAME_PRINT_DEF(PolaroidFrame_Type12, "Polaroid 12", "Post 44.png")

#undef KIPLO_NINE_SCALE_FRAME_PRINT_DEF
#undef KIPLO_FRAME_PRINT_DEF

// ---- the instant-photo cards

std::string PolaroidFrame_Type1::name() const { return "Polaroid 01"; }
std::string PolaroidFrame_Type1::fontName() const { return "NanumGarMaesGeur"; }
std::string PolaroidFrame_Type1::frameImageName() const { return "polaroid-frame-white-wide.png"; }
// Scales with the card: on a card 900 points high the label starts at 801.
double PolaroidFrame_Type1::dateLabelTop() const { return 0.89; }

std::string PolaroidFrame_Type2::name() const { return "Polaroid 02"; }
std::string PolaroidFrame_Type2::fontName() const { return "NanumJeomGgorCe"; }
std::string PolaroidFrame_Type2::frameImageName() const { return "polaroid-Frame-13.png"; }
double PolaroidFrame_Type2::dateLabelTop() const { return 0.87; }

std::string PolaroidFrame_Type3::name() const { return "Polaroid 03"; }
std::string PolaroidFrame_Type3::fontName() const { return "NanumHimNaeRaNeunMarBoDan"; }
std::string PolaroidFrame_Type3::frameImageName() const { return "polaroid-frame.png"; }
double PolaroidFrame_Type3::dateLabelTop() const { return 0.86; }
// Of the three card classes this one overrides the nine-scale hooks. Its picture is prepared at
// the photo's full W × H and then drawn scaled into the smaller card canvas.
bool PolaroidFrame_Type3::useNineScale() const { return true; }
bool PolaroidFrame_Type3::tileNineScale() const { return true; }
BasicEffectClass::NineScaleInsets PolaroidFrame_Type3::nineScaleInsets() const { return {0.49, 0.51, 0.5, 0.4}; }

QPushButton* PolaroidFrame_Type1::makeButton() { return frameButton(frameImageName()); }

PolaroidFrame_Type1::CardLayout PolaroidFrame_Type1::cardLayout(double W, double H) const
{
    // A 4000 × 3000 photo gives k = 0.3, a 1200 × 900 canvas, 60 point text and, for Type1, a
    // label at (120, 801). An 800 × 600 photo keeps k = 1, since small photos are not enlarged,
    // and gets 40 point text.
    const double longest = std::max(W, H);
    const double k = longest > 1200 ? 1200 / longest : 1.0;
    const double e = W * k, f = H * k;
    return {{e, f}, e / 20, {0.1 * e, f * dateLabelTop()}, e};
}

std::optional<gpu::PlatformImage> PolaroidFrame_Type1::makePolaroidImage(const gpu::Image& photo, const QDateTime& date,
                                                                         const std::string& prefix)
{
    const double W = photo.width(), H = photo.height();
    const std::string key = cacheKey(date, W, H);
    print("cacheKey : " + key);
    if (const auto cached = ImageCacheUIImage::shared().image(key)) {
        print("캐시이미지 반환 : " + name());
        return *cached;
    }
    // Both failure returns come before the card is stored, so a failed card is tried again next
    // time.
    const gpu::PlatformImage frame = prepared(*this, frameImageName(), W, H);
    if (frame.isNull())
        return std::nullopt;
    const CardLayout layout = cardLayout(W, H);
    const double e = layout.canvas.width, f = layout.canvas.height;
    QImage canvas = printCanvas(e, f, "makePolaroidImage");
    if (canvas.isNull())
        return std::nullopt;
    {
        QPainter painter(&canvas);
        setPrintRenderHints(painter);
        // The picture fills the whole canvas whatever its own proportions, and it has to be drawn
        // before the label or it would cover the text.
        frame.draw(painter, QRectF(0, 0, e, f));
        gpu::TextStyle style;
        style.fontName = QString::fromStdString(fontName());
        style.pointSize = layout.fontSize;
        style.color = QColor::fromRgbF(0, 0, 0, 0.75f);
        const QString text = QString::fromStdString(prefix) + QStringLiteral("    ") +
                             QString::fromStdString(EditUtil::dateText(date));
        // The label's font shrinks until the text fits its width.
        const double width = gpu::textSize(text, style).width();
        // At 60 points, text 1500 wide for a 1200 wide label drops to 48 points. Rounding down
        // keeps it from exceeding the width, the size does not go below 1, and shorter text is not
        // enlarged.
        if (width > layout.labelWidth && width > 0)
            style.pointSize = std::max(1.0, std::floor(layout.fontSize * layout.labelWidth / width));
        gpu::drawText(painter, QPointF(layout.labelTopLeft.x, layout.labelTopLeft.y), text, style);
    }
    const gpu::PlatformImage card(canvas, kPrintCanvasScale);
    ImageCacheUIImage::shared().setImage(card, key);
    return card;
}

gpu::Image PolaroidFrame_Type1::apply(const gpu::Image& image, const QDateTime& date)
{
    print("PolaroidFrame_Type1 name : " + name());
    if (!printable(image))
        return image;
    const auto card = makePolaroidImage(image, date, "");
    if (!card)
        return image;
    const QSize cardPixels = card->bitmap().size();
    // The canvas keeps the photo's proportions, so this crop differs from the whole photo only by
    // the rounding of the card to whole pixels.
    const gpu::Rect crop = aspectCropRect(image.width(), image.height(), cardPixels.width(), cardPixels.height());
    // The card is scaled to the crop, not the photo to the card, so a photo longer than 1200 keeps
    // its resolution.
    return framed(image, cardAt(*card, {crop.width, crop.height}), crop);
}

} // namespace kiplo
