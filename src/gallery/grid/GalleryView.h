#pragma once
// The application's gallery: every stored photo newest first in a grid of 6 to 15 columns under
// a floating capsule toolbar (photo count, favourites filter, columns menu, selection, close). A
// tap opens the pager on the photo; a long press or Select starts selection mode, whose toolbar
// shares or deletes the selected photos. The grid follows the store through a live query.
//
// Share files are prepared on a worker in a folder of Kiplo's private temporary folder, removed
// when the share sheet closes.

#include "platform/AppStorage.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;

namespace kiplo {

class AlertOverlay;
class GalleryGridView;
class ModelContext;
class Navigator;
class Photo;
class PhotoPagingView;
class PhotoQuery;
class RoundSymbolButton;

// "GalleryGridColumns": the menu stores 6, 9, 12 or 15; a stored value outside 1…15 (or of
// another kind) reads as 6.
AppStorage<std::int64_t> galleryGridColumnsSetting();

class GalleryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnChoices[] = {6, 9, 12, 15};
    static constexpr double kShareSheetDelay = 0.1; // seconds
    static constexpr const char* kDidDisappearNotification = "KiploEditView_Photo_DidDisappear";

    explicit GalleryView(std::shared_ptr<ModelContext> context, QWidget* parent = nullptr);
    ~GalleryView() override;

    // Ends the presentation: the navigator's dismissal when presented by it, else closes.
    std::function<void()> dismiss;
    // Shows the prepared files; `closed` is called once when the sheet closes (the desktop share
    // sheet by default).
    using SharePresenter = std::function<void(QWidget* host, const QStringList& files, std::function<void()> closed)>;
    void setSharePresenter(SharePresenter presenter) { sharePresenter_ = std::move(presenter); }

    // State.
    const std::vector<std::shared_ptr<Photo>>& photos() const;
    std::vector<std::shared_ptr<Photo>> filteredPhotos() const;
    bool showPagingMode() const;
    int selectedIndex() const { return selectedIndex_; }
    bool showOnlyFavorites() const { return showOnlyFavorites_; }
    bool showingMultiSelect() const { return showingMultiSelect_; }
    const std::vector<std::shared_ptr<Photo>>& selectedPhotos() const { return selectedPhotos_; }
    bool showingShareSheet() const { return showingShareSheet_; }
    bool isPreparingShare() const { return preparingShare_; }
    bool showingDeleteAlert() const;
    int gridColumns() const;
    const QStringList& pendingShareItems() const { return pendingShareItems_; }

    // Actions.
    void openPhoto(const std::shared_ptr<Photo>& photo);
    void beginSelection(const std::shared_ptr<Photo>& photo);
    void toggleSelection(const std::shared_ptr<Photo>& photo);
    void toggleFavoritesFilter();
    void chooseColumns(int columns);
    void startSelecting();
    void finishSelecting();
    void closeGallery();
    void confirmDeleteSelected();
    void deleteSelectedPhotos();
    void shareSelectedPhotos();

    // "Delete 2 selected photos? This action cannot be undone."
    static QString deleteMessage(std::size_t count);

    // Parts, for tests and the lab.
    GalleryGridView* grid() const { return grid_; }
    QWidget* emptyState() const { return emptyState_; }
    QString emptySymbol() const { return emptySymbol_; }
    QString emptyText() const;
    QWidget* toolbar() const { return toolbar_; }
    QWidget* selectionToolbar() const { return selectionToolbar_; }
    QString countText() const;
    QString selectedCountText() const;
    RoundSymbolButton* favoritesButton() const { return favoritesButton_; }
    RoundSymbolButton* columnsButton() const { return columnsButton_; }
    QMenu* columnsMenu() const { return columnsMenu_; }
    RoundSymbolButton* selectButton() const { return selectButton_; }
    RoundSymbolButton* closeButton() const { return closeButton_; }
    RoundSymbolButton* shareButton() const { return shareButton_; }
    RoundSymbolButton* deleteButton() const { return deleteButton_; }
    PhotoPagingView* pager() const;
    AlertOverlay* deleteAlert() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* makeCapsule(bool selection);
    void scheduleRefresh();
    void refresh();
    void refreshToolbars();
    void layoutOverlays();
    void presentShareSheet();
    void shareSheetClosed();
    void cleanUpShareDirectory();

    std::shared_ptr<ModelContext> context_;
    std::shared_ptr<PhotoQuery> query_;
    AppStorage<std::int64_t> columnsSetting_ = galleryGridColumnsSetting();
    SharePresenter sharePresenter_;

    int selectedIndex_ = 0;
    bool showOnlyFavorites_ = false;
    bool showingMultiSelect_ = false;
    std::vector<std::shared_ptr<Photo>> selectedPhotos_;
    bool showingShareSheet_ = false;
    bool preparingShare_ = false;
    QStringList pendingShareItems_;
    QString shareFolder_;
    bool refreshScheduled_ = false;

    GalleryGridView* grid_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptySymbolLabel_ = nullptr;
    QLabel* emptyTextLabel_ = nullptr;
    QString emptySymbol_;
    QWidget* toolbar_ = nullptr;
    QWidget* selectionToolbar_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* selectedCountLabel_ = nullptr;
    RoundSymbolButton* favoritesButton_ = nullptr;
    RoundSymbolButton* columnsButton_ = nullptr;
    QMenu* columnsMenu_ = nullptr;
    RoundSymbolButton* selectButton_ = nullptr;
    RoundSymbolButton* closeButton_ = nullptr;
    RoundSymbolButton* shareButton_ = nullptr;
    RoundSymbolButton* deleteButton_ = nullptr;
    QPointer<PhotoPagingView> pager_;
    QPointer<AlertOverlay> alert_;

    std::vector<Cancellable> subscriptions_;
    std::vector<Cancellable> photoSubscriptions_;
    Lifetime lifetime_;
};

// The camera screen's gallery button: pauses the camera's preview (`pausePreview`), then
// presents the gallery over the application store's main context on the whole window through
// `navigator`, sliding up. Returns the gallery (null when the store cannot be opened; logged).
GalleryView* galleryButtonTapped(Navigator& navigator, const std::function<void()>& pausePreview = {});

} // namespace kiplo
