#pragma once
// One permission on the permissions page: PermissionRowView (a full-width row, portrait
// layout) and PermissionItemView (a narrow column, landscape layout). Each shows the symbol and
// title and, at its end, a check mark when granted or a button that runs the page's request
// action ("SETTINGS" when denied, "CONTINUE" otherwise). They keep no state of their own: the
// page hands them a new model whenever its states change.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace kiplo {

struct PermissionViewModel {
    QString icon;        // symbol name
    QString title;       // shown verbatim
    QString description; // the reason line (rows only), shown verbatim
    bool isGranted = false;
    bool isDenied = false;
    std::function<void()> action;
};

// The row button's accent (red 0.886, green 0.035, blue 0.071), made once.
const QColor& permissionAccentColor();

// What both views share: the model, the check mark and the button at the end.
class PermissionControlView : public QWidget {
    Q_OBJECT
public:
    // Applies a new model (the page calls it with its current states).
    void setModel(PermissionViewModel model);

    // The request button, shown when not granted.
    QPushButton* button() const { return button_; }
    bool showsCheckmark() const;
    bool showsButton() const;
    QColor buttonBackground() const { return buttonBackground_; }
    QColor buttonTextColor() const { return buttonText_; }

protected:
    explicit PermissionControlView(QWidget* parent);
    // Builds the symbol and text labels for the current model.
    virtual void applyModel() = 0;
    void styleButton(const QColor& background, const QColor& text, double cornerRadius, int padX, int padY,
                     double tracking);

    PermissionViewModel model_;
    QLabel* checkmark_ = nullptr;
    QPushButton* button_ = nullptr;
    QColor buttonBackground_;
    QColor buttonText_;
};

class PermissionRowView : public PermissionControlView {
    Q_OBJECT
public:
    explicit PermissionRowView(PermissionViewModel model, QWidget* parent = nullptr);
    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

protected:
    void applyModel() override;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

class PermissionItemView : public PermissionControlView {
    Q_OBJECT
public:
    explicit PermissionItemView(PermissionViewModel model, QWidget* parent = nullptr);

protected:
    void applyModel() override;

private:
    QLabel* icon_;
    QLabel* title_;
};

} // namespace kiplo
