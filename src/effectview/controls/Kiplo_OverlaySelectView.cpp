/*
 * Lets the user pick an overlay texture from a scrolling grid and blends it over an image. The
 * interface side records the choice and intensity under lock_ and then tells the host;
 * applyOverlay copies them out and works on its own scaled texture, held under stepMutex_. The
 * grid makes cells only for items in view and reuses them, while thumbnails are decoded on a
 * worker and shared through one cache. After clearMemory the child pointers are null, which is why
 * the methods that use the grid check it first.
 */
#include "effectview/controls/Kiplo_OverlaySelectView.h"

#include "film/TextureCatalogue.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "ui/util/ViewAlpha.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

namespace kiplo {

namespace {
constexpr double kSetupDelay = 0.3;
constexpr double kCellRadius = 4;
constexpr double kChosenBorder = 2;
// The grid's place in the panel and its flow: two columns, five rows a screen.
constexpr int kGridTop = 8;
constexpr int kGridLeading = 60;
constexpr int kGridTrailing = 15;
constexpr int kGridBottom = 6;
constexpr double kInteritem = 4;
constexpr double kLineSpacing = 8;
constexpr double kColumnGaps = 8;
constexpr double kRowGaps = 24;
constexpr int kColumns = 2;
constexpr int kRowsShown = 5;
// The ruler and the buttons.
constexpr int kSliderInset = 150;
constexpr int kSliderWidth = 60;
constexpr QSize kButtonSize(40, 40);
constexpr double kButtonSymbol = 13;
constexpr int kButtonLeading = 10;
constexpr int kCloseTop = 20;
constexpr int kShuffleBottom = 60;
constexpr int kRemoveBottom = 20;

// The engine is per thread, so drawing needs no lock. The count must be at least 1, since the
// range ends at count − 1; shuffleTapped returns early on an empty list for that reason.
int uniformIndex(int count)
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, count - 1)(engine);
}

QImage bundleTexture(const std::string& name) { return Bundle::image(QString::fromStdString(name)); }

SharedInstance<OverlayThumbnailCache>& sharedThumbnails()
{
    static SharedInstance<OverlayThumbnailCache> instance;
    return instance;
}
} // namespace

// ---- thumbnail cache

std::optional<QImage> OverlayThumbnailCache::object(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    const auto it = images_.find(name);
    // Handed out by value, so the caller's image stays valid when another thread erases the entry.
    // QImage shares its pixels between copies, which keeps this cheap.
    return it != images_.end() ? std::optional<QImage>(it->second) : std::nullopt;
}

void OverlayThumbnailCache::setObject(const std::string& name, QImage image)
{
    std::lock_guard lock(mutex_);
    images_[name] = std::move(image);
}

void OverlayThumbnailCache::removeObject(const std::string& name)
{
    std::lock_guard lock(mutex_);
    images_.erase(name);
}

void OverlayThumbnailCache::removeAllObjects()
{
    std::lock_guard lock(mutex_);
    images_.clear();
}

// ---- cell

Kiplo_OverlaySelectView_Cell::Kiplo_OverlaySelectView_Cell(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to the grid, which finds the tapped cell itself in tapped().
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage Kiplo_OverlaySelectView_Cell::decodeThumbnail(const std::string& name, QSize size)
{
    const auto path = Bundle::imagePath(QString::fromStdString(name));
    if (!path)
        return {};
    QImageReader reader(*path);
    const QSize full = reader.size();
    // Lets the reader scale while decoding, without ever enlarging. A 4000 × 3000 file for a 200 ×
    // 100 cell is read at 200 × 150; a 100 × 50 file for a 200 × 200 cell would become 400 × 200
    // and is held at 100 × 50. With an unknown file size or an empty target the file is read at
    // full size.
    if (full.isValid() && size.width() > 0 && size.height() > 0)
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding).boundedTo(full));
    return reader.read();
}

// Leaves wanted_ alone: a decode still running for that name may yet fill the cell. The cached
// thumbnail goes too, so showing the texture again after this means a new decode.
void Kiplo_OverlaySelectView_Cell::clear()
{
    if (!shownName_.empty())
        Kiplo_OverlaySelectView::thumbnailCache().removeObject(shownName_);
    shownName_.clear();
    image_ = QImage();
    update();
}

void Kiplo_OverlaySelectView_Cell::configure(const std::string& name)
{
    // Both names must match. With only wanted_ equal, the decode is still running or has failed,
    // so the texture is asked for again; if two results then arrive for one name, the second is
    // dropped by the shownName_ test below.
    if (name == wanted_ && shownName_ == name)
        return;
    clear();
    wanted_ = name;
    // Worked out here because the worker must not read the widget. A 100 × 80 cell on a screen of
    // ratio 2 asks for 200 × 160 pixels.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    runOnWorker(
        DispatchQueue::global(QoS::background), this,
        // The cache held for the decode: a reset meanwhile drops only its own.
        [name, pixels, cache = sharedThumbnails().pin()] {
            // The cache goes by name alone, so a hit keeps the size it was first decoded for;
            // paintEvent scales it to the cell.
            if (auto cached = cache->object(name))
                return *cached;
            QImage image = decodeThumbnail(name, pixels);
            // A failed decode is not cached, so a later configure tries again.
            if (!image.isNull())
                cache->setObject(name, image);
            return image;
        },
        [this, name](QImage image) {
            // A reused cell asking for another texture meanwhile keeps that one.
            if (image.isNull() || wanted_ != name || shownName_ == name)
                return;
            image_ = std::move(image);
            shownName_ = name;
            update();
        });
}

void Kiplo_OverlaySelectView_Cell::setChosen(bool chosen)
{
    chosen_ = chosen;
    update();
}

void Kiplo_OverlaySelectView_Cell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, kCellRadius, kCellRadius);
    p.setClipPath(clip);
    if (!image_.isNull()) {
        // Scaled to cover the cell and centred, with the overhang cut by the rounded clip: a 200 ×
        // 150 thumbnail in a 100 × 100 cell is drawn about 133 × 100 and loses some 17 on each
        // side.
        const QSizeF filled = QSizeF(image_.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(bounds.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image_);
    }
    if (chosen_) {
        p.setPen(QPen(Qt::white, kChosenBorder));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, because a stroke is centred on its path and the outer
        // half would be clipped away.
        p.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), kCellRadius, kCellRadius);
    }
}

// ---- grid

// The texture grid: cells only for the items on show, reused as it scrolls.
class Kiplo_OverlaySelectView::Grid : public ScrollingCellsView {
public:
    explicit Grid(Kiplo_OverlaySelectView* panel) : ScrollingCellsView(panel), panel_(panel) {}

    int count() const { return int(panel_->menuItems_.size()); }

    QSizeF itemSize() const
    {
        return QSizeF(std::max(0.0, (width() - kColumnGaps) / kColumns), std::max(0.0, (height() - kRowGaps) / kRowsShown));
    }

    // Works in content coordinates, before scrolling, filling row by row. For a grid 208 wide,
    // items are (208 − 8) / 2 = 100 wide and the column gap is max(4, 208 − 200) = 8, so item 3
    // lies in row 1, column 1, at x = 108.
    QRectF itemFrame(int index) const
    {
        const QSizeF item = itemSize();
        const double columnGap = std::max(kInteritem, width() - kColumns * item.width());
        const int row = index / kColumns, column = index % kColumns;
        return QRectF(column * (item.width() + columnGap), row * (item.height() + kLineSpacing), item.width(), item.height());
    }

    Kiplo_OverlaySelectView_Cell* cell(int index) const
    {
        const auto it = visible_.find(index);
        return it != visible_.end() ? it->second : nullptr;
    }

    void scrollToCentre(int index, bool animated)
    {
        // The offset asked for can be negative: an item centred at 40 in a viewport 400 high gives
        // 40 − 200 = −160.
        scrollTo(itemFrame(index).center().y() - viewportHeight() / 2, animated);
    }

    // Every cell on show configured again (a cell keeps a thumbnail it already shows).
    void reloadData()
    {
        for (auto& [index, c] : visible_)
            if (std::size_t(index) < panel_->menuItems_.size())
                c->configure(panel_->menuItems_[std::size_t(index)]);
        // The chosen border is set in layoutCells, not by configure, so a change of choice needs
        // this relayout as well.
        relayout();
    }

    // Pooled cells are included because recycling leaves them their thumbnail. Must run while the
    // cells still exist, before the grid is deleted.
    void forgetCells()
    {
        for (auto& [index, cell] : visible_)
            cell->clear();
        for (auto* cell : pool_)
            cell->clear();
    }

protected:
    double contentHeight() const override
    {
        // Rounded up so that an odd last item gets its own row, and without spacing after the last
        // row: 5 items 80 high make 3 rows and 3 × 88 − 8 = 256.
        const int rows = (count() + kColumns - 1) / kColumns;
        return rows == 0 ? 0 : rows * (itemSize().height() + kLineSpacing) - kLineSpacing;
    }

    // Rebuilds the set of cells on show. Cells still in view move from visible_ to kept, so
    // whatever remains in visible_ afterwards has scrolled out and goes to the pool. New items
    // draw from the pool before that happens, so cells leaving in this pass are reused from the
    // next one on.
    void layoutCells() override
    {
        const QRectF shown(0, scrollOffset(), width(), height());
        std::map<int, Kiplo_OverlaySelectView_Cell*> kept;
        for (int i = 0; i < count(); ++i) {
            const QRectF frame = itemFrame(i);
            // Frames that merely touch the edge do not count, and neither do frames of zero width,
            // so a grid without a size makes no cells.
            if (!frame.intersects(shown))
                continue;
            Kiplo_OverlaySelectView_Cell* c = cell(i);
            if (c)
                visible_.erase(i);
            else
                c = dequeue(i);
            c->setGeometry(frame.translated(0, -scrollOffset()).toRect());
            c->setChosen(i == panel_->currentIndex());
            kept[i] = c;
        }
        for (auto& [index, c] : visible_)
            recycle(c);
        visible_ = std::move(kept);
    }

    void tapped(QPointF point) override
    {
        // Cell geometry already includes the scroll offset, so the point is compared as it comes;
        // the gaps between cells choose nothing.
        for (const auto& [index, c] : visible_)
            if (c->geometry().contains(point.toPoint())) {
                panel_->chooseTexture(index);
                // Leaving at once matters: choosing reloads and scrolls the grid, which can
                // replace visible_ while this loop is walking it.
                return;
            }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        reloadData();
    }

private:
    Kiplo_OverlaySelectView_Cell* dequeue(int index)
    {
        Kiplo_OverlaySelectView_Cell* c = nullptr;
        if (!pool_.empty()) {
            c = pool_.back();
            pool_.pop_back();
        } else {
            c = new Kiplo_OverlaySelectView_Cell(this);
        }
        // The size has to be set before configure, which derives the decode size from it. The
        // position is provisional, since layoutCells then applies the scroll offset.
        c->setGeometry(itemFrame(index).toRect());
        c->show();
        c->configure(panel_->menuItems_[std::size_t(index)]);
        return c;
    }

    // The cell keeps its name and picture, so it needs no new decode if it is next used for the
    // same texture.
    void recycle(Kiplo_OverlaySelectView_Cell* c)
    {
        c->hide();
        c->setChosen(false);
        pool_.push_back(c);
    }

    Kiplo_OverlaySelectView* panel_;
    // Cells on show by item index; hidden ones wait in pool_. Each cell is in one of the two
    // between layouts, and all are Qt children of the grid, which frees them when it is deleted.
    std::map<int, Kiplo_OverlaySelectView_Cell*> visible_;
    std::vector<Kiplo_OverlaySelectView_Cell*> pool_;
};

// ---- panel

std::vector<std::string> Kiplo_OverlaySelectView::allTextureNames()
{
    return allTextureNames(TextureEffectClass::textureList());
}

std::vector<std::string> Kiplo_OverlaySelectView::allTextureNames(
    const std::vector<std::shared_ptr<const TextureEffectClass>>& families)
{
    std::vector<std::string> names;
    for (const auto& family : families) {
        if (!family)
            continue;
        const std::vector<std::string> files = family->files();
        // Positions run on across families: after a family of 3 files, the next family's first
        // file has index 3. Adding a file to an earlier family therefore shifts the later indices,
        // including one already stored.
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

OverlayThumbnailCache& Kiplo_OverlaySelectView::thumbnailCache() { return sharedThumbnails().get(); }

Kiplo_OverlaySelectView* Kiplo_OverlaySelectView::addToView(QWidget* parent, const QRect& frame)
{
    return SlideInPanel::addToView<Kiplo_OverlaySelectView>(parent, frame);
}

Kiplo_OverlaySelectView::Kiplo_OverlaySelectView(const QRect& frame, QWidget* parent)
    : SlideInPanel(frame, parent), randomIndex(uniformIndex), textureLoader(bundleTexture)
{
    setupViews();
}

// The observer's handler captures this panel, so it is cancelled before the members go.
Kiplo_OverlaySelectView::~Kiplo_OverlaySelectView() { orientationObserver_.cancel(); }

void Kiplo_OverlaySelectView::setupViews()
{
    // Filled first: the grid takes its item count from this list, and the stored index is checked
    // against its size.
    menuItems_ = allTextureNames();
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { deviceOrientationDidChange(); });
    runOnMainAfter(this, kSetupDelay, [this] { deviceOrientationDidChange(); });

    grid_ = new Grid(this);
    // Invisible until scrollToSavedTexture has set the position, so the jump to the stored texture
    // is not seen.
    setAlpha(grid_, 0);
    grid_->show();
    runOnMainAfter(this, kSetupDelay, [this] { scrollToSavedTexture(); });
    // Anything stored that names no texture (−1 after the no-texture button, text, a fraction,
    // an index past the end) leaves the grid at the top.
    const auto stored = UserDefaults::standard().object(savekey);
    // With nothing stored yet the index is 0, the first texture, whereas an unusable stored value
    // becomes −1.
    savedIndex_ = stored ? storedIndex(savekey, int(menuItems_.size())).value_or(-1) : 0;

    auto* slider = new Kiplo_AdjustCommonSlider(SliderOrientation::vertical, this);
    slider->reversedUI = true;
    slider->saveKey = intensityKey;
    slider->loadSliderValue();
    slider->delegate = this;
    slider->valueTextAlignCenter = true;
    slider->show();
    sliderView_ = slider;

    shuffleButton_ = makeSymbolButton(QStringLiteral("arrow.counterclockwise"), kButtonSize, kButtonSymbol, this);
    removeButton_ = makeSymbolButton(QStringLiteral("slash.circle"), kButtonSize, kButtonSymbol, this);
    connect(shuffleButton_, &QAbstractButton::clicked, this, [this] { shuffleTapped(); });
    connect(removeButton_, &QAbstractButton::clicked, this, [this] { removeTapped(); });
    layoutViews();
    // Raised last, so that the grid and ruler added above do not cover it.
    closeButton()->raise();
}

QRect Kiplo_OverlaySelectView::closeButtonFrame() const { return QRect(QPoint(kButtonLeading, kCloseTop), kButtonSize); }

// Each child is checked because a resize can come when it does not exist, as after clearMemory. In
// a panel 600 high the ruler is 600 − 2 × 150 = 300 high, and the shuffle and remove buttons start
// at 500 and 540, one directly above the other.
void Kiplo_OverlaySelectView::layoutViews()
{
    const int w = width(), h = height();
    if (grid_)
        grid_->setGeometry(kGridLeading, kGridTop, std::max(0, w - kGridLeading - kGridTrailing),
                           std::max(0, h - kGridTop - kGridBottom));
    if (sliderView_)
        sliderView_->setGeometry(0, kSliderInset, kSliderWidth, std::max(0, h - 2 * kSliderInset));
    if (shuffleButton_)
        shuffleButton_->setGeometry(QRect(QPoint(kButtonLeading, h - kShuffleBottom - kButtonSize.height()), kButtonSize));
    if (removeButton_)
        removeButton_->setGeometry(QRect(QPoint(kButtonLeading, h - kRemoveBottom - kButtonSize.height()), kButtonSize));
    closeButton()->setGeometry(closeButtonFrame());
}

void Kiplo_OverlaySelectView::resizeEvent(QResizeEvent* event)
{
    SlideInPanel::resizeEvent(event);
    layoutViews();
}

ScrollingCellsView* Kiplo_OverlaySelectView::collectionView() const { return grid_; }

Kiplo_OverlaySelectView_Cell* Kiplo_OverlaySelectView::cellForItem(int index) const
{
    return grid_ ? grid_->cell(index) : nullptr;
}

QRectF Kiplo_OverlaySelectView::itemFrame(int index) const { return grid_ ? grid_->itemFrame(index) : QRectF(); }

QSizeF Kiplo_OverlaySelectView::itemSize() const { return grid_ ? grid_->itemSize() : QSizeF(); }

int Kiplo_OverlaySelectView::currentIndex() const
{
    std::lock_guard lock(lock_);
    return currentIndex_;
}

float Kiplo_OverlaySelectView::intensityValue() const
{
    std::lock_guard lock(lock_);
    return intensity_;
}

// Call this with lock_ released: the host may answer by reading currentIndex or running
// applyOverlay, and both take that lock.
void Kiplo_OverlaySelectView::tellDelegate()
{
    if (auto* d = delegate.get())
        d->overlayChanged();
}

void Kiplo_OverlaySelectView::chooseTexture(int index)
{
    if (index < 0 || std::size_t(index) >= menuItems_.size())
        return;
    {
        // Index and name change under one lock, so a render never pairs the index of one texture
        // with the name of another.
        std::lock_guard lock(lock_);
        currentIndex_ = index;
        currentName_ = menuItems_[std::size_t(index)];
    }
    if (grid_) {
        grid_->reloadData();
        grid_->scrollToCentre(index, true);
    }
    UserDefaults::standard().set(savekey, Value(std::int64_t(index)));
    tellDelegate();
}

void Kiplo_OverlaySelectView::removeTapped()
{
    {
        std::lock_guard lock(lock_);
        currentIndex_ = -1;
        currentName_.clear();
    }
    UserDefaults::standard().set(savekey, Value(std::int64_t(-1)));
    // Only the border goes; the grid stays where it was scrolled.
    if (grid_)
        grid_->reloadData();
    tellDelegate();
}

void Kiplo_OverlaySelectView::shuffleTapped()
{
    if (menuItems_.empty() || !randomIndex)
        return;
    // A replaced randomIndex may return anything, as selectTexture checks the range itself.
    selectTexture(randomIndex(int(menuItems_.size())));
}

void Kiplo_OverlaySelectView::selectTexture(int index)
{
    if (!grid_ || index < 0 || index >= grid_->count()) {
        log("Invalid index");
        return;
    }
    {
        std::lock_guard lock(lock_);
        currentIndex_ = index;
        currentName_ = menuItems_[std::size_t(index)];
    }
    grid_->scrollToCentre(index, false);
    tellDelegate();
}

void Kiplo_OverlaySelectView::deviceOrientationDidChange()
{
    if (grid_)
        grid_->reloadData();
}

void Kiplo_OverlaySelectView::scrollToSavedTexture()
{
    if (!grid_)
        return;
    if (savedIndex_ >= 0 && std::size_t(savedIndex_) < menuItems_.size())
        grid_->scrollToCentre(savedIndex_, false);
    else
        log("Index out of bounds.");
    // Reached on both branches, so an unusable stored index does not leave the grid invisible.
    setAlpha(grid_, 1);
}

void Kiplo_OverlaySelectView::sliderValueChanged(float value)
{
    bool chosen = false;
    {
        std::lock_guard lock(lock_);
        // Recorded even with no texture chosen, so the next choice is blended at this intensity.
        // The host is told only when there is a texture, since otherwise the result would not
        // change.
        intensity_ = value;
        chosen = currentIndex_ != -1;
    }
    if (chosen)
        tellDelegate();
}

int Kiplo_OverlaySelectView::textureDecodes() const
{
    std::lock_guard lock(stepMutex_);
    return decodes_;
}

// The choice is copied under lock_, which is released before stepMutex_ is taken. A slow decode
// therefore does not hold up a tap or the ruler, which need only lock_.
gpu::Image Kiplo_OverlaySelectView::applyOverlay(const gpu::Image& image)
{
    std::string name;
    float intensity = 0;
    {
        std::lock_guard lock(lock_);
        if (currentIndex_ < 0)
            return image;
        name = currentName_;
        intensity = intensity_;
    }
    if (name.empty() || image.isEmpty())
        return image;
    const gpu::Size size = image.size();
    std::optional<gpu::Image> texture;
    {
        std::lock_guard lock(stepMutex_);
        if (cachedName_ != name || cachedSize_ != size) {
            cachedTexture_.reset();
            // The key is set before loading, so a failed load is remembered too: the same name and
            // size then return the plain image without another attempt, until either changes.
            cachedName_ = name;
            cachedSize_ = size;
            const QImage bitmap = textureLoader ? textureLoader(name) : QImage();
            // Counts attempts, including those that give no bitmap.
            ++decodes_;
            if (!bitmap.isNull() && bitmap.width() > 0 && bitmap.height() > 0) {
                // Scaled to cover the image whatever its turn: the texture's shorter side becomes
                // the image's longer one.
                const double aspect = double(bitmap.width()) / double(bitmap.height());
                const double longer = std::max(size.width, size.height);
                // For a 3000 × 4000 image the longer side is 4000: a 1500 × 1000 texture has
                // aspect 1.5 and becomes 6000 × 4000, and a 1000 × 1500 one becomes 4000 × 6000.
                // The aspect is kept either way.
                const gpu::Size cover = aspect > 1 ? gpu::Size{longer * aspect, longer} : gpu::Size{longer, longer / aspect};
                gpu::Image scaled = gpu::Image::fromQImage(bitmap, false).resized(cover);
                // Kept as pixels, so later renders of this size only blend.
                if (auto pixels = Kiplo_GpuContextHelper::shared().ciImage(scaled))
                    scaled = *pixels;
                cachedTexture_ = scaled;
            }
        }
        // Copied out under the lock, because clearMemory may reset the cached texture while this
        // render is still blending.
        texture = cachedTexture_;
    }
    if (!texture)
        return image;
    gpu::Layer layer;
    layer.content = *texture;
    layer.position = {size.width * 0.5, size.height * 0.5};
    layer.opacity = intensity;
    layer.blendMode = gpu::BlendMode::Screen;
    const gpu::Image out = gpu::multilayerComposite(image, {layer});
    // An empty composite falls back to the image without overlay, so the render still has a
    // picture.
    return out.isEmpty() ? image : out;
}

// Cuts the callbacks first, then deletes the children, then drops the caches. Delayed calls from
// setupViews may still arrive afterwards; they find grid_ null and do nothing.
void Kiplo_OverlaySelectView::clearMemory()
{
    log("clearMemory Kiplo_OverlaySelectView");
    delegate.set(nullptr);
    orientationObserver_.cancel();
    if (grid_) {
        // Before the delete, while the cells can still take their thumbnails out of the shared
        // cache.
        grid_->forgetCells();
        delete grid_;
        grid_ = nullptr;
    }
    if (sliderView_) {
        // Detached first, so the ruler cannot call back into the panel while it is being
        // destroyed.
        sliderView_->delegate = nullptr;
        delete sliderView_;
        sliderView_ = nullptr;
    }
    delete shuffleButton_;
    shuffleButton_ = nullptr;
    delete removeButton_;
    removeButton_ = nullptr;
    closeButton()->hide();
    {
        // Waits for a render that is loading its texture, so the cached fields are not cleared
        // halfway through being filled.
        std::lock_guard lock(stepMutex_);
        cachedTexture_.reset();
        cachedName_.clear();
        cachedSize_ = {0, 0};
    }
    // Emptied only after the grid is gone, because the grid reads this list through its panel
    // pointer. From here on chooseTexture ignores every index.
    menuItems_.clear();
    thumbnailCache().removeAllObjects();
    Kiplo_GpuContextHelper::shared().resetContext();
    log("Memory cleared for Kiplo_OverlaySelectView");
}

} // namespace kiplo
