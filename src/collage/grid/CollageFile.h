#pragma once
// Collages saved and shared: the finished image written as a JPEG file into
// "<documents>/Collages", and the share action that renders the view model's collage, saves it
// and hands the file on. The grid collage screen's saveImageToFile and exportAndShare call these.

#include "gpu/PlatformImage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kiplo {
class CollageViewModel;
}

namespace kiplo::collage {

// "<documents>/Collages".
QString collagesFolder();

// The name of the attempt-th candidate (from 1) for a collage saved at `seconds` since 1970:
// "collage_<seconds>.jpg", then "collage_<seconds>-2.jpg", "collage_<seconds>-3.jpg" …
QString collageFileName(std::int64_t seconds, int attempt);

// Writes `image` as a JPEG at quality 0.95 (its own pixel size, no metadata) under the first free
// name for the current second in the collages folder (made when missing), and returns its path.
// The data is written and synced under a hidden name, then renamed to the free name, so the
// folder never holds an empty or partial collage: a failed write (a full disk) leaves nothing, a
// kill only the hidden file (removeCutCollages); a folder made for it stays. Logs "✅ Collage saved to: <path>" and
// "📊 File size: <KiB> KB"; on failure one line ("❌ Failed to access documents directory",
// "❌ Failed to convert image to JPEG data", "❌ Error saving collage to file: <reason>") and none.
// Blocking; any thread.
std::optional<QString> saveImageToFile(const gpu::PlatformImage& image);
// The same for a save at `secondsSince1970`.
std::optional<QString> saveImageToFile(const gpu::PlatformImage& image, std::int64_t secondsSince1970);

// What saves cut short by a kill left in the collages folder: the hidden file of a save whose
// process is gone, and from earlier versions an empty "collage_….jpg" (its name reserved before
// the data came) or a save's temporary "collage_….jpg.XXXXXX". One line each; links and other
// files stay. At a start, off the interface thread.
void removeCutCollages();

// The share action. On the main thread: copies the model's state, then renders, encodes and
// writes on a worker, and calls onShare(path) on the main thread while the model lives. Without a
// photo in any slot only the export's line is logged; when rendering fails nothing more happens;
// when saving fails, "❌ Failed to save collage image to file" and onShare is not called. The
// model's isSharing holds while one runs; a call meanwhile does nothing. The model is not
// changed otherwise.
void exportAndShare(CollageViewModel& viewModel, std::function<void(const QString& path)> onShare);

} // namespace kiplo::collage
