/*
 * Draws and measures for the settings widgets. An option's look is worked out by optionBox, which
 * blends two colours through mix and hands them to roundedBox for the painting. Apart from
 * Divider, which keeps its opacity, the functions hold no state and depend on their arguments and
 * the theme alone.
 */
#include "settings/screen/SettingsStyle.h"

#include "platform/Bundle.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo::settings_style {

QColor white(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QFont font(double size) { return Bundle::font(QStringLiteral("nn1050"), size); }

void roundedBox(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke)
{
    // The save and restore pair keeps the antialiasing hint from leaking into whatever the caller
    // paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The outline lies on the rectangle's edge, half of it inside.
    const QRectF box = rect.adjusted(kHairline / 2, kHairline / 2, -kHairline / 2, -kHairline / 2);
    path.addRoundedRect(box, kCornerRadius, kCornerRadius);
    p.fillPath(path, fill);
    if (stroke.alpha() > 0)
        p.strokePath(path, QPen(stroke, kHairline));
    p.restore();
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    const double u = std::clamp(t, 0.0, 1.0);
    const auto lerp = [u](float x, float y) { return float(x + (y - x) * u); };
    QColor c;
    c.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
              lerp(a.alphaF(), b.alphaF()));
    return c;
}

void optionBox(QPainter& p, const QRectF& rect, double selected)
{
    QColor clearRed = KiploViewTheme::red();
    // The clear end is the theme red at alpha 0, not Qt::transparent, which is black at alpha 0:
    // mix blends each channel separately, so a half-selected fill would pass through a darkened
    // red.
    clearRed.setAlpha(0);
    roundedBox(p, rect, mix(clearRed, KiploViewTheme::red(), selected), mix(white(0.05), KiploViewTheme::red(), selected));
}

} // namespace kiplo::settings_style

namespace kiplo::settings_style {

std::pair<int, int> shareWidth(int total, int spacing, int requiredA, int requiredB)
{
    const int room = std::max(0, total - spacing);
    // An odd room gives its spare point to the second view: total 101 with spacing 10 leaves 91,
    // split 45 and 46.
    const int half = room / 2;
    if (requiredA <= half && requiredB <= room - half)
        return {half, room - half};
    if (requiredA > half) {
        const int a = std::min(requiredA, room);
        return {a, std::max(requiredB, room - a)};
    }
    const int b = std::min(requiredB, room);
    return {std::max(requiredA, room - b), b};
}

} // namespace kiplo::settings_style

namespace kiplo::settings_style {

Divider::Divider(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), white(opacity_));
}

} // namespace kiplo::settings_style
