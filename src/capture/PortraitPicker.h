#pragma once
// A multi-photo picker's delegate that reads the first chosen asset once the picker has closed:
// its full-resolution size, its file in the photo library and, for a photo taken in portrait
// mode, the portrait matte stored in that file, turned as the photo is shown. Nothing in the
// system consumes the matte; `matteLoaded` tells whoever listens.
//
// Threads: the picker's answers on the main thread; the file work on a worker; `matteLoaded`
// on the main thread.

#include "gpu/PlatformImage.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/MainThreadHop.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace kiplo::capture {

class PortraitPicker {
public:
    PortraitPicker() = default;
    PortraitPicker(const PortraitPicker&) = delete;
    PortraitPicker& operator=(const PortraitPicker&) = delete;

    // The picker's records of the chosen assets.
    std::vector<media::PickerResult> selectedAssets;
    // The matte of the first chosen asset once it is read (none when there is none). Main thread.
    std::function<void(std::optional<gpu::PlatformImage>)> matteLoaded;

    // The picker's choice: kept; true, the picker may close.
    bool didFinishPicking(std::vector<media::PickerResult> results);
    // The picker has closed.
    void pickerDidClose() { loadFirstAsset(); }
    // Reads the first chosen asset on a worker; nothing without one.
    void loadFirstAsset();

    // The file of a library asset: an image's or a video's own file (completion on a worker; none
    // when the file is gone); for any other media type nothing is asked and the completion never
    // runs.
    static void requestFileURL(const media::Asset& asset, std::function<void(std::optional<QString>)> completion);
    // The portrait matte stored in the photo at `url`, turned by its EXIF orientation (Gray8,
    // upright); none with a line for a photo without a matte, without an orientation entry, or
    // whose matte is damaged or too large. Any thread.
    static std::optional<gpu::PlatformImage> loadPortraitMatte(const QString& url);

private:
    Lifetime lifetime_;
};

} // namespace kiplo::capture
