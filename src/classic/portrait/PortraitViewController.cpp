/*
 * Builds the editor's widgets in the constructor and the rest in viewDidLoad(), which needs
 * camera_ and the images in place first; present() keeps that order. Clicks reach the touch_
 * methods: the tab ones swap the dials and the film container through filterFade_, whose value is
 * also the tab state, and Save starts the edited photo's save before the untouched shot's. Work
 * that comes back later is tied to lifetime_, so a callback arriving after the editor is gone does
 * nothing. Closing drops editView and the images, so methods that use them test them first.
 */
#include "classic/portrait/PortraitViewController.h"

#include "classic/portrait/PortraitEditView.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "film/PortraitFilmPanel.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

namespace kiplo {

namespace {

constexpr int kColumn = int(PortraitEditView::kColumnWidth);
constexpr int kTabTop = 8;
constexpr int kTabHeight = 36;
constexpr int kButtonHeight = 40;

// The "ORIGINAL" switch: a title and a track with its knob, red while on.
class OriginalSwitch : public PaintedButton {
public:
    explicit OriginalSwitch(QWidget* parent)
        : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent)
    {
        setCheckable(true);
        setText(QStringLiteral("ORIGINAL"));
    }

private:
    void paintFace(QPainter& p, const QRectF& frame) const
    {
        p.setPen(Qt::white);
        p.setFont(KiploViewTheme::font(13));
        p.drawText(QRectF(0, 0, frame.width() - 56, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        const QRectF track(frame.width() - 52, (frame.height() - 28) / 2, 48, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? KiploTheme::red() : QColor(60, 60, 60));
        p.drawRoundedRect(track, 14, 14);
        p.setBrush(Qt::white);
        // The knob, 24 wide, keeps a margin of 2 at both ends: measured from the track's left it
        // starts at 2 when off and at 48 − 26 = 22 when on, ending at 46 of 48.
        const double knobX = isChecked() ? track.right() - 26 : track.left() + 2;
        p.drawEllipse(QRectF(knobX, track.top() + 2, 24, 24));
    }
};

} // namespace

PortraitViewController::PortraitViewController(QWidget* parent)
    : QWidget(parent), filterFade_(std::make_unique<ClockValue>(0))
{
    setObjectName(QStringLiteral("PortraitViewController"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    editWrapperView = new QWidget(this);
    editWrapperView->setObjectName(QStringLiteral("editWrapperView"));
    effectBtn = new EditMenuButton2(QStringLiteral("EFFECT"), this);
    filterBtn = new EditMenuButton2(QStringLiteral("FILM"), this);
    for (EditMenuButton2* tab : {effectBtn, filterBtn})
        tab->setTitleFont(KiploViewTheme::font(12));
    filterView = new QWidget(this);
    filterView->setObjectName(QStringLiteral("filterView"));
    filmPanel_ = new PortraitFilmPanel(filterView);
    // The film container starts hidden: the effect tab is the one shown selected.
    setAlpha(filterView, 0);
    filterFade_->setFrame([this] { setAlpha(filterView, filterFade_->value()); });
    originalSaveSwitch = new OriginalSwitch(this);
    auto* save = new StyledButton(QStringLiteral("SAVE"), this);
    save->setBackgroundColor(KiploTheme::red());
    save->setCornerRadius(4);
    save->setTitleFont(KiploViewTheme::font(14));
    saveButton = save;
    auto* close = new StyledButton(QStringLiteral("CLOSE"), this);
    close->setBorder(QColor::fromRgbF(1, 1, 1, 0.6f), 0.5);
    close->setCornerRadius(4);
    close->setTitleFont(KiploViewTheme::font(14));
    closeButton = close;
    connect(effectBtn, &QAbstractButton::clicked, this, [this] { touch_effectBtn(); });
    connect(filterBtn, &QAbstractButton::clicked, this, [this] { touch_filterBtn(); });
    connect(saveButton, &QAbstractButton::clicked, this, [this] { touch_save(); });
    connect(closeButton, &QAbstractButton::clicked, this, [this] { touch_close(); });
    connect(originalSaveSwitch, &QAbstractButton::toggled, this, [this] { originalSaveSwitchChanged(); });
}

// Ends the lifetime before anything is torn down, since pending callbacks capture this and check
// it; the frame callback goes too, as it writes to filterView.
PortraitViewController::~PortraitViewController()
{
    lifetime_.end();
    filterFade_->setFrame({});
}

PortraitViewController* PortraitViewController::present(const gpu::PlatformImage& image, const gpu::Image& mask,
                                                        std::shared_ptr<PortraitCamera> camera)
{
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        log("⚠️ [PortraitViewController] No window to present the portrait editor in");
        return nullptr;
    }
    return present(*navigator, image, mask, std::move(camera));
}

PortraitViewController* PortraitViewController::present(Navigator& navigator, const gpu::PlatformImage& image,
                                                        const gpu::Image& mask, std::shared_ptr<PortraitCamera> camera)
{
    auto* editor = new PortraitViewController;
    // A null photo or an empty matte leaves its optional unset, which viewDidLoad() and the
    // hand-over test; without a photo no hand-over is scheduled.
    if (!image.isNull())
        editor->originImage = image;
    if (!mask.isEmpty())
        editor->maskImage = mask;
    // The shot this editor keeps, as it is now.
    editor->camera_ = std::move(camera);
    if (editor->camera_)
        editor->shot = editor->camera_->lastPortraitShot();
    if (!editor->shot)
        log("📸 [PortraitViewController] No portrait shot file: the original cannot be kept");
    editor->navigator_ = &navigator;
    navigator.present(editor, QStringLiteral("PortraitViewController"));
    editor->viewDidLoad();
    return editor;
}

// ---- loading

void PortraitViewController::viewDidLoad()
{
    // A second run would create another edit panel and schedule a second hand-over.
    if (loaded_)
        return;
    loaded_ = true;
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.contains(key_portraitOriginalSave))
        defaults.set(key_portraitOriginalSave, Value(false));
    {
        // Anything but a stored Boolean reads as off.
        const QSignalBlocker quiet(originalSaveSwitch);
        // With signals let through, toggled would run originalSaveSwitchChanged() and write to the
        // settings while merely loading from them.
        originalSaveSwitch->setChecked(defaults.optionalBool(key_portraitOriginalSave).value_or(false));
    }
    for (EditMenuButton2* tab : {effectBtn, filterBtn}) {
        tab->selectedBorderColor = QColor(Qt::white);
        tab->borderColor = QColor::fromRgbF(1, 1, 1, 0);
    }
    styleTabs(false);
    editView = new PortraitEditView(camera_, editWrapperView);
    editView->setGeometry(editWrapperView->rect());
    editView->show();
    editView->setup();
    layoutViews();
    if (originImage) {
        // Close may come within the delay and clears the panel and the images, so the callback
        // tests them again; the test also covers a photo that came without a matte.
        runOnMainAfter(lifetime_, kHandOverDelay, [this] {
            if (!editView || !originImage || !maskImage) {
                log("📸 [PortraitViewController] No photo or matte to hand over");
                return;
            }
            editView->setPortraitImage(*originImage, *maskImage);
        });
    }
}

void PortraitViewController::layoutViews()
{
    const int w = width(), h = height();
    const int left = w - kColumn;
    editWrapperView->setGeometry(rect());
    if (editView)
        editView->setGeometry(editWrapperView->rect());
    // With a column of 220 the tabs are (220 − 16 − 6) / 2 = 99 wide: margins of 8 at the sides
    // and 6 between them.
    const int tabWidth = (kColumn - 16 - 6) / 2;
    effectBtn->setGeometry(left + 8, kTabTop, tabWidth, kTabHeight);
    filterBtn->setGeometry(left + 8 + tabWidth + 6, kTabTop, tabWidth, kTabHeight);
    // The film container starts at 52 and ends at h − 124, 8 above the switch: 624 high in a
    // window 800 high. In a window under 176 high the difference turns negative, hence the clamp
    // to 0.
    filterView->setGeometry(left, kTabTop + kTabHeight + 8, kColumn, std::max(0, h - (kTabTop + kTabHeight + 8) - 124));
    filmPanel_->setGeometry(filterView->rect());
    originalSaveSwitch->setGeometry(left + 12, h - 116, kColumn - 24, 32);
    saveButton->setGeometry(left + 8, h - 76, (kColumn - 22) / 2, kButtonHeight);
    closeButton->setGeometry(left + 14 + (kColumn - 22) / 2, h - 76, (kColumn - 22) / 2, kButtonHeight);
    for (QWidget* top : {static_cast<QWidget*>(effectBtn), static_cast<QWidget*>(filterBtn), filterView,
                         static_cast<QWidget*>(originalSaveSwitch), static_cast<QWidget*>(saveButton),
                         static_cast<QWidget*>(closeButton)})
        top->raise();
}

void PortraitViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

// ---- tabs

void PortraitViewController::styleTabs(bool filmSelected)
{
    filterBtn->applySelectedStyle(filmSelected);
    effectBtn->applySelectedStyle(!filmSelected);
}

double PortraitViewController::filterAlpha() const { return filterFade_->value(); }

void PortraitViewController::setFilterAlpha(double target)
{
    filterFade_->animateTo(target, AnimationCurve::easeOut(kTabFade));
}

// Hides the dials at once while the film container fades in over kTabFade; the dials belong to the
// edit panel, so they are reached through it.
void PortraitViewController::touch_filterBtn()
{
    // Only from the effect tab at rest: a tap during the fade does nothing.
    if (filterFade_->isAnimating() || filterAlpha() != 0)
        return;
    if (editView)
        for (QWidget* dial : {static_cast<QWidget*>(editView->apetureSlider), static_cast<QWidget*>(editView->blendSlider),
                              static_cast<QWidget*>(editView->beautySlider)})
            if (dial)
                setAlpha(dial, 0);
    styleTabs(true);
    setFilterAlpha(1);
}

void PortraitViewController::touch_effectBtn()
{
    // The mirror test: the fade must rest at exactly 1. It compares for equality, so it relies on
    // the animation ending on its target value itself, not near it.
    if (filterFade_->isAnimating() || filterAlpha() != 1)
        return;
    if (editView)
        for (QWidget* dial : {static_cast<QWidget*>(editView->apetureSlider), static_cast<QWidget*>(editView->blendSlider),
                              static_cast<QWidget*>(editView->beautySlider)})
            if (dial)
                setAlpha(dial, 1);
    styleTabs(false);
    setFilterAlpha(0);
}

void PortraitViewController::originalSaveSwitchChanged()
{
    const bool on = originalSaveSwitch->isChecked();
    UserDefaults::standard().set(key_portraitOriginalSave, Value(on));
    if (editView)
        editView->showNotice(on ? QStringLiteral("Save with original") : QStringLiteral("Save only Edited Photo"), false);
}

// ---- save

void PortraitViewController::touch_save()
{
    // False means there was no photo or matte to render, and then the original is not added
    // either. After true the original is added without waiting for the outcome of the edited
    // photo's save.
    if (!editView || !editView->saveImage())
        return;
    if (originalSaveSwitch->isChecked())
        saveOriginal();
}

void PortraitViewController::saveOriginal()
{
    if (!shot) {
        log("📸 [PortraitViewController] No portrait shot file: the original is not kept");
        return;
    }
    // The callback works on its own copy of the shot and tests owner before touching this, as the
    // permission answer may come after the editor is gone.
    const PortraitShot kept = *shot;
    const OwnerGuard owner(lifetime_);
    media::PhotoLibrary::requestAuthorization([this, owner, kept](media::PhotoAuthorizationStatus status) {
        if (!owner.alive())
            return;
        using Status = media::PhotoAuthorizationStatus;
        if (status != Status::authorized && status != Status::limited)
            return originalFailed("Photo library access not authorized");
        media::AssetCreationOptions options; // outside any album
        options.creationDate = kept.taken;
        // Where the shot was taken, only while tagging is on and a fix is held now.
        const bool fix = LocationUpdateManager::sharedExists() && LocationUpdateManager::shared().location.has_value();
        // The location written is the one stored with the shot, not the manager's current one,
        // which is tested for presence and nothing more. sharedExists() is asked first, so
        // shared() is not reached when there is no manager.
        if (camera_settings::locationTagging() && fix)
            options.location = kept.location;
        media::PhotoLibrary::shared().addImageData(
            kept.data, options,
            [this, owner](std::optional<media::Asset> asset, std::optional<media::PhotoLibraryError> error) {
                if (!owner.alive())
                    return;
                // A missing asset counts as a failure even without an error, with a fixed reason
                // in place of the description. Past this point the asset is present, which reading
                // filePath below depends on.
                if (!asset || error) {
                    const std::string reason =
                        error ? error->description.toStdString() : std::string("The photo library did not keep the photo");
                    log("Error occurred while saving photo to photo library: " + reason);
                    return originalFailed(reason);
                }
                log("📸 [PortraitViewController] The original is in the photo library");
                if (originalSaved)
                    originalSaved(asset->filePath, std::nullopt);
            });
    });
}

// Ends both failed paths, refused access and a failed library save: the alert opens first, then
// originalSaved hears the reason with no file.
void PortraitViewController::originalFailed(const std::string& reason)
{
    AlertOverlay::present(this, QStringLiteral("Save failed"), QString::fromStdString(reason),
                          {{QStringLiteral("OK"), AlertOverlay::Role::cancel, {}}});
    if (originalSaved)
        originalSaved(std::nullopt, reason);
}

// ---- close

void PortraitViewController::touch_close()
{
    if (closing_)
        return;
    closing_ = true;
    if (editView) {
        // The panel is cleared while still whole, hidden right away and deleted from the event
        // loop. Nulling the pointer makes the other methods skip it in the meantime.
        editView->clear();
        editView->hide();
        editView->deleteLater();
        editView = nullptr;
    }
    outputImage.reset();
    originImage.reset();
    maskImage.reset();
    // The camera under it hears from the navigator that it is uncovered.
    const auto finished = [done = closed] {
        // The lambda holds its own copy of closed, because it may run once the editor and its
        // members are gone; a callback assigned to closed after this moment is not heard.
        if (done)
            done();
    };
    // A presented editor leaves through the navigator, which is given finished to call; otherwise
    // the editor hides, schedules its own deletion and calls it here.
    if (navigator_ && navigator_->isPresented(this))
        return navigator_->dismiss(this, finished);
    hide();
    deleteLater();
    finished();
}

} // namespace kiplo
