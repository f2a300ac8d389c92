/*
 * Decorates views with a gradient or a tinted cover, and works out which screen is in front. Both
 * decorations are child widgets of the view they decorate, so Qt deletes them together with it.
 * The front screen is found by walking down from a given screen: topMostViewController enters
 * containers, asks presentedViewController what each screen reached presents through the main
 * navigator, and starts again from the answer. The key-window lookup reads an installed list
 * function or, without one, Qt's own windows; that function is kept between calls behind a mutex.
 */
#include "ui/util/ViewUtils.h"

#include "platform/SharedInstance.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QWindow>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <mutex>
#include <utility>

namespace kiplo {

namespace {

// The start and end points are fractions of the layer's size, so in a 200 by 100 layer (1, 0.5)
// becomes (200, 50). The layer does not follow its parent's size; it keeps the geometry its
// creator gives it.
class GradientLayer : public QWidget {
public:
    GradientLayer(QWidget* parent, QList<QColor> colors, QPointF start, QPointF end, double radius)
        : QWidget(parent), colors_(std::move(colors)), start_(start), end_(end), radius_(radius)
    {
        setObjectName("GradientLayer");
        // Mouse events go to whatever lies under the layer, as if it were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QLinearGradient g(QPointF(r.width() * start_.x(), r.height() * start_.y()),
                          QPointF(r.width() * end_.x(), r.height() * end_.y()));
        const int n = int(colors_.size());
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour is put at
        // 0, because i / (n - 1) would divide by zero.
        for (int i = 0; i < n; ++i)
            g.setColorAt(n == 1 ? 0.0 : double(i) / (n - 1), colors_[i]);
        QPainterPath path;
        path.addRoundedRect(r, radius_, radius_);
        p.fillPath(path, g);
    }

private:
    QList<QColor> colors_;
    QPointF start_, end_;
    double radius_;
};

// A translucent cover standing in for a blur: tinted light or dark by style.
class VisualEffectView : public QWidget {
public:
    VisualEffectView(QWidget* parent, int style) : QWidget(parent), style_(style)
    {
        setObjectName("VisualEffectView");
        // A child widget outside a layout does not grow with its parent, so the cover watches the
        // parent's resize events. The parent is used here at once and must not be null.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False passes the event on, so the parent still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tint()); }

private:
    QColor tint() const
    {
        switch (style_) {
        case BlurStyle::extraLight: return QColor(255, 255, 255, 204);
        case BlurStyle::light: return QColor(255, 255, 255, 153);
        case BlurStyle::regular: return QColor(240, 240, 240, 153);
        case BlurStyle::prominent: return QColor(240, 240, 240, 204);
        case 11: case 12: case 13: case 14: case 15: // light materials, thin to chrome
            // The alpha grows by 25 per style: 11 gives 90, 13 gives 140 and 15 gives 190.
            return QColor(255, 255, 255, 90 + 25 * (style_ - 11));
        case 16: case 17: case 18: case 19: case 20: // dark materials
            return QColor(0, 0, 0, 90 + 25 * (style_ - 16));
        case 6: case 7: case 8: case 9: case 10: // adaptive materials: the app is dark
            return QColor(0, 0, 0, 90 + 25 * (style_ - 6));
        default: return QColor(0, 0, 0, 153); // dark and unknown styles
        }
    }
    int style_;
};

// Matches each QWindow to the widget that owns its handle. A window without such a widget is left
// out, and so is a widget that has no native window yet.
std::vector<ApplicationWindow> qtWindows()
{
    std::vector<ApplicationWindow> out;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // Qt keeps its windows in creation order; the widgets come in no particular order.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        QWidget* widget = nullptr;
        for (QWidget* w : widgets)
            if (w->windowHandle() == window) {
                widget = w;
                break;
            }
        if (!widget)
            continue;
        QWidget* root = widget;
        if (auto* main = dynamic_cast<MainWindow*>(widget))
            root = main->rootScreen();
        out.push_back({window->isActive(), root});
    }
    return out;
}

struct WindowListHolder {
    std::mutex mutex;
    ApplicationWindowList list;
};

WindowListHolder& windowListHolder()
{
    static SharedInstance<WindowListHolder> instance;
    return instance.get();
}

} // namespace

// Swaps the lists under the lock and hands back the old one, so a test can reinstall it when it
// ends.
ApplicationWindowList setApplicationWindowList(ApplicationWindowList list)
{
    auto& holder = windowListHolder();
    std::lock_guard lock(holder.mutex);
    return std::exchange(holder.list, std::move(list));
}

QWidget* keyWindowRootViewController()
{
    ApplicationWindowList list;
    {
        auto& holder = windowListHolder();
        std::lock_guard lock(holder.mutex);
        // The function is copied here and called after the lock is released; a list function that
        // itself installs another list would otherwise lock the same mutex twice.
        list = holder.list;
    }
    for (const ApplicationWindow& window : list ? list() : qtWindows())
        if (window.isKeyWindow)
            return window.rootViewController;
    return nullptr;
}

void applyGradient(QWidget* view, const QList<QColor>& colors, QPointF start, QPointF end)
{
    if (!view)
        return;
    for (QObject* child : view->children()) {
        if (auto* layer = dynamic_cast<GradientLayer*>(child)) {
            layer->setParent(nullptr);
            delete layer;
        }
    }
    // A view without the property gives an invalid QVariant, which reads as 0 and means square
    // corners.
    const double radius = view->property("cornerRadius").toDouble();
    auto* layer = new GradientLayer(view, colors, start, end, radius);
    layer->setGeometry(view->rect());
    layer->lower();
    // A child added to a view already on screen stays hidden until it is shown explicitly.
    layer->show();
}

QWidget* gradientLayerOf(QWidget* view)
{
    if (!view)
        return nullptr;
    for (QObject* child : view->children())
        if (auto* layer = dynamic_cast<GradientLayer*>(child))
            return layer;
    return nullptr;
}

QWidget* addBlurBackground(QWidget* view, int style)
{
    if (!view)
        return nullptr;
    // The view becomes the owner. Each call adds one more cover and leaves earlier ones in place,
    // so their tints add up.
    auto* blur = new VisualEffectView(view, style);
    blur->raise();
    blur->show();
    return blur;
}

void dismissScreen(QWidget* screen)
{
    if (!screen)
        return;
    // The navigator is asked first, so a screen it presents is left to it and is not closed here
    // as well. A widget that is neither presented nor a window is left alone.
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(screen)) {
        navigator->dismiss(screen);
        return;
    }
    if (screen->isWindow()) {
        screen->close();
        // Deletion waits for the event loop, so the screen may call this from one of its own
        // handlers.
        screen->deleteLater();
    }
}

QWidget* presentedViewController(const QWidget* screen)
{
    Navigator* nav = Navigator::main();
    if (!screen || !nav)
        return nullptr;
    const std::vector<QWidget*> presented = nav->presentedScreens();
    if (presented.empty())
        return nullptr;
    MainWindow* window = MainWindow::instance();
    // The navigator's host, the main window and its root screen all count as the base under the
    // first presented screen.
    if (screen == nav->host() || (window && (screen == window || screen == window->rootScreen())))
        return presented.front();
    // With A, B and C presented in that order, asking for A gives B, and asking for C falls
    // through to nullptr.
    for (size_t i = 0; i + 1 < presented.size(); ++i)
        if (presented[i] == screen)
            return presented[i + 1];
    return nullptr;
}

// Each step restarts from the screen it found: a root that presents A, which presents B, yields B.
// Containers are tested before presentations, so it is a stack's current page that is asked what
// it presents. An empty stack has no current page and gives nullptr, while tabs without a
// selection are treated like a plain screen.
QWidget* topMostViewController(QWidget* from)
{
    if (!from)
        return nullptr;
    if (auto* stack = dynamic_cast<QStackedWidget*>(from))
        return topMostViewController(stack->currentWidget());
    if (auto* tabs = dynamic_cast<QTabWidget*>(from); tabs && tabs->currentWidget())
        return topMostViewController(tabs->currentWidget());
    if (QWidget* presented = presentedViewController(from))
        return topMostViewController(presented);
    return from;
}

} // namespace kiplo
