// The painted-button kit: drawSymbol renders sharp for the device and the painter's scale and
// centres the symbol's box on the point; a painted button paints its face through its painter,
// held while pressed, as the window shows it.
#include "ui/controls/PaintedButton.h"

#include "platform/Bundle.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

#include "PaintedWindow.h"

using namespace kiplo;

namespace {

// The box of the pixels whose green is over half (premultiplied over transparent).
QRect inkOf(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGreen(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Pixels partly covered (the edges' softness).
int softPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGreen(image.pixel(x, y)) > 32 && qGreen(image.pixel(x, y)) < 224;
    return n;
}

} // namespace

TEST(DrawSymbol, FitsIntoARectangleAsHighAsItAndNoWiderPlacedByTheAlignment)
{
    // "aspectratio" is wider than high, "heart.fill" about as wide as high.
    const QColor green(0, 255, 0);
    struct Case {
        const char* name;
        QString symbol;
        QRectF box;
        Qt::Alignment alignment;
        bool fullHeight;   // drawn as high as the box
        bool fullWidth;    // drawn as wide as the box
        const char* place; // where it sits: centred, left, right, top, bottom
    } cases[] = {
        {"a tall box", QStringLiteral("heart.fill"), {10, 10, 60, 30}, Qt::AlignCenter, true, false, "centred"},
        {"a narrow box: lower, to fit across", QStringLiteral("aspectratio"), {10, 10, 20, 60}, Qt::AlignCenter, false,
         true, "centred"},
        {"at the left", QStringLiteral("heart.fill"), {10, 10, 60, 30}, Qt::AlignLeft | Qt::AlignVCenter, true, false,
         "left"},
        {"at the right", QStringLiteral("heart.fill"), {10, 10, 60, 30}, Qt::AlignRight | Qt::AlignVCenter, true,
         false, "right"},
        {"at the top", QStringLiteral("aspectratio"), {10, 10, 20, 60}, Qt::AlignTop | Qt::AlignHCenter, false, true,
         "top"},
        {"at the bottom", QStringLiteral("aspectratio"), {10, 10, 20, 60}, Qt::AlignBottom | Qt::AlignHCenter, false,
         true, "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSizeF drawn;
        {
            QPainter p(&image);
            drawn = drawSymbol(p, c.symbol, c.box, green, c.alignment);
        }
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_LE(drawn.width(), c.box.width() + 0.5);
        EXPECT_LE(drawn.height(), c.box.height() + 0.5);
        if (c.fullHeight) {
            EXPECT_NEAR(drawn.height(), c.box.height(), 0.5);
        }
        if (c.fullWidth) {
            EXPECT_NEAR(drawn.width(), c.box.width(), 1);
        }
        const QRect ink = inkOf(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(c.box.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << "inside the box";
        const std::string place = c.place;
        const QPointF centre = QRectF(ink).center() + QPointF(0.5, 0.5);
        if (place == "centred") {
            EXPECT_NEAR(centre.x(), c.box.center().x(), 2);
            EXPECT_NEAR(centre.y(), c.box.center().y(), 2);
        } else if (place == "left") {
            EXPECT_LT(centre.x(), c.box.center().x() - 10);
        } else if (place == "right") {
            EXPECT_GT(centre.x(), c.box.center().x() + 10);
        } else if (place == "top") {
            EXPECT_LT(centre.y(), c.box.center().y() - 10);
        } else {
            EXPECT_GT(centre.y(), c.box.center().y() + 10);
        }
    }
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    EXPECT_TRUE(drawSymbol(p, QStringLiteral("no.such.symbol"), QRectF(0, 0, 10, 10), green).isEmpty());
    EXPECT_TRUE(drawSymbol(p, QStringLiteral("heart.fill"), QRectF(0, 0, 0, 10), green).isEmpty());
}

TEST(DrawSymbol, RendersForTheDeviceAndThePaintersScaleCentredOnThePoint)
{
    const QString name = QStringLiteral("heart.fill");
    const QColor green(0, 255, 0);
    struct Case {
        const char* name;
        double deviceRatio;
        double scale;
        double degrees;
        double sharpAt; // the pixel ratio the symbol must be rendered at
    } cases[] = {
        {"plain", 1, 1, 0, 1},
        {"a 2× device", 2, 1, 0, 2},
        {"a painter scaled 3×", 1, 3, 0, 3},
        {"both", 2, 1.5, 0, 3},
        {"turned a quarter", 1, 1, 90, 1},
        {"shrunk, never below one pixel a point", 1, 0.5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A canvas of 120 × 120 points; the symbol is centred on (60, 50) in the painter's frame,
        // whose origin sits at the canvas's centre.
        QImage canvas(QSize(120, 120) * c.deviceRatio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(c.deviceRatio);
        canvas.fill(Qt::transparent);
        QSizeF drawn;
        {
            QPainter p(&canvas);
            p.translate(60, 60);
            p.rotate(c.degrees);
            p.scale(c.scale, c.scale);
            drawn = drawSymbol(p, name, 20, green, QPointF(0, -10 / c.scale));
        }
        const QImage reference = Bundle::symbol(name, 20, green, c.sharpAt);
        ASSERT_FALSE(reference.isNull());
        EXPECT_NEAR(drawn.height(), reference.height() / c.sharpAt, 1e-9) << "the size drawn, in the painter's points";
        // On the device: the reference's ink, scaled to device pixels and centred where the
        // point lands.
        const double toDevice = c.deviceRatio * c.scale / c.sharpAt;
        const QRectF referenceInk = inkOf(reference);
        QSizeF ink = referenceInk.size() * toDevice;
        // Where the ink sits off the image's centre (the heart is not centred in its canvas).
        QPointF off = (referenceInk.center() - QRectF(reference.rect()).center()) * toDevice;
        if (c.degrees == 90) {
            ink.transpose();
            off = QPointF(-off.y(), off.x());
        }
        const QRect got = inkOf(canvas);
        EXPECT_NEAR(got.width(), ink.width(), 1.5);
        EXPECT_NEAR(got.height(), ink.height(), 1.5);
        const QPointF centre = (c.degrees == 90 ? QPointF(70, 60) : QPointF(60, 50)) * c.deviceRatio + off;
        EXPECT_NEAR(QRectF(got).center().x(), centre.x(), 1.5);
        EXPECT_NEAR(QRectF(got).center().y(), centre.y(), 1.5);
        // Sharp: edges no softer than the reference's at the same scale (an image rendered for
        // fewer pixels and enlarged has wider soft edges).
        EXPECT_LE(softPixels(canvas), 1.25 * softPixels(reference) * toDevice);
    }
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    EXPECT_TRUE(drawSymbol(p, QStringLiteral("no.such.symbol"), 20, green, {20, 20}).isEmpty());
}

TEST(PaintedButton, PaintsItsFaceThroughItsPainterAndClicks)
{
    QWidget window;
    auto* button = new PaintedButton(QSize(60, 40), [](QPainter& p, const QRectF& frame) {
        p.fillRect(frame, Qt::red);
    }, &window);
    button->move(20, 30);
    QRectF frameSeen;
    bool heldSeen = false;
    button->setPainter([&, button](QPainter& p, const QRectF& frame) {
        frameSeen = frame;
        heldSeen |= button->isDown();
        p.fillRect(frame, button->isDown() ? Qt::blue : Qt::green);
    });
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button->size(), QSize(60, 40));
    EXPECT_EQ(button->sizeHint(), QSize(60, 40));
    ASSERT_TRUE(kiplo::testing::showWindow(&window, QSize(120, 100)));
    EXPECT_EQ(frameSeen, QRectF(0, 0, 60, 40));
    const QImage face = kiplo::testing::paintedWindow(&window);
    EXPECT_GT(kiplo::testing::meanColor(face, QRect(20, 30, 60, 40)).g, 250);
    EXPECT_GT(kiplo::testing::meanColor(face, QRect(0, 0, 20, 100)).r, 200) << "the window's own background beside it";

    kiplo::testing::press(&window, QPoint(50, 50));
    const QImage held = kiplo::testing::paintedWindow(&window);
    EXPECT_GT(kiplo::testing::meanColor(held, QRect(20, 30, 60, 40)).b, 250);
    kiplo::testing::release(&window, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(heldSeen);
}

TEST(PaintedButton, AFixedButtonKeepsItsSizeAndALayoutSizesAFreeOne)
{
    PaintedButton fixed(QSize(40, 30), [](QPainter&, const QRectF&) {});
    EXPECT_EQ(fixed.sizeHint(), QSize(40, 30));
    EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize());
    QRectF painted;
    PaintedButton free([&painted](QPainter&, const QRectF& frame) { painted = frame; });
    EXPECT_FALSE(free.sizeHint().isValid()) << "its layout or owner sizes it";
    free.resize(120, 20);
    EXPECT_EQ(free.size(), QSize(120, 20));
    EXPECT_EQ(free.cursor().shape(), Qt::PointingHandCursor);
    QImage image(120, 20, QImage::Format_ARGB32_Premultiplied);
    free.render(&image);
    EXPECT_EQ(painted, QRectF(0, 0, 120, 20));
}
