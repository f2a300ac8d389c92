/*
 * Provides the neutral behaviour of a print effect, with an image returned unchanged and plain
 * defaults for its settings, plus helpers for effects that do draw. The helpers read those
 * settings through the accessors: the button takes its label and font from them, the cache key its
 * name, and the frame helper its insets and tiling choice.
 */
#include "effects/print/BasicEffectClass.h"

#include "effects/TypeName.h"
#include "effects/util/ImageUtilities.h"
#include "platform/Bundle.h"

#include <QFont>
#include <QPushButton>

#include <cmath>
#include <typeinfo>

namespace kiplo {

BasicEffectClass::BasicEffectClass() = default;
BasicEffectClass::~BasicEffectClass() = default;

std::string BasicEffectClass::name() const { return "None"; }
std::string BasicEffectClass::fontName() const { return "DS-Digital-Italic"; }
bool BasicEffectClass::useNineScale() const { return false; }
bool BasicEffectClass::monthFirstDate() const { return false; }
bool BasicEffectClass::tileNineScale() const { return false; }
std::string BasicEffectClass::customText() const { return customText_; }
void BasicEffectClass::setCustomText(const std::string& text) { customText_ = text; }
BasicEffectClass::NineScaleInsets BasicEffectClass::nineScaleInsets() const { return {}; }

gpu::Image BasicEffectClass::apply(const gpu::Image& image, const QDateTime&) { return image; }

QPushButton* BasicEffectClass::makeButton()
{
    // Created without a parent, so the caller must give it one or delete it.
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setFont(Bundle::font(QString::fromStdString(fontName()), 14));
    button->setText(QString::fromStdString(name()));
    return button;
}

std::string BasicEffectClass::cacheKey(const QDateTime& date, double width, double height) const
{
    // Fractions are dropped, so widths 1080.2 and 1080.9 share a key; NaN and infinity become 0.
    auto whole = [](double v) { return std::isfinite(v) ? std::to_string(int64_t(std::trunc(v))) : std::string("0"); };
    // Only the local calendar day enters the key, so two times on the same day give the same text.
    return typeName() + "_" + name() + "_" + date.toLocalTime().toString(QStringLiteral("yyyy.MM.dd")).toStdString() +
           "_" + whole(width) + "x" + whole(height);
}

std::string BasicEffectClass::typeName() const { return typeNameOf(typeid(*this)); }

gpu::PlatformImage BasicEffectClass::prepareNineScaleFrame(const gpu::PlatformImage& frame, double width,
                                                           double height) const
{
    // Fitting comes first because the insets are applied to the fitted frame, not to the original
    // artwork.
    const gpu::PlatformImage fitted = ImageUtil::resizeToFit(frame, width, height);
    const NineScaleInsets i = nineScaleInsets();
    return NineScaleResizer(fitted, i.top, i.left, i.bottom, i.right).resize(width, height, tileNineScale());
}

} // namespace kiplo
