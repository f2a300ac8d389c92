#pragma once
// The older settings screen: the camera, general and more pages one at a time in a detail area,
// a column of page icons at the right with the aperture button above it (the camera simulator),
// and a close button at the right edge, all over a dark blur. The shown page is kept under
// "selectedSettingIndex", read at every appearance and written back as an integer; an index
// naming no page shows none. Its closing, as any screen's, hands the camera back through the
// navigator. Nothing in the application opens it; whoever presents it
// may do so through presentation(), which slides it in with SlideInTransition. Main thread.

#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/PaintedButton.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;

namespace kiplo {

class ClockValue;
class SettingSubView;

// A page's icon in the column: a 20 × 20 symbol centred, a 4 × 4 white indicator 2 from the left
// shown only when selected, and a faint dark fill ("171717" at 0.2) when selected.
class SettingCollectionViewCell : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kImageSize = 20;
    static constexpr int kIndicatorSize = 4;

    explicit SettingCollectionViewCell(QWidget* parent = nullptr);

    BundleImageView* imageView = nullptr;
    QWidget* indicatorView = nullptr;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QColor backgroundColor() const { return background_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool selected_ = false;
    QColor background_;
};

// Slides the screen in from 200 to the right while it fades in, or out to the right by its own
// width, in 0.25 s.
class SlideInTransition : public PresentationAnimator {
public:
    static constexpr double kDuration = 0.25;
    static constexpr int kOffset = 200;

    explicit SlideInTransition(bool isPresenting = true);
    ~SlideInTransition() override;

    bool isPresenting;

    double transitionDuration() const override { return kDuration; }
    void animateTransition(const std::shared_ptr<PresentationTransition>& transition) override;

private:
    std::unique_ptr<ClockValue> progress_;
};

class SettingsViewController : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 50;
    static constexpr int kColumnHeight = 200;
    static constexpr int kColumnTrailing = 60;
    static constexpr int kColumnDrop = 46;
    static constexpr int kCellHeight = 50;
    static constexpr int kCellSpacing = 10;
    static constexpr int kApertureSize = 50;
    static constexpr int kDetailLeading = 60;
    static constexpr int kDetailTop = 30;
    static constexpr int kCloseSize = 30;
    static constexpr int kCloseTrailing = 15;
    static constexpr int kBlurStyle = 2;

    explicit SettingsViewController(QWidget* parent = nullptr);
    ~SettingsViewController() override;

    // A presentation covering the navigator's host that slides the screen in and out.
    static std::shared_ptr<CustomPresentation> presentation();

    // The pages (camera, general, more); their position is the page index.
    std::optional<std::vector<QPointer<SettingSubView>>> settingViews;
    int selectedSettingIndex = 0;
    QWidget* collectionView = nullptr;
    QAbstractButton* apertureButton = nullptr;
    QWidget* detailView = nullptr;
    QAbstractButton* closeButton = nullptr;

    const std::vector<SettingCollectionViewCell*>& cells() const { return cells_; }
    // The page the detail area shows; none.
    SettingSubView* shownPage() const;

    // Reads the stored index, writes it back and shows its page when it names one.
    void viewWillAppear();
    // The column's tap on page `row`.
    void didSelectItem(int row);
    void showSettingDetail(int index);
    void apertureButtonTapped();
    void closeButtonTapped();

    void screenWillAppear() override { viewWillAppear(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupCollectionView();
    void setupDetailView();
    void setupCloseButton();
    void selectCell(int row);
    void dismissScreen();

    std::vector<SettingCollectionViewCell*> cells_;
    QWidget* blur_ = nullptr;
    bool appeared_ = false;
};

// No screen opens it: an empty text in "nn1050" 14.
class AboutController : public QWidget {
    Q_OBJECT
public:
    explicit AboutController(QWidget* parent = nullptr);
    QPlainTextEdit* textView = nullptr;
};

// The application's store identifier; nothing makes one.
class UpdateCheck {
public:
    QString appId;
};

} // namespace kiplo
