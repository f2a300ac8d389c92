#pragma once
// The two narrow vertical carousels beside the layer collage's preview, both on the shared
// PagerView laid out vertically: the layout pager (the icons of the layouts that fit the picked
// photos, their collage objects and the selected one) and the overlay pager (thirty frames laid
// over the whole collage, the first meaning none). The selected item sits over a square frame
// at the carousel's centre. A click selects an item with a scroll; a drag selects the item it
// settles on. The set-up runs 0.3 s after construction, once the view has its final frame.
// Thumbnails are decoded once, at the cells' size.

#include "collage/layer/LayerCollage.h"
#include "gpu/PlatformImage.h"
#include "ui/controls/PagerView.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

namespace collage {

// What both carousels share: the selection frame, the pager and the cells' thumbnails.
class CollageCarousel : public QWidget, protected PagerViewDataSource, protected PagerViewDelegate {
    Q_OBJECT
public:
    struct Look {
        double itemWidth;  // across the strip, as a fraction of the view's width
        double itemLength; // along it
        double minimumScale;
        double minimumAlpha;
        QColor frameBorder; // invalid: none
        QColor frameFill;   // invalid: none
    };

    CollageCarousel(const Look& look, QWidget* parent);
    ~CollageCarousel() override;

    // The pager (none before the set-up).
    PagerView* pagerView() const { return pagerView_; }
    // Runs the set-up 0.3 s later on the main queue.
    void scheduleSetup();
    // The set-up at once (also what the scheduled one runs).
    void setup();
    // Selects item `i` as the carousel's own rule says.
    virtual void select(int i) = 0;

protected:
    // The bundle image of item `index`.
    virtual QString pictureName(int index) const = 0;
    // A cell for `index` showing its thumbnail.
    PagerViewCell* cellForItem(PagerView& pager, int index) override;
    void didSelectItem(PagerView& pager, int index) override;
    void willEndDragging(PagerView& pager, int targetIndex) override;
    void didEndScrollAnimation(PagerView& pager) override;
    // The thumbnail of a bundle image at the cells' size, decoded on first use.
    QImage thumbnail(const QString& name);
    // Once set up, the selection square and the pager follow the view's size.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The selection square centred on the view's height, the pager over the whole view, its
    // items sized for the view's width.
    void placeContent();

    Look look_;
    QWidget* frame_ = nullptr;
    PagerView* pagerView_ = nullptr;
    std::map<QString, QImage> thumbnails_;
};

} // namespace collage

class CollageTypeView;

class CollageTypeViewDelegate {
public:
    virtual ~CollageTypeViewDelegate() = default;
    virtual void collageTypeViewDidSelect(CollageTypeView& view, const std::shared_ptr<BasicCollage>& collage) = 0;
};

// The layout pager. Its selection frame has a 1-point border of (226, 9, 19); the code-built
// screen's form also fills it with the theme's red.
class CollageTypeView : public collage::CollageCarousel {
    Q_OBJECT
public:
    enum class Frame { border, borderAndFill };
    explicit CollageTypeView(QWidget* parent = nullptr, Frame frame = Frame::border);
    ~CollageTypeView() override;

    CollageTypeViewDelegate* delegate = nullptr; // not owned
    // One object of each layout, in table order.
    const std::vector<std::shared_ptr<BasicCollage>>& collageAllList() const { return collageAllList_; }
    // The layouts whose imageCount is the number of photos; the pager's items.
    const std::vector<std::shared_ptr<BasicCollage>>& collageTypeList() const { return collageTypeList_; }
    int currentIndex() const { return currentIndex_; }

    // Hands the photos to every layout that takes that many (canvas `size`) and selects the
    // layout at the kept index, or the first one when the kept index lies past the new list.
    void setImages(const std::vector<gpu::PlatformImage>& images, gpu::Size size);
    // Tells the delegate layout `i`; an index past the list, or no delegate, does nothing.
    void select(int i) override;
    // The selected layout; an empty base collage before the set-up or when none is selected.
    std::shared_ptr<BasicCollage> currentCollage() const;

protected:
    int numberOfItems(PagerView& pager) override;
    QString pictureName(int index) const override;

private:
    std::vector<std::shared_ptr<BasicCollage>> collageAllList_;
    std::vector<std::shared_ptr<BasicCollage>> collageTypeList_;
    int currentIndex_ = 0;
};

// The code-built screen's layout pager.
class Kiplo_CollageTypeView : public CollageTypeView {
    Q_OBJECT
public:
    explicit Kiplo_CollageTypeView(QWidget* parent = nullptr);
};
using Kiplo_CollageTypeViewDelegate = CollageTypeViewDelegate;

class CollageOverlayListDelegate {
public:
    virtual ~CollageOverlayListDelegate() = default;
    virtual void collageOverlayListDidChange() = 0;
};

// The overlay pager: thirty overlays by number, 0 meaning none.
class CollageOverlayList : public collage::CollageCarousel {
    Q_OBJECT
public:
    static constexpr std::array<const char*, 30> kFileNumbers = {
        "000", "1",  "2",  "5",  "6",  "7",  "17", "18", "19", "20", "23", "26", "31", "32", "33",
        "35",  "36", "37", "38", "41", "42", "45", "46", "47", "49", "50", "52", "53", "54", "55"};

    explicit CollageOverlayList(QWidget* parent = nullptr);
    ~CollageOverlayList() override;

    CollageOverlayListDelegate* delegate = nullptr; // not owned
    int currentIndex() const { return currentIndex_; }
    // An index of 30 or more, or no delegate, does nothing.
    void select(int i) override;
    // The bundle name of the selected overlay: "emptyImage" for 0, else "Post <n>.png".
    QString overlayName() const;
    // Its picture (decoded once); empty when the bundle lacks it.
    gpu::PlatformImage overlayImage();

protected:
    int numberOfItems(PagerView& pager) override;
    QString pictureName(int index) const override;

private:
    int currentIndex_ = 0;
    std::map<QString, gpu::PlatformImage> overlays_;
};

} // namespace kiplo
