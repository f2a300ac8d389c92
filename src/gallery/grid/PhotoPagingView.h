#pragma once
// The pager over the gallery: a translucent black backdrop (the grid shows dimly through it) and
// the detail screen of the record at the selected index, a fresh one for every index. A
// horizontal drag of more than 50 points over the detail screen, or the detail screen's
// chevrons, move to the neighbouring record; the detail screen's delete comes here.
//
// Only the screen itself swipes: drags inside its sheets, alerts and covers stay theirs. A drag
// on a zoomed photo pans it, and only what the photo's edge holds back of the drag counts as a
// swipe.

#include "gallery/detail/PhotoDetailText.h"
#include "ui/controls/Binding.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

class ModelContext;
class Photo;
class PhotoDetailView;

class PhotoPagingView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSwipeDistance = 50;
    static constexpr double kDragMinimum = 10;

    PhotoPagingView(std::vector<std::shared_ptr<Photo>> photos, Binding<int> selectedIndex,
                    std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~PhotoPagingView() override;

    // The presentation's environment: the context that holds the records and the action that
    // ends the pager.
    void setModelContext(std::shared_ptr<ModelContext> context) { context_ = std::move(context); }
    std::function<void()> dismiss;

    // A new list from the gallery (its store changed): the shown screen is rebuilt when the
    // record at the index is another one.
    void setPhotos(std::vector<std::shared_ptr<Photo>> photos);
    const std::vector<std::shared_ptr<Photo>>& photos() const { return photos_; }

    void navigate(NavigationDirection direction);
    // The end of a drag over the detail screen, by its horizontal translation in points.
    void handleSwipe(double translationX);
    void deletePhoto(const std::shared_ptr<Photo>& photo);

    // The detail screen on show (null when the index lies outside the list).
    PhotoDetailView* detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setIndex(int index);
    void rebuild();

    std::vector<std::shared_ptr<Photo>> photos_;
    Binding<int> selectedIndex_;
    std::function<void()> onDismiss_;
    Binding<bool> showControls_ = Binding<bool>::state(true);
    std::shared_ptr<ModelContext> context_;
    QPointer<PhotoDetailView> detail_;
    const Photo* shownPhoto_ = nullptr;
    int shownIndex_ = -1;

    // A drag over the detail screen; `panning_` when it began on a zoomed photo.
    bool pressed_ = false;
    bool panning_ = false;
    QPointF pressPoint_;
};

} // namespace kiplo
