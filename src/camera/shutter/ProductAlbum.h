#pragma once
// The product album of the photo library ("KIPLO"): found by its title or created, then kept in
// the camera screen's `assetCollection`, and the type-level lookup by title that the screen's
// routine falls back on. Main thread.
//
// The library keeps one album per title, also for creations that race; each routine has at
// most one creation of its own under way, and an album held from before that the library no
// longer knows is looked up again.

#include "media/library/PhotoLibrary.h"

#include <optional>

namespace kiplo {

class ViewController;

// Nothing while the held album is still in the library; without photo-library access only a
// line. Otherwise the album by its title, or a creation whose album is then fetched by its
// identifier into `assetCollection` (`albumFound` says whether the creation succeeded). When
// that fetch finds nothing: "albumInit", the lookup by title, and this routine once more (one
// retry, so the two never call each other without end).
void albumCreate(ViewController& screen);

// The type-level album: found by exactly its title ("KIPLO"; "kiplo" is another album) and kept
// for the process; without it one creation is asked for, and a later call finds the new album.
void albumCreateByTitle();
// The album found by title (none until then); process-wide.
std::optional<media::Album>& albumCollection();

} // namespace kiplo
