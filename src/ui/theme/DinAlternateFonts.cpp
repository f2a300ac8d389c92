/*
 * Keeps one shared optional font for each of three sizes, built through a common factory, and
 * applies such a font to a widget only when it exists.
 */
#include "ui/theme/DinAlternateFonts.h"

#include "platform/Bundle.h"
#include "platform/SharedInstance.h"

#include <QWidget>

namespace kiplo {

namespace {
using SharedFont = SharedInstance<std::optional<QFont>>;

SharedFont::Factory dinAlternateBold(double size)
{
    // The size is captured by value, since the factory runs later, after dinAlternateBold() has
    // returned.
    return [size] { return std::make_unique<std::optional<QFont>>(Bundle::fontIfAvailable(QStringLiteral("DINAlternate-Bold"), size)); };
}
} // namespace

const std::optional<QFont>& dinAlternateBoldFont()
{
    static SharedFont font(dinAlternateBold(14));
    return font.get();
}

const std::optional<QFont>& dinAlternateBoldFont16()
{
    static SharedFont font(dinAlternateBold(16));
    return font.get();
}

const std::optional<QFont>& dinAlternateBoldFont18()
{
    static SharedFont font(dinAlternateBold(18));
    return font.get();
}

void applyFont(QWidget* widget, const std::optional<QFont>& font)
{
    if (widget && font)
        widget->setFont(*font);
}

} // namespace kiplo
