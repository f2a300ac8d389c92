#pragma once
// The shared "DINAlternate-Bold" fonts of the setting rows, the more page and the camera screen's
// notices: each made once, on first use (from any thread), and kept. Empty when the font cannot
// be made; a label given the empty value keeps its own font (applyFont).

#include <QFont>

#include <optional>

class QWidget;

namespace kiplo {

const std::optional<QFont>& dinAlternateBoldFont();   // 14 points
const std::optional<QFont>& dinAlternateBoldFont16(); // the rows' titles
const std::optional<QFont>& dinAlternateBoldFont18(); // the list values, the more page's buttons

// Gives `widget` the font when there is one.
void applyFont(QWidget* widget, const std::optional<QFont>& font);

} // namespace kiplo
