#include "gallery/album/Kiplo_Studio_AlbumView.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

namespace gallery {

// The grid's cells: one per asset, each showing its own asset's picture once it has been read
// at cell size, off the interface thread; nothing before.
class AlbumGridModel : public QAbstractListModel {
public:
    explicit AlbumGridModel(QObject* parent) : QAbstractListModel(parent) {}

    void setAssets(std::vector<media::Asset> assets)
    {
        beginResetModel();
        assets_ = std::move(assets);
        endResetModel();
    }

    void setPixelSide(int side) { pixelSide_ = side; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(assets_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(assets_.size()))
            return {};
        const media::Asset& asset = assets_[size_t(index.row())];
        if (role == Qt::UserRole)
            return asset.localIdentifier;
        if (role != Qt::DecorationRole)
            return {};
        if (auto it = images_.constFind(asset.localIdentifier); it != images_.constEnd())
            return *it;
        request(asset);
        return {};
    }

    QImage image(int row) const
    {
        if (row < 0 || row >= int(assets_.size()))
            return {};
        return images_.value(assets_[size_t(row)].localIdentifier);
    }

    // Reads the picture of a cell that is shown (the grid asks for what it draws).
    void request(const media::Asset& asset) const
    {
        if (requested_.contains(asset.localIdentifier))
            return;
        requested_.insert(asset.localIdentifier);
        const QString id = asset.localIdentifier;
        auto* model = const_cast<AlbumGridModel*>(this);
        media::PhotoLibrary::shared().requestImage(asset, QSize(pixelSide_, pixelSide_), media::ImageContentMode::aspectFill,
                                                  OwnerGuard(this).guard([model, id](QImage image) { model->arrived(id, image); }));
    }

private:
    void arrived(const QString& id, const QImage& image)
    {
        images_.insert(id, image);
        for (size_t row = 0; row < assets_.size(); ++row)
            if (assets_[row].localIdentifier == id)
                emit dataChanged(index(int(row)), index(int(row)), {Qt::DecorationRole});
    }

    std::vector<media::Asset> assets_;
    mutable QHash<QString, QImage> images_;
    mutable QSet<QString> requested_;
    int pixelSide_ = Kiplo_Studio_AlbumView::kCellSide;
};

namespace {

// Draws a cell's picture to fill its square (aspect fill, centred, clipped).
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (image.isNull())
            return;
        const QRectF cell = option.rect;
        QSizeF size = image.size();
        size.scale(cell.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2, size.width(),
                            size.height());
        painter->save();
        painter->setClipRect(cell);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {Kiplo_Studio_AlbumView::kCellSide, Kiplo_Studio_AlbumView::kCellSide};
    }
};

constexpr int kItemSpacing = 10; // the least between cells across, and between rows

// The grid as a flow layout lays it out by default: as many 100-point cells in a row as fit 10
// apart, the row spread over the whole width (the first cell at the left edge, the last at the
// right), a row alone centred, rows 10 apart, no inset.
class AlbumGridView : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        fitColumns(event->size().width());
        QListView::resizeEvent(event);
    }

private:
    void fitColumns(int width)
    {
        const int side = Kiplo_Studio_AlbumView::kCellSide;
        const int columns = std::max(1, (width + kItemSpacing) / (side + kItemSpacing));
        // Each cell is centred in a grid slot: slots one pitch wide put the outer cells at the
        // edges once the viewport reaches half a slot past them (and a point more, since a row
        // takes only slots that fit with room to spare).
        if (columns == 1) {
            setGridSize(QSize(std::max(width, side), side + kItemSpacing));
            setViewportMargins(0, 0, 0, 0);
            return;
        }
        const int pitch = (width - side) / (columns - 1);
        const int overhang = pitch - side;
        setGridSize(QSize(pitch, side + kItemSpacing));
        setViewportMargins(-overhang / 2, 0, -(overhang - overhang / 2) - 1, 0);
    }
};

} // namespace

} // namespace gallery

Kiplo_Studio_Album& Kiplo_Studio_Album::shared()
{
    static SharedInstance<Kiplo_Studio_Album> instance;
    return instance.get();
}

void Kiplo_Studio_Album::fetchAssets(const std::string& albumTitle, std::function<void(std::vector<media::Asset>)> completion)
{
    using media::PhotoAuthorizationStatus;
    media::PhotoLibrary::requestAuthorization([albumTitle, completion = std::move(completion)](PhotoAuthorizationStatus status) {
        if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited) {
            log("사진 라이브러리 접근이 허용되지 않았습니다.");
            completion({});
            return;
        }
        auto& library = media::PhotoLibrary::shared();
        std::vector<media::Asset> assets;
        if (auto album = library.fetchAlbum(QString::fromStdString(albumTitle)))
            assets = library.fetchAssets(album->localIdentifier, true);
        else
            log("앨범을 찾을 수 없습니다.");
        log("총 " + std::to_string(assets.size()) + "개의 자산을 찾았습니다.");
        completion(std::move(assets));
    });
}

Kiplo_Studio_AlbumView::Kiplo_Studio_AlbumView(QWidget* parent)
    : Kiplo_Studio_AlbumView(QString::fromUtf8(kDefaultAlbumTitle), parent)
{
}

Kiplo_Studio_AlbumView::Kiplo_Studio_AlbumView(const QString& albumTitle, QWidget* parent) : QWidget(parent)
{
    viewDidLoad(albumTitle);
}

Kiplo_Studio_AlbumView::~Kiplo_Studio_AlbumView() = default;

void Kiplo_Studio_AlbumView::viewDidLoad(const QString& albumTitle)
{
    setupCollectionView();
    loadAlbum(albumTitle.toStdString());
}

void Kiplo_Studio_AlbumView::setupCollectionView()
{
    model_ = new gallery::AlbumGridModel(this);
    model_->setPixelSide(int(std::ceil(kCellSide * devicePixelRatioF())));
    collectionView_ = new gallery::AlbumGridView(this);
    collectionView_->setObjectName(QString::fromLatin1(kCellReuseIdentifier));
    collectionView_->setViewMode(QListView::IconMode);
    collectionView_->setFlow(QListView::LeftToRight);
    collectionView_->setWrapping(true);
    collectionView_->setResizeMode(QListView::Adjust);
    collectionView_->setMovement(QListView::Static);
    collectionView_->setUniformItemSizes(true);
    collectionView_->setSpacing(0);
    // No bar beside the cells (the wheel scrolls): a bar would take width from the rows.
    collectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setFrameShape(QFrame::NoFrame);
    collectionView_->setSelectionMode(QAbstractItemView::NoSelection);
    collectionView_->setItemDelegate(new gallery::CellDelegate(collectionView_));
    collectionView_->setModel(model_);
    collectionView_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(collectionView_);
}

void Kiplo_Studio_AlbumView::loadAlbum(const std::string& title)
{
    const OwnerGuard owner(this);
    Kiplo_Studio_Album::shared().fetchAssets(title, [this, owner](std::vector<media::Asset> assets) {
        runOnMain(owner, [this, assets = std::move(assets)]() mutable { setAssets(std::move(assets)); });
    });
}

void Kiplo_Studio_AlbumView::setAssets(std::vector<media::Asset> assets)
{
    assets_ = assets;
    model_->setAssets(std::move(assets));
}

QImage Kiplo_Studio_AlbumView::cellImage(int item) const { return model_->image(item); }

} // namespace kiplo
