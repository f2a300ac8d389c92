/*
 * Gathers helpers for finding the front screen, turning pictures upright, checking the interface
 * language and listing fonts. None of them keeps state, so they can be called in any order. The
 * picture helpers return new values and leave their argument as it was; they differ in how they
 * treat mirrored and upright input.
 */
#include "ui/util/UtilClass.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ui/MainWindow.h"
#include "ui/util/ViewUtils.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace kiplo {

UtilClass& UtilClass::shared()
{
    static UtilClass util;
    return util;
}

QWidget* UtilClass::topViewController() const
{
    MainWindow* window = MainWindow::instance();
    QWidget* top = window ? window->rootScreen() : nullptr;
    // Walks the chain of presented screens: if the root presents one screen and that one presents
    // another, the second is returned. A root that presents nothing is itself the top.
    while (top) {
        QWidget* next = presentedViewController(top);
        if (!next)
            break;
        top = next;
    }
    return top;
}

gpu::PlatformImage UtilClass::normalizedOrientation(const gpu::PlatformImage& image) const
{
    return image.upright();
}

std::optional<gpu::PlatformImage> UtilClass::fixOrientation(const gpu::PlatformImage& image) const
{
    using O = gpu::ImageOrientation;
    if (image.isNull())
        return std::nullopt;
    const O o = image.orientation();
    // copy() detaches the pixels, so the result shares no buffer with the source, unlike
    // fixedOrientation(), which returns the image itself.
    if (o == O::up)
        return gpu::PlatformImage(image.bitmap().copy(), image.scale());
    const int raw = gpu::rawValue(o);
    log("fix orient imageOrientation > " + std::to_string(raw));
    QImage pixels;
    // Each mirrored case shares the rotation of its plain partner, so leftMirrored is turned
    // exactly like left and the picture stays mirrored. The up case has already returned above and
    // stands here only to complete the switch.
    switch (o) {
    case O::up:
    case O::upMirrored:
        pixels = image.bitmap();
        break;
    case O::down:
    case O::downMirrored:
        pixels = gpu::orientedUpright(image.bitmap(), O::down);
        break;
    case O::left:
    case O::leftMirrored:
        pixels = gpu::orientedUpright(image.bitmap(), O::left);
        break;
    case O::right:
    case O::rightMirrored:
        pixels = gpu::orientedUpright(image.bitmap(), O::right);
        break;
    }
    if (o == O::upMirrored || o == O::downMirrored)
        log("downMirrored > " + std::to_string(raw));
    if (gpu::swapsAxes(o)) {
        const QSizeF size = image.size();
        log("fix orient > right (" + toText(size.width()) + ", " + toText(size.height()) + ")");
    }
    // Catches a rotation that produced no pixels, so callers get nullopt rather than an empty
    // image.
    if (pixels.isNull())
        return std::nullopt;
    return gpu::PlatformImage(std::move(pixels), image.scale());
}

gpu::PlatformImage UtilClass::rotated180(const gpu::PlatformImage& image) const
{
    if (image.isNull())
        return image;
    // Flipping both axes equals a half turn: the top left pixel ends at the bottom right. The
    // upright bitmap is the start, so the stored orientation is used up before the turn.
    return gpu::PlatformImage(image.uprightBitmap().mirrored(true, true), image.scale());
}

QWidget* UtilClass::addBlurBackground(QWidget* view, int style) const { return kiplo::addBlurBackground(view, style); }

bool UtilClass::usesKoreanOrJapanese() const
{
    const QString code = Locale::languageCode();
    if (code == "ko") {
        log("사용자의 언어 설정은 한국어입니다.");
        return true;
    }
    if (code == "ja") {
        log("사용자의 언어 설정은 일본어입니다.");
        return true;
    }
    // An unknown language counts as a match, so callers treat it like Korean or Japanese.
    if (code.isEmpty()) {
        log("사용자의 언어 설정을 확인할 수 없습니다.");
        return true;
    }
    log("사용자의 언어 설정은 한국어나 일본어가 아닙니다. 현재 설정된 언어: " + code.toStdString());
    return false;
}

void UtilClass::printInstalledFontNames() const
{
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end());
    for (const QString& family : families) {
        QStringList names;
        for (const QString& style : QFontDatabase::styles(family))
            names << family + "-" + style;
        // Sorted again after joining, since QFontDatabase::styles() gives its own order. A family
        // without styles is logged as [].
        std::sort(names.begin(), names.end());
        log(names.isEmpty() ? "[]" : "[\"" + names.join("\", \"").toStdString() + "\"]");
    }
}

gpu::PlatformImage fixedOrientation(const gpu::PlatformImage& image)
{
    if (image.isNull() || image.orientation() == gpu::ImageOrientation::up)
        return image;
    return image.upright();
}

} // namespace kiplo
