/*
 * Runs two vertical thumbnail carousels on a shared base, one choosing a collage layout and one an
 * overlay. The base builds its pager a moment after construction, serves as the pager's data
 * source and delegate, and turns taps and finished drags into calls of the virtual select(). The
 * derived classes supply the item count and picture names, keep the chosen index and tell their
 * own delegate. Until setup() has run there is no pager, so code that uses it checks first. The
 * layouts on offer depend on the photos given to setImages(); the overlays come from a fixed list.
 */
#include "collage/layer/CollagePagers.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/theme/KiploTheme.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace collage {

namespace {

constexpr double kSetupDelay = 0.3;
constexpr double kFrameCornerRadius = 4;

// The square under the selected item.
class SelectionFrame : public QWidget {
public:
    SelectionFrame(QColor border, QColor fill, QWidget* parent) : QWidget(parent), border_(border), fill_(fill)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the 1-pixel pen inside the widget; on rect() itself
        // half the stroke would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // An invalid colour leaves its part out, so a look can have a border, a fill or both.
        p.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
        p.setBrush(fill_.isValid() ? QBrush(fill_) : Qt::NoBrush);
        p.drawRoundedRect(box, kFrameCornerRadius, kFrameCornerRadius);
    }

private:
    QColor border_, fill_;
};

// A cell drawing one thumbnail fitted into it.
class ThumbnailCell : public PagerViewCell {
public:
    QImage picture;
    QString pictureName;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = picture.size();
        // A 300 × 300 picture in an 80 × 120 cell becomes 80 × 80, drawn 20 down from the top.
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.drawImage(target, picture);
    }
};

} // namespace

CollageCarousel::CollageCarousel(const Look& look, QWidget* parent) : QWidget(parent), look_(look) {}

CollageCarousel::~CollageCarousel()
{
    // The pager is a child widget, deleted by QWidget's destructor once this class's part is gone,
    // so its pointers back are cleared while they are still valid.
    if (pagerView_) {
        pagerView_->dataSource = nullptr;
        pagerView_->delegate = nullptr;
    }
}

void CollageCarousel::scheduleSetup()
{
    // setup() reaches virtual methods of the derived class, which cannot be used from this base's
    // constructor; the delay lets construction finish first.
    runOnMainAfter(this, kSetupDelay, [this] { setup(); });
}

void CollageCarousel::placeContent()
{
    const double w = width(), h = height();
    // The frame is a full-width square, centred vertically: a 100 × 400 carousel puts it at y 150,
    // 100 × 100. Item sizes are fractions of the width too, so the height does not affect them.
    frame_->setGeometry(QRect(0, int(std::lround((h - w) / 2)), int(w), int(w)));
    pagerView_->setGeometry(rect());
    pagerView_->setItemSize(QSizeF(look_.itemWidth * w, look_.itemLength * w));
}

void CollageCarousel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before setup() has created the frame and the pager.
    if (frame_ && pagerView_)
        placeContent();
}

void CollageCarousel::setup()
{
    if (!frame_) {
        frame_ = new SelectionFrame(look_.frameBorder, look_.frameFill, this);
        frame_->show();
    }
    frame_->lower();
    // A repeated setup() keeps the frame but replaces the pager. The old one lives on until the
    // event loop deletes it, so it is detached first and cannot call back meanwhile.
    if (pagerView_) {
        pagerView_->dataSource = nullptr;
        pagerView_->delegate = nullptr;
        pagerView_->hide();
        pagerView_->deleteLater();
    }
    pagerView_ = new PagerView(this);
    placeContent();
    pagerView_->setScrollDirection(PagerScrollDirection::vertical);
    pagerView_->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, look_.minimumScale,
                                                    look_.minimumAlpha});
    pagerView_->setDecelerationDistance(PagerView::automaticDistance);
    pagerView_->registerCell(QStringLiteral("cell"), [] { return new ThumbnailCell; });
    // Cell factory and data source must be in place before reloadData() asks for items.
    pagerView_->dataSource = this;
    pagerView_->delegate = this;
    pagerView_->reloadData();
    pagerView_->show();
    pagerView_->raise();
    // Reports the starting item without a tap; with an empty list the index check in select()
    // drops it.
    select(pagerView_->currentIndex());
}

PagerViewCell* CollageCarousel::cellForItem(PagerView& pager, int index)
{
    auto* cell = static_cast<ThumbnailCell*>(pager.dequeueReusableCell(QStringLiteral("cell"), index));
    const QString name = pictureName(index);
    // A reused cell still holds its last picture, so an unchanged name needs no lookup and no
    // repaint.
    if (cell->pictureName != name) {
        cell->pictureName = name;
        cell->picture = thumbnail(name);
        cell->update();
    }
    return cell;
}

QImage CollageCarousel::thumbnail(const QString& name)
{
    if (const auto it = thumbnails_.find(name); it != thumbnails_.end())
        return it->second;
    QImage picture;
    if (const auto path = Bundle::imagePath(name)) {
        QImageReader reader(*path);
        const QSize stored = reader.size();
        const QSizeF cell(look_.itemWidth * width(), look_.itemLength * width());
        const double ratio = devicePixelRatioF();
        if (stored.isValid() && !cell.isEmpty()) {
            // A 1200 × 1200 file for an 80 × 120 cell at pixel ratio 2 is fitted into 160 × 240
            // and so decoded at 160 × 160. Smaller files are read as they are.
            QSizeF fitted = QSizeF(stored);
            fitted.scale(cell * ratio, Qt::KeepAspectRatio);
            if (fitted.width() < stored.width())
                reader.setScaledSize(QSize(std::max(1, int(std::lround(fitted.width()))),
                                           std::max(1, int(std::lround(fitted.height())))));
        }
        picture = reader.read();
        picture.setDevicePixelRatio(ratio);
    }
    // A picture that is missing or fails to decode is kept as a null image, so it is not tried
    // again and its cell stays blank.
    thumbnails_[name] = picture;
    return picture;
}

void CollageCarousel::didSelectItem(PagerView& pager, int index)
{
    pager.deselectItem(index, true);
    pager.scrollToItem(index, true);
    // The choice is reported at once, while the scroll is still animating; didEndScrollAnimation()
    // only logs.
    select(index);
}

void CollageCarousel::willEndDragging(PagerView&, int targetIndex)
{
    print("[", metaObject()->className(), "] drag ends at ", targetIndex);
    select(targetIndex);
}

void CollageCarousel::didEndScrollAnimation(PagerView& pager)
{
    print("[", metaObject()->className(), "] scrolled to ", pager.currentIndex());
}

} // namespace collage

namespace {

const QColor kFrameRed(226, 9, 19);

collage::CollageCarousel::Look layoutLook(CollageTypeView::Frame frame)
{
    return {0.8, 1.2, 0.6, 0.8, kFrameRed, frame == CollageTypeView::Frame::borderAndFill ? KiploTheme::red() : QColor()};
}

} // namespace

CollageTypeView::CollageTypeView(QWidget* parent, Frame frame)
    : CollageCarousel(layoutLook(frame), parent), collageAllList_(makeAllCollages())
{
    scheduleSetup();
}

CollageTypeView::~CollageTypeView() = default;

void CollageTypeView::setImages(const std::vector<gpu::PlatformImage>& images, gpu::Size size)
{
    collageTypeList_.clear();
    std::vector<std::shared_ptr<CollageImage>> photos;
    // One CollageImage is made per photo and shared by the matching layouts, so a change to it
    // through one layout shows in the others.
    for (const gpu::PlatformImage& image : images) {
        auto photo = std::make_shared<CollageImage>();
        photo->setImage(image);
        photos.push_back(std::move(photo));
    }
    // The layout objects are reused between picks: three photos take those whose imageCount() is
    // 3, and their caches are cleared because photos and canvas were replaced.
    for (const std::shared_ptr<BasicCollage>& collage : collageAllList_)
        if (collage->imageCount() == int(photos.size())) {
            collage->canvasSize = size;
            collage->imageList = photos;
            collage->clearCache();
            collageTypeList_.push_back(collage);
        }
    if (PagerView* pager = pagerView())
        pager->reloadData();
    // With no matching layout the delegate is not told, and currentIndex_ stays for the next
    // photos.
    if (collageTypeList_.empty())
        return;
    // A kept index past the new list (another count of photos) falls back to the first layout.
    const int index = currentIndex_ < int(collageTypeList_.size()) ? currentIndex_ : 0;
    if (PagerView* pager = pagerView())
        pager->scrollToItem(index, false);
    select(index);
}

void CollageTypeView::select(int i)
{
    print("[CollageTypeView] pager at ", pagerView() ? pagerView()->currentIndex() : 0, ", select ", i);
    // The check comes before the assignment, so a rejected call, or one made with no delegate,
    // leaves the previous choice standing.
    if (!delegate || i < 0 || i >= int(collageTypeList_.size()))
        return;
    currentIndex_ = i;
    delegate->collageTypeViewDidSelect(*this, collageTypeList_[std::size_t(i)]);
}

std::shared_ptr<BasicCollage> CollageTypeView::currentCollage() const
{
    // The result is never null: before the pager exists or without layouts, callers get a new
    // BasicCollage that is not in the list.
    if (pagerView() && currentIndex_ >= 0 && currentIndex_ < int(collageTypeList_.size()))
        return collageTypeList_[std::size_t(currentIndex_)];
    return std::make_shared<BasicCollage>();
}

int CollageTypeView::numberOfItems(PagerView&) { return int(collageTypeList_.size()); }

QString CollageTypeView::pictureName(int index) const
{
    if (index < 0 || index >= int(collageTypeList_.size()))
        return {};
    const QString name = QString::fromStdString(collageTypeList_[std::size_t(index)]->iconName());
    print("[CollageTypeView] cell ", index, ": ", name.toStdString());
    return name;
}

Kiplo_CollageTypeView::Kiplo_CollageTypeView(QWidget* parent) : CollageTypeView(parent, Frame::borderAndFill) {}

CollageOverlayList::CollageOverlayList(QWidget* parent)
    : CollageCarousel({1.0, 1.2, 0.5, 1.0, QColor(), kFrameRed}, parent)
{
    scheduleSetup();
}

CollageOverlayList::~CollageOverlayList() = default;

void CollageOverlayList::select(int i)
{
    if (!delegate || i < 0 || i >= int(kFileNumbers.size()))
        return;
    currentIndex_ = i;
    delegate->collageOverlayListDidChange();
}

QString CollageOverlayList::overlayName() const
{
    // Item 0 has a thumbnail from kFileNumbers like the rest, but choosing it names a different
    // picture as the overlay.
    if (currentIndex_ == 0)
        return QStringLiteral("emptyImage");
    return QStringLiteral("Post %1.png").arg(QLatin1String(kFileNumbers[std::size_t(currentIndex_)]));
}

gpu::PlatformImage CollageOverlayList::overlayImage()
{
    const QString name = overlayName();
    if (currentIndex_ != 0)
        print("[CollageOverlayList] overlay ", name.toStdString());
    // Kept apart from the base's thumbnails, which may be decoded at reduced size, while this
    // picture is laid over the canvas.
    if (const auto it = overlays_.find(name); it != overlays_.end())
        return it->second;
    gpu::PlatformImage picture(Bundle::image(name));
    overlays_[name] = picture;
    return picture;
}

int CollageOverlayList::numberOfItems(PagerView&) { return int(kFileNumbers.size()); }

QString CollageOverlayList::pictureName(int index) const
{
    if (index < 0 || index >= int(kFileNumbers.size()))
        return {};
    return QStringLiteral("Post %1.png").arg(QLatin1String(kFileNumbers[std::size_t(index)]));
}

} // namespace kiplo
