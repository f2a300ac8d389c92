/*
 * Shows a photo strip beside a grid of videos and fills the grid from the photo-library albums
 * that carry the chosen title. present() makes the screen and hands it the title, and
 * setupLayout() places the two panes and starts the fetch. Results reach the grid through the
 * video manager's list, which the callback extends before it queues a reload on the main thread.
 */
#include "collage/album/Kiplo_Collage_VideoMakerView.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"

namespace kiplo {

Kiplo_Collage_VideoMakerView::Kiplo_Collage_VideoMakerView(QWidget* parent)
    : collage::AlbumMakerScreen(parent), collageView(new Kiplo_Collage_PhotoPreview(this)),
      videoList(new Kiplo_Collage_VideoList(this))
{
    setObjectName(QString::fromLatin1(kScreenName));
    collageView->hide();
    videoList->hide();
}

Kiplo_Collage_VideoMakerView* Kiplo_Collage_VideoMakerView::present(QWidget* from, const QString& albumName)
{
    Navigator* navigator = collage::navigatorPresentingOver(from);
    if (!navigator) {
        log("❌ [Kiplo_Collage_VideoMakerView] no window to present from");
        return nullptr;
    }
    auto* screen = new Kiplo_Collage_VideoMakerView();
    // setupLayout() reads the title for its fetch, so it is set before the screen is presented.
    screen->albumName = albumName;
    navigator->present(screen, QString::fromLatin1(kScreenName));
    return screen;
}

void Kiplo_Collage_VideoMakerView::setupLayout()
{
    placePanes(collageView, videoList);
    const OwnerGuard owner(this);
    videoList->videoManager.fetchVideos(
        albumName.toStdString(),
        owner.guard([this, owner](std::optional<std::vector<media::Asset>> videos, std::optional<VideoListError> error) {
            if (error)
                log("❌ [Kiplo_Collage_VideoMakerView] " + error->localizedDescription);
            // The callback runs once for each album with the title, so lists are appended: two
            // albums of 3 and 5 videos leave 8 in the grid.
            if (videos)
                for (media::Asset& video : *videos)
                    videoList->videoManager.videos.push_back(std::move(video));
            runOnMain(owner, [this] { videoList->collectionView()->reloadData(); });
        }));
    videoList->delegate.set(this);
}

} // namespace kiplo
