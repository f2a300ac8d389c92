#pragma once
// Helpers of the editor tests: touchpad pinches sent through the window system's path, and
// simple pictures.

#include "PaintedWindow.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QNativeGestureEvent>
#include <QPainter>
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

// A grey picture with a red rectangle of `mark` in its middle: where and how large a screen shows
// it says where and how large the picture is drawn.
inline QImage markedPicture(QSize size, QSize mark)
{
    QImage image = solidPicture(size, QColor(110, 110, 110));
    QPainter(&image).fillRect(QRect(QPoint((size.width() - mark.width()) / 2, (size.height() - mark.height()) / 2), mark),
                              Qt::red);
    return image;
}

// The red pixels of `image`: how many, and their centre (−1, −1 without any).
struct RedPatch {
    int area = 0;
    QPointF centre{-1, -1};
};
inline RedPatch redPatch(const QImage& image)
{
    RedPatch patch;
    double x = 0, y = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            const QColor c = image.pixelColor(i, j);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                x += i;
                y += j;
                ++patch.area;
            }
        }
    if (patch.area > 0)
        patch.centre = QPointF(x / patch.area, y / patch.area);
    return patch;
}

// `image` as JPEG bytes.
inline QByteArray jpegBytes(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(image);
    return out;
}

// A JPEG with an EXIF segment holding only the orientation tag (little-endian), as cameras write
// a photo taken upright while the sensor lay on its side.
inline QByteArray withExifOrientation(QByteArray jpeg, int orientation)
{
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    auto u16 = [&tiff](int v) {
        tiff.append(char(v & 0xFF));
        tiff.append(char((v >> 8) & 0xFF));
    };
    u16(1);                // one entry
    u16(0x0112);           // Orientation
    u16(3);                // SHORT
    u16(1), u16(0);        // count 1
    u16(orientation), u16(0);
    u16(0), u16(0);        // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    jpeg.insert(2, segment + payload);
    return jpeg;
}

// A JPEG whose frame header claims `size`: a reader learns that size without decoding a pixel.
inline QByteArray withClaimedSize(QByteArray jpeg, QSize size)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    // Marker, length (2), precision (1), then height and width (2 each, big-endian).
    const qsizetype at = sof + 5;
    jpeg[at] = char(size.height() >> 8), jpeg[at + 1] = char(size.height() & 0xFF);
    jpeg[at + 2] = char(size.width() >> 8), jpeg[at + 3] = char(size.width() & 0xFF);
    return jpeg;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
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

#include "MovieTestSupport.h"
