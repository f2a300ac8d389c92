/*
 * Shows a window-modal Qt file dialog that starts in the photo library's folder and reports the
 * choice through a callback. One set of name patterns serves both the dialog's filters and the
 * test that sorts a picked path into image, video or unknown. Accepted files become results, with
 * an asset identifier where the library knows the file; a rejected dialog yields an empty list.
 * The signal handlers hold a bare pointer to the library, so the library must outlive the dialog.
 */
#include "media/library/PhotoPickerDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace kiplo::media {

namespace {
const QStringList kImagePatterns = {"*.jpg", "*.jpeg", "*.png", "*.heic", "*.heif", "*.dng", "*.tif", "*.tiff"};
const QStringList kVideoPatterns = {"*.mov", "*.mp4", "*.m4v", "*.avi", "*.mkv", "*.webm", "*.3gp"};

bool matches(const QString& path, const QStringList& patterns)
{
    // Rebuilds a pattern from the last suffix in lower case: "IMG_1.JPG" gives "*.jpg", which is
    // in the image list. A name without a suffix gives "*.", which matches neither list.
    const QString suffix = QStringLiteral("*.") + QFileInfo(path).suffix().toLower();
    return patterns.contains(suffix);
}
} // namespace

AssetMediaType PhotoPickerDialog::mediaTypeOf(const QString& path)
{
    if (matches(path, kImagePatterns))
        return AssetMediaType::image;
    if (matches(path, kVideoPatterns))
        return AssetMediaType::video;
    return AssetMediaType::unknown;
}

QFileDialog* PhotoPickerDialog::present(QWidget* parent, const PickerConfiguration& configuration,
                                        std::function<void(std::vector<PickerResult>)> completion, PhotoLibrary& library)
{
    const QString root = library.picturesFolder();
    QDir().mkpath(root);

    auto* dialog = new QFileDialog(parent, QObject::tr("Choose from Photos"), root);
    // Native dialogs may ignore the side bar places set below.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A limit of 0, or one above 1, allows several files here; the dialog itself knows no maximum,
    // so the count is cut in the handler below.
    dialog->setFileMode(configuration.selectionLimit == 1 ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);

    const QString images = QObject::tr("Images (%1)").arg(kImagePatterns.join(u' '));
    const QString videos = QObject::tr("Videos (%1)").arg(kVideoPatterns.join(u' '));
    switch (configuration.filter) {
    case PickerFilter::images:
        dialog->setNameFilters({images});
        break;
    case PickerFilter::videos:
        dialog->setNameFilters({videos});
        break;
    case PickerFilter::any:
        dialog->setNameFilters(
            {QObject::tr("Images and videos (%1)").arg((kImagePatterns + kVideoPatterns).join(u' ')), images, videos});
        break;
    }

    // The library and its albums first in the side bar, then the usual places.
    QList<QUrl> places{QUrl::fromLocalFile(root)};
    for (const Album& album : library.albums())
        places << QUrl::fromLocalFile(album.folderPath);
    places << QUrl::fromLocalFile(QDir::homePath());
    dialog->setSidebarUrls(places);

    // The flag is shared because both handlers own a copy of finish; whichever runs first blocks
    // the other, and the completion runs at most once.
    auto done = std::make_shared<bool>(false);
    auto finish = [completion, done](std::vector<PickerResult> picks) {
        if (*done)
            return;
        *done = true;
        if (completion)
            completion(std::move(picks));
    };
    const int limit = configuration.selectionLimit;
    PhotoLibrary* lib = &library;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [finish, limit, lib](const QStringList& files) {
        std::vector<PickerResult> picks;
        for (const QString& file : files) {
            // With a limit of 3 and five files chosen, the first three are kept. A limit of 0
            // skips the check.
            if (limit > 0 && int(picks.size()) >= limit)
                break;
            PickerResult r;
            r.filePath = QFileInfo(file).absoluteFilePath();
            r.mediaType = mediaTypeOf(file);
            if (auto asset = lib->assetForFile(r.filePath))
                r.assetIdentifier = asset->localIdentifier;
            picks.push_back(std::move(r));
        }
        finish(std::move(picks));
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [finish] { finish({}); });
    dialog->open();
    return dialog;
}

} // namespace kiplo::media
