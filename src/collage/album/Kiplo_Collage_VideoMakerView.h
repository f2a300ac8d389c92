#pragma once
// The album video collage maker: the photo strip on the left, the grid of the videos of the
// albums of one title on the right (each as its first frame; in a portrait window the strip
// above the grid). Nothing is played, composed or saved, and a click on a video does nothing.

#include "collage/album/AlbumMakerScreen.h"
#include "collage/album/Kiplo_Collage_PhotoPreview.h"
#include "collage/album/Kiplo_Collage_VideoList.h"

#include <QString>

namespace kiplo {

class Kiplo_Collage_VideoMakerView : public collage::AlbumMakerScreen, public Delegate_Kiplo_Collage_VideoList {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "Kiplo_Collage_VideoMakerView";

    explicit Kiplo_Collage_VideoMakerView(QWidget* parent = nullptr);

    // Presents a new maker for `albumName` over `from` through the main window's navigator.
    // Nullptr without a main window.
    static Kiplo_Collage_VideoMakerView* present(QWidget* from, const QString& albumName);

    QString albumName;
    Kiplo_Collage_PhotoPreview* collageView;
    Kiplo_Collage_VideoList* videoList;

protected:
    // Starts the fetch: each list received is appended to the grid's videos, then one reload is
    // queued; an error (logged) appends nothing and queues the reload.
    void setupLayout() override;
};

} // namespace kiplo
