/*
 * Builds a page for trying out gestures and painted buttons, with one line of text that shows the
 * latest event. The pad hands its drag and pinch handlers to the GestureWatcher; each handler that
 * changes the picture updates the pad's state and asks for a repaint, and most also emit a text
 * that the page puts in the readout. Scale and offset are each kept in two parts, one settled and
 * one for the gesture under way. Painting uses the two combined, and the end of a gesture folds
 * the live part into the settled one.
 */
#include "lab/GestureKitPage.h"

#include "ui/controls/DragTracker.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kiplo {

namespace {

constexpr double kMaximumScale = 4;

QLabel* pageHeading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(KiploViewTheme::font(14));
    label->setStyleSheet(QStringLiteral("color: #F3AD3D; padding-top: 14px;"));
    return label;
}

QString point(QPointF p) { return QStringLiteral("%1, %2").arg(qRound(p.x())).arg(qRound(p.y())); }

// A shutter-like face: a white ring round a red dot that shrinks while held.
void paintShutter(QPainter& p, const QRectF& frame, bool down)
{
    const QPointF c = frame.center();
    // Half the shorter side, so the face stays round in any frame. In a 64 × 64 frame r is 32: the
    // ring has radius 30, and its 3 wide stroke ends at 31.5, inside the frame. The dot has radius
    // 25, or 20 while held.
    const double r = std::min(frame.width(), frame.height()) / 2;
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r - 2, r - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(KiploTheme::red());
    const double dot = (r - 7) * (down ? 0.8 : 1.0);
    p.drawEllipse(c, dot, dot);
}

} // namespace

GesturePad::GesturePad(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gesturePad"));
    setFixedHeight(220);
    setMinimumWidth(200);
    DragTrackerOptions drag;
    drag.threshold = 10;
    drag.axis = DragAxis::free;
    drag.longPressDuration = 0.5;
    DragHandlers h;
    h.tapped = [this](QPointF at) { emit reported(QStringLiteral("tap at %1").arg(point(at))); };
    h.doubleTapped = [this](QPointF at) {
        // Both parts of scale and offset are reset, since a live part left over would still show
        // in the picture.
        scale_ = pinch_ = 1;
        offset_ = drag_ = {};
        update();
        emit reported(QStringLiteral("double tap at %1: back to 1×").arg(point(at)));
    };
    h.longPressed = [this](QPointF at) {
        marked_ = true;
        update();
        emit reported(QStringLiteral("long press at %1").arg(point(at)));
    };
    // t is the whole way since the drag began, not the step since the last call, so it replaces
    // drag_ and is not added to it.
    h.translated = [this](QPointF t) {
        drag_ = t;
        update();
        emit reported(QStringLiteral("drag %1").arg(point(t)));
    };
    // With offset_ at 30 and a drag of 12 the picture stands at 42. Adding t and clearing drag_
    // together keeps it there; doing only one would make it jump.
    h.translationEnded = [this](QPointF t) {
        offset_ += t;
        drag_ = {};
        update();
        emit reported(QStringLiteral("drag ended at %1").arg(point(t)));
    };
    // The mark lasts while the press does.
    h.released = [this](QPointF) {
        marked_ = false;
        update();
    };
    GestureWatcher::of(this).trackDrags(drag, std::move(h));
    GestureWatcher::of(this).trackPinches({.threshold = 0.01},
                     {[this](double m) {
                          // The total is limited, not the factor m. With scale_ at 2 and m at 3
                          // the product 6 is cut to 4, so pinch_ becomes 2 and scale() gives 4.
                          // scale_ does not fall below 1, so the division is sound.
                          pinch_ = std::clamp(scale_ * m, 1.0, kMaximumScale) / scale_;
                          update();
                          emit reported(QStringLiteral("pinch ×%1 → %2×").arg(m, 0, 'f', 2).arg(scale(), 0, 'f', 2));
                      },
                      [this](double) {
                          // scale() must be read before pinch_ goes back to 1, or the pinch would
                          // be lost. The factor passed in is ignored because it has not been held
                          // to the limits.
                          scale_ = scale();
                          pinch_ = 1;
                          update();
                          emit reported(QStringLiteral("pinch ended at %1×").arg(scale(), 0, 'f', 2));
                      }});
}

QRectF GesturePad::pictureRect() const
{
    // The side runs from 80 at 1× to 320 at 4×, more than the pad's height of 220. The offset has
    // no limit either, so the picture can reach past the pad's edges, where painting is cut off.
    const double side = 80 * scale();
    const QPointF centre = QRectF(rect()).center() + offset();
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

void GesturePad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), KiploTheme::surface());
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    for (int x = 20; x < width(); x += 20)
        p.drawLine(x, 0, x, height());
    for (int y = 20; y < height(); y += 20)
        p.drawLine(0, y, width(), y);
    const QRectF picture = pictureRect();
    p.setPen(marked_ ? QPen(KiploTheme::amber(), 4) : Qt::NoPen);
    p.setBrush(QColor(60, 120, 200));
    p.drawRoundedRect(picture, 8, 8);
    drawSymbol(p, QStringLiteral("hand.tap"), 24 * scale(), Qt::white, picture.center());
}

GestureKitPage::GestureKitPage(QWidget* parent) : QWidget(parent), pad_(new GesturePad), readout_(new QLabel)
{
    setObjectName(QStringLiteral("gestureKitPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageHeading(QStringLiteral("Gestures")));
    auto* hint = new QLabel(QStringLiteral("Pinch (Ctrl + wheel or the touchpad), drag, hold, double-tap the pad."));
    hint->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(pad_);
    readout_->setObjectName(QStringLiteral("gestureReadout"));
    readout_->setStyleSheet(QStringLiteral("color: #F3C11B;"));
    readout_->setText(QStringLiteral("Nothing yet"));
    layout->addWidget(readout_);
    connect(pad_, &GesturePad::reported, this, &GestureKitPage::report);

    layout->addWidget(pageHeading(QStringLiteral("Painted buttons")));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* shutter = new PaintedButton(QSize(64, 64), {});
    // Set after construction because the painter asks the button itself whether it is down, and
    // needs its pointer for that.
    shutter->setPainter([shutter](QPainter& p, const QRectF& frame) { paintShutter(p, frame, shutter->isDown()); });
    shutter->setAccessibleName(QStringLiteral("Shutter"));
    auto* close = new RoundSymbolButton(RoundSymbolButtonStyle::overlay(QStringLiteral("xmark"), 14, {40, 40}));
    close->setAccessibleName(QStringLiteral("Close"));
    auto* share = new RoundSymbolButton(RoundSymbolButtonStyle::overlay(QStringLiteral("square.and.arrow.up"), 16, {36, 36}, 8));
    share->setAccessibleName(QStringLiteral("Share"));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{shutter, close, share}) {
        row->addWidget(b, 0, Qt::AlignVCenter);
        // The name is read at the click, so the readout follows a later change of the accessible
        // name.
        connect(b, &QAbstractButton::clicked, this, [this, b] { report(b->accessibleName() + QStringLiteral(" clicked")); });
    }
    row->addStretch(1);
    layout->addLayout(row);
}

QString GestureKitPage::readout() const { return readout_->text(); }

void GestureKitPage::report(const QString& text) { readout_->setText(text); }

} // namespace kiplo
