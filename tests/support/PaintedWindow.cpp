#include "PaintedWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace kiplo::testing {

namespace {

QWindow* windowOf(QWidget* w)
{
    QWidget* top = w ? w->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
}

QPoint inWindow(QWidget* w, QPoint at) { return w->mapTo(w->window(), at); }

} // namespace

void waitForPaint()
{
    // Updates are posted as UpdateRequest events and painted when delivered; a couple of passes
    // catch repaints that painting itself scheduled.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool showWindow(QWidget* w, QSize size)
{
    if (!size.isEmpty())
        w->resize(size);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowExposed(w, 5000))
        return false;
    waitForPaint();
    return true;
}

QImage paintedWindow(QWidget* w)
{
    QWindow* window = windowOf(w);
    if (!window || !w->isVisible())
        return {};
    waitForPaint();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = inWindow(w, QPoint(0, 0));
    QPixmap shot = screen->grabWindow(window->winId(), origin.x(), origin.y(), w->width(), w->height());
    QImage image = shot.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != w->size() && !image.isNull())
        image = image.scaled(w->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage paintedWhen(QWidget* w, const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds timeout)
{
    QImage shot;
    pumpUntil([&] { return shows(shot = paintedWindow(w)); }, timeout);
    return shot;
}

void click(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(windowOf(w), button, modifiers, inWindow(w, at));
    waitForPaint();
}

void doubleClick(QWidget* w, QPoint at)
{
    // A press/release pair, then a second pair inside the double-click interval: the window
    // system turns the second press into a double click.
    QWindow* window = windowOf(w);
    const QPoint p = inWindow(w, at);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, p);
    waitForPaint();
}

void press(QWidget* w, QPoint at)
{
    QTest::mousePress(windowOf(w), Qt::LeftButton, Qt::NoModifier, inWindow(w, at));
    waitForPaint();
}

void moveTo(QWidget* w, QPoint at)
{
    // QTest::mouseMove on a window sends no button state; send the move the way the window
    // system does while a button is held.
    QWindow* window = windowOf(w);
    const QPointF local = inWindow(w, at);
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    QMouseEvent move(QEvent::MouseMove, local, window->mapToGlobal(local), Qt::NoButton, held, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
    waitForPaint();
}

void release(QWidget* w, QPoint at)
{
    QTest::mouseRelease(windowOf(w), Qt::LeftButton, Qt::NoModifier, inWindow(w, at));
    waitForPaint();
}

void drag(QWidget* w, QPoint from, QPoint to, int steps, int stepMs)
{
    press(w, from);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(stepMs);
        moveTo(w, from + (to - from) * i / steps);
    }
    QTest::qWait(stepMs);
    release(w, to);
}

void wheel(QWidget* w, QPoint at, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = windowOf(w);
    const QPointF local = inWindow(w, at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // As the window system delivers it: a wheel that the widget under the pointer ignores goes
    // on to its parents (a scroll area under a label), which a sent event never does.
    // (Sending would mark it as not spontaneous again; QTest delivers its key events this way.)
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window, &event);
    waitForPaint();
}

void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(windowOf(w), k, modifiers);
    waitForPaint();
}

MeanColor meanColor(const QImage& image, QRect rect)
{
    MeanColor m;
    rect &= image.rect();
    if (rect.isEmpty())
        return m;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, a = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            r += qRed(row[x]);
            g += qGreen(row[x]);
            b += qBlue(row[x]);
            a += qAlpha(row[x]);
        }
    }
    const double n = double(rect.width()) * rect.height();
    m.r = r / n;
    m.g = g / n;
    m.b = b / n;
    m.a = a / n;
    return m;
}

int differingPixels(const QImage& a, const QImage& b, QRect rect, int tolerance)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    rect &= x.rect() & y.rect();
    int count = 0;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = rect.left(); col <= rect.right(); ++col) {
            const QRgb u = p[col], v = q[col];
            if (std::abs(qRed(u) - qRed(v)) > tolerance || std::abs(qGreen(u) - qGreen(v)) > tolerance ||
                std::abs(qBlue(u) - qBlue(v)) > tolerance || std::abs(qAlpha(u) - qAlpha(v)) > tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace kiplo::testing
