#pragma once
// The image-crop screen: the photo fitted on black (a screen-size copy drawn), a box over it moved
// by a drag inside and resized by its corner and edge handles, never under 16 points on a side;
// a toolbar of reset, a quarter turn clockwise and a ratio menu (free, original, 1:1, 4:3, 3:4,
// 16:9, 9:16; none at start), and Cancel and Done (Escape, Return). Done cuts the box from the
// full upright photo, turned, off the interface thread; the outcome is told once.
// The screen does not dismiss itself: its owner does on the outcome.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;

namespace kiplo {

class DragTracker;

enum class CropRatio { free, original, square, r4x3, r3x4, r16x9, r9x16 };

struct ImageCropResult {
    enum class Outcome { cropped, cancelled, failed };
    Outcome outcome = Outcome::cancelled;
    QImage image; // the cut photo when cropped
};

// Which edges of the box a handle moves (none: the whole box).
enum CropHandle : unsigned { cropMove = 0, cropLeft = 1, cropRight = 2, cropTop = 4, cropBottom = 8 };

// The box after a handle of `start` moved by `delta` (photo pixels) inside `bounds` (0,0 to the
// photo's size): no side under `minSide`, and with `ratio` (width / height) kept at that ratio,
// the opposite corner or edge staying put.
QRectF moveCropBox(const QRectF& start, unsigned handle, QPointF delta, QSizeF bounds, double minSide,
                   std::optional<double> ratio);
// The largest box of `ratio` inside `bounds`, centred on `centre` as far as the bounds allow.
QRectF fitCropRatio(QSizeF bounds, double ratio, QPointF centre);
// `box` (pixels of the photo turned `quarterTurns` times clockwise) cut from `photo`, turned.
// Null when the box misses the photo or memory runs out.
QImage cutCropBox(const QImage& photo, int quarterTurns, const QRectF& box);
// The ratio's width / height for a photo of `size` as turned now; none for free.
std::optional<double> cropRatioValue(CropRatio ratio, QSizeF size);

class ImageCropView : public QWidget {
    Q_OBJECT
public:
    // `photo`: the full photo, upright.
    explicit ImageCropView(QImage photo, QWidget* parent = nullptr);
    ~ImageCropView() override;

    // Told once: Done's cut (cropped or failed) or Cancel.
    void setOnFinish(std::function<void(const ImageCropResult&)> finished) { finished_ = std::move(finished); }

    int quarterTurns() const { return turns_; }
    // The photo's size as turned now.
    QSizeF turnedSize() const;
    // The box in pixels of the turned photo.
    QRectF cropBox() const { return box_; }
    void setCropBox(const QRectF& box);
    std::optional<CropRatio> ratio() const { return ratio_; }
    void setRatio(CropRatio ratio);

    // Where the photo and the box are drawn, in the view.
    QRectF photoFrame() const;
    QRectF boxFrame() const;

    void reset();
    void rotate();
    void cancel();
    void done();

    QAbstractButton* resetButton() const { return reset_; }
    QAbstractButton* rotateButton() const { return rotate_; }
    QAbstractButton* ratioButton() const { return ratioButton_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* doneButton() const { return done_; }
    QMenu* ratioMenu() const { return ratioMenu_; }

    static constexpr double kMinBoxPoints = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    unsigned handleAt(QPointF point) const;
    double pointsPerPixel() const;
    void finish(ImageCropResult result);
    void layoutToolbar();

    QImage photo_;
    QImage shown_; // the screen-size copy, turned
    int turns_ = 0;
    QRectF box_;
    std::optional<CropRatio> ratio_;
    unsigned dragHandle_ = cropMove;
    QRectF dragStart_;
    bool dragging_ = false;
    bool finishing_ = false;
    std::function<void(const ImageCropResult&)> finished_;
    DragTracker* tracker_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QAbstractButton* rotate_ = nullptr;
    QAbstractButton* ratioButton_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QMenu* ratioMenu_ = nullptr;
};

} // namespace kiplo
