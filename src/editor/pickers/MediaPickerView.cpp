/*
 * Turns files chosen in the photo picker into entries of a media list owned by the caller. Picked
 * files are first described by content type, and storing them as the selection starts a
 * short-lived manager that loads them on worker threads. Results and failures return to the main
 * queue, where duplicates and entries beyond the limit are dropped. Since loads finish in their
 * own time, the list's order can differ from the order of picking.
 */
#include "editor/pickers/MediaPickerView.h"

#include "gpu/PhotoReader.h"
#include "media/video/MovieFormat.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/style/ViewStyle.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kiplo {

namespace {

struct ContentType {
    const char* suffix;
    const char* type;
    const char* generic; // null: offers no generic type
};

constexpr ContentType kContentTypes[] = {
    {"jpg", "public.jpeg", kImageContentType},
    {"jpeg", "public.jpeg", kImageContentType},
    {"png", "public.png", kImageContentType},
    {"gif", "com.compuserve.gif", kImageContentType},
    {"bmp", "com.microsoft.bmp", kImageContentType},
    {"heic", "public.heic", nullptr},
    {"heif", "public.heif", nullptr},
    {"dng", "com.adobe.raw-image", nullptr},
    {"tif", "public.tiff", nullptr},
    {"tiff", "public.tiff", nullptr},
    {"mov", "com.apple.quicktime-movie", kMovieContentType},
    {"mp4", "public.mpeg-4", kMovieContentType},
    {"m4v", "com.apple.m4v-video", kMovieContentType},
    {"txt", "public.plain-text", nullptr},
};

// The types of what a file's first bytes are: the photos the reader decodes and the movies it
// plays.
const char* photoType(gpu::PhotoFormat format)
{
    // There is no default case, so compilers that check enum switches can point out a new format.
    // Until it gets a case, such a format would be reported as BMP by the final return.
    switch (format) {
    case gpu::PhotoFormat::jpeg: return "public.jpeg";
    case gpu::PhotoFormat::png: return "public.png";
    case gpu::PhotoFormat::gif: return "com.compuserve.gif";
    case gpu::PhotoFormat::bmp: break;
    }
    return "com.microsoft.bmp";
}

const char* movieType(media::MovieContainer container)
{
    // Some of these containers, such as AVI and Matroska, have no suffix in the table above, so
    // they are recognised by content alone.
    switch (container) {
    case media::MovieContainer::quickTime: return "com.apple.quicktime-movie";
    case media::MovieContainer::mpeg4: return "public.mpeg-4";
    case media::MovieContainer::m4v: return "com.apple.m4v-video";
    case media::MovieContainer::threeGpp: return "public.3gpp";
    case media::MovieContainer::avi: return "public.avi";
    case media::MovieContainer::matroska: return "org.matroska.mkv";
    case media::MovieContainer::webm: break;
    }
    return "org.webmproject.webm";
}

bool offers(const PhotosPickerItem& item, const char* type)
{
    // Types are compared as exact strings, with no notion that public.jpeg is a kind of image;
    // that is why forFile adds the generic type beside the specific one.
    return std::any_of(item.supportedContentTypes.begin(), item.supportedContentTypes.end(),
                       [type](const QString& t) { return t == QLatin1String(type); });
}

} // namespace

// ---- PhotosPickerItem

PhotosPickerItem PhotosPickerItem::forFile(const QString& path, std::optional<QString> identifier)
{
    PhotosPickerItem item{path, std::move(identifier), {}};
    // What the file holds decides, as it decides for the readers; the name only where the content
    // is none of theirs (or cannot be read).
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(media::kMovieSniffBytes) : QByteArray();
    // Content wins over the name: a PNG saved as clip.mov becomes public.png with the generic
    // image type and is loaded as a photo.
    if (const auto photo = gpu::sniffPhotoFormat(head)) {
        item.supportedContentTypes = {QString::fromLatin1(photoType(*photo)), QString::fromLatin1(kImageContentType)};
        return item;
    }
    if (const auto movie = media::sniffMovieContainer(head)) {
        item.supportedContentTypes = {QString::fromLatin1(movieType(*movie)), QString::fromLatin1(kMovieContentType)};
        return item;
    }
    // Only the part after the last dot counts, in lower case, so trip.one.JPG is looked up as jpg.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const auto known = std::find_if(std::begin(kContentTypes), std::end(kContentTypes),
                                    [&](const ContentType& c) { return suffix == QLatin1String(c.suffix); });
    // An unknown or absent suffix still yields an item, but with a type that neither loader takes.
    if (known == std::end(kContentTypes)) {
        item.supportedContentTypes = {QStringLiteral("public.data")};
        return item;
    }
    item.supportedContentTypes.push_back(QString::fromLatin1(known->type));
    if (known->generic)
        item.supportedContentTypes.push_back(QString::fromLatin1(known->generic));
    return item;
}

// ---- AlbumMediaItem

AlbumMediaItem AlbumMediaItem::image(gpu::PlatformImage image)
{
    AlbumMediaItem item;
    item.kind_ = Kind::image;
    // The encoding has to be taken before the image is moved into the item below. Only its digest
    // is kept, so comparing two photos costs 32 bytes instead of two whole encodings.
    const QByteArray png = image.pngData();
    if (!png.isEmpty())
        item.pngDigest_ = QCryptographicHash::hash(png, QCryptographicHash::Sha256);
    item.image_ = std::move(image);
    return item;
}

AlbumMediaItem AlbumMediaItem::video(QUrl location)
{
    AlbumMediaItem item;
    item.kind_ = Kind::video;
    item.location_ = std::move(location);
    return item;
}

bool AlbumMediaItem::operator==(const AlbumMediaItem& other) const
{
    if (kind_ != other.kind_)
        return false;
    if (kind_ == Kind::video)
        return location_ == other.location_;
    // Compares optionals: two unset digests are equal, and an unset one differs from any set one.
    return pngDigest_ == other.pngDigest_;
}

// ---- MediaPickerManager

MediaPickerManager::MediaPickerManager(Binding<MediaList> media, int maxCount, std::function<void()> error)
    : selectedMedia(std::move(media)), maxSelectedCount(maxCount), onError(std::move(error))
{
}

std::shared_ptr<MediaPickerManager> MediaPickerManager::make(Binding<MediaList> selectedMedia, int maxSelectedCount,
                                                             std::function<void()> onError)
{
    // The constructor is protected, which rules out std::make_shared. The object must belong to a
    // shared_ptr because the loads call shared_from_this.
    return std::shared_ptr<MediaPickerManager>(
        new MediaPickerManager(std::move(selectedMedia), maxSelectedCount, std::move(onError)));
}

void MediaPickerManager::handleSelection(const std::vector<PhotosPickerItem>& items)
{
    // Every task holds its own copy of the item and a reference to the manager, which may have no
    // other owner once this returns. An item offering neither generic type ends without a result
    // or an error.
    for (const PhotosPickerItem& item : items)
        DispatchQueue::global(QoS::userInitiated).async([self = shared_from_this(), item] {
            if (offers(item, kImageContentType))
                self->loadPickedImage(item);
            else if (offers(item, kMovieContentType))
                self->loadPickedVideo(item);
        });
}

void MediaPickerManager::loadPickedImage(const PhotosPickerItem& item)
{
    gpu::PhotoReader reader = gpu::PhotoReader::fromFile(item.filePath);
    // The limit must be set before read, so that it applies to this decode.
    reader.setLargestPixels(kMaxPickedPixels);
    auto photo = reader.read();
    // Two outcomes count as failure: an error from the reader, and a read that succeeds but gives
    // a null picture.
    if (!photo || photo->isNull()) {
        log("❌ [MediaPickerManager] The picked image cannot be loaded: " +
            (photo ? std::string("no picture") : describe(photo.error())));
        failed();
        return;
    }
    // The item is built in the capture list, so the PNG encoding and hashing run on this worker
    // and the main queue only appends.
    MainQueue::async([self = shared_from_this(), media = AlbumMediaItem::image(std::move(*photo))] {
        self->appendMedia(media);
    });
}

void MediaPickerManager::loadPickedVideo(const PhotosPickerItem& item)
{
    const QFileInfo file(item.filePath);
    // The video is not decoded, only tested: the path must name a regular file that opens for
    // reading. The temporary QFile closes again at once.
    if (item.filePath.isEmpty() || !file.isFile() || !QFile(item.filePath).open(QIODevice::ReadOnly)) {
        log("❌ [MediaPickerManager] The picked video cannot be read: " + item.filePath.toStdString());
        failed();
        return;
    }
    // Videos are compared by location, so the path is made absolute. Symbolic links are not
    // resolved, and a file reached through a link counts as another video.
    AlbumMediaItem media = AlbumMediaItem::video(QUrl::fromLocalFile(file.absoluteFilePath()));
    MainQueue::async([self = shared_from_this(), media = std::move(media)] { self->appendMedia(media); });
}

// Runs once for each item that fails, so two unreadable files in one selection call onError twice.
void MediaPickerManager::failed()
{
    MainQueue::async([self = shared_from_this()] {
        if (self->onError)
            self->onError();
    });
}

// The list is read, checked and written back in separate steps, so this must stay on the main
// queue, where two finished loads cannot interleave. Dropped items do not call onError.
void MediaPickerManager::appendMedia(const AlbumMediaItem& item)
{
    const MediaList listed = selectedMedia.get();
    if (std::find(listed.begin(), listed.end(), item) != listed.end())
        return;
    MediaList list = selectedMedia.get();
    // Counts what is listed already, earlier selections included. With a limit of 3 and 2 items
    // listed, two new loads compete for one place and the first to finish gets it.
    if (int(list.size()) >= maxSelectedCount)
        return;
    list.push_back(item);
    selectedMedia.set(list);
}

// ---- MediaPickerView

MediaPickerView::MediaPickerView(Binding<MediaPickerManager::MediaList> media, int maxCount,
                                 std::function<void()> error, QWidget* parent)
    : QWidget(parent), selectedMedia(std::move(media)), maxSelectedCount(maxCount), onError(std::move(error)),
      button_(new QPushButton(Bundle::localizedString("Select Media"), this))
{
    button_->setFont(style::systemFont(17, QFont::DemiBold));
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet("QPushButton { color: #0a84ff; background: transparent; border: none; padding: 16px; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { openPicker(); });
    // The initial empty selection is skipped. Each later one gets a new manager, which no member
    // keeps; its running loads hold it until they are done.
    selectionLink_ = selectedItems.subscribeDropFirst([this](const std::vector<PhotosPickerItem>& items) {
        MediaPickerManager::make(selectedMedia, maxSelectedCount, onError)->handleSelection(items);
    });
}

QFileDialog* MediaPickerView::openPicker()
{
    media::PickerConfiguration configuration;
    configuration.filter = media::PickerFilter::any;
    // Limits this one selection only; the limit on the whole list is kept by appendMedia.
    configuration.selectionLimit = maxSelectedCount;
    auto picked = OwnerGuard(this).guard([this](std::vector<media::PickerResult> picks) {
        // A cancel arrives as an empty list and must not replace the selection.
        if (picks.empty())
            return;
        std::vector<PhotosPickerItem> items;
        for (const media::PickerResult& pick : picks)
            items.push_back(PhotosPickerItem::forFile(pick.filePath, pick.assetIdentifier));
        // This assignment is what starts the loading, through the subscription made in the
        // constructor.
        selectedItems = std::move(items);
    });
    return media::PhotoPickerDialog::present(this, configuration, std::move(picked));
}

} // namespace kiplo
