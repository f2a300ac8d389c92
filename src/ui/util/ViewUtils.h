#pragma once
// View helpers shared by the screens: a gradient background, a blur background, and finding
// the screen from which to present another one.

#include <QColor>
#include <QList>
#include <QPointF>

#include <functional>
#include <vector>

class QWidget;

namespace kiplo {

// Puts a gradient behind everything else in `view`: the colours in order from `start` to `end`
// (unit coordinates of the view's bounds), the view's bounds at the time of the call as its
// frame, and the view's "cornerRadius" property (when set) as its corner radius. A gradient
// added earlier is removed, so the view holds exactly one.
void applyGradient(QWidget* view, const QList<QColor>& colors, QPointF start, QPointF end);
// The gradient layer currently in `view` (nullptr when none).
QWidget* gradientLayerOf(QWidget* view);

// Blur styles by the platform's numbers (extraLight 0, light 1, dark 2, regular 4, prominent 5,
// system materials 6-20).
namespace BlurStyle {
constexpr int extraLight = 0;
constexpr int light = 1;
constexpr int dark = 2;
constexpr int regular = 4;
constexpr int prominent = 5;
} // namespace BlurStyle

// Adds a visual-effect view with a blur of `style` on top of `view`'s children, kept covering
// `view` whenever it is resized, and returns it.
QWidget* addBlurBackground(QWidget* view, int style);

// The screen from which to present: stacked containers are followed to their visible page, tab
// containers to their selected tab (when one is selected), and a screen that presents another
// (through the main navigator) to the presented one, repeatedly; otherwise the screen itself.
// nullptr for nullptr.
QWidget* topMostViewController(QWidget* from);
// The screen that `screen` presents through the main navigator (nullptr when none): the first
// presented screen for the main window's root screen, the next one for a presented screen.
QWidget* presentedViewController(const QWidget* screen);
// A screen's own dismiss action: dismissed through the main navigator when it presented the
// screen, otherwise closed (and deleted later) when it is a window of its own.
void dismissScreen(QWidget* screen);

// One top-level window as the key-window lookup sees it.
struct ApplicationWindow {
    bool isKeyWindow = false;
    QWidget* rootViewController = nullptr;
};
// The application's top-level windows in the order they were created. The default list reads
// Qt's windows: the active one is the key window; a main window's root is its root screen,
// another window's root is the window itself. Tests install their own list; null restores the
// default. Returns the previous list.
using ApplicationWindowList = std::function<std::vector<ApplicationWindow>()>;
ApplicationWindowList setApplicationWindowList(ApplicationWindowList list);
// The root screen of the first window (in the list's order) that is the key window; nullptr
// when no window is, or when that window has no root screen. GUI thread only.
QWidget* keyWindowRootViewController();

} // namespace kiplo
