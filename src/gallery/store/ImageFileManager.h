#pragma once
// The image files of the gallery store: display images, thumbnails and unprocessed originals,
// JPEG files in the Images, Thumbnails and Originals folders of the documents folder. Records
// name them; everything that writes, reads or deletes them comes here. Any thread.
//
// Names: "<UUID>.jpg" (Images), "thumb_<display name>" (Thumbnails), "orig_<UUID>.jpg"
// (Originals), UUIDs in upper case. Names of another form are refused (they would reach outside
// the folders or name files the store never wrote): logged and treated as missing. Files are
// written under a temporary name and renamed, so a failed write leaves nothing behind.
//
// A save's names are held from before their file is written until the save settles them (its
// record is stored, or the files are deleted): leftovers() never offers a held name. A save cut
// short by a kill leaves files no record names; the store removes them when it opens.

#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <QString>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class ImageFileManager {
public:
    // Longer side of a thumbnail in pixels, and its JPEG quality.
    static constexpr int kThumbnailSide = 300;
    static constexpr double kThumbnailQuality = 0.7;

    static ImageFileManager& shared();
    // Folders under `documentsDirectory`, created when missing.
    explicit ImageFileManager(const QString& documentsDirectory);

    const QString& imagesDirectory() const { return imagesDirectory_; }
    const QString& thumbnailsDirectory() const { return thumbnailsDirectory_; }

    void createDirectories();

    // Why a file was not saved: the picture gave no JPEG data, or the file could not be written
    // (the system's reason: "No space left on device", "Read-only file system").
    struct SaveError {
        enum class Kind { encoding, writing };
        Kind kind = Kind::encoding;
        std::string reason;
    };
    using Saved = Expected<std::string, SaveError>;

    // Each returns the new file's name, or why not (logged). Quality 0…1.
    Saved saveImage(const gpu::PlatformImage& image, double compressionQuality);
    Saved saveThumbnail(const gpu::PlatformImage& image, const std::string& imageFileName);
    Saved saveOriginal(const gpu::PlatformImage& image, double compressionQuality);
    // The same for JPEG bytes made already (`compressionQuality` is only logged).
    Saved saveImageData(const QByteArray& jpeg);
    Saved saveOriginalData(const QByteArray& jpeg, double compressionQuality);
    // The original when its bytes are those of the display image `imageFileName` saved just now:
    // a second name of that file (no second write), else `jpeg` written.
    Saved saveOriginalAs(const std::string& imageFileName, const QByteArray& jpeg, double compressionQuality);
    // A thumbnail's JPEG made beforehand (empty when the image gives none), and its file.
    static QByteArray thumbnailData(const gpu::PlatformImage& image);
    Saved saveThumbnailData(const QByteArray& data, const std::string& imageFileName);

    // The decoded image, or the empty image: nothing is logged for an absent name or an
    // undecodable file; a missing file is logged.
    gpu::PlatformImage loadImage(const std::optional<std::string>& fileName) const;
    gpu::PlatformImage loadThumbnail(const std::optional<std::string>& fileName) const;
    gpu::PlatformImage loadOriginal(const std::optional<std::string>& fileName) const;

    // Deletes one file from the folder its name points to (nothing for an absent name); its
    // name is settled.
    void deleteFiles(const std::optional<std::string>& fileName);
    // The save that wrote these files is over: their record is stored.
    static void settle(std::initializer_list<std::optional<std::string>> fileNames);

    // How old a file no record names must be before it counts as left over: far longer than
    // any save takes, so a save of another process is never cut from under it.
    static constexpr std::chrono::hours kLeftoverAge{1};
    // A file of the three folders under `documentsDirectory` that a cut-short save may have left.
    struct Leftover {
        QString path;         // absolute
        QString shownPath;    // "Images/<name>", for the log
        std::string name;     // the name a record would hold; empty for a save's temporary file
    };
    // Files of the store's name forms and their temporaries, older than `age` by their time of
    // change, none of them held by a save of this process.
    static std::vector<Leftover> leftovers(const QString& documentsDirectory, std::chrono::seconds age);

    // The file a name stands for (its folder chosen by its prefix); empty for a refused name.
    QString pathFor(const std::string& fileName) const;

    // The thumbnail's size for an upright image of `size`: the longer side 300, the aspect
    // kept (rounded to whole pixels, at least 1); small images are enlarged.
    static QSize thumbnailSize(QSize size);
    // True for names of the three forms the store writes (hex digits of either case).
    static bool isStoreFileName(const std::string& fileName);

private:
    enum class Folder { images, thumbnails, originals };
    static Folder folderOf(const std::string& fileName);
    const QString& directory(Folder folder) const;
    gpu::PlatformImage load(const std::optional<std::string>& fileName, Folder folder, const char* missingLine) const;
    // Writes `data` as `name` in the folder (made again when it went); the error text on failure.
    std::optional<QString> write(const QByteArray& data, Folder folder, const std::string& name) const;
    // Holds `name`, writes it and logs the outcome ("❌ <failure>: why", "✅ <success> …").
    Saved store(const QByteArray& data, Folder folder, const std::string& name, const char* failure) const;

    QString documentsDirectory_;
    QString imagesDirectory_;
    QString thumbnailsDirectory_;
    QString originalsDirectory_;
};

} // namespace kiplo
