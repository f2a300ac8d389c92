/*
 * Stacks two editing screens in one frame and shows one of them by opacity, which also tells the
 * share button whose result to export. A picture reaches the image editor by two paths: from the
 * selector through selectImage, which waits kHandOverSeconds, or from picked files through
 * didFinishPicking, which reads on a worker and ends in applyPickedImage. Both deliver late, so
 * both test closed_ before they hand the picture over. touch_close sets that flag for good after
 * releasing the editor's images.
 */
#include "classic/imageedit/EditViewController.h"

#include "classic/imageedit/ImageEditViewController.h"
#include "collage/layer/CollageMakeViewController.h"
#include "effectview/photo/ImageAsset.h"
#include "gpu/PhotoReader.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace kiplo {

namespace {

constexpr int kColumnWidth = 56;

QAbstractButton* columnButton(const char* symbol, QWidget* parent)
{
    auto* button = new BundleImageButton(QSize(44, 44), BundlePicture::symbol(symbol, 22), parent);
    return button;
}

} // namespace

// mainView has to be initialised before the two containers that take it as parent; the order
// follows the member declarations in the header, not this list.
EditViewController::EditViewController(QWidget* parent)
    : QWidget(parent), mainView(new QWidget(this)), albumButton(columnButton("photo.on.rectangle", this)),
      collageButton(columnButton("square.grid.2x2", this)), shareButton(columnButton("square.and.arrow.up", this)),
      closeButton(columnButton("xmark", this)), imageEditView(new QWidget(mainView)),
      collageEditView(new QWidget(mainView))
{
    setObjectName(kScreenName);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    editor_ = new ImageEditViewController(imageEditView);
    // The collage mode holds the layer collage maker.
    collage_ = new CollageMakeViewController(collageEditView);
    connect(albumButton, &QAbstractButton::clicked, this, [this] { touch_album(); });
    connect(collageButton, &QAbstractButton::clicked, this, [this] { touch_collage(); });
    connect(shareButton, &QAbstractButton::clicked, this, [this] { shareButtonTapped(); });
    connect(closeButton, &QAbstractButton::clicked, this, [this] { touch_close(); });
    viewDidLoad();
}

EditViewController::~EditViewController()
{
    LiveInstance<EditViewController>::clear(this);
}

EditViewController* EditViewController::instance() { return LiveInstance<EditViewController>::get(); }

EditViewController* EditViewController::present(Navigator& navigator)
{
    auto* hub = new EditViewController;
    navigator.present(hub, kScreenName);
    return hub;
}

void EditViewController::viewDidLoad()
{
    LiveInstance<EditViewController>::set(this);
    setAlpha(imageEditView, 0);
    setAlpha(collageEditView, 0);
}

void EditViewController::layoutViews()
{
    const int w = width(), h = height();
    const int x = kColumnWidth;
    // A window 800 wide leaves 744 for the frame; one narrower than the column gives 0 instead of
    // a negative width.
    mainView->setGeometry(x, 0, std::max(0, w - x), h);
    imageEditView->setGeometry(0, 0, mainView->width(), h);
    collageEditView->setGeometry(0, 0, mainView->width(), h);
    editor_->setGeometry(0, 0, mainView->width(), h);
    if (collage_)
        collage_->setGeometry(0, 0, mainView->width(), h);
    const int size = 44;
    int y = 12;
    // Each step is 44 + 12, so the buttons sit at y = 12, 68, 124 and 180, with x = (56 - 44) / 2
    // = 6.
    for (QAbstractButton* b : {albumButton, collageButton, shareButton, closeButton}) {
        b->setGeometry((kColumnWidth - size) / 2, y, size, size);
        y += size + 12;
    }
}

void EditViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

// A spontaneous show comes from the window system, such as a restored window, and must not open
// the selector over the user's work.
void EditViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutViews();
    // Each appearance of the hub opens the selector (a sheet over it closing is none).
    if (!event->spontaneous())
        runOnMain(this, [this] { touch_album(); });
}

// ---- album and collage

void EditViewController::touch_album()
{
    imageSelectorDefault.completion =
        OwnerGuard(this).guard([this](std::shared_ptr<ImageAsset> asset) { selectImage(std::move(asset)); });
    imageSelectorDefault.present(this);
    // The switch doesn't wait for a pick: a cancelled selector still leaves the image editor in
    // front and the collage cleared.
    setAlpha(collageEditView, 0);
    setAlpha(imageEditView, 1);
    imageEditView->raise();
    if (collage_)
        collage_->clearCollage();
}

void EditViewController::selectImage(std::shared_ptr<ImageAsset> asset)
{
    log("imageSelectorDefault.selectImage");
    if (!asset) {
        log("imageSelectorDefault.selectImage asset == nil");
        return;
    }
    // The lambda's copy of the pointer keeps the asset alive through the wait, and closed_ is read
    // inside it because the hub can be closed meanwhile.
    runOnMainAfter(this, kHandOverSeconds, [this, asset] {
        log("imageSelectorDefault.selectImage showEditView");
        if (closed_ || !asset->originalRenderImage)
            return;
        editor_->phAsset = asset->asset;
        editor_->changeImage(*asset->originalRenderImage);
    });
}

void EditViewController::touch_collage()
{
    setAlpha(collageEditView, 1);
    setAlpha(imageEditView, 0);
    collageEditView->raise();
    if (collage_)
        collage_->presentPhotoPicker();
}

// ---- share

void EditViewController::shareButtonTapped()
{
    // There is no separate mode field: touch_collage sets this opacity to 1 and touch_album sets
    // it to 0.
    if (alpha(collageEditView) == 1) {
        if (collage_)
            collage_->saveAndShare();
        return;
    }
    // The overlay pointer doubles as the busy flag, so a second tap during a render starts
    // nothing.
    if (closed_ || !editor_->originalEditImage || shareOverlay_)
        return;
    // The full-size render runs on the editor's worker; the overlay takes every input meanwhile.
    shareOverlay_ = new ProgressOverlay("", ProgressOverlayStyle{}, this);
    shareOverlay_->present();
    editor_->renderShareJpeg([this](QByteArray jpeg, QSize size) {
        // The overlay goes before the empty check, so a failed render gives the hub back too. The
        // pointer is nulled by hand because deleteLater leaves the object alive for a while and
        // isSharing would stay true.
        if (shareOverlay_) {
            shareOverlay_->hide();
            shareOverlay_->deleteLater();
            shareOverlay_ = nullptr;
        }
        if (jpeg.isEmpty())
            return;
        ShareSheet* sheet = ShareSheet::present(this, ShareItem::data(jpeg, kShareFileName));
        if (shareHandler_)
            shareHandler_(sheet, jpeg, size);
    });
}

// ---- close

void EditViewController::touch_close()
{
    if (closed_)
        return;
    editor_->releaseImages();
    ImageEditViewController::clearInstance();
    closed_ = true;
    // Cleared before the dismissal, so instance() stops giving this hub before its screen starts
    // to go.
    LiveInstance<EditViewController>::clear(this);
    dismissScreen(this);
}

// ---- the system picker's result

void EditViewController::didFinishPicking(const std::vector<QString>& files)
{
    locationText.clear();
    // Counted up even for an empty result, so a cancelled pick also drops a load under way. Load 1
    // finishing after pick 2 finds 1 != 2 and is ignored.
    const int generation = ++pickGeneration_;
    if (files.empty())
        return;
    if (!closed_)
        editor_->phAsset.reset();
    const QString file = files.front();
    runOnWorker(
        OwnerGuard(this), [file] { return gpu::readPhoto(file); },
        [this, generation](Expected<gpu::PlatformImage, gpu::PhotoError> result) {
            // A later pick drops this one.
            if (generation != pickGeneration_)
                return;
            if (!result) {
                log("Couldn't load image with error: " + gpu::describe(result.error()));
                return;
            }
            applyPickedImage(*result);
        });
}

void EditViewController::applyPickedImage(const gpu::PlatformImage& image)
{
    log("image.imageOrientation : " + std::to_string(int(image.orientation())));
    const gpu::Image upright = gpu::Image::fromQImage(image.uprightBitmap());
    if (!closed_)
        editor_->changeImage(upright);
}

} // namespace kiplo
