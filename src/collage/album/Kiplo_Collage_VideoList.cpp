/*
 * Constructs the video grid, adding nothing to the base grid's setup.
 */
#include "collage/album/Kiplo_Collage_VideoList.h"

namespace kiplo {

Kiplo_Collage_VideoList::Kiplo_Collage_VideoList(QWidget* parent) : collage::AlbumAssetGrid(parent) {}

} // namespace kiplo
