#pragma once
// The phone-shaped main window (390 x 844 points by default, resizable). It holds the root
// screen (the camera screen) and the navigator that presents the other screens over it.

#include <QPointer>
#include <QWidget>
#include <memory>

namespace kiplo {

class Navigator;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 390;
    static constexpr int defaultHeight = 844;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces the root screen (the window takes ownership).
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
