#pragma once
// The album photo collage maker: the three-slot strip on the left, the grid of one album's
// assets on the right (in a portrait window the strip above the grid); a click on a grid cell
// puts that asset's picture into the active slot, replacing what it showed. The strip only shows
// the photos: nothing is composed or saved.

#include "collage/album/AlbumMakerScreen.h"
#include "collage/album/Kiplo_Collage_PhotoList.h"
#include "collage/album/Kiplo_Collage_PhotoPreview.h"

#include <QString>

namespace kiplo {

class Kiplo_Collage_PhotoMakerView : public collage::AlbumMakerScreen, public Delegate_Kiplo_Collage_PhotoList {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "Kiplo_Collage_PhotoMakerView";

    explicit Kiplo_Collage_PhotoMakerView(QWidget* parent = nullptr);

    // Presents a new maker for `albumName` over `from` through the main window's navigator (as a
    // popover, which the window shows over its whole content). Nullptr without a main window.
    static Kiplo_Collage_PhotoMakerView* present(QWidget* from, const QString& albumName);

    QString albumName;
    Kiplo_Collage_PhotoPreview* collageView;
    Kiplo_Collage_PhotoList* photoList;

    // The picked picture, made a GPU image (opaque), shown by the active slot in aspect fill. A
    // picture without a bitmap leaves the slot as it is.
    void didSelectImage(const gpu::PlatformImage& image) override;

protected:
    void setupLayout() override;
};

} // namespace kiplo
