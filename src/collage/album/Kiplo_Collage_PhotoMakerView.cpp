/*
 * Joins the strip and the album grid into one screen and carries each picked picture from the grid
 * to the strip. present creates the screen, and setupLayout then places the panes, loads the album
 * and registers the screen as the grid's delegate, so later picks arrive in didSelectImage.
 */
#include "collage/album/Kiplo_Collage_PhotoMakerView.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/ui/Navigator.h"

namespace kiplo {

Kiplo_Collage_PhotoMakerView::Kiplo_Collage_PhotoMakerView(QWidget* parent)
    : collage::AlbumMakerScreen(parent), collageView(new Kiplo_Collage_PhotoPreview(this)),
      photoList(new Kiplo_Collage_PhotoList(this))
{
    setObjectName(QString::fromLatin1(kScreenName));
    collageView->hide();
    photoList->hide();
}

Kiplo_Collage_PhotoMakerView* Kiplo_Collage_PhotoMakerView::present(QWidget* from, const QString& albumName)
{
    Navigator* navigator = collage::navigatorPresentingOver(from);
    if (!navigator) {
        log("❌ [Kiplo_Collage_PhotoMakerView] no window to present from");
        return nullptr;
    }
    auto* screen = new Kiplo_Collage_PhotoMakerView();
    // Set before presenting, because setupLayout reads it once, when the screen is first shown.
    screen->albumName = albumName;
    navigator->present(screen, QString::fromLatin1(kScreenName));
    return screen;
}

void Kiplo_Collage_PhotoMakerView::setupLayout()
{
    placePanes(collageView, photoList);
    photoList->loadAlbum(albumName.toStdString());
    photoList->delegate.set(this);
}

void Kiplo_Collage_PhotoMakerView::didSelectImage(const gpu::PlatformImage& image)
{
    Kiplo_GpuContextHelper& helper = Kiplo_GpuContextHelper::shared();
    const gpu::Image picture = makeRenderImage(image);
    // Read on arrival: if another slot was tapped while the picture was loading, the picture goes
    // to that one.
    gpu::ImageView* slot = collageView->activeImageView;
    if (picture.isEmpty() || !slot)
        return;
    slot->setContext(helper.context());
    slot->setContentMode(gpu::ContentMode::AspectFill);
    slot->setImage(picture);
}

} // namespace kiplo
