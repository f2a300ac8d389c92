#pragma once
// What the album collage makers' screens share: black, the strip at the leading edge (as tall as
// the screen, 9:16), the grid beside it up to 10 points before the trailing edge, or in a
// portrait window the strip above the grid (makerPanes); set up when the screen is first shown;
// no close control of their own, so Escape closes them as a tap beside a popover does (through
// the navigator that presented them).

#include <QPointer>
#include <QWidget>

namespace kiplo {
class Navigator;
}

namespace kiplo::collage {

// The navigator of `from`'s main window (the main one when `from` is in none): it presents a
// maker over its top-most screen. Nullptr without a main window.
Navigator* navigatorPresentingOver(QWidget* from);

class AlbumMakerScreen : public QWidget {
    Q_OBJECT
public:
    ~AlbumMakerScreen() override;

    // Whether the strip lies above the grid rather than beside it.
    bool isStacked() const;
    // Puts `strip` in the strip's place (the screen takes it); the one there is hidden.
    void showStrip(QWidget* strip);

protected:
    explicit AlbumMakerScreen(QWidget* parent = nullptr);
    // Builds the screen once, before it is first shown.
    virtual void setupLayout() = 0;
    // Black behind everything, the strip and the grid placed and kept in place.
    void placePanes(QWidget* strip, QWidget* grid);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutPanes();

    QPointer<QWidget> strip_;
    QPointer<QWidget> grid_;
    bool loaded_ = false;
};

} // namespace kiplo::collage
