#pragma once
// Helpers of the editor tests: touchpad pinches sent through the window system's path, and
// simple pictures.

#include "PaintedWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>

#include <initializer_list>

namespace kiplo::testing {

// One touchpad pinch at `at` (in `w`'s coordinates): begin, one zoom step per value (each the
// change of scale since the previous step, as the window system reports it), end.
inline void pinch(QWidget* w, QPoint at, std::initializer_list<double> steps)
{
    QWindow* window = w->window()->windowHandle();
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = window->mapToGlobal(local);
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, local, local, global, value, QPointF());
        QGuiApplication::sendEvent(window, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    for (double v : steps)
        send(Qt::ZoomNativeGesture, v);
    send(Qt::EndNativeGesture, 0);
    waitForPaint();
}

// A pinch by `magnification` in one step.
inline void pinchBy(QWidget* w, QPoint at, double magnification) { pinch(w, at, {magnification - 1}); }

inline QImage solidPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace kiplo::testing

#include "TestSupport.h"
#include "engine/VRXEffectManager.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>

namespace kiplo::testing {

// A photo (or video) manager over settings stored first, as a hand-edited settings file would
// hold them, counting the manager's reprocess marks.
template <class Manager = VRXEffectManager_Photo>
struct ManagerFixture {
    std::unique_ptr<Manager> manager;
    int reprocessMarks = 0;
    Cancellable marks;

    // "vrx_filter.preset" → "com.kiplo.effect.vrx_filter.preset".
    static void store(const std::string& key, const Value& value)
    {
        UserDefaults::standard().set("com.kiplo.effect." + key, value);
    }
    static std::optional<Value> stored(const std::string& key)
    {
        return UserDefaults::standard().object("com.kiplo.effect." + key);
    }
    Manager& make()
    {
        manager = std::make_unique<Manager>();
        marks = manager->needsReprocess.subscribeDropFirst([this](const bool& v) { reprocessMarks += v; });
        return *manager;
    }
};

} // namespace kiplo::testing
