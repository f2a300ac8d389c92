#pragma once
// The full-screen chooser of the simulator's test photo: the chosen photo fitted on black, a
// column of thumbnails (two photos or more) and a round close button. A chosen thumbnail is
// reported once; further taps within 0.3 s are ignored.

#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kiplo {

// A vertical strip of 60 × 60 thumbnails (rounded 8, white 2-point outline on the selected one)
// that keeps the selected one centred: at once when first shown, animated on later changes.
class VerticalThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kThumbnailSize = 60;
    static constexpr double kSpacing = 10;
    static constexpr double kPadding = 16;

    VerticalThumbnailView(std::vector<gpu::PlatformImage> images, Binding<int64_t> selectedIndex,
                          std::function<void(int)> onSelect, QWidget* parent = nullptr);
    ~VerticalThumbnailView() override;

    int count() const { return int(thumbnails_.size()); }
    // A thumbnail's frame in the content, and the content's height.
    QRectF thumbnailFrame(int index) const;
    double contentHeight() const;
    // The content's offset at the top of the view; the offset that centres `index`.
    double scrollOffset() const { return scroll_.value(); }
    double centredOffset(int index) const;
    std::optional<int> thumbnailAt(QPointF point) const;
    void finishAnimations() { scroll_.finish(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double clampedOffset(double offset) const;

    std::vector<QImage> thumbnails_;
    Binding<int64_t> selectedIndex_;
    std::function<void(int)> onSelect_;
    AnimatedValue scroll_;
    Cancellable selectionObserver_;
    bool shownOnce_ = false;
    double pressOffset_ = 0; // the scroll offset when the press began
};

class TestImageSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr double kChangeGuard = 0.3;

    TestImageSelector(std::vector<gpu::PlatformImage> testImages, Binding<int64_t> selectedIndex,
                      std::function<void(int)> onSelect, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~TestImageSelector() override;

    bool isChangingImage() const { return isChangingImage_; }
    // A thumbnail's tap (ignored for the selected photo and while a change settles).
    void selectThumbnail(int index);

    VerticalThumbnailView* thumbnails() const { return thumbnails_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    // Where the chosen photo is drawn.
    QRectF photoFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    std::vector<gpu::PlatformImage> testImages_;
    Binding<int64_t> selectedIndex_;
    std::function<void(int)> onSelect_;
    std::function<void()> onDismiss_;
    bool isChangingImage_ = false;
    QWidget* thumbnailColumn_ = nullptr;
    VerticalThumbnailView* thumbnails_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    Cancellable selectionObserver_;
};

} // namespace kiplo
