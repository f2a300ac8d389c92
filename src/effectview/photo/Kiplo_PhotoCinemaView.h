#pragma once
// The grid of the seventeen cinema looks on the user's photo: a tile per look under a header
// ("Cinematic", a layout switch, CLOSE). The tiles run down in two or three columns, or across
// in one row; the choice is kept under "Kiplo_PhotoCinemaView_collectionViewLayout". A tap on a
// tile shows its picture full screen; a tile's save control renders that look on the full photo
// and shares it as JPEG, or hands it to the delegate.
//
// Thumbnails are rendered from `resizedImage` on the grid's render worker, one after another,
// and kept by look name for the grid's life; until its thumbnail comes (or when it cannot be
// rendered) a tile shows a dark placeholder named by its look. A save renders on the same worker
// under a progress veil.

#include "effectview/photo/Delegate_Kiplo_PhotoCinemaView.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace kiplo {

class PaintedButton;
class ProgressOverlay;
class Kiplo_PhotoCinemaView_Cell;

namespace effectview {
class CinemaGridRenderer;
class CinemaCollectionView;
} // namespace effectview

class Kiplo_PhotoCinemaView_Cell_Delegate {
public:
    virtual ~Kiplo_PhotoCinemaView_Cell_Delegate() = default;
    virtual void photoCinemaCellDidTapSave(Kiplo_PhotoCinemaView_Cell& cell) = 0;
};

// A tile: the thumbnail fitted whole, the look's name in a small dark label at the top and the
// save control at the top right. Without a thumbnail it shows the dark placeholder with the name.
class Kiplo_PhotoCinemaView_Cell : public QWidget {
    Q_OBJECT
public:
    explicit Kiplo_PhotoCinemaView_Cell(QWidget* parent = nullptr);
    ~Kiplo_PhotoCinemaView_Cell() override;

    Kiplo_PhotoCinemaView_Cell_Delegate* delegate = nullptr; // not owned
    CinemaPresetPtr preset;
    int index = 0;

    // The thumbnail (empty: the placeholder).
    const gpu::PlatformImage& image() const { return image_; }
    void setImage(gpu::PlatformImage image);
    QString text() const { return text_; }
    void setText(const QString& text);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Whether the corners are rounded (from the first change of the selected state on).
    bool clipsCorners() const { return rounded_; }
    PaintedButton* saveControl() const { return saveControl_; }

    // The label's and save control's frames in the tile.
    static QRectF labelFrame(QSizeF tile);
    void saveAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    gpu::PlatformImage image_;
    QString text_;
    bool selected_ = false;
    bool rounded_ = false;
    PaintedButton* saveControl_ = nullptr;
};

// A control of two symbol segments; a tap on the other segment selects it and is told.
class SymbolSegmentedControl : public QWidget {
    Q_OBJECT
public:
    SymbolSegmentedControl(std::vector<QString> symbols, QWidget* parent = nullptr);

    int selectedSegmentIndex() const { return selected_; }
    // Selects without telling.
    void setSelectedSegmentIndex(int index);
    int count() const { return int(symbols_.size()); }
    QRect segmentFrame(int index) const;
    // The tint of one segment's symbol (white unless set).
    void setSegmentTint(int index, QColor tint);

signals:
    void valueChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QString> symbols_;
    std::vector<QColor> tints_;
    int selected_ = 0;
};

// The tile size the grid gives every tile. No photo: 100 × 100. Across (horizontal): the
// collection's height less 70 high, the photo's aspect wide. Down: two columns for a photo wider
// than high, else three, each (width − 10 × (columns + 1)) ÷ columns wide, the photo's aspect high.
QSizeF cinemaTileSize(std::optional<QSizeF> photo, bool horizontal, QSizeF collection);

class Kiplo_PhotoCinemaView : public QWidget, public Kiplo_PhotoCinemaView_Cell_Delegate {
    Q_OBJECT
public:
    static constexpr const char* kLayoutKey = "Kiplo_PhotoCinemaView_collectionViewLayout";
    static constexpr double kSetupDelay = 0.3; // seconds after the first layout

    explicit Kiplo_PhotoCinemaView(QWidget* parent = nullptr);
    ~Kiplo_PhotoCinemaView() override;

    // Set by the presenter before the screen is shown.
    std::shared_ptr<Delegate_Kiplo_PhotoCinemaView> delegate;
    gpu::Image originalImage; // the full photo: saves and the tiles' shape
    gpu::Image resizedImage;  // the reduced photo: the thumbnails
    bool useDefaultSave = true;

    int savedLayout = 0;
    // One tile per look, in catalogue order (made on the render worker when the screen is first
    // shown; the tiles are placed once both it and the set-up's delay are there).
    const std::vector<CinemaPresetPtr>& preset() const { return preset_; }

    // --- what is on screen (null before the delayed set-up)
    QWidget* headerView() const { return headerView_; }
    SymbolSegmentedControl* layoutSegmentedControl() const { return layoutSegmentedControl_; }
    PaintedButton* closeButton() const { return closeButton_; }
    QLabel* titleLabel() const { return titleLabel_; }
    bool isSetUp() const { return collection_ != nullptr; }
    int numberOfItems() const { return int(preset_.size()); }
    Kiplo_PhotoCinemaView_Cell* cell(int index) const;
    // The tile's frame in the grid (the collection's coordinates, after scrolling).
    QRectF itemFrame(int index) const;
    bool isHorizontal() const;
    QSizeF sizeForItem() const;
    double scrollOffset() const;
    // Scrolls so that tile `index` is in view.
    void scrollToItem(int index);
    bool isSelected(int index) const { return selected_.count(index) > 0; }

    // --- thumbnails
    std::optional<gpu::PlatformImage> cachedThumbnail(const std::string& name) const;
    int thumbnailCount() const { return int(imageCache_.size()); }
    // Looks whose thumbnail could not be rendered.
    const std::set<std::string>& failedThumbnails() const { return failed_; }
    bool isSaving() const { return saving_; }

    // --- actions
    void changeLayout();
    void closeButtonTapped();
    void didSelectItem(int index);
    void photoCinemaCellDidTapSave(Kiplo_PhotoCinemaView_Cell& cell) override;

    // Told on the main thread as each thumbnail arrives (or fails), after the tiles show it.
    std::function<void(const std::string& name, bool rendered)> thumbnailArrived;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void viewDidLayoutSubviews();
    void setUpWhenReady();
    void setupCollectionView();
    void setupHeaderView();
    void setupLayoutSegmentedControl();
    void restoreLayout();
    void reloadData();
    void configure(Kiplo_PhotoCinemaView_Cell& cell, int item);
    void requestThumbnail(const std::string& name);
    void thumbnailDone(const std::string& name, std::optional<gpu::PlatformImage> image);
    void finishSave(std::optional<gpu::PlatformImage> image, QByteArray jpeg, int index, std::string name);
    void layoutHeader();

    std::vector<CinemaPresetPtr> preset_;
    bool loaded_ = false;
    bool isViewDidLayoutSubviews = false;
    bool catalogueReady_ = false;
    bool setupDue_ = false;
    effectview::CinemaCollectionView* collection_ = nullptr;
    std::vector<Kiplo_PhotoCinemaView_Cell*> cells_;
    std::set<int> selected_;
    QWidget* headerView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    PaintedButton* closeButton_ = nullptr;
    SymbolSegmentedControl* layoutSegmentedControl_ = nullptr;
    ProgressOverlay* progress_ = nullptr;
    std::map<std::string, gpu::PlatformImage> imageCache_;
    std::set<std::string> pending_;
    std::set<std::string> failed_;
    bool saving_ = false;
    std::shared_ptr<effectview::CinemaGridRenderer> renderer_;
};

} // namespace kiplo
