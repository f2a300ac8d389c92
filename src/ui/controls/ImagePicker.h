#pragma once
// The photo-library picker for one image, bound to an optional platform image. The picker offers
// images only and one choice; it closes before anything is read. The picked file is read and
// decoded off the interface thread and the binding becomes the photo (its orientation tag kept
// as its orientation) on the main queue. A file that holds no readable photo (not a picture, cut
// short, larger than the decoder allows) leaves the binding as it was, with one line saying why;
// cancelling leaves it too.
//
// A picker with callbacks also tells when loading begins (a file was chosen and the dialog has
// closed) and when the pick has ended, exactly once per dialog: after a cancel, a failure, or
// the binding set. Its owner may prepare the photo on the worker (a scaled working copy) and say
// itself why a file gave no photo.

#include "gpu/PlatformImage.h"
#include "media/metadata/AssetProperties.h"
#include "ui/controls/Binding.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace kiplo {

// Why a chosen file gave no photo.
struct ImagePickFailure {
    enum class Kind {
        notAnImage, // its first bytes name no picture format
        loadFailed, // unreadable, cut short, too large, or refused by the decoder
        notPrepared // decoded, but the owner's preparation gave no picture
    };
    Kind kind;
    QString path;
    std::string reason; // the reader's words (loadFailed)
};

struct ImagePickCallbacks {
    // A file was chosen and its loading begins (main thread).
    std::function<void()> onSelectionStarted;
    // The pick has ended: cancelled, failed or delivered (main thread, once per dialog).
    std::function<void()> onSelectionCompleted;
    // Runs on the worker on the decoded photo before it is handed over; an empty result is a
    // failure (notPrepared). Must not touch interface state.
    std::function<gpu::PlatformImage(const gpu::PlatformImage&)> prepare;
    // Told instead of the picker's own line when a chosen file gave no photo (main thread).
    std::function<void(const ImagePickFailure&)> failed;
    // When given: told, just before the binding is set, when and where the photo was taken
    // (read on the worker with its pixels: media::photoOriginOfFile).
    std::function<void(const media::PhotoOrigin&)> origin;
};

class ImagePicker {
public:
    using Selection = Binding<std::optional<gpu::PlatformImage>>;

    // Opens the picker over `parent` and returns at once; the choice is loaded once the dialog
    // has closed.
    static QFileDialog* present(QWidget* parent, Selection selection, ImagePickCallbacks callbacks = {});
    // Reads `path` and sets the binding as above. With callbacks: started at once, completed last.
    static void load(const QString& path, Selection selection, ImagePickCallbacks callbacks = {});
};

} // namespace kiplo
