/*
 * Gives StyledButton a few fixed looks. The title buttons get theirs from setup(), which each
 * constructor in the chain runs for its own class, so a derived button is dressed more than once
 * and the last font set wins. ImageButton has no such step and sets its look directly in its
 * constructor.
 */
#include "ui/controls/CommonButton.h"

#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/KiploTheme.h"

namespace kiplo {

namespace {
constexpr double kCornerRadius = 8;
constexpr double kImageInset = 10;
} // namespace

CommonButton::CommonButton(const QString& title, QWidget* parent) : StyledButton(title, parent)
{
    // While this constructor runs, a virtual call cannot reach a subclass, so the class is named
    // outright; each subclass runs its own setup() from its own constructor.
    CommonButton::setup();
}

void CommonButton::setup()
{
    setTitleColor(Qt::white);
    setBackgroundColor(FilmRoll_Theme::surfaceDark());
    setCornerRadius(kCornerRadius);
    setTitleFont(FilmRoll_Theme::regularFont(12));
}

CommonButton_bold::CommonButton_bold(const QString& title, QWidget* parent) : CommonButton(title, parent)
{
    CommonButton_bold::setup();
}

void CommonButton_bold::setup()
{
    CommonButton::setup();
    setTitleFont(FilmRoll_Theme::boldFont(14));
}

CommonButton_NN1050::CommonButton_NN1050(const QString& title, QWidget* parent) : CommonButton(title, parent)
{
    CommonButton_NN1050::setup();
}

void CommonButton_NN1050::setup()
{
    CommonButton::setup();
    setTitleFont(KiploViewTheme::font(14));
}

ImageButton::ImageButton(std::optional<BundlePicture> image, QWidget* parent) : StyledButton({}, parent)
{
    setBackgroundColor(FilmRoll_Theme::surfaceDark());
    setCornerRadius(kCornerRadius);
    setContentInsets(QMarginsF(kImageInset, kImageInset, kImageInset, kImageInset));
    if (image)
        setPicture(*image, Qt::white);
}

} // namespace kiplo
