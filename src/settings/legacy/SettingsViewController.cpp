/*
 * Runs a settings screen with a column of icon cells that choose which page fills the detail area,
 * and slides the screen in and out from the right. The pages are created once and moved between
 * the controller and detailView, so the parent of a page tells whether it is the one shown.
 * viewWillAppear restores the stored index, and later clicks store a new one before switching
 * pages. The index is the page's position in settingViews and its cell's row. Closing goes through
 * the Navigator if it presented the screen. A separate widget shows the about text.
 */
#include "settings/legacy/SettingsViewController.h"

#include "core/settings/CameraSettings.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "settings/legacy/SettingSubView.h"
#include "settings/legacy/Setting_more.h"
#include "simulation/simulator/CameraSimulator.h"
#include "ui/controls/ClockValue.h"
#include "ui/theme/HexColor.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

// ---- SettingCollectionViewCell

SettingCollectionViewCell::SettingCollectionViewCell(QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { p.fillRect(frame, background_); }, parent)
{
    imageView = new BundleImageView(QString(), this);
    // Both child views let the mouse through, so presses on the icon or the indicator reach the
    // cell.
    imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicatorView = new QWidget(this);
    indicatorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicatorView->setStyleSheet(QStringLiteral("background: white; border-radius: 2px;"));
    indicatorView->hide();
    // Comes last because it shows or hides indicatorView, which must exist by then.
    setSelected(false);
}

void SettingCollectionViewCell::setSelected(bool selected)
{
    selected_ = selected;
    indicatorView->setVisible(selected);
    background_ = selected ? colorHexValue("171717", 0.2) : colorHexValue("FFFFFF", 0);
    update();
}

void SettingCollectionViewCell::resizeEvent(QResizeEvent*)
{
    imageView->setGeometry((width() - kImageSize) / 2, (height() - kImageSize) / 2, kImageSize, kImageSize);
    indicatorView->setGeometry(2, (height() - kIndicatorSize) / 2, kIndicatorSize, kIndicatorSize);
}

// ---- SlideInTransition

SlideInTransition::SlideInTransition(bool presenting) : isPresenting(presenting) {}

// The frame callback captures this object, so it is cleared before the members are destroyed.
SlideInTransition::~SlideInTransition()
{
    if (progress_)
        progress_->setFrame({});
}

// Presenting moves the screen from kOffset right of its final frame into place while it fades in.
// Dismissing starts wherever the screen is now and moves it right by its own width without a fade:
// from x 0 at a width of 800 it passes 400 at half progress and ends at 800. With no screen to
// move, the transition is completed as unsuccessful at once.
void SlideInTransition::animateTransition(const std::shared_ptr<PresentationTransition>& transition)
{
    QPointer<QWidget> screen = transition->presentedView();
    if (!screen) {
        transition->completeTransition(false);
        return;
    }
    const QRect final = transition->finalFrame();
    const QRect from = isPresenting ? final.translated(kOffset, 0) : screen->geometry();
    const QRect to = isPresenting ? final : from.translated(from.width(), 0);
    const bool fade = isPresenting;
    // The starting place and opacity are set before the clock runs, so the screen doesn't appear
    // at its end position first.
    screen->setGeometry(from);
    if (fade)
        setAlpha(screen, 0);
    // The frame callback lives in a clock that the transition owns through this animator, so a
    // strong pointer there would be a cycle. The completion below takes a strong one, as it has to
    // report the end.
    std::weak_ptr<PresentationTransition> weak = transition;
    progress_ = std::make_unique<ClockValue>(0.0);
    progress_->setFrame([this, screen, from, to, fade, weak] {
        const double p = progress_->value();
        // The screen can be deleted during the run; the guarded pointer is then null and just the
        // progress is still reported.
        if (screen) {
            screen->setGeometry(QRect(int(std::lround(from.x() + (to.x() - from.x()) * p)), to.y(), to.width(), to.height()));
            if (fade)
                setAlpha(screen, p);
        }
        if (auto t = weak.lock())
            t->updateProgress(p);
    });
    // The transition owns this animator and keeps it until the next turn after completing.
    progress_->animateTo(1, AnimationCurve::easeInOut(kDuration), [screen, to, fade, transition] {
        if (screen) {
            // Sets the exact end state, so the result doesn't depend on the last frame's progress
            // or rounding.
            screen->setGeometry(to);
            if (fade)
                setAlpha(screen, 1);
        }
        transition->completeTransition(true);
    });
}

namespace {

// Lets the screen fill its container and makes a new animator per direction, since an animator
// holds the direction and clock of a single run.
class SlideInPresentation : public CustomPresentation {
public:
    QRect frameOfPresentedView(const QWidget& container) const override { return container.rect(); }
    std::unique_ptr<PresentationAnimator> animator(bool presenting) override
    {
        return std::make_unique<SlideInTransition>(presenting);
    }
};

} // namespace

// ---- SettingsViewController

SettingsViewController::SettingsViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsViewController"));
    blur_ = addBlurBackground(this, kBlurStyle);
    std::vector<QPointer<SettingSubView>> pages;
    // This order fixes the stored index: 0 is Setting_Camera, 1 Settting_General, 2 Setting_more.
    // The pages start as hidden children of the controller, which owns them until one is moved
    // into detailView.
    for (SettingSubView* page : std::initializer_list<SettingSubView*>{new Setting_Camera, new Settting_General, new Setting_more}) {
        page->setParent(this);
        page->hide();
        pages.emplace_back(page);
    }
    settingViews = std::move(pages);
    // Reads settingViews to make one cell per page, so the pages must be in place first.
    setupCollectionView();
    setupDetailView();
    setupCloseButton();
}

SettingsViewController::~SettingsViewController() = default;

std::shared_ptr<CustomPresentation> SettingsViewController::presentation() { return std::make_shared<SlideInPresentation>(); }

void SettingsViewController::setupCollectionView()
{
    collectionView = new QWidget(this);
    collectionView->setAutoFillBackground(false);
    for (std::size_t row = 0; row < settingViews->size(); ++row) {
        auto* cell = new SettingCollectionViewCell(collectionView);
        cell->imageView->setPicture((*settingViews)[row]->menuIcon());
        cell->setSelected(int(row) == selectedSettingIndex && appeared_);
        connect(cell, &QAbstractButton::clicked, this, [this, row] { didSelectItem(int(row)); });
        cells_.push_back(cell);
    }
    apertureButton = new BundleImageButton(QSize(kApertureSize, kApertureSize),
                                           BundlePicture::symbol(QStringLiteral("camera.aperture"), 14), this);
    connect(apertureButton, &QAbstractButton::clicked, this, [this] { apertureButtonTapped(); });
}

void SettingsViewController::setupDetailView()
{
    detailView = new QWidget(this);
    detailView->setAutoFillBackground(false);
}

void SettingsViewController::setupCloseButton()
{
    closeButton = new BundleImageButton(QSize(kCloseSize, kCloseSize), BundlePicture::symbol(QStringLiteral("chevron.forward")), this);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });
}

// Places everything from the column's position: the aperture button sits centred above it and the
// detail area ends 20 before it. Widths and heights that could fall below zero on a small screen
// are held at 0. The shown page is resized here because no layout manages detailView.
void SettingsViewController::resizeEvent(QResizeEvent*)
{
    if (blur_)
        blur_->setGeometry(rect());
    const int columnX = width() - kColumnTrailing - kColumnWidth;
    const int columnY = height() / 2 + kColumnDrop - kColumnHeight / 2;
    collectionView->setGeometry(columnX, columnY, kColumnWidth, kColumnHeight);
    for (std::size_t row = 0; row < cells_.size(); ++row)
        cells_[row]->setGeometry(0, int(row) * (kCellHeight + kCellSpacing), kColumnWidth, kCellHeight);
    apertureButton->setGeometry(columnX + (kColumnWidth - kApertureSize) / 2, columnY - kCellSpacing - kApertureSize,
                                kApertureSize, kApertureSize);
    detailView->setGeometry(kDetailLeading, kDetailTop, std::max(0, columnX - 20 - kDetailLeading),
                            std::max(0, height() - kDetailTop));
    closeButton->setGeometry(width() - kCloseTrailing - kCloseSize, (height() - kCloseSize) / 2, kCloseSize, kCloseSize);
    if (SettingSubView* page = shownPage())
        page->setGeometry(detailView->rect());
}

// Finds the shown page by its parent, so there is no separate record to keep in step with
// showSettingDetail. Pages that were deleted are skipped.
SettingSubView* SettingsViewController::shownPage() const
{
    for (const QPointer<SettingSubView>& page : *settingViews)
        if (page && page->parentWidget() == detailView)
            return page;
    return nullptr;
}

// Reads the stored index and writes it back before checking it. An index outside the pages
// therefore stays stored, and neither the cells nor the detail area change.
void SettingsViewController::viewWillAppear()
{
    appeared_ = true;
    selectedSettingIndex = int(camera_settings::selectedSettingIndex());
    UserDefaults::standard().set(settings_keys::kSelectedSettingIndex, Value(std::int64_t(selectedSettingIndex)));
    if (selectedSettingIndex >= 0 && selectedSettingIndex < int(settingViews->size())) {
        selectCell(selectedSettingIndex);
        showSettingDetail(selectedSettingIndex);
    }
}

void SettingsViewController::selectCell(int row)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setSelected(int(i) == row);
}

// Rejects a bad row before anything is marked or stored, as showSettingDetail indexes the pages
// without a check of its own.
void SettingsViewController::didSelectItem(int row)
{
    if (row < 0 || row >= int(settingViews->size()))
        return;
    selectCell(row);
    selectedSettingIndex = row;
    UserDefaults::standard().set(settings_keys::kSelectedSettingIndex, Value(std::int64_t(row)));
    showSettingDetail(row);
}

// Moves whatever is in the detail area back to the controller, hidden but not deleted, so a page
// keeps its state until it is chosen again. The index must be valid; a page that no longer exists
// leaves the area empty.
void SettingsViewController::showSettingDetail(int index)
{
    log("showSettingDetail");
    // findChildren returns a separate list, so changing parents inside the loop doesn't disturb
    // it.
    for (QWidget* child : detailView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(this);
        child->hide();
    }
    SettingSubView* page = (*settingViews)[std::size_t(index)];
    if (!page)
        return;
    page->setupIfNeeded();
    page->setParent(detailView);
    page->setGeometry(detailView->rect());
    // Changing a widget's parent hides it, so the page has to be shown again after the move.
    page->show();
}

void SettingsViewController::apertureButtonTapped()
{
    log("Aperture button tapped");
    // The simulator is created inside the check, so without a navigator nothing is allocated and
    // the tap has no effect beyond the log.
    if (Navigator* navigator = Navigator::main())
        navigator->present(new CameraSimulator());
}

void SettingsViewController::closeButtonTapped()
{
    dismissScreen();
}

// Dismisses through the navigator if that presented this screen; otherwise, as when it stands in a
// plain window, the widget closes itself.
void SettingsViewController::dismissScreen()
{
    Navigator* navigator = Navigator::main();
    if (navigator && navigator->isPresented(this))
        navigator->dismiss(this);
    else
        QWidget::close();
}

// ---- AboutController

namespace {
// The about text.
const QString kAboutText;
} // namespace

AboutController::AboutController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutController"));
    textView = new QPlainTextEdit(this);
    textView->setReadOnly(true);
    textView->setPlainText(kAboutText);
    textView->setFont(Bundle::font(QStringLiteral("nn1050"), 14));
    // The layout keeps the text view at the widget's size, so no resize handler is needed.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textView);
}

} // namespace kiplo
