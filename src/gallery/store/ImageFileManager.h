#pragma once
// The image files of the gallery store: display images, thumbnails and unprocessed originals,
// JPEG files in the Images, Thumbnails and Originals folders of the documents folder. Records
// name them; everything that writes, reads or deletes them comes here. Any thread.
//
// Names: "<UUID>.jpg" (Images), "thumb_<display name>" (Thumbnails), "orig_<UUID>.jpg"
// (Originals), UUIDs in upper case. Names of another form are refused (they would reach outside
// the folders or name files the store never wrote): logged and treated as missing. Files are
// written under a temporary name and renamed, so a failed write leaves nothing behind.

#include "gpu/PlatformImage.h"

#include <QString>

#include <optional>
#include <string>

namespace kiplo {

class ImageFileManager {
public:
    // Longer side of a thumbnail in pixels, and its JPEG quality.
    static constexpr int kThumbnailSide = 300;
    static constexpr double kThumbnailQuality = 0.7;

    static ImageFileManager& shared();
    // Folders under `documentsDirectory`, created when missing.
    explicit ImageFileManager(const QString& documentsDirectory);

    const QString& documentsDirectory() const { return documentsDirectory_; }
    const QString& imagesDirectory() const { return imagesDirectory_; }
    const QString& thumbnailsDirectory() const { return thumbnailsDirectory_; }
    const QString& originalsDirectory() const { return originalsDirectory_; }

    void createDirectories();

    // Each returns the new file's name, or nothing (logged) on failure. Quality 0…1.
    std::optional<std::string> saveImage(const gpu::PlatformImage& image, double compressionQuality);
    std::optional<std::string> saveThumbnail(const gpu::PlatformImage& image, const std::string& imageFileName);
    std::optional<std::string> saveOriginal(const gpu::PlatformImage& image, double compressionQuality);

    // The decoded image, or the empty image: nothing is logged for an absent name or an
    // undecodable file; a missing file is logged.
    gpu::PlatformImage loadImage(const std::optional<std::string>& fileName) const;
    gpu::PlatformImage loadThumbnail(const std::optional<std::string>& fileName) const;
    gpu::PlatformImage loadOriginal(const std::optional<std::string>& fileName) const;

    // Deletes one file from the folder its name points to (nothing for an absent name).
    void deleteFiles(const std::optional<std::string>& fileName);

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
    // Writes `data` as `name` in the folder; the error text on failure.
    std::optional<QString> write(const QByteArray& data, Folder folder, const std::string& name) const;

    QString documentsDirectory_;
    QString imagesDirectory_;
    QString thumbnailsDirectory_;
    QString originalsDirectory_;
};

} // namespace kiplo
