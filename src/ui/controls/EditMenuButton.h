#pragma once
// The classic image editor's buttons: EditMenuButton, the list button of its texture and frame
// panels (a clear half-point border, corner radius 3, "NN1050" 12), and EditMenuButton2, its tab
// button (a faint white border, corner radius 4), which the editor styles selected or not.

#include "ui/controls/StyledButton.h"

namespace kiplo {

class EditMenuButton : public StyledButton {
    Q_OBJECT
public:
    explicit EditMenuButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    virtual void applyStyle();
};

class EditMenuButton2 : public StyledButton {
    Q_OBJECT
public:
    explicit EditMenuButton2(const QString& title = {}, QWidget* parent = nullptr);

    // A screen may restyle them before it styles the button.
    QColor selectedBgColor = QColor::fromRgbF(1, 1, 1, 0.1f);
    QColor selectedBorderColor = QColor::fromRgbF(1, 1, 1, 0.8f);
    QColor borderColor = QColor::fromRgbF(1, 1, 1, 0.2f);

    // Selected: the bright border and the faint fill; not selected: the faint border on black.
    void applySelectedStyle(bool selected);
};

} // namespace kiplo
