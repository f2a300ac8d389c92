/*
 * Lets the user place a crop box over a photo and cuts it out. The box is kept in pixels of the
 * photo as turned now, and pointsPerPixel and photoFrame convert it to view points for drawing and
 * hit testing. photo_ stays upright: rotate turns the small shown_ and counts in turns_, and
 * cutCropBox applies that count to the full photo at the end. A press saves the handle and the
 * box, and each movement is worked out from those by moveCropBox. The first cancel or done sets
 * finishing_, which shuts out later commands from the buttons and keys and new drags.
 */
#include "ui/controls/ImageCropView.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr int kToolbarHeight = 56;
constexpr int kMargin = 24;
constexpr int kIconButton = 44;
constexpr QSize kTextButton(84, 44);
constexpr double kHandleReach = 22;   // points around an edge that grab it
constexpr double kCornerLength = 18;  // the painted corner marks
constexpr int kShownLongSide = 2048;  // the drawn copy; the cut takes the full photo
// One bit above the four edge flags, whose sums reach 15 at most, so it can't be mistaken for a
// handle or for cropMove, which is 0.
constexpr unsigned kNoHandle = 16;

struct RatioEntry {
    CropRatio ratio;
    const char* title;
};
// The menu is filled in this order, and the check marks are later matched to these entries by
// index.
constexpr RatioEntry kRatios[] = {
    {CropRatio::free, "Free"},   {CropRatio::original, "Original"}, {CropRatio::square, "1:1"},
    {CropRatio::r4x3, "4:3"},    {CropRatio::r3x4, "3:4"},          {CropRatio::r16x9, "16:9"},
    {CropRatio::r9x16, "9:16"},
};

// The same ratio once the photo is turned a quarter.
CropRatio turned(CropRatio ratio)
{
    // Original needs no swap here, because cropRatioValue works it out from the turned size.
    switch (ratio) {
    case CropRatio::r4x3: return CropRatio::r3x4;
    case CropRatio::r3x4: return CropRatio::r4x3;
    case CropRatio::r16x9: return CropRatio::r9x16;
    case CropRatio::r9x16: return CropRatio::r16x9;
    default: return ratio;
    }
}

QImage screenCopy(const QImage& photo)
{
    // A small photo is returned as it is, sharing its pixels. A larger one is reduced to fit: 4096
    // × 3072 becomes 2048 × 1536.
    if (std::max(photo.width(), photo.height()) <= kShownLongSide)
        return photo;
    return photo.scaled(kShownLongSide, kShownLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QAbstractButton* textButton(const QString& title, QColor colour, QWidget* parent)
{
    auto* button = new PaintedButton(
        kTextButton,
        [title, colour](QPainter& p, const QRectF& frame) {
            p.setFont(KiploViewTheme::font(16));
            p.setPen(colour);
            p.drawText(frame, Qt::AlignCenter, title);
        },
        parent);
    button->setAccessibleName(title);
    // Without focus on the buttons, Escape and Return keep going to the crop view after a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QAbstractButton* iconButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new RoundSymbolButton(
        RoundSymbolButtonStyle::overlay(symbol, 20, QSize(kIconButton, kIconButton), kIconButton / 2.0), parent);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

QRectF moveCropBox(const QRectF& start, unsigned handle, QPointF delta, QSizeF bounds, double minSide,
                   std::optional<double> ratio)
{
    const double W = bounds.width(), H = bounds.height();
    // In a photo narrower or lower than the minimum, the photo's own short side becomes the
    // minimum.
    minSide = std::min({minSide, W, H});
    if (handle == cropMove) {
        // A move keeps the box's size and stops it at the photo's sides; the inner max keeps the
        // upper limit from falling below the lower one, as std::clamp requires.
        QRectF r = start.translated(delta);
        r.moveLeft(std::clamp(r.left(), 0.0, std::max(0.0, W - r.width())));
        r.moveTop(std::clamp(r.top(), 0.0, std::max(0.0, H - r.height())));
        return r;
    }
    // Each dragged edge runs between the photo's side and minSide from its opposite edge. With
    // edges at 100 and 300 and a minimum of 40, a left edge dragged by 250 stops at 260 instead of
    // 350.
    double x0 = start.left(), x1 = start.right(), y0 = start.top(), y1 = start.bottom();
    if (handle & cropLeft)
        x0 = std::clamp(x0 + delta.x(), 0.0, x1 - minSide);
    if (handle & cropRight)
        x1 = std::clamp(x1 + delta.x(), x0 + minSide, W);
    if (handle & cropTop)
        y0 = std::clamp(y0 + delta.y(), 0.0, y1 - minSide);
    if (handle & cropBottom)
        y1 = std::clamp(y1 + delta.y(), y0 + minSide, H);
    // Written as a negated test so that NaN, like zero or a negative ratio, also leaves the box
    // free instead of reaching the division below.
    if (!ratio || !(*ratio > 0))
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));

    // Kept at the ratio: a corner follows the larger of its two moves, an edge sets the other
    // side, centred; the opposite corner or edge stays put.
    const double r = *ratio;
    const bool horizontal = handle & (cropLeft | cropRight);
    const bool vertical = handle & (cropTop | cropBottom);
    // From here the width leads and the height follows as w / r. A 200 × 100 box at ratio 2 whose
    // bottom right corner moves by (10, 20) reaches 210 × 120; the height asks for a width of 240,
    // which is larger, so the box becomes 240 × 120.
    double w = x1 - x0;
    const double h = y1 - y0;
    if (horizontal && vertical)
        w = std::max(w, h * r);
    else if (vertical)
        w = h * r;
    // The second minimum guards the height: at ratio 2 and a minimum of 40, the width must be 80
    // for the height to be 40.
    w = std::max({w, minSide, minSide * r});
    // The room runs from the edge that stays put to the photo's side, or over the whole photo
    // along an axis without a handle. Being applied after the minimum, the room wins where the two
    // conflict.
    const double roomW = (handle & cropLeft) ? start.right() : (handle & cropRight) ? W - start.left() : W;
    const double roomH = (handle & cropTop) ? start.bottom() : (handle & cropBottom) ? H - start.top() : H;
    w = std::min({w, roomW, roomH * r});
    const double newH = w / r;
    const QPointF centre = start.center();
    // Along an axis without a handle the box keeps its centre, pushed inward where it would cross
    // the photo's side.
    const double left = (handle & cropLeft) ? start.right() - w
                        : (handle & cropRight) ? start.left()
                                               : std::clamp(centre.x() - w / 2, 0.0, W - w);
    const double top = (handle & cropTop) ? start.bottom() - newH
                       : (handle & cropBottom) ? start.top()
                                               : std::clamp(centre.y() - newH / 2, 0.0, H - newH);
    return QRectF(left, top, w, newH);
}

QRectF fitCropRatio(QSizeF bounds, double ratio, QPointF centre)
{
    // The width is limited by the photo's width or by what its full height allows. At ratio 1 in
    // 400 × 300 the box is 300 × 300; a centre at x = 380 would put its left at 230, so it is held
    // at 100.
    const double w = std::min(bounds.width(), bounds.height() * ratio);
    const double h = w / ratio;
    return QRectF(std::clamp(centre.x() - w / 2, 0.0, bounds.width() - w),
                  std::clamp(centre.y() - h / 2, 0.0, bounds.height() - h), w, h);
}

std::optional<double> cropRatioValue(CropRatio ratio, QSizeF size)
{
    switch (ratio) {
    case CropRatio::free: return std::nullopt;
    // Taken from the size passed in, so a 400 × 300 photo gives 4:3 upright and 3:4 after one
    // turn.
    case CropRatio::original: return size.height() > 0 ? std::optional(size.width() / size.height()) : std::nullopt;
    case CropRatio::square: return 1.0;
    case CropRatio::r4x3: return 4.0 / 3.0;
    case CropRatio::r3x4: return 3.0 / 4.0;
    case CropRatio::r16x9: return 16.0 / 9.0;
    case CropRatio::r9x16: return 9.0 / 16.0;
    }
    return std::nullopt;
}

QImage cutCropBox(const QImage& photo, int quarterTurns, const QRectF& box)
{
    // Brings any count into 0 … 3, negative ones included: -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    // Back to the upright photo's pixels, one quarter turn at a time: a box (u, v, a, b) of the
    // turned photo, whose width is the upright photo's height, came from (v, width - u - a, b, a).
    QRectF r = box;
    QSizeF size = turns % 2 ? photo.size().transposed() : photo.size();
    // For a 400 × 300 photo turned once, the turned size is 300 × 400 and the box (10, 20, 100,
    // 50) goes back to (20, 190, 50, 100). The size is transposed with each step because the next
    // one needs the width of the photo it starts from.
    for (int i = 0; i < turns; ++i) {
        r = QRectF(r.y(), size.width() - r.x() - r.width(), r.height(), r.width());
        size.transpose();
    }
    // The edges are rounded, not the width, and QRect's corner points are inclusive, hence the -1:
    // edges at 10.4 and 20.6 give columns 10 to 20. The intersection keeps copy from padding the
    // cut with pixels beyond the photo.
    const QRect pixels = QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                               QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1))
                             .intersected(photo.rect());
    if (pixels.isEmpty())
        return {};
    QImage cut = photo.copy(pixels);
    if (cut.isNull() || turns == 0)
        return cut;
    // Turning after the cut moves just the pixels kept, and quarter turns need no smoothing.
    return cut.transformed(QTransform().rotate(90.0 * turns), Qt::FastTransformation);
}

ImageCropView::ImageCropView(QImage photo, QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)), shown_(screenCopy(photo_))
{
    setObjectName("ImageCropView");
    setFocusPolicy(Qt::StrongFocus);
    box_ = QRectF(QPointF(0, 0), turnedSize());

    cancel_ = textButton("Cancel", Qt::white, this);
    done_ = textButton("Done", QColor(255, 204, 0), this);
    reset_ = iconButton("arrow.counterclockwise", "Reset", this);
    rotate_ = iconButton("arrow.clockwise", "Rotate", this);
    ratioButton_ = iconButton("aspectratio", "Ratio", this);
    ratioMenu_ = new QMenu(this);
    for (const RatioEntry& entry : kRatios) {
        QAction* action = ratioMenu_->addAction(entry.title);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, ratio = entry.ratio] { setRatio(ratio); });
    }
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(done_, &QAbstractButton::clicked, this, [this] { done(); });
    connect(reset_, &QAbstractButton::clicked, this, [this] { reset(); });
    connect(rotate_, &QAbstractButton::clicked, this, [this] { rotate(); });
    connect(ratioButton_, &QAbstractButton::clicked, this, [this] {
        // The entries reflect the ratio in force (none checked at start).
        const QList<QAction*> actions = ratioMenu_->actions();
        // Rewritten at every opening, because a click toggles a checkable action by itself and
        // reset or rotate may have changed the ratio since.
        for (int i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(ratio_ && *ratio_ == kRatios[i].ratio);
        // Raised by the menu's own height, so that it opens above the button at the bottom of the
        // view.
        ratioMenu_->popup(ratioButton_->mapToGlobal(QPoint(0, -ratioMenu_->sizeHint().height())));
    });

    DragTrackerOptions options;
    options.axis = DragAxis::free;
    // Refusing presses while finishing keeps a new drag from moving the box once its cut has
    // begun.
    options.accepts = [this](QPointF at) { return !finishing_ && handleAt(at) != kNoHandle; };
    DragHandlers handlers;
    handlers.pressed = [this](QPointF at) {
        // The handle is fixed for the whole drag, so the finger may pass near other edges without
        // switching to them.
        dragHandle_ = handleAt(at);
        dragStart_ = box_;
        dragging_ = true;
        update();
    };
    handlers.translated = [this](QPointF travel) {
        const double scale = pointsPerPixel();
        if (!(scale > 0))
            return;
        // Starting from the box at the press keeps the parts cut off by clamping from adding up
        // along the drag. Points become pixels by dividing by the scale: at 0.25 points a pixel,
        // 10 points of travel are 40 pixels and the 16-point minimum is 64 pixels.
        box_ = moveCropBox(dragStart_, dragHandle_, travel / scale, turnedSize(), kMinBoxPoints / scale,
                           ratio_ ? cropRatioValue(*ratio_, turnedSize()) : std::nullopt);
        update();
    };
    handlers.released = [this](QPointF) {
        dragging_ = false;
        update();
    };
    tracker_ = GestureWatcher::of(this).trackDrags(options, handlers);
}

ImageCropView::~ImageCropView() = default;

QSizeF ImageCropView::turnedSize() const
{
    return turns_ % 2 ? QSizeF(photo_.size().transposed()) : QSizeF(photo_.size());
}

void ImageCropView::setCropBox(const QRectF& box)
{
    // A box drawn backwards is straightened and the part outside the photo dropped; one that
    // misses the photo leaves the present box in place. Neither the minimum side nor the ratio in
    // force is applied here.
    const QSizeF size = turnedSize();
    const QRectF clamped = box.normalized().intersected(QRectF(QPointF(0, 0), size));
    if (clamped.isEmpty())
        return;
    box_ = clamped;
    update();
}

void ImageCropView::setRatio(CropRatio ratio)
{
    ratio_ = ratio;
    // Free has no value and leaves the box as it stands. Any other ratio replaces it with the
    // largest box that fits, not one of similar size, near the old centre.
    if (const auto value = cropRatioValue(ratio, turnedSize()))
        box_ = fitCropRatio(turnedSize(), *value, box_.center());
    update();
}

QRectF ImageCropView::photoFrame() const
{
    // The bottom gives up 68 points, the toolbar and half a margin, and the other sides 24: a view
    // of 800 × 600 leaves 752 × 508 for the photo.
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -(kToolbarHeight + kMargin / 2));
    const QSizeF size = turnedSize();
    if (area.isEmpty() || size.isEmpty())
        return {};
    const QSizeF fitted = size.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

double ImageCropView::pointsPerPixel() const
{
    const QSizeF size = turnedSize();
    // The width alone gives the scale, since the photo is fitted with its proportions kept. It is
    // 0 when the view has no room, and callers must test before dividing by it.
    return size.width() > 0 ? photoFrame().width() / size.width() : 0;
}

QRectF ImageCropView::boxFrame() const
{
    const double scale = pointsPerPixel();
    const QPointF origin = photoFrame().topLeft();
    return QRectF(origin + box_.topLeft() * scale, box_.size() * scale);
}

unsigned ImageCropView::handleAt(QPointF p) const
{
    const QRectF b = boxFrame();
    if (b.isEmpty())
        return kNoHandle;
    // The zone reaches past the box's ends, so a corner can also be grabbed from outside it.
    const bool withinX = p.x() > b.left() - kHandleReach && p.x() < b.right() + kHandleReach;
    const bool withinY = p.y() > b.top() - kHandleReach && p.y() < b.bottom() + kHandleReach;
    // One horizontal and one vertical flag may combine. With the box's corner at (100, 100), a
    // press at (105, 110) on a large box gives cropLeft | cropTop, the corner handle.
    unsigned handle = cropMove;
    // On a small box both edges are in reach: the nearer wins.
    if (withinY && std::abs(p.x() - b.left()) < kHandleReach && std::abs(p.x() - b.left()) <= std::abs(p.x() - b.right()))
        handle |= cropLeft;
    else if (withinY && std::abs(p.x() - b.right()) < kHandleReach)
        handle |= cropRight;
    if (withinX && std::abs(p.y() - b.top()) < kHandleReach && std::abs(p.y() - b.top()) <= std::abs(p.y() - b.bottom()))
        handle |= cropTop;
    else if (withinX && std::abs(p.y() - b.bottom()) < kHandleReach)
        handle |= cropBottom;
    // No edge is in reach: a press inside moves the box, one outside takes hold of nothing.
    if (handle == cropMove && !b.contains(p))
        return kNoHandle;
    return handle;
}

void ImageCropView::reset()
{
    if (finishing_)
        return;
    // The drawn copy is made again only if it was turned, which spares the scaling otherwise.
    if (turns_ % 4 != 0) {
        shown_ = screenCopy(photo_);
        turns_ = 0;
    }
    ratio_.reset();
    box_ = QRectF(QPointF(0, 0), turnedSize());
    update();
}

void ImageCropView::rotate()
{
    if (finishing_)
        return;
    // The box turns with the photo: (x, y, w, h) of a width × height photo becomes
    // (height - y - h, x, h, w).
    const double height = turnedSize().height();
    box_ = QRectF(height - box_.y() - box_.height(), box_.x(), box_.height(), box_.width());
    turns_ = (turns_ + 1) % 4;
    shown_ = shown_.transformed(QTransform().rotate(90), Qt::FastTransformation);
    // Turning the ratio along with the box keeps the two in agreement, so the box needs no new
    // fit.
    if (ratio_)
        ratio_ = turned(*ratio_);
    update();
}

void ImageCropView::cancel()
{
    if (finishing_)
        return;
    finishing_ = true;
    finish({ImageCropResult::Outcome::cancelled, {}});
}

void ImageCropView::done()
{
    if (finishing_)
        return;
    finishing_ = true;
    // The keys don't pass through the buttons; for them finishing_ does the blocking.
    for (QAbstractButton* b : {reset_, rotate_, ratioButton_, cancel_, done_})
        b->setEnabled(false);
    // The work gets copies of the photo, the turns and the box, so it reads no member of the view;
    // copying the QImage shares its pixels.
    runOnWorker(
        this, [photo = photo_, turns = turns_, box = box_] { return cutCropBox(photo, turns, box); },
        [this](const QImage& cut) {
            if (cut.isNull()) {
                print("ImageCropView could not cut the photo");
                finish({ImageCropResult::Outcome::failed, {}});
            } else {
                finish({ImageCropResult::Outcome::cropped, cut});
            }
        });
}

void ImageCropView::finish(ImageCropResult result)
{
    // The callback is taken out before it runs, so a handler that calls back into the view can't
    // be told a second time.
    if (auto finished = std::move(finished_)) {
        finished_ = nullptr;
        finished(result);
    }
}

void ImageCropView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: done(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void ImageCropView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Key events go to the focused widget, so Escape and Return work as soon as the view is shown.
    setFocus(Qt::OtherFocusReason);
}

void ImageCropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutToolbar();
}

void ImageCropView::layoutToolbar()
{
    const int centreY = height() - kToolbarHeight / 2;
    cancel_->move(kMargin / 2, centreY - kTextButton.height() / 2);
    done_->move(width() - kMargin / 2 - kTextButton.width(), centreY - kTextButton.height() / 2);
    const int gap = 16;
    // The three buttons and two gaps span 164 points; in a view 800 wide they start at 318, 378
    // and 438.
    const int left = width() / 2 - (3 * kIconButton + 2 * gap) / 2;
    int x = left;
    for (QAbstractButton* b : {reset_, rotate_, ratioButton_}) {
        b->move(x, centreY - kIconButton / 2);
        x += kIconButton + gap;
    }
}

void ImageCropView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRectF frame = photoFrame();
    if (frame.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frame, shown_);

    // Outside the box the photo is veiled.
    const QRectF box = boxFrame();
    // Under the odd-even rule the box, covered by both rectangles, counts twice and stays clear,
    // while the rest of the photo is darkened.
    QPainterPath veil;
    veil.addRect(frame);
    veil.addRect(box);
    veil.setFillRule(Qt::OddEvenFill);
    p.fillPath(veil, QColor(0, 0, 0, 150));

    p.setRenderHint(QPainter::Antialiasing);
    // Thirds while the box is held.
    if (dragging_) {
        p.setPen(QPen(QColor(255, 255, 255, 110), 1));
        for (int i = 1; i < 3; ++i) {
            p.drawLine(QPointF(box.left() + box.width() * i / 3, box.top()),
                       QPointF(box.left() + box.width() * i / 3, box.bottom()));
            p.drawLine(QPointF(box.left(), box.top() + box.height() * i / 3),
                       QPointF(box.right(), box.top() + box.height() * i / 3));
        }
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    // The corner marks.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    // Held to half a side, so on a small box the marks of neighbouring corners meet but don't
    // overlap.
    const double len = std::min({kCornerLength, box.width() / 2, box.height() / 2});
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    for (const QPointF& c : corners) {
        // The signs point each mark inward: right and down from the top left corner, left and up
        // from the bottom right one.
        const double sx = c.x() == box.left() ? 1 : -1;
        const double sy = c.y() == box.top() ? 1 : -1;
        p.drawLine(c, c + QPointF(sx * len, 0));
        p.drawLine(c, c + QPointF(0, sy * len));
    }
}

} // namespace kiplo
