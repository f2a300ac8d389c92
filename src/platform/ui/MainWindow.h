#pragma once
// The phone-shaped main window (390 x 844 points by default, resizable). It holds the root
// screen (the camera screen) and the navigator that presents the other screens over it. A root
// screen laid out for landscape only turns the window: it opens at 844 x 390, and the desktop
// device rests the way that screen is upright.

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
