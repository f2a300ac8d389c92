#pragma once
// The phone-shaped main window, resizable to any shape. It holds the root screen (the camera
// screen) and the navigator that presents the other screens over it. The application's root is
// laid out for landscape, so the window opens at 844 x 390 and the desktop device rests the way
// that screen is upright; a window made without such a root starts at 390 x 844. The window never
// turns itself afterwards: each screen lays itself out in the window the person gives it.

#include <QPointer>
#include <QWidget>
#include <memory>

namespace kiplo {

class Navigator;

// A root screen whose interface is fixed in landscape right (the home indicator on the right):
// the main window opens landscape for it, and the motion stand-in rests in landscape left (the
// device turned so that its home button is on the right), the pose in which it is upright.
class LandscapeOnlyScreen {
public:
    virtual ~LandscapeOnlyScreen() = default;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 390;
    static constexpr int defaultHeight = 844;
    static constexpr int landscapeWidth = 844;
    static constexpr int landscapeHeight = 390;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces the root screen (the window takes ownership). A landscape-only screen given
    // before the window is first shown resizes it to the landscape size and lets the device rest
    // in landscape.
    void setRootScreen(QWidget* screen);
    QWidget* rootScreen() const;
    Navigator& navigator();

    // The window most recently created (nullptr when none).
    static MainWindow* instance();

signals:
    void minimizedChanged(bool minimized);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QPointer<QWidget> root_;
    std::unique_ptr<Navigator> navigator_;
};

} // namespace kiplo
