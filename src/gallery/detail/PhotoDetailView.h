#pragma once
// The screen of one stored photo: the zoomable preview on the left, a side panel on the right
// with the photo's position in the pager, its capture date, its capture facts (film, lens,
// aperture, shutter, ISO) and two rows of buttons (share, favourite, info; compare or
// "PRINTING", delete, close), and a round film button that opens the print studio on the
// photo's original. It follows the record: a photo whose processing finishes while it is on
// screen shows the processed image.
//
// Windows too narrow for the side panel beside a usable preview (a phone-width window) stack the
// panel under the preview.
//
// Files are read and share files written off the interface thread; the record and the screen's
// state are touched on the main thread only.

#include "gallery/detail/PhotoDetailText.h"
#include "gallery/preview/PhotoPreviewView.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Binding.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QLabel;

namespace kiplo {

class AlertOverlay;
class ExifDataView;
class ModelContext;
class PrintingIndicator;
class RoundSymbolButton;

// What the print studio cover shows: the studio screen for an upright picture, with the action
// that ends the cover (the print studio by default; tests put their own).
using PrintStudioFactory = std::function<QWidget*(const gpu::PlatformImage& picture, std::function<void()> dismiss)>;
void setPrintStudioFactory(PrintStudioFactory factory);
const PrintStudioFactory& printStudioFactory();

// The locale's medium date and time: "Jan 15, 2024 at 10:30:00 AM" in English,
// "2024. 1. 15. 오전 10:30:00" in Korean.
QString mediumDateTimeText(const QDateTime& date, const QLocale& locale);

class PhotoDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 20;
    static constexpr int kPanelWidth = 204;
    // The panel with its padding (12 + 204 + 12 + 24).
    static constexpr int kPanelOuterWidth = 252;
    static constexpr int kFilmButtonTrailing = 256;
    static constexpr int kFilmButtonSide = 48;
    static constexpr double kShareSheetDelay = 0.1; // seconds

    enum class CompareSlot { empty, printing, compare };

    PhotoDetailView(std::shared_ptr<Photo> photo, std::optional<int> currentIndex, std::optional<int> totalCount,
                    Binding<bool> showControls, std::function<void(const std::shared_ptr<Photo>&)> onDelete,
                    std::function<void(NavigationDirection)> onNavigate, QWidget* parent = nullptr);
    ~PhotoDetailView() override;

    // The presentation's environment: the context holding the record (its own by default) and
    // the action that closes the presentation (closes the window by default).
    void setModelContext(std::shared_ptr<ModelContext> context);
    std::function<void()> dismiss;

    // Shows a share file; `closed` is called once when the sheet closes. The desktop share sheet
    // by default.
    using SharePresenter = std::function<void(QWidget* host, const QString& file, std::function<void()> closed)>;
    void setSharePresenter(SharePresenter presenter) { sharePresenter_ = std::move(presenter); }

    const std::shared_ptr<Photo>& photo() const { return photo_; }
    std::optional<int> currentIndex() const { return currentIndex_; }
    // A new index from the pager: its line, the position row; nothing is reloaded.
    void setCurrentIndex(std::optional<int> index);

    // State.
    bool showingDeleteAlert() const;
    bool showingShareSheet() const { return showingShareSheet_; }
    bool showingExifData() const;
    bool showingRandomPhotoPrint() const { return printCover_ != nullptr; }
    // An alert, a sheet or a cover is up: the screen beneath takes no gestures.
    bool isPresenting() const;
    const gpu::PlatformImage& loadedImage() const { return loadedImage_; }
    const std::optional<QString>& itemToShare() const { return itemToShare_; }
    const QUuid& currentPhotoId() const { return currentPhotoId_; }
    const std::shared_ptr<PhotoPreviewState>& previewState() const { return previewState_; }
    CompareSlot compareSlot() const;
    PositionRow positionRow() const { return makePositionRow(currentIndex_, totalCount_); }

    // The capture facts as shown ("--" when absent), by label: "FILTER", "LENS", "F-STOP",
    // "SHUTTER", "ISO".
    QString factText(const QString& label) const;

    // Actions (the buttons run them).
    void loadPhotoData();
    void navigate(NavigationDirection direction);
    void toggleFavorite();
    void toggleCompare();
    void share();
    void showExifData();
    void confirmDelete();
    void deletePhoto();
    void openPrintStudio();

    // Parts, for tests and the lab.
    PhotoPreviewView* preview() const { return preview_; }
    RoundSymbolButton* previousButton() const { return previousButton_; }
    RoundSymbolButton* nextButton() const { return nextButton_; }
    QWidget* positionRowWidget() const { return positionRow_; }
    QLabel* positionLabel() const { return positionLabel_; }
    QLabel* countLabel() const { return countLabel_; }
    QLabel* dateLabel() const { return dateLabel_; }
    RoundSymbolButton* shareButton() const { return shareButton_; }
    RoundSymbolButton* favoriteButton() const { return favoriteButton_; }
    RoundSymbolButton* infoButton() const { return infoButton_; }
    RoundSymbolButton* compareButton() const { return compareButton_; }
    PrintingIndicator* printingIndicator() const { return printingIndicator_; }
    RoundSymbolButton* deleteButton() const { return deleteButton_; }
    RoundSymbolButton* closeButton() const { return closeButton_; }
    RoundSymbolButton* filmButton() const { return filmButton_; }
    AlertOverlay* deleteAlert() const;
    ExifDataView* exifSheet() const;
    QWidget* printCover() const { return printCover_; }
    // True while the side panel sits under the preview.
    bool isStacked() const { return stacked_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildPanel();
    void makePreview();
    void photoChanged(Photo::Property property);
    void photoIdChanged();
    void processingChanged(bool processing);
    void reloadProcessedImage(bool showingOriginal);
    // Puts a loaded image on screen (the preview's state, then the screen's own).
    void assignImage(std::uint64_t load, const gpu::PlatformImage& image, double fadeSeconds);
    void refreshPositionRow();
    void refreshDate();
    void refreshFacts();
    void refreshFavorite();
    void refreshCompareSlot();
    void refreshFilmButton();
    void arrange();
    void layoutOverlays();
    void shareFileWritten(const QString& path);
    void presentShareSheet();
    void shareSheetClosed();
    void removeShareFiles();
    void dismissScreen();

    std::shared_ptr<Photo> photo_;
    std::optional<int> currentIndex_;
    std::optional<int> totalCount_;
    Binding<bool> showControls_;
    std::function<void(const std::shared_ptr<Photo>&)> onDelete_;
    std::function<void(NavigationDirection)> onNavigate_;
    std::shared_ptr<ModelContext> context_;
    SharePresenter sharePresenter_;

    // State.
    gpu::PlatformImage loadedImage_;
    std::optional<QString> itemToShare_;
    std::vector<QString> shareFiles_; // written by this screen, removed when the sheet closes
    bool showingShareSheet_ = false;
    int preparingShares_ = 0;
    std::optional<std::string> cachedFilterName_;
    std::optional<std::string> cachedEffectName_;
    QUuid currentPhotoId_ = QUuid::createUuid();
    std::shared_ptr<PhotoPreviewState> previewState_ = std::make_shared<PhotoPreviewState>();
    bool lastProcessing_ = false;

    // Widgets.
    QBoxLayout* mainRow_ = nullptr;
    QWidget* strip_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    PhotoPreviewView* preview_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* positionRow_ = nullptr;
    RoundSymbolButton* previousButton_ = nullptr;
    RoundSymbolButton* nextButton_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    std::vector<std::pair<QString, QLabel*>> factValues_;
    RoundSymbolButton* shareButton_ = nullptr;
    RoundSymbolButton* favoriteButton_ = nullptr;
    RoundSymbolButton* infoButton_ = nullptr;
    QWidget* emptySlot_ = nullptr;
    PrintingIndicator* printingIndicator_ = nullptr;
    RoundSymbolButton* compareButton_ = nullptr;
    RoundSymbolButton* deleteButton_ = nullptr;
    RoundSymbolButton* closeButton_ = nullptr;
    RoundSymbolButton* filmButton_ = nullptr;
    bool stacked_ = false;

    // Presentations.
    QPointer<AlertOverlay> alert_;
    QPointer<ExifDataView> exifSheet_;
    QPointer<QWidget> sheetBackdrop_; // the dimmed screen above and behind the sheet
    QPointer<QWidget> printCover_;
    bool openingPrintStudio_ = false;

    std::vector<Cancellable> subscriptions_;
    Lifetime lifetime_;
};

} // namespace kiplo
