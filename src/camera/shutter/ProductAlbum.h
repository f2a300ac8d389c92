#pragma once
// The product album of the photo library ("KIPLO"): found by its title or created, then kept as
// `assetCollection`, and the type-level lookup by title that the screen's routine falls back on.
// Main thread.
//
// The library keeps one album per title, also for creations that race; each routine has at
// most one creation of its own under way, and an album held from before that the library no
// longer knows is looked up again.

#include "media/library/PhotoLibrary.h"
#include "platform/MainThreadHop.h"

#include <optional>
#include <string>

namespace kiplo {

class ProductAlbum {
public:
    // The product album's exact title.
    static constexpr const char* albumTitle = "KIPLO";

    explicit ProductAlbum(OwnerGuard owner) : owner_(std::move(owner)) {}

    std::string albumName = albumTitle;
    std::optional<media::Album> assetCollection;
    bool albumFound = false;
    // A creation of the album is under way (one at a time).
    bool albumCreationPending = false;

    // Nothing while the held album is still in the library; without photo-library access only a
    // line. Otherwise the album by its title, or a creation whose album is then fetched by its
    // identifier into `assetCollection` (`albumFound` says whether the creation succeeded). When
    // that fetch finds nothing: "albumInit", the lookup by title, and this routine once more (one
    // retry, so the two never call each other without end).
    void albumCreate() { albumCreate(true); }

    // The type-level album: found by exactly its title ("KIPLO"; "kiplo" is another album) and
    // kept for the process; without it one creation is asked for, and a later call finds the new
    // album.
    static void albumCreateByTitle();
    // The album found by title (none until then); process-wide.
    static std::optional<media::Album>& albumCollection();

private:
    void albumCreate(bool mayRetry);

    OwnerGuard owner_;
};

} // namespace kiplo
