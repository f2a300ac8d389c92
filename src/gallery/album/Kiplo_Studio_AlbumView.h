#pragma once
// The studio album: the photos of one album of the photo library, found by its title, as a grid
// of 100 × 100 thumbnails on white, newest first. Kiplo_Studio_Album does the library work.

#include "media/library/PhotoLibrary.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListView;

namespace kiplo {

class Kiplo_Studio_Album {
public:
    static Kiplo_Studio_Album& shared();

    // Asks for photo-library access, then finds the first album with exactly this title and
    // calls `completion` once with its assets, newest first (empty without access or without
    // the album). Limited access fetches like full access. The completion runs on the main
    // queue, where the library reports the access answer.
    void fetchAssets(const std::string& albumTitle, std::function<void(std::vector<media::Asset>)> completion);
};

namespace gallery {
class AlbumGridModel;
}

class Kiplo_Studio_AlbumView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCellReuseIdentifier = "cell";
    static constexpr int kCellSide = 100; // points
    // The album the view loads when none is given.
    static constexpr const char* kDefaultAlbumTitle = "특정 앨범 이름";

    explicit Kiplo_Studio_AlbumView(QWidget* parent = nullptr);
    explicit Kiplo_Studio_AlbumView(const QString& albumTitle, QWidget* parent = nullptr);
    ~Kiplo_Studio_AlbumView() override;

    // Fetches the album; the result reaches the view only while it exists.
    void loadAlbum(const std::string& title);

    QListView* collectionView() const { return collectionView_; }
    int numberOfItems() const { return int(assets_.size()); }
    // The picture the cell of `item` shows now: its own asset's image at cell size, or a null
    // image while it is still being read (or could not be read).
    QImage cellImage(int item) const;

private:
    void viewDidLoad(const QString& albumTitle);
    void setupCollectionView();
    void setAssets(std::vector<media::Asset> assets);

    QListView* collectionView_ = nullptr;
    gallery::AlbumGridModel* model_ = nullptr;
    std::vector<media::Asset> assets_;
};

} // namespace kiplo
