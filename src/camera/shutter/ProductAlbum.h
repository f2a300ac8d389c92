#pragma once
// The product album of the photo library ("KIPLO"): found by its title or created, then kept
// in the camera screen's `assetCollection`. Main thread.

namespace kiplo {

class ViewController;

// Does nothing while the album is known or the photo library is neither authorised nor
// limited. The library's answer arrives on the main queue: `albumFound` records whether it
// succeeded, `assetCollection` keeps the album.
void albumCreate(ViewController& screen);

} // namespace kiplo
