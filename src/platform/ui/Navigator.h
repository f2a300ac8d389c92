#pragma once
// The one navigator of the main window: presents screens modally, each covering the window
// above the previous one, and dismisses them. Dismissing posts "<ScreenName>_DidDisappear"
// on the default notification center once a screen has gone, and screenDidCloseNotification as
// soon as screens leave the stack.
//
// A screen may be presented through a custom presentation instead: the presentation says where
// the screen lies in the host, adds what lies behind it (a dimming view) and fades it alongside
// the transition, and gives the animator that moves the screen in and out. Without one the
// screen covers the host and appears and goes at once.

#include <QRect>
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

class PresentationAnimator;

// One presentation or dismissal under way, as its animator drives it.
class PresentationTransition {
public:
    PresentationTransition(QWidget* container, QWidget* screen, QRect finalFrame,
                           std::function<void(bool finished)> completion);
    ~PresentationTransition();

    QWidget* containerView() const { return container_; }
    QWidget* presentedView() const { return screen_; }
    // Where the screen ends: its frame in the container (a dismissal: where it lies now).
    QRect finalFrame() const { return finalFrame_; }
    // `animation` is run with each progress the animator reports (0 … 1), alongside its move.
    void animateAlongside(std::function<void(double progress)> animation);
    // Told by the animator: runs the alongside animations at `progress`.
    void updateProgress(double progress);
    // Told by the animator once, at the end: the alongside animations at 1 when finished, then
    // the navigator's own end of the transition.
    void completeTransition(bool finished);

private:
    friend class Navigator;
    QWidget* container_;
    QWidget* screen_;
    QRect finalFrame_;
    std::function<void(bool)> completion_;
    std::vector<std::function<void(double)>> alongside_;
    std::unique_ptr<PresentationAnimator> animator_;
    bool complete_ = false;
};

class PresentationAnimator {
public:
    virtual ~PresentationAnimator() = default;
    virtual double transitionDuration() const = 0;
    // Moves the transition's screen in or out, reporting progress and, at the end, completion.
    virtual void animateTransition(const std::shared_ptr<PresentationTransition>& transition) = 0;
};

class CustomPresentation {
public:
    virtual ~CustomPresentation() = default;
    // The screen's frame in `container`.
    virtual QRect frameOfPresentedView(const QWidget& container) const = 0;
    virtual void presentationTransitionWillBegin(PresentationTransition&) {}
    virtual void dismissalTransitionWillBegin(PresentationTransition&) {}
    virtual void dismissalTransitionDidEnd(bool /*completed*/) {}
    // The animator of the presentation (`presenting`) or of the dismissal; none: at once.
    virtual std::unique_ptr<PresentationAnimator> animator(bool presenting) = 0;
};

class Navigator {
public:
    // Posted on the default notification center, once per dismissal that took screens off the
    // stack, as they leave it (before a screen animating out has gone); its user info holds
    // remainingKey, the number of screens still presented. The root screen hears here that it is
    // uncovered again, whichever screen closed.
    static constexpr const char* screenDidCloseNotification = "NavigatorScreenDidClose";
    static constexpr const char* remainingKey = "remaining";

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
    // The same through `presentation`; `completion` runs when the screen has arrived.
    void present(QWidget* screen, std::shared_ptr<CustomPresentation> presentation, const QString& name = {},
                 std::function<void()> completion = {});
    // Dismisses the top-most screen, or `screen` and every screen above it. A screen presented
    // through a presentation leaves the stack at once and goes when its animator ends;
    // `completion` runs then.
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
    static void runTransition(const std::shared_ptr<PresentationTransition>& transition,
                              std::unique_ptr<PresentationAnimator> animator);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo
