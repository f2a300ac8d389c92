#pragma once
// One tile of the mode menu, 100 × 100: its symbol (30 × 30, fitted, a white template) above its
// title ("NN1050" 12, white, centred). A single tap (a press released without moving 10 points)
// runs its action. Neither the icon nor the title takes input. A symbol the bundle lacks leaves
// the tile without an icon.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace kiplo::menu {

// A symbol fitted into the view (aspect fit, centred) in one colour.
class SymbolIconView : public QWidget {
    Q_OBJECT
public:
    SymbolIconView(QString symbol, QColor tint, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    // Whether the bundle has the symbol (false: the view draws nothing).
    bool hasImage() const { return hasImage_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    bool hasImage_ = false;
};

class ModeMenuTile : public QWidget {
    Q_OBJECT
public:
    ModeMenuTile(const QString& title, const QString& symbol, std::function<void()> action, QWidget* parent = nullptr);

    SymbolIconView* icon() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    // What a tap does.
    void tap();

private:
    SymbolIconView* icon_;
    QLabel* title_;
    std::function<void()> action_;
};

} // namespace kiplo::menu
