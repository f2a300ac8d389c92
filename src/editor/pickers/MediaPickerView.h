#pragma once
// The media picker: a "Select Media" button opening the photo picker for images and videos, and
// the loading of what is picked into the owner's list of `AlbumMediaItem`s, up to a count.
//
// Each new selection makes a `MediaPickerManager`, which loads every selected item in a task of
// its own on a shared worker queue: an item offering the generic image type is decoded (through
// the photo reader, at most kMaxPickedPixels), one offering the generic movie type is taken
// where it lies. The owner's list changes, and `onError` is called, on the main queue only, in
// the order the loads finish. The list only grows: an item equal to a listed one, or one past
// the count, is dropped.

#include "gpu/PlatformImage.h"
#include "platform/Published.h"
#include "ui/controls/Binding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QPushButton;

namespace kiplo {

// The generic content types an item is loaded as (exact matches), and the others it may offer.
inline constexpr const char* kImageContentType = "public.image";
inline constexpr const char* kMovieContentType = "public.movie";

// One picked item as the photo picker hands it over: its file, and the content types it can be
// loaded as.
struct PhotosPickerItem {
    QString filePath;
    std::optional<QString> itemIdentifier; // the library asset's, when the file is one
    std::vector<QString> supportedContentTypes;

    // The item of a file: its own type ("public.jpeg", "public.avi", ...), followed by the
    // generic image type for photos the reader decodes (JPEG, PNG, GIF, BMP) and the generic
    // movie type for movies (QuickTime, MPEG-4, M4V, 3GPP, AVI, Matroska, WebM). The file's
    // first bytes decide, as they decide for the readers; a file whose content is none of these
    // (or cannot be read) is known by its name: photos and movies as above (.mov, .mp4, .m4v),
    // other photos (HEIC, DNG, TIFF) and other files with their own type only.
    static PhotosPickerItem forFile(const QString& path, std::optional<QString> identifier = std::nullopt);
};

class AlbumMediaItem {
public:
    enum class Kind { image, video };

    // A picked photo, decoded. Its PNG encoding is hashed here, once (off the interface thread
    // where the loads make it).
    static AlbumMediaItem image(gpu::PlatformImage image);
    // A picked video where it lies.
    static AlbumMediaItem video(QUrl location);

    Kind kind() const { return kind_; }
    const gpu::PlatformImage& imageValue() const { return image_; }
    const QUrl& videoLocation() const { return location_; }

    // Images: equal when neither encodes as PNG, or both do with the same bytes. Videos: equal
    // locations. An image never equals a video.
    bool operator==(const AlbumMediaItem& other) const;

private:
    AlbumMediaItem() = default;

    Kind kind_ = Kind::image;
    gpu::PlatformImage image_;
    std::optional<QByteArray> pngDigest_; // none: no PNG encoding
    QUrl location_;
};

class MediaPickerManager : public std::enable_shared_from_this<MediaPickerManager> {
public:
    using MediaList = std::vector<AlbumMediaItem>;

    // Larger photos are refused (onError).
    static constexpr qint64 kMaxPickedPixels = 200'000'000;

    static std::shared_ptr<MediaPickerManager> make(Binding<MediaList> selectedMedia, int maxSelectedCount,
                                                    std::function<void()> onError);
    virtual ~MediaPickerManager() = default;

    const Binding<MediaList> selectedMedia;
    const int maxSelectedCount;
    const std::function<void()> onError;

    // Starts one load per item (each keeps the manager alive) and returns.
    virtual void handleSelection(const std::vector<PhotosPickerItem>& items);
    // Worker: one item as an image, then as a video.
    virtual void loadPickedImage(const PhotosPickerItem& item);
    virtual void loadPickedVideo(const PhotosPickerItem& item);
    // Main thread: adds the item unless the list holds an equal one or has reached the count.
    void appendMedia(const AlbumMediaItem& item);

protected:
    MediaPickerManager(Binding<MediaList> media, int maxCount, std::function<void()> error);

private:
    void failed();
};

class MediaPickerView : public QWidget {
    Q_OBJECT
public:
    MediaPickerView(Binding<MediaPickerManager::MediaList> selectedMedia, int maxSelectedCount,
                    std::function<void()> onError, QWidget* parent = nullptr);

    const Binding<MediaPickerManager::MediaList> selectedMedia;
    const int maxSelectedCount;
    const std::function<void()> onError;
    // The picker's current selection; each change after the first appearance starts a new
    // manager on it.
    Published<std::vector<PhotosPickerItem>> selectedItems;

    QPushButton* button() const { return button_; }
    // Opens the photo picker (images and videos, at most maxSelectedCount) and returns it; what
    // the user picks becomes the selection, a cancel leaves it.
    QFileDialog* openPicker();

private:
    QPushButton* button_;
    Cancellable selectionLink_;
};

} // namespace kiplo
