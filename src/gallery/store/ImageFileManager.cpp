/*
 * Writes, reads and deletes the gallery's JPEG files in three folders under one documents
 * directory, and lists files that look abandoned. Saving goes through store(), which puts the
 * file's name on a process-wide hold before the bytes reach disk; a failed write releases the
 * hold, a successful one leaves it in place. The caller ends it later with settle() or
 * deleteFiles(), and until then leftovers() skips the name. A thumbnail's name is derived from its
 * image's name, while an original gets a UUID of its own. File names are matched against the
 * store's exact patterns before they become part of a path.
 */
#include "gallery/store/ImageFileManager.h"

#include "gpu/AreaScaler.h"

#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include <unistd.h>

namespace kiplo {

namespace {

// Neither prefix begins with a hex digit, so a prefixed name can't also pass as a plain image
// name.
constexpr const char* kThumbPrefix = "thumb_";
constexpr const char* kOrigPrefix = "orig_";

std::string newUuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// "<UUID>.jpg" with hex digits of either case.
bool isUuidJpeg(std::string_view s)
{
    // 32 hex digits and 4 hyphens; with ".jpg" a full name has 40 characters. The length is tested
    // first, which also keeps substr(kLength) from throwing on a short string.
    static constexpr size_t kLength = 36;
    if (s.size() != kLength + 4 || s.substr(kLength) != ".jpg")
        return false;
    for (size_t i = 0; i < kLength; ++i) {
        const char c = s[i];
        // The hyphens of the 8-4-4-4-12 grouping: 8, then 8+1+4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// substr cuts at the end of a short string, so a name shorter than the prefix compares unequal
// instead of throwing.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Two decimals of bytes over unit: 1572864 bytes with a unit of 1048576 gives "1.50".
std::string sizeText(qint64 bytes, double unit) { return QString::asprintf("%.2f", double(bytes) / unit).toStdString(); }

// The names saves of this process hold: written or about to be, no record stored yet.
class HeldNames {
public:
    void hold(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        names_.insert(name);
    }
    void settle(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        // Erases through an iterator so that one hold goes, not every equal one as erasing by
        // value would. A name that isn't held is ignored.
        if (auto it = names_.find(name); it != names_.end())
            names_.erase(it);
    }
    bool held(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        return names_.count(name) > 0;
    }

private:
    mutable std::mutex mutex_;
    // A multiset because one name can be held twice: two thumbnail saves for the same image both
    // use "thumb_" plus its name, and each hold needs its own settle.
    std::multiset<std::string> names_;
};

HeldNames& heldNames()
{
    static SharedInstance<HeldNames> instance;
    return instance.get();
}

// A QSaveFile's temporary file: the final name, a dot and six letters or digits.
std::optional<std::string> temporaryOf(const std::string& name)
{
    // The dot sits seventh from the end, and 8 characters is the least that leaves something
    // before it. A finished "<UUID>.jpg" has a hex digit at that place (index 33 of 40), so it
    // isn't taken for a temporary file.
    if (name.size() < 8 || name[name.size() - 7] != '.')
        return std::nullopt;
    for (size_t i = name.size() - 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return std::nullopt;
    return name.substr(0, name.size() - 7);
}

} // namespace

ImageFileManager& ImageFileManager::shared()
{
    static SharedInstance<ImageFileManager> instance([] { return std::make_unique<ImageFileManager>(Paths::documents()); });
    return instance.get();
}

ImageFileManager::ImageFileManager(const QString& documentsDirectory)
    : documentsDirectory_(documentsDirectory),
      imagesDirectory_(QDir(documentsDirectory).filePath(QStringLiteral("Images"))),
      thumbnailsDirectory_(QDir(documentsDirectory).filePath(QStringLiteral("Thumbnails"))),
      originalsDirectory_(QDir(documentsDirectory).filePath(QStringLiteral("Originals")))
{
    createDirectories();
}

void ImageFileManager::createDirectories()
{
    const std::pair<const QString*, const char*> folders[] = {
        {&imagesDirectory_, "📁 Created Images directory"},
        {&thumbnailsDirectory_, "📁 Created Thumbnails directory"},
        {&originalsDirectory_, "📁 Created Originals directory"},
    };
    for (const auto& [dir, line] : folders) {
        // Anything already at the path, whatever its kind, is left as it is and logs nothing.
        if (OwnFiles::kindOf(*dir) != OwnFiles::Kind::missing)
            continue;
        if (const QString why = Paths::createFolder(*dir); !why.isEmpty()) {
            log("❌ Failed to create directories: " + why.toStdString());
            // Stops at the first failure, leaving later folders unmade; write() tries again for
            // the folder it needs.
            return;
        }
        log(line);
    }
}

bool ImageFileManager::isStoreFileName(const std::string& name)
{
    if (startsWith(name, kThumbPrefix))
        return isUuidJpeg(std::string_view(name).substr(std::string_view(kThumbPrefix).size()));
    if (startsWith(name, kOrigPrefix))
        return isUuidJpeg(std::string_view(name).substr(std::string_view(kOrigPrefix).size()));
    return isUuidJpeg(name);
}

// Looks at the prefix alone, so anything unprefixed counts as an image. pathFor() checks the whole
// name before relying on it.
ImageFileManager::Folder ImageFileManager::folderOf(const std::string& name)
{
    if (startsWith(name, kThumbPrefix))
        return Folder::thumbnails;
    if (startsWith(name, kOrigPrefix))
        return Folder::originals;
    return Folder::images;
}

const QString& ImageFileManager::directory(Folder folder) const
{
    switch (folder) {
    case Folder::thumbnails: return thumbnailsDirectory_;
    case Folder::originals: return originalsDirectory_;
    case Folder::images: break;
    }
    return imagesDirectory_;
}

// Returns an empty string for a name outside the store's patterns. Those patterns admit no path
// separator, so a result always lies directly in one of the three folders.
QString ImageFileManager::pathFor(const std::string& fileName) const
{
    if (!isStoreFileName(fileName))
        return {};
    return QDir(directory(folderOf(fileName))).filePath(QString::fromStdString(fileName));
}

// Fits the longer side to kThumbnailSide and keeps the proportions. A 4000 x 3000 picture has
// ratio 1.33, so it becomes the full side wide and three quarters of it high; a square one takes
// the second branch with both sides full. An empty size gives an invalid QSize.
QSize ImageFileManager::thumbnailSize(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const double ratio = double(size.width()) / double(size.height());
    const double side = kThumbnailSide;
    // At least one pixel, since the short side of an extremely long picture would otherwise round
    // to 0.
    auto px = [](double v) { return std::max(1, int(std::lround(v))); };
    if (ratio > 1)
        return {kThumbnailSide, px(side / ratio)};
    return {px(side * ratio), kThumbnailSide};
}

// Returns nothing on success and the reason as text on failure.
std::optional<QString> ImageFileManager::write(const QByteArray& data, Folder folder, const std::string& name) const
{
    // A folder that went (or was never made: a read-only home) is made now, so the failure
    // names its cause rather than a missing folder.
    if (const QString why = Paths::createFolder(directory(folder)); !why.isEmpty())
        return why;
    return OwnFiles::saveFile(QDir(directory(folder)).filePath(QString::fromStdString(name)), data);
}

ImageFileManager::Saved ImageFileManager::store(const QByteArray& data, Folder folder, const std::string& name,
                                                const char* failure) const
{
    // The hold comes before the write, so there is no moment when the file is on disk and
    // leftovers() could list it as ownerless. On success it stays, and the caller owes a settle().
    heldNames().hold(name);
    if (auto error = write(data, folder, name)) {
        heldNames().settle(name);
        log(std::string("❌ ") + failure + ": " + error->toStdString());
        return unexpected(SaveError{SaveError::Kind::writing, error->toStdString()});
    }
    return name;
}

ImageFileManager::Saved ImageFileManager::saveImage(const gpu::PlatformImage& image, double compressionQuality)
{
    return saveImageData(image.jpegData(compressionQuality));
}

ImageFileManager::Saved ImageFileManager::saveImageData(const QByteArray& data)
{
    if (data.isEmpty()) {
        log("❌ Failed to convert image to JPEG data");
        return unexpected(SaveError{});
    }
    auto name = store(data, Folder::images, newUuidText() + ".jpg", "Failed to save image");
    if (name)
        log("✅ Saved image: " + *name + " - Size: " + sizeText(data.size(), 1048576.0) + " MB");
    return name;
}

ImageFileManager::Saved ImageFileManager::saveThumbnail(const gpu::PlatformImage& image, const std::string& imageFileName)
{
    // Checked before the picture is scaled and encoded, so a refused name costs no work.
    // saveThumbnailData() checks again because it can be called directly.
    if (!isUuidJpeg(imageFileName)) {
        log("⚠️ Refused file name: " + imageFileName);
        return unexpected(SaveError{SaveError::Kind::writing, "Refused file name: " + imageFileName});
    }
    return saveThumbnailData(thumbnailData(image), imageFileName);
}

// Gives empty data for a null or empty image, which saveThumbnailData() turns into an error.
QByteArray ImageFileManager::thumbnailData(const gpu::PlatformImage& image)
{
    const QSize target = thumbnailSize(image.pixelSize());
    if (image.isNull() || target.isEmpty())
        return {};
    // Reduce the stored pixels first (each thumbnail pixel the mean of the area it covers, read
    // once on every processor) and turn the small result upright: the same picture as turning
    // the full image, for a fraction of the work.
    const QSize stored = gpu::swapsAxes(image.orientation()) ? target.transposed() : target;
    // The target is measured upright but the bitmap is as stored. An upright 3000 x 4000 picture
    // stored as 4000 x 3000 has a target three quarters of the side wide; transposed, it matches
    // the stored layout and nothing is stretched.
    const QImage scaled = gpu::scaledByArea(image.bitmap(), image.bitmap().rect(), stored);
    return gpu::PlatformImage(scaled, 1.0, image.orientation()).jpegData(kThumbnailQuality);
}

ImageFileManager::Saved ImageFileManager::saveThumbnailData(const QByteArray& data, const std::string& imageFileName)
{
    if (!isUuidJpeg(imageFileName)) {
        log("⚠️ Refused file name: " + imageFileName);
        return unexpected(SaveError{SaveError::Kind::writing, "Refused file name: " + imageFileName});
    }
    if (data.isEmpty()) {
        log("❌ Failed to create thumbnail data");
        return unexpected(SaveError{});
    }
    auto name = store(data, Folder::thumbnails, kThumbPrefix + imageFileName, "Failed to save thumbnail");
    if (name)
        log("✅ Saved thumbnail: " + *name + " - Size: " + sizeText(data.size(), 1024.0) + " KB");
    return name;
}

ImageFileManager::Saved ImageFileManager::saveOriginal(const gpu::PlatformImage& image, double compressionQuality)
{
    return saveOriginalData(image.jpegData(compressionQuality), compressionQuality);
}

// The quality is used only in the log line; the data is already encoded.
ImageFileManager::Saved ImageFileManager::saveOriginalData(const QByteArray& data, double compressionQuality)
{
    if (data.isEmpty()) {
        log("❌ Failed to convert original image to JPEG data");
        return unexpected(SaveError{});
    }
    auto name = store(data, Folder::originals, kOrigPrefix + newUuidText() + ".jpg", "Failed to save original image");
    if (name)
        log("✅ Saved original image: " + *name + " - Size: " + sizeText(data.size(), 1048576.0)
            + " MB (Compression: " + toText(compressionQuality) + ")");
    return name;
}

// The bytes aren't compared with the file: jpeg must be what imageFileName holds, because when the
// link succeeds jpeg supplies only the logged size. Empty data or an unusable image name goes to
// saveOriginalData(), which reports the former and writes a separate file for the latter.
ImageFileManager::Saved ImageFileManager::saveOriginalAs(const std::string& imageFileName, const QByteArray& jpeg,
                                                        double compressionQuality)
{
    const QString image = isUuidJpeg(imageFileName) ? pathFor(imageFileName) : QString();
    if (jpeg.isEmpty() || image.isEmpty())
        return saveOriginalData(jpeg, compressionQuality);
    const std::string name = kOrigPrefix + newUuidText() + ".jpg";
    // A hard link shares the image's modification time, so a new original can already look old to
    // leftovers(). This hold is what keeps it off the list.
    heldNames().hold(name);
    // The display image's file is on disk already (written whole and synced): the original is a
    // second name of it. Whoever writes either later writes a new file, never into this one.
    const QString path = QDir(directory(Folder::originals)).filePath(QString::fromStdString(name));
    if (Paths::createFolder(directory(Folder::originals)).isEmpty()
        && ::link(QFile::encodeName(image).constData(), QFile::encodeName(path).constData()) == 0) {
        log("✅ Saved original image: " + name + " - Size: " + sizeText(jpeg.size(), 1048576.0)
            + " MB (Compression: " + toText(compressionQuality) + ")");
        return name;
    }
    // No link could be made, for instance on a file system without hard links. The unused name is
    // released and the bytes are written as a file of their own under a new UUID.
    heldNames().settle(name);
    return saveOriginalData(jpeg, compressionQuality);
}

// Gives a null image when there is no name, the name is refused or the file is missing. The folder
// is the caller's choice and isn't matched against the prefix, so a "thumb_" name passed to
// loadImage() is looked for in Images and reported missing.
gpu::PlatformImage ImageFileManager::load(const std::optional<std::string>& fileName, Folder folder,
                                          const char* missingLine) const
{
    if (!fileName)
        return {};
    if (!isStoreFileName(*fileName)) {
        log("⚠️ Refused file name: " + *fileName);
        return {};
    }
    const QString path = QDir(directory(folder)).filePath(QString::fromStdString(*fileName));
    if (!QFileInfo(path).isFile()) {
        log(missingLine + *fileName);
        return {};
    }
    return gpu::PlatformImage::fromFile(path);
}

gpu::PlatformImage ImageFileManager::loadImage(const std::optional<std::string>& fileName) const
{
    return load(fileName, Folder::images, "⚠️ Image file doesn't exist: ");
}

gpu::PlatformImage ImageFileManager::loadThumbnail(const std::optional<std::string>& fileName) const
{
    return load(fileName, Folder::thumbnails, "⚠️ Thumbnail file doesn't exist: ");
}

gpu::PlatformImage ImageFileManager::loadOriginal(const std::optional<std::string>& fileName) const
{
    return load(fileName, Folder::originals, "⚠️ Original file doesn't exist: ");
}

// Releases one hold per name given and skips absent ones. From then on leftovers() may list the
// file once it is old enough, so call this when a record refers to it or it is no longer wanted.
void ImageFileManager::settle(std::initializer_list<std::optional<std::string>> fileNames)
{
    for (const auto& name : fileNames)
        if (name)
            heldNames().settle(*name);
}

// Lists files older than age whose names this store could have written and this process doesn't
// hold. Nothing is deleted here.
std::vector<ImageFileManager::Leftover> ImageFileManager::leftovers(const QString& documentsDirectory,
                                                                    std::chrono::seconds age)
{
    struct FolderForm {
        const char* folder;
        const char* prefix;
    };
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    std::vector<Leftover> found;
    for (const auto& [folder, prefix] : {FolderForm{"Images", ""}, FolderForm{"Thumbnails", kThumbPrefix},
                                         FolderForm{"Originals", kOrigPrefix}}) {
        const QDir dir(QDir(documentsDirectory).filePath(QString::fromLatin1(folder)));
        // The store's own folders: one that is a link leads elsewhere and is left alone.
        if (OwnFiles::kindOf(dir.path()) != OwnFiles::Kind::folder)
            continue;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const std::string fileName = info.fileName().toStdString();
            const auto temporaryFor = temporaryOf(fileName);
            // A temporary file is judged by the final name it was meant for, so a write in
            // progress is covered by the hold on that name.
            const std::string name = temporaryFor.value_or(fileName);
            // Only names this store writes, in the folder it writes them to.
            if (!startsWith(name, prefix) || !isUuidJpeg(std::string_view(name).substr(std::strlen(prefix))))
                continue;
            if (info.lastModified().toUTC() > before || heldNames().held(name))
                continue;
            // The last member carries the store name only for a finished file; a temporary one has
            // none that a record could refer to.
            found.push_back({info.absoluteFilePath(), QString::fromLatin1(folder) + "/" + info.fileName(),
                             temporaryFor ? std::string() : name});
        }
    }
    return found;
}

// Deletes the single file the name stands for, not the thumbnail or original that goes with it. An
// original linked to a deleted image keeps its content, as the data lasts until its last name is
// removed.
void ImageFileManager::deleteFiles(const std::optional<std::string>& fileName)
{
    if (!fileName)
        return;
    // Released before the checks below, so the hold also ends when the file turns out to be
    // missing or can't be removed.
    heldNames().settle(*fileName);
    const QString path = pathFor(*fileName);
    if (path.isEmpty()) {
        log("⚠️ Refused file name: " + *fileName);
        return;
    }
    if (!QFileInfo::exists(path)) {
        log("⚠️ File doesn't exist: " + *fileName);
        return;
    }
    QFile file(path);
    if (file.remove())
        log("🗑️ Deleted file: " + *fileName);
    else
        log("❌ Failed to delete file " + *fileName + ": " + file.errorString().toStdString());
}

} // namespace kiplo
