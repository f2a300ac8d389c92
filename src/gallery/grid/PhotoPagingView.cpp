/*
 * Keeps one detail screen matched to the record at the bound index. Chevrons arrive through
 * navigate() and drags through the application-wide event filter and handleSwipe(); both end in
 * setIndex(), which writes the binding and calls rebuild(). A new list from the owner also goes
 * through rebuild(), which decides whether the current screen can stay. Deleting goes to the store
 * through the model context and ends the pager when no other record was listed.
 */
#include "gallery/grid/PhotoPagingView.h"

#include "gallery/PhotoDeletion.h"
#include "gallery/detail/PhotoDetailView.h"
#include "gallery/preview/PhotoPreviewView.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kiplo {

PhotoPagingView::PhotoPagingView(std::vector<std::shared_ptr<Photo>> photos, Binding<int> selectedIndex,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), photos_(std::move(photos)), selectedIndex_(std::move(selectedIndex)),
      onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("PhotoPagingView"));
    // The first record supplies the context until setModelContext() replaces it. With an empty
    // list it stays null, and deletePhoto() then logs and gives up.
    if (!photos_.empty())
        context_ = photos_.front()->modelContext();
    // Closing the widget is only the default; a presenter may assign its own action afterwards.
    dismiss = OwnerGuard(this).guard([this] { close(); });
    // Drags are watched over the whole screen, whichever child they start on.
    qApp->installEventFilter(this);
    rebuild();
}

PhotoPagingView::~PhotoPagingView() = default;

PhotoDetailView* PhotoPagingView::detail() const { return detail_.data(); }

// The index stays as it is while the list changes under it: if record 2 of 5 goes, the former
// record 3 now sits at index 2, and rebuild() sees another record there and makes a new screen.
void PhotoPagingView::setPhotos(std::vector<std::shared_ptr<Photo>> photos)
{
    photos_ = std::move(photos);
    rebuild();
}

void PhotoPagingView::setIndex(int index)
{
    selectedIndex_.set(index);
    rebuild();
}

void PhotoPagingView::rebuild()
{
    const int index = selectedIndex_.get();
    const bool inside = index >= 0 && index < int(photos_.size());
    const Photo* photo = inside ? photos_[std::size_t(index)].get() : nullptr;
    // Both record and index must match. Then the existing screen stays, with whatever state it
    // holds, when a store change did not touch this position.
    if (detail_ && photo == shownPhoto_ && index == shownIndex_) {
        detail_->setCurrentIndex(index);
        return;
    }
    // A new index (or another record there) gets a fresh screen.
    if (detail_)
        detail_->deleteLater();
    // The old screen may be the caller, through its chevron callback, so deleteLater() keeps it
    // alive until control returns to the event loop. Clearing the pointer now stops the code below
    // and the event filter from using it.
    detail_ = nullptr;
    shownPhoto_ = photo;
    shownIndex_ = index;
    if (!inside)
        return;
    const OwnerGuard owner(this);
    detail_ = new PhotoDetailView(
        photos_[std::size_t(index)], index, int(photos_.size()), showControls_,
        owner.guard([this](const std::shared_ptr<Photo>& p) { deletePhoto(p); }),
        owner.guard([this](NavigationDirection d) { navigate(d); }), this);
    if (context_)
        detail_->setModelContext(context_);
    // The member is read when the call comes, so an action assigned to the pager after this screen
    // was built is still the one that runs.
    detail_->dismiss = owner.guard([this] {
        if (dismiss)
            dismiss();
    });
    detail_->setGeometry(rect());
    detail_->show();
}

// Stops at both ends without wrapping: with 3 photos, next works from index 0 and 1 and does
// nothing at 2.
void PhotoPagingView::navigate(NavigationDirection direction)
{
    const int index = selectedIndex_.get();
    if (direction == NavigationDirection::next) {
        if (index < int(photos_.size()) - 1) {
            log("📱 [PhotoPagingView] Navigate Next - New Index: " + std::to_string(index + 1));
            setIndex(index + 1);
        }
    } else if (index > 0) {
        log("📱 [PhotoPagingView] Navigate Previous - New Index: " + std::to_string(index - 1));
        setIndex(index - 1);
    }
}

// Dragging right goes back and dragging left goes forward. The limits are strict: from index 2, a
// translation of 60 leads to index 1, while exactly 50 changes nothing.
void PhotoPagingView::handleSwipe(double translationX)
{
    const int index = selectedIndex_.get();
    if (translationX > kSwipeDistance) {
        if (index > 0) {
            log("📱 [PhotoPagingView] Swipe Right - New Index: " + std::to_string(index - 1));
            setIndex(index - 1);
        }
    } else if (translationX < -kSwipeDistance) {
        if (index < int(photos_.size()) - 1) {
            log("📱 [PhotoPagingView] Swipe Left - New Index: " + std::to_string(index + 1));
            setIndex(index + 1);
        }
    }
}

// A failed deletion is logged and leaves the pager open. After a successful one with more records
// listed, nothing moves here; the change shows once setPhotos() brings the new list.
void PhotoPagingView::deletePhoto(const std::shared_ptr<Photo>& photo)
{
    if (!context_) {
        log("Failed to delete photo: the photo is not in a store");
        return;
    }
    if (auto deleted = deletePhotos(*context_, {photo}); !deleted) {
        log("Failed to delete photo: " + deleted.error().description);
        return;
    }
    if (photos_.size() <= 1) {
        // The owner's callback runs before the dismissal, while the pager is still presented.
        if (onDismiss_)
            onDismiss_();
        if (dismiss)
            dismiss();
    }
}

void PhotoPagingView::resizeEvent(QResizeEvent*)
{
    if (detail_)
        detail_->setGeometry(rect());
}

void PhotoPagingView::paintEvent(QPaintEvent*)
{
    // Black at 70 % over the thin material (a dark translucent fill on the desktop).
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 179));
}

// Returns false on every path, so it only observes: the widgets still get their presses and
// releases.
bool PhotoPagingView::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    // An application filter also sees events for objects that are not widgets, such as windows,
    // and for widgets elsewhere in the program; both are passed over.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !detail_ || !(widget == detail_ || detail_->isAncestorOf(widget)))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // A sheet, an alert or a cover over the screen keeps its drags.
        pressed_ = !detail_->isPresenting();
        PhotoPreviewView* preview = detail_->preview();
        panning_ = pressed_ && preview && (widget == preview || preview->isAncestorOf(widget)) && preview->isZoomed();
        pressPoint_ = mouse->globalPosition();
    } else if (pressed_) {
        // Cleared before anything else, because a release that a widget ignores propagates to its
        // parents and passes this filter again; only the first one may count.
        pressed_ = false;
        const QPointF translation = mouse->globalPosition() - pressPoint_;
        // Measured in a straight line, not just sideways: 6 across and 8 down make 10 and count as
        // a drag, though handleSwipe() then ignores the 6.
        if (std::hypot(translation.x(), translation.y()) >= kDragMinimum) {
            // After the release reaches the screen's own controls (and a zoomed photo has taken
            // what its pan allows).
            const bool panning = panning_;
            // Copied because a new press could overwrite the members before the queued call runs.
            const double dx = translation.x();
            // Queued on this view: the call is dropped once the view is gone.
            QPointer<PhotoPreviewView> preview = detail_->preview();
            QMetaObject::invokeMethod(this, [this, preview, panning, dx] {
                if (!panning)
                    handleSwipe(dx);
                else if (preview)
                    handleSwipe(preview->lastPanOverflow().x());
            }, Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace kiplo
