/*
 * Gives two kinds of button their border and corners through the StyledButton setters, with one
 * border width for both.
 */
#include "ui/controls/EditMenuButton.h"

#include "ui/theme/KiploTheme.h"

namespace kiplo {

namespace {
constexpr double kBorderWidth = 0.5;
} // namespace

EditMenuButton::EditMenuButton(const QString& title, QWidget* parent) : StyledButton(title, parent)
{
    // During construction a virtual call doesn't reach a subclass's override, so a subclass with
    // its own style must apply it itself.
    EditMenuButton::applyStyle();
}

void EditMenuButton::applyStyle()
{
    setBorder(Qt::transparent, kBorderWidth);
    setCornerRadius(3);
    setTitleFont(KiploViewTheme::font(12));
}

EditMenuButton2::EditMenuButton2(const QString& title, QWidget* parent) : StyledButton(title, parent)
{
    setBorder(borderColor, kBorderWidth);
    setCornerRadius(4);
}

void EditMenuButton2::applySelectedStyle(bool selected)
{
    setBorder(selected ? selectedBorderColor : borderColor, kBorderWidth);
    setBackgroundColor(selected ? selectedBgColor : QColor(Qt::black));
}

} // namespace kiplo
