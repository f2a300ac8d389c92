/*
 * Shows a photo under a catalogue of looks as a scrolling grid of rendered tiles, and renders a
 * chosen look at full size on request. On first show the grid asks its render worker for the
 * catalogue and starts a delay; when both are through, it builds the tiles, the header and the
 * layout switch. Thumbnails are requested by look name, cached by that name and handed to the
 * matching tiles as they arrive. A tap selects a tile and opens a preview, while its save button
 * sends the original through the same worker, ending at the delegate or the share sheet.
 */
#include "effectview/photo/Kiplo_PhotoCinemaView.h"

#include "effectview/photo/Kiplo_ImagePreviewController.h"
#include "effectview/photo/PhotoCinemaViewPresenter.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kiplo {

namespace {

constexpr double kHeaderHeight = 50;
constexpr double kSectionTop = 50;      // the grid's top inset, under the header
constexpr double kLineSpacing = 10;     // between rows (down) or columns (across)
constexpr double kColumnMargin = 10;    // around and between the columns of the downward grid
constexpr double kAcrossMargin = 20;    // the across row's height: the grid's less this and the inset
constexpr QSizeF kNoPhotoTile{100, 100};
constexpr double kCellCornerRadius = 8;
constexpr double kLabelTop = 10;
constexpr QSizeF kLabelSize{80, 20};
constexpr double kSaveInset = 5;
constexpr QSize kSaveSize{28, 30};
constexpr QSize kCloseSize{60, 30};
constexpr QSize kSegmentedSize{90, 30};
constexpr double kSegmentedInset = 10;
constexpr double kDragThreshold = 10;
constexpr double kWheelStep = 40; // points per notch

QColor halfBlack() { return QColor(0, 0, 0, 128); }

} // namespace

// ---- the render worker

namespace effectview {

// The grid's renders, one after another on a worker of its own, with a look manager made and
// used only there. Stopped, the work still queued returns at once; the worker is let go on a
// shared queue, so the interface never waits for a render under way.
class CinemaGridRenderer {
public:
    using Done = std::function<void(std::optional<gpu::PlatformImage>)>;

    explicit CinemaGridRenderer(gpu::Image thumbnailSource)
        : state_(std::make_shared<State>()),
          queue_(std::make_unique<DispatchQueue>("Kiplo_PhotoCinemaView.render", DispatchQueue::Kind::serial, 0,
                                                 QoS::userInitiated))
    {
        state_->source = std::move(thumbnailSource);
    }

    ~CinemaGridRenderer()
    {
        // The queued closures share ownership of the state, so it outlives this object until the
        // last of them is gone.
        state_->stopped = true;
        DispatchQueue::global(QoS::utility).async([queue = std::shared_ptr<DispatchQueue>(std::move(queue_))] {});
    }

    // The looks in catalogue order, from the worker's own manager (made there). The caller reads
    // only their names; the looks themselves are used on the worker alone.
    void catalogue(OwnerGuard owner, std::function<void(std::vector<CinemaPresetPtr>)> done)
    {
        runOnWorker(*queue_, std::move(owner), [state = state_] { return state->managerMade().presets; }, std::move(done));
    }

    void thumbnail(const std::string& name, OwnerGuard owner, Done done)
    {
        runOnWorker(*queue_, std::move(owner),
                    [state = state_, name]() -> std::optional<gpu::PlatformImage> {
                        if (state->stopped)
                            return std::nullopt;
                        // Marked before the attempt, so a failed flattening is not tried again for
                        // the next tile; the source then stays as it was given.
                        if (!state->flattened) {
                            state->flattened = true;
                            // Rendered once, so no thumbnail resamples the photo again.
                            if (auto flat = Kiplo_GpuContextHelper::shared().ciImage(state->source))
                                state->source = *flat;
                        }
                        return state->render(state->source, name);
                    },
                    std::move(done));
    }

    // The image is empty when the work was stopped or the render failed; the JPEG is filled only
    // when encoding was asked for.
    struct Saved {
        std::optional<gpu::PlatformImage> image;
        QByteArray jpeg;
    };
    void save(gpu::Image original, const std::string& name, bool encode, OwnerGuard owner,
              std::function<void(Saved)> done)
    {
        // The queue is serial, so a save waits behind thumbnails that were queued before it.
        runOnWorker(*queue_, std::move(owner),
                    [state = state_, original = std::move(original), name, encode]() {
                        Saved saved;
                        if (state->stopped)
                            return saved;
                        saved.image = state->render(original, name);
                        if (saved.image && encode)
                            saved.jpeg = saved.image->jpegData(0.99);
                        // Done after both the picture and its JPEG have been made, once per save;
                        // thumbnails leave the context as it is.
                        Kiplo_GpuContextHelper::shared().resetContext();
                        return saved;
                    },
                    std::move(done));
    }

private:
    // Shared by the renderer and its queued closures. After construction the worker alone uses the
    // source, the flag and the manager; stopped is set from outside it, which is why it is atomic.
    struct State {
        std::atomic<bool> stopped{false};
        bool flattened = false;
        gpu::Image source;
        std::unique_ptr<Kiplo_photoCinemaPreset_Manager> manager;

        Kiplo_photoCinemaPreset_Manager& managerMade()
        {
            // Made on first use, so the manager comes to life on the worker and not on the thread
            // that created the renderer.
            if (!manager)
                manager = std::make_unique<Kiplo_photoCinemaPreset_Manager>();
            return *manager;
        }

        std::optional<gpu::PlatformImage> render(const gpu::Image& image, const std::string& name)
        {
            if (image.isEmpty())
                return std::nullopt;
            const CinemaPresetPtr look = managerMade().preset(name);
            if (!look)
                return std::nullopt;
            // The manager can be used directly here because managerMade() has just run.
            return Kiplo_GpuContextHelper::shared().uiImage(manager->applyPreset(image, *look, 1.0f));
        }
    };
    std::shared_ptr<State> state_;
    std::unique_ptr<DispatchQueue> queue_;
};

// The tiles' scrolling area: the tiles placed by the grid's flow, moved along one axis by a drag
// or the wheel; a press released without a drag is a tap.
class CinemaCollectionView : public QWidget {
public:
    explicit CinemaCollectionView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("collectionView"));
        // The tracker is kept so that a change of flow can switch its drag axis.
        drag_ = GestureWatcher::of(this).trackDrags(options(), handlers());
    }

    // In catalogue order, so a position here is the item index. Filled by the grid; the tiles are
    // child widgets of this view.
    std::vector<QWidget*> cells;
    std::function<void(QPointF)> tapped;

    bool horizontal() const { return horizontal_; }
    void setFlow(bool horizontal, QSizeF tile)
    {
        // The drag options depend on the direction alone, so a mere change of tile size leaves
        // them untouched.
        if (horizontal != horizontal_) {
            horizontal_ = horizontal;
            drag_->setOptions(options());
        }
        tile_ = tile;
        // The limit depends on the direction and the tile size, so both are stored first. If the
        // content has become shorter, the offset is pulled back to its new end.
        offset_ = std::clamp(offset_, 0.0, maxOffset());
        place();
    }
    void resetOffset() { setOffset(0); }

    // Flow: down, rows of as many tiles as fit, spread from edge to edge (a lone tile centred),
    // 10 between rows under the top inset; across, one tile to a column centred in the height
    // under the inset, 10 between columns.
    QRectF contentFrame(int index) const
    {
        const double w = tile_.width(), h = tile_.height();
        const int count = int(cells.size());
        if (horizontal_) {
            const double free = height() - kSectionTop;
            // n tiles need n * h + (n - 1) * 10, hence the spacing added on both sides of the
            // division. With a height of 400, free is 350; tiles of 100 give 360 / 110 = 3.27, so
            // 3 fit. The tiny addend keeps an exact fit from losing a tile to rounding, and at
            // least one tile is placed even if it does not fit.
            const int perColumn = std::max(1, int(std::floor((free + kLineSpacing) / (h + kLineSpacing) + 1e-9)));
            const int column = index / perColumn, row = index % perColumn;
            // The last column may hold fewer tiles and is centred by its own count.
            const int inColumn = std::min(perColumn, count - column * perColumn);
            const double used = inColumn * h + (inColumn - 1) * kLineSpacing;
            // Three tiles of 100 use 320 of the 350 free, so the column starts at 50 + 15 = 65. A
            // column taller than the space starts at the inset instead of above it.
            const double top = kSectionTop + std::max(0.0, (free - used) / 2);
            return {column * (w + kLineSpacing), top + row * (h + kLineSpacing), w, h};
        }
        // At a width of 1000, portrait tiles of 320 give 3.125, so three to a row.
        const int perRow = std::max(1, int(std::floor(width() / w + 1e-9)));
        const int row = index / perRow, column = index % perRow;
        const int inRow = std::min(perRow, count - row * perRow);
        double x = (width() - w) / 2;
        // The width left over is shared between the gaps: three tiles of 320 in 1000 leave 40, so
        // they start at 0, 340 and 680. A last row with two of them puts them at 0 and 680.
        if (inRow > 1)
            x = column * (w + (width() - inRow * w) / (inRow - 1));
        return {x, kSectionTop + row * (h + kLineSpacing), w, h};
    }
    double contentLength() const
    {
        if (cells.empty())
            return 0;
        // Tiles are laid out in index order, so the last one lies in the last row or column and
        // its far edge ends the content.
        const QRectF last = contentFrame(int(cells.size()) - 1);
        return horizontal_ ? last.right() : last.bottom();
    }
    // Zero when the content is shorter than the view, which then cannot scroll.
    double maxOffset() const { return std::max(0.0, contentLength() - (horizontal_ ? width() : height())); }
    double offset() const { return offset_; }
    void setOffset(double offset)
    {
        offset_ = std::clamp(offset, 0.0, maxOffset());
        place();
    }
    QRectF frame(int index) const
    {
        // Content coordinates shifted by the scroll offset, giving the position in this widget
        // that both placement and hit testing use.
        const QRectF f = contentFrame(index);
        return horizontal_ ? f.translated(-offset_, 0) : f.translated(0, -offset_);
    }
    std::optional<int> itemAt(QPointF point) const
    {
        // A point in a gap between tiles, or under the top inset at offset 0, matches none.
        for (int i = 0; i < int(cells.size()); ++i)
            if (frame(i).contains(point))
                return i;
        return std::nullopt;
    }

protected:
    // Passing the current offset again clamps it to the new size and places the tiles anew.
    void resizeEvent(QResizeEvent*) override { setOffset(offset_); }
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // Across, a sideways wheel movement is preferred, but an ordinary vertical wheel scrolls
        // the row as well.
        const int notches = horizontal_ && delta.x() != 0 ? delta.x() : delta.y();
        if (maxOffset() <= 0 || notches == 0) {
            // With nothing to scroll, the event is left for the parent widget.
            event->ignore();
            return;
        }
        event->accept();
        // Qt reports 120 units per notch of a common wheel. A delta of -120 adds 40 to the offset,
        // and smaller steps move it in proportion.
        setOffset(offset_ - notches / 120.0 * kWheelStep);
    }

private:
    DragTrackerOptions options() const
    {
        DragTrackerOptions o;
        o.threshold = kDragThreshold;
        o.axis = horizontal_ ? DragAxis::horizontal : DragAxis::vertical;
        o.thresholdAlongAxis = true;
        return o;
    }
    DragHandlers handlers()
    {
        DragHandlers h;
        h.pressed = [this](QPointF) { offsetAtPress_ = offset_; };
        // Measured from the offset at the press, since t is the whole distance so far. The content
        // follows the pointer: dragging by -30 raises the offset by 30.
        h.changed = [this](double t) { setOffset(offsetAtPress_ - t); };
        h.tapped = [this](QPointF at) {
            // Looked up at the time of the tap, because the owner sets it after construction.
            if (tapped)
                tapped(at);
        };
        return h;
    }
    void place()
    {
        // Frames are fractional and rounded to whole pixels here, from the exact position, so
        // rounding errors do not add up along the grid.
        for (int i = 0; i < int(cells.size()); ++i)
            cells[i]->setGeometry(frame(i).toRect());
    }

    bool horizontal_ = false;
    QSizeF tile_ = kNoPhotoTile;
    double offset_ = 0;
    double offsetAtPress_ = 0;
    DragTracker* drag_ = nullptr;
};

} // namespace effectview

using effectview::CinemaCollectionView;
using effectview::CinemaGridRenderer;

QSizeF cinemaTileSize(std::optional<QSizeF> photo, bool horizontal, QSizeF collection)
{
    // Without a usable photo size there is no aspect ratio to follow, and dividing by a zero
    // height is avoided.
    if (!photo || photo->width() <= 0 || photo->height() <= 0)
        return kNoPhotoTile;
    const double aspect = photo->width() / photo->height();
    if (horizontal) {
        // In a 1000 x 700 area, a 4000 x 3000 photo gives a height of 700 - 20 - 50 = 630 and a
        // width of 840.
        const double h = collection.height() - kAcrossMargin - kSectionTop;
        return {aspect * h, h};
    }
    // Landscape photos get two columns; portrait and square ones get three. For 4000 x 3000 in a
    // width of 1000, w = (1000 - 30) / 2 = 485 and the height is 363.75.
    const int columns = photo->width() > photo->height() ? 2 : 3;
    const double w = (collection.width() - kColumnMargin * (columns + 1)) / columns;
    return {w, w / aspect};
}

// ---- tile

Kiplo_PhotoCinemaView_Cell::Kiplo_PhotoCinemaView_Cell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Kiplo_PhotoCinemaView_Cell"));
    saveControl_ = new PaintedButton(
        kSaveSize,
        [](QPainter& p, const QRectF& frame) {
            QPainterPath path;
            path.addRoundedRect(frame, 4, 4);
            p.fillPath(path, halfBlack());
            drawSymbol(p, QStringLiteral("arrow.down.square.fill"), frame.adjusted(3, 3, -3, -3), KiploTheme::yellow());
        },
        this);
    saveControl_->setObjectName(QStringLiteral("saveButton"));
    connect(saveControl_, &PaintedButton::clicked, this, [this] { saveAction(); });
}

Kiplo_PhotoCinemaView_Cell::~Kiplo_PhotoCinemaView_Cell() = default;

void Kiplo_PhotoCinemaView_Cell::setImage(gpu::PlatformImage image)
{
    image_ = std::move(image);
    update();
}

void Kiplo_PhotoCinemaView_Cell::setText(const QString& text)
{
    text_ = text;
    update();
}

void Kiplo_PhotoCinemaView_Cell::setSelected(bool selected)
{
    selected_ = selected;
    // The corners turn round at the first call, whether it selects or deselects, and stay round. A
    // tile that has not been selected is drawn square.
    rounded_ = true;
    update();
}

QRectF Kiplo_PhotoCinemaView_Cell::labelFrame(QSizeF tile)
{
    return {(tile.width() - kLabelSize.width()) / 2, kLabelTop, kLabelSize.width(), kLabelSize.height()};
}

void Kiplo_PhotoCinemaView_Cell::saveAction()
{
    if (delegate)
        delegate->photoCinemaCellDidTapSave(*this);
}

void Kiplo_PhotoCinemaView_Cell::resizeEvent(QResizeEvent*)
{
    // Kept 5 from the top and right edges: on a tile 320 wide the button sits at x = 320 - 5 - 28
    // = 287.
    saveControl_->move(width() - int(kSaveInset) - kSaveSize.width(), int(kSaveInset));
}

void Kiplo_PhotoCinemaView_Cell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (rounded_) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, kCellCornerRadius, kCellCornerRadius);
        // Set before any drawing, so the picture, the placeholder and the label are all cut to the
        // rounded shape.
        p.setClipPath(clip);
    }
    if (!image_.isNull()) {
        // The tile has whole-pixel sides that may differ slightly from the picture's proportions,
        // so the picture is fitted whole rather than stretched.
        const QSizeF fitted = image_.size().scaled(bounds.size(), Qt::KeepAspectRatio);
        image_.draw(p, QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));
    } else {
        // The placeholder: a dark tile named by its look.
        p.fillRect(bounds, KiploTheme::surfaceDark());
        p.setPen(QColor(255, 255, 255, 90));
        p.setFont(KiploViewTheme::font(16));
        p.drawText(bounds, Qt::AlignCenter, text_);
    }
    const QRectF label = labelFrame(bounds.size());
    QPainterPath labelPath;
    labelPath.addRoundedRect(label, 4, 4);
    p.fillPath(labelPath, halfBlack());
    p.setPen(Qt::white);
    p.setFont(KiploViewTheme::font(14));
    p.drawText(label, Qt::AlignCenter, text_);
}

// ---- segmented control

SymbolSegmentedControl::SymbolSegmentedControl(std::vector<QString> symbols, QWidget* parent)
    : QWidget(parent), symbols_(std::move(symbols)), tints_(symbols_.size(), Qt::white)
{
    setObjectName(QStringLiteral("layoutSegmentedControl"));
}

void SymbolSegmentedControl::setSelectedSegmentIndex(int index)
{
    // Out-of-range values go to the nearest segment, and an empty control gets 0. No signal is
    // sent from here, so setting the index from code does not count as a user's change.
    selected_ = std::clamp(index, 0, std::max(0, count() - 1));
    update();
}

void SymbolSegmentedControl::setSegmentTint(int index, QColor tint)
{
    if (index >= 0 && index < count())
        tints_[index] = tint;
    update();
}

QRect SymbolSegmentedControl::segmentFrame(int index) const
{
    const int w = count() ? width() / count() : 0;
    // The last segment takes the remainder of the division: a width of 91 gives segments of 45 and
    // 46.
    return {index * w, 0, index == count() - 1 ? width() - index * w : w, height()};
}

void SymbolSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(ground, QColor(85, 85, 85));
    for (int i = 0; i < count(); ++i) {
        const QRectF frame = QRectF(segmentFrame(i)).adjusted(2, 2, -2, -2);
        if (i == selected_) {
            QPainterPath chosen;
            chosen.addRoundedRect(frame, 6, 6);
            p.fillPath(chosen, KiploTheme::yellow());
        }
        drawSymbol(p, symbols_[i], frame.adjusted(6, 5, -6, -5), tints_[i]);
    }
}

// The press has to be accepted for the matching release to arrive here; QWidget's own handler
// would pass it on to the parent.
void SymbolSegmentedControl::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SymbolSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    for (int i = 0; i < count(); ++i) {
        // The place of the release decides. Letting go outside the control or on the segment
        // already chosen changes nothing and sends no signal.
        if (segmentFrame(i).contains(event->position().toPoint()) && i != selected_) {
            setSelectedSegmentIndex(i);
            emit valueChanged(i);
            return;
        }
    }
}

// ---- grid

Kiplo_PhotoCinemaView::Kiplo_PhotoCinemaView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Kiplo_PhotoCinemaView"));
}

Kiplo_PhotoCinemaView::~Kiplo_PhotoCinemaView() = default;

Kiplo_PhotoCinemaView_Cell* Kiplo_PhotoCinemaView::cell(int index) const
{
    return index >= 0 && index < int(cells_.size()) ? cells_[index] : nullptr;
}

QRectF Kiplo_PhotoCinemaView::itemFrame(int index) const { return collection_ ? collection_->frame(index) : QRectF(); }

bool Kiplo_PhotoCinemaView::isHorizontal() const
{
    // Segment 0 is the downward grid, which also applies as long as the control has not been made.
    return layoutSegmentedControl_ && layoutSegmentedControl_->selectedSegmentIndex() != 0;
}

QSizeF Kiplo_PhotoCinemaView::sizeForItem() const
{
    std::optional<QSizeF> photo;
    // The proportions come from the original, not from the smaller picture that the thumbnails are
    // rendered from.
    if (!originalImage.isEmpty())
        photo = QSizeF(originalImage.width(), originalImage.height());
    const QSizeF area = collection_ ? QSizeF(collection_->size()) : QSizeF(size());
    return cinemaTileSize(photo, isHorizontal(), area);
}

double Kiplo_PhotoCinemaView::scrollOffset() const { return collection_ ? collection_->offset() : 0; }

void Kiplo_PhotoCinemaView::scrollToItem(int index)
{
    if (!collection_ || index < 0 || index >= int(cells_.size()))
        return;
    const QRectF f = collection_->contentFrame(index);
    // Downwards, the inset is taken off so that the tile comes to rest below the header. With
    // tiles 240 high, the second row starts at 300, giving offset 250 and a tile shown at y = 50.
    // Near the end setOffset clamps, and the tile stays further in.
    const double start = collection_->horizontal() ? f.left() : f.top() - kSectionTop;
    collection_->setOffset(start);
}

std::optional<gpu::PlatformImage> Kiplo_PhotoCinemaView::cachedThumbnail(const std::string& name) const
{
    const auto it = imageCache_.find(name);
    return it == imageCache_.end() ? std::nullopt : std::optional(it->second);
}

void Kiplo_PhotoCinemaView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        viewDidLoad();
    }
    // Called on each show; its own flag lets the first call through alone.
    viewDidLayoutSubviews();
}

void Kiplo_PhotoCinemaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (collection_) {
        // The tile size is derived from the collection's size, so the geometry has to be set
        // before the flow.
        collection_->setGeometry(rect());
        collection_->setFlow(isHorizontal(), sizeForItem());
    }
    layoutHeader();
    if (loaded_)
        viewDidLayoutSubviews();
}

void Kiplo_PhotoCinemaView::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // The catalogue is made on the render worker, whose manager renders the looks later.
    renderer_ = std::make_shared<CinemaGridRenderer>(resizedImage);
    // The answer may come before or after the layout delay has run out, so both paths end in
    // setUpWhenReady.
    renderer_->catalogue(this, [this](std::vector<CinemaPresetPtr> looks) {
        preset_ = std::move(looks);
        catalogueReady_ = true;
        setUpWhenReady();
    });
}

void Kiplo_PhotoCinemaView::setUpWhenReady()
{
    // Both the catalogue and the delay call in here, and the later of the two gets through. An
    // existing collection means that the views are already built.
    if (!catalogueReady_ || !setupDue_ || collection_)
        return;
    // The order matters: the header is raised above the tiles, and the layout control sits in the
    // header and, when restored, sets the flow of the collection.
    setupCollectionView();
    setupHeaderView();
    setupLayoutSegmentedControl();
}

void Kiplo_PhotoCinemaView::viewDidLayoutSubviews()
{
    if (isViewDidLayoutSubviews)
        return;
    isViewDidLayoutSubviews = true;
    runOnMainAfter(this, kSetupDelay, [this] {
        setupDue_ = true;
        setUpWhenReady();
    });
}

void Kiplo_PhotoCinemaView::setupCollectionView()
{
    collection_ = new CinemaCollectionView(this);
    collection_->setGeometry(rect());
    collection_->tapped = [this](QPointF at) {
        if (const auto item = collection_->itemAt(at))
            didSelectItem(*item);
    };
    // One tile per look, added to both lists in the same order, so an index means the same look in
    // preset_, cells_ and the collection.
    for (int i = 0; i < int(preset_.size()); ++i) {
        auto* tile = new Kiplo_PhotoCinemaView_Cell(collection_);
        cells_.push_back(tile);
        collection_->cells.push_back(tile);
    }
    collection_->show();
    // The tiles are configured and placed before they are shown, so they do not appear at a
    // default position.
    reloadData();
    for (auto* tile : cells_)
        tile->show();
}

void Kiplo_PhotoCinemaView::setupHeaderView()
{
    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("headerView"));
    QWidget* blur = addBlurBackground(headerView_, BlurStyle::dark);
    setAlpha(blur, 0.5);

    titleLabel_ = new QLabel(QStringLiteral("Cinematic"), headerView_);
    titleLabel_->setFont(KiploViewTheme::font(16));
    titleLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    titleLabel_->setAlignment(Qt::AlignCenter);

    closeButton_ = new PaintedButton(
        kCloseSize,
        [](QPainter& p, const QRectF& frame) {
            QPainterPath path;
            path.addRoundedRect(frame, 4, 4);
            p.fillPath(path, KiploTheme::red());
            p.setPen(Qt::white);
            p.setFont(KiploViewTheme::font(15));
            p.drawText(frame, Qt::AlignCenter, QStringLiteral("CLOSE"));
        },
        headerView_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton_, &PaintedButton::clicked, this, [this] { closeButtonTapped(); });
    // Needs the title and the button made above, because layoutHeader checks the header alone.
    layoutHeader();
    headerView_->show();
    headerView_->raise();
}

void Kiplo_PhotoCinemaView::setupLayoutSegmentedControl()
{
    log("Kiplo_PhotoCinemaView setupLayoutSegmentedControl");
    layoutSegmentedControl_ = new SymbolSegmentedControl(
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrow.left.arrow.right")}, headerView_);
    layoutSegmentedControl_->setSegmentTint(0, KiploTheme::amber());
    layoutSegmentedControl_->setSelectedSegmentIndex(0);
    layoutSegmentedControl_->resize(kSegmentedSize);
    layoutSegmentedControl_->move(int(kSegmentedInset), int(kSegmentedInset));
    connect(layoutSegmentedControl_, &SymbolSegmentedControl::valueChanged, this, [this] { changeLayout(); });
    // The header is already visible, and Qt does not show a child added to a visible parent by
    // itself.
    layoutSegmentedControl_->show();
    // Runs last, as it uses both the control and the collection.
    restoreLayout();
}

void Kiplo_PhotoCinemaView::layoutHeader()
{
    if (!headerView_)
        return;
    headerView_->setGeometry(0, 0, width(), int(kHeaderHeight));
    titleLabel_->setGeometry(headerView_->rect());
    closeButton_->move(headerView_->width() - kCloseSize.width(), (int(kHeaderHeight) - kCloseSize.height()) / 2);
}

void Kiplo_PhotoCinemaView::restoreLayout()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.contains(kLayoutKey))
        defaults.set(kLayoutKey, Value(std::int64_t(0)));
    savedLayout = int(defaults.integer(kLayoutKey));
    // Any stored value other than 0 counts as across. Selecting from code sends no valueChanged,
    // so restoring neither runs changeLayout nor writes the setting back.
    layoutSegmentedControl_->setSelectedSegmentIndex(savedLayout != 0 ? 1 : 0);
    collection_->setFlow(savedLayout != 0, sizeForItem());
}

void Kiplo_PhotoCinemaView::changeLayout()
{
    if (!collection_ || !layoutSegmentedControl_)
        return;
    // An offset along one axis means nothing along the other, so the new direction starts at its
    // beginning.
    collection_->resetOffset();
    collection_->setFlow(isHorizontal(), sizeForItem());
    // Looks without a cached thumbnail are requested again here, so changing the layout also
    // retries those that failed.
    reloadData();
    UserDefaults::standard().set(kLayoutKey, Value(std::int64_t(layoutSegmentedControl_->selectedSegmentIndex())));
}

void Kiplo_PhotoCinemaView::reloadData()
{
    for (int i = 0; i < int(cells_.size()); ++i)
        configure(*cells_[i], i);
    // Filling the tiles does not move them; this sizes and places them for the current direction.
    collection_->setFlow(isHorizontal(), sizeForItem());
}

void Kiplo_PhotoCinemaView::configure(Kiplo_PhotoCinemaView_Cell& tile, int item)
{
    const CinemaPresetPtr& look = preset_[item];
    tile.delegate = this;
    tile.preset = look;
    tile.index = item;
    if (const auto cached = cachedThumbnail(look->name)) {
        tile.setImage(*cached);
    } else {
        // Clears the picture so that the placeholder shows until the thumbnail arrives.
        tile.setImage({});
        requestThumbnail(look->name);
    }
    tile.setText(QString::fromStdString(look->name));
    // Deselected tiles are skipped on purpose: calling setSelected(false) would round the corners
    // of a tile that was never chosen.
    if (isSelected(item))
        tile.setSelected(true);
}

void Kiplo_PhotoCinemaView::requestThumbnail(const std::string& name)
{
    // A reload while a render is still queued must not queue the same look twice.
    if (pending_.count(name))
        return;
    pending_.insert(name);
    renderer_->thumbnail(name, this, [this, name](std::optional<gpu::PlatformImage> image) {
        thumbnailDone(name, std::move(image));
    });
}

void Kiplo_PhotoCinemaView::thumbnailDone(const std::string& name, std::optional<gpu::PlatformImage> image)
{
    // Removed whatever the outcome; otherwise a failed look could not be requested again.
    pending_.erase(name);
    if (image && !image->isNull()) {
        imageCache_[name] = *image;
        failed_.erase(name);
        // Matched by name rather than by an index kept since the request, so any tile with this
        // look gets the picture.
        for (auto* tile : cells_)
            if (tile->preset && tile->preset->name == name)
                tile->setImage(*image);
    } else {
        // The tile keeps its placeholder.
        failed_.insert(name);
        log("Kiplo_PhotoCinemaView thumbnail failed : " + name);
    }
    if (thumbnailArrived)
        thumbnailArrived(name, image.has_value());
}

void Kiplo_PhotoCinemaView::didSelectItem(int index)
{
    Kiplo_PhotoCinemaView_Cell* tile = cell(index);
    if (!tile)
        return;
    // A tap on a selected tile just deselects it and opens no preview. Several tiles can be
    // selected at once.
    if (isSelected(index)) {
        selected_.erase(index);
        tile->setSelected(false);
        return;
    }
    selected_.insert(index);
    tile->setSelected(true);
    auto* preview = new Kiplo_ImagePreviewController;
    // Shows the tile's thumbnail, not a new full-size render. It is set before presenting because
    // the preview builds its view on first show; with no thumbnail yet, the screen stays black
    // behind the close button.
    preview->image = tile->image();
    if (Navigator* navigator = Navigator::main()) {
        navigator->present(preview);
    } else {
        // Without a navigator the preview is a window with no parent, so it has to delete itself
        // when closed.
        preview->setAttribute(Qt::WA_DeleteOnClose);
        preview->resize(size());
        preview->show();
    }
}

void Kiplo_PhotoCinemaView::photoCinemaCellDidTapSave(Kiplo_PhotoCinemaView_Cell& tile)
{
    // One save at a time: further taps are ignored until the callback clears saving_.
    if (originalImage.isEmpty() || !tile.preset || saving_)
        return;
    saving_ = true;
    // Made at the first save and reused afterwards; raising it puts it above the header.
    if (!progress_)
        progress_ = new ProgressOverlay(QString(), ProgressOverlayStyle(), this);
    progress_->present();
    progress_->raise();
    // The choice, index and name are copied at the tap, so the callback works with these values
    // and does not read the tile again.
    const bool share = useDefaultSave;
    const int index = tile.index;
    const std::string name = tile.preset->name;
    // Renders from the original, not the thumbnail source. The JPEG is encoded only for the share
    // sheet, as the delegate takes the picture itself.
    renderer_->save(originalImage, name, share, this, [this, index, name, share](CinemaGridRenderer::Saved saved) {
        // Cleared ahead of the failure checks, so a failed render does not block later saves or
        // leave the progress showing.
        saving_ = false;
        if (progress_)
            progress_->hide();
        if (!saved.image || saved.image->isNull()) {
            log("Kiplo_PhotoCinemaView save render failed : " + name);
            return;
        }
        log("saveButtonDidTap");
        log(std::string("useDefaultSave : ") + (share ? "true" : "false"));
        if (!share) {
            if (delegate)
                delegate->photoCinemaViewDidSave(*saved.image, index);
            return;
        }
        if (saved.jpeg.isEmpty())
            return;
        // The sheet goes on whatever screen is topmost, or on this grid's window if none is found.
        QWidget* presenter = topMostViewController(keyWindowRootViewController());
        if (!presenter)
            presenter = window();
        if (!ShareSheet::present(presenter, ShareItem::data(saved.jpeg, QString::fromStdString(name) + ".jpg")))
            log("Kiplo_PhotoCinemaView no screen to share from");
    });
}

void Kiplo_PhotoCinemaView::closeButtonTapped()
{
    if (delegate)
        delegate->photoCinemaViewDidClose();
    dismissScreen(this);
}

// ---- presenting

Kiplo_PhotoCinemaView* presentPhotoCinemaView(const gpu::Image& original, std::shared_ptr<Delegate_Kiplo_PhotoCinemaView> delegate,
                                              bool useDefaultSave, const gpu::Image& resized, Navigator* navigator)
{
    if (!navigator)
        navigator = Navigator::main();
    // A null result means that nothing was presented; the caller has no grid to release.
    if (!navigator || original.isEmpty())
        return nullptr;
    auto* grid = new Kiplo_PhotoCinemaView;
    grid->originalImage = original;
    grid->resizedImage = resized;
    if (resized.isEmpty()) {
        // Only a photo whose longer side exceeds the limit is scaled down; a smaller one is used
        // as it is, not enlarged.
        const bool large = std::max(original.width(), original.height()) > kCinemaThumbnailSourceSide;
        grid->resizedImage = large ? resizeRenderImage(original, kCinemaThumbnailSourceSide) : original;
    }
    // These fields are filled before presenting, because the first show hands resizedImage to the
    // render worker and a later change would not reach it.
    grid->delegate = std::move(delegate);
    grid->useDefaultSave = useDefaultSave;
    navigator->present(grid);
    return grid;
}

} // namespace kiplo
