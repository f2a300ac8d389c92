#pragma once
// The one navigator of the main window: presents screens modally, each covering the window
// above the previous one, and dismisses them. Dismissing posts "<ScreenName>_DidDisappear"
// on the default notification center.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kiplo {

// Optional hooks a presented screen can implement (found by dynamic_cast).
class ScreenEvents {
public:
    virtual ~ScreenEvents() = default;
    virtual void screenWillAppear() {}
    virtual void screenDidAppear() {}
    virtual void screenWillDisappear() {}
    virtual void screenDidDisappear() {}
};

class Navigator {
public:
    // `host` is the widget the screens cover (the main window's content).
    explicit Navigator(QWidget* host);
    ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    // The navigator of the main window (nullptr before one exists).
    static Navigator* main();
    static void setMain(Navigator* navigator);

    // Presents `screen` (the navigator takes ownership) over the top-most one. `name` is the
    // screen's name for the disappear notification; empty takes the widget's objectName, else
    // its class name.
    void present(QWidget* screen, const QString& name = {}, std::function<void()> completion = {});
    // Dismisses the top-most screen, or `screen` and every screen above it.
    void dismiss(std::function<void()> completion = {});
    void dismiss(QWidget* screen, std::function<void()> completion = {});
    void dismissAll();

    QWidget* host() const;
    QWidget* topScreen() const;  // nullptr when none is presented
    std::vector<QWidget*> presentedScreens() const;
    int presentedCount() const;
    bool isPresented(const QWidget* screen) const;
    QString nameOf(const QWidget* screen) const;

    // Keeps the presented screens covering the host (called on resize).
    void layoutScreens();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo
