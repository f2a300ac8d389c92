/*
 * Shows a dialog for one or more items and writes them to disk or puts an image on the clipboard.
 * The buttons lead to saveAs or copy, and the file dialogs to saveTo or saveIntoFolder; the work
 * itself marks the sheet busy, gives a worker its own copies of the items and takes the result
 * back in a callback. Success goes through finishWith, which stores the outcome and closes the
 * sheet; a failure leaves it open with a message. The finished signal then reports the stored
 * outcome, which stays cancelled unless a save or copy succeeded.
 */
#include "ui/controls/ShareSheet.h"

#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/MainThreadHop.h"
#include "platform/OwnFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kiplo {

namespace {

// The suffix picks the filter, whatever its case: "a.JPEG" gives the JPEG filter, a name without a
// suffix gives one matching every file, and "clip.mov" gives "MOV (*.mov)".
QString nameFilterFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "jpg" || suffix == "jpeg")
        return QStringLiteral("JPEG (*.jpg *.jpeg)");
    if (suffix == "png")
        return QStringLiteral("PNG (*.png)");
    if (suffix.isEmpty())
        return QStringLiteral("* (*)");
    return QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix);
}

// The places a save may go: the Pictures folder, then the desktop's named folders that exist.
// The dialog's own defaults (the file system's root and the home folder) are not offered: under a private or throwaway home they show folders by meaningless
// names.
void offerPlaces(QFileDialog* dialog)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    QList<QUrl> places{QUrl::fromLocalFile(media::PhotoLibrary::defaultPicturesFolder())};
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        const QString canonical = QDir(folder).canonicalPath();
        // canonicalPath resolves links and is empty for a folder that does not exist, so a missing
        // place drops out here, as does one that resolves to the home folder itself.
        if (!canonical.isEmpty() && canonical != home && QFileInfo(canonical).isDir())
            places << QUrl::fromLocalFile(canonical);
    }
    dialog->setSidebarUrls(places);
}

bool isImageName(const QString& fileName)
{
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    // Only the name is looked at, never the contents. The formats Qt lists are lower case and
    // depend on the image plugins present, hence the lowered suffix above.
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

// Opening, writing and committing run in turn, and the first step that gives a reason stops the
// rest; an empty `why` at the end means that all of them succeeded.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    std::optional<QString> why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (!(why = OwnFiles::writeAll(file, bytes)))
        why = OwnFiles::commit(file);
    if (why) {
        if (error)
            *error = *why;
        // A cancelled QSaveFile can no longer be committed, and its temporary file is thrown away
        // when `file` goes out of scope.
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

ShareItem ShareItem::data(QByteArray bytes, QString fileName)
{
    ShareItem item;
    item.kind_ = Kind::data;
    item.bytes_ = std::move(bytes);
    item.fileName_ = std::move(fileName);
    return item;
}

ShareItem ShareItem::file(QString path)
{
    ShareItem item;
    item.kind_ = Kind::file;
    // Read before the move below, which leaves `path` in an unspecified state.
    item.fileName_ = QFileInfo(path).fileName();
    item.path_ = std::move(path);
    return item;
}

ShareItem ShareItem::image(gpu::PlatformImage image, QString fileName)
{
    ShareItem item;
    item.kind_ = Kind::image;
    item.image_ = std::move(image);
    item.fileName_ = std::move(fileName);
    return item;
}

bool ShareItem::mayHoldImage() const
{
    // An image is judged by its pixels, the other kinds by their file name alone. True can
    // therefore still end in a null image from loadImage, which the preview and copy both check
    // for.
    return kind_ == Kind::image ? !image_.isNull() : isImageName(fileName_);
}

bool ShareItem::writeTo(const QString& path, QString* error) const
{
    switch (kind_) {
    case Kind::data:
        return writeBytes(path, bytes_, error);
    case Kind::file: {
        // Saving a file onto its own path counts as done, with nothing read or written. The
        // absolute paths are compared without resolving links.
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(path_).absoluteFilePath())
            return true;
        QFile source(path_);
        if (!source.open(QIODevice::ReadOnly)) {
            if (error)
                *error = source.errorString();
            return false;
        }
        // The whole source is in memory before the destination is opened.
        return writeBytes(path, source.readAll(), error);
    }
    case Kind::image: {
        if (image_.isNull()) {
            if (error)
                *error = Bundle::localizedString(QStringLiteral("There is no image to save."));
            return false;
        }
        const bool png = QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0;
        const QByteArray encoded = png ? image_.pngData() : image_.jpegData(0.95);
        // Empty bytes count as a failed encoding, so no empty file is written in the image's
        // place.
        if (encoded.isEmpty()) {
            if (error)
                *error = Bundle::localizedString(QStringLiteral("The image could not be encoded."));
            return false;
        }
        return writeBytes(path, encoded, error);
    }
    }
    return false;
}

QImage ShareItem::loadImage() const
{
    switch (kind_) {
    case Kind::data:
        return gpu::PlatformImage::decode(bytes_).uprightBitmap();
    case Kind::file:
        return gpu::PlatformImage::fromFile(path_).uprightBitmap();
    case Kind::image:
        return image_.uprightBitmap();
    }
    return {};
}

QString ShareSheet::proposedPath(const QString& fileName)
{
    return freePath(media::PhotoLibrary::defaultPicturesFolder(), fileName);
}

QString ShareSheet::freePath(const QString& folderPath, const QString& fileName)
{
    const QDir folder(folderPath);
    const QFileInfo name(fileName);
    // completeBaseName keeps everything before the last dot: "a.b.jpg" splits into "a.b" and
    // ".jpg", so when that name is taken the next one tried is "a.b 2.jpg".
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : "." + name.suffix();
    QString candidate = folder.filePath(fileName);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = folder.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

ShareSheet* ShareSheet::present(QWidget* parent, ShareItem item, Completion completion)
{
    if (!parent)
        return nullptr;
    std::vector<ShareItem> items;
    items.push_back(std::move(item));
    return present(parent, std::move(items), std::move(completion));
}

ShareSheet* ShareSheet::present(QWidget* parent, std::vector<ShareItem> items, Completion completion)
{
    // Refusing an empty list here is what keeps item() valid: it returns the front of items_,
    // which is undefined for an empty vector.
    if (!parent || items.empty())
        return nullptr;
    auto* sheet = new ShareSheet(parent, std::move(items), std::move(completion));
    sheet->open();
    return sheet;
}

bool ShareSheet::canCopy() const { return items_.size() == 1 && items_.front().mayHoldImage(); }

ShareSheet::ShareSheet(QWidget* parent, std::vector<ShareItem> items, Completion completion)
    : QDialog(parent), items_(std::move(items)), completion_(std::move(completion))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(Bundle::localizedString(QStringLiteral("Share")));
    setObjectName(QStringLiteral("ShareSheet"));

    auto* layout = new QVBoxLayout(this);
    auto* preview = new QLabel(this);
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(160, 120);
    // item() is the first of the items, so with several the preview shows that one alone.
    preview->setVisible(item().mayHoldImage());
    layout->addWidget(preview);
    auto* name = new QLabel(items_.size() == 1 ? item().fileName()
                                               : Bundle::localizedString(QStringLiteral("%1 items")).arg(items_.size()),
                            this);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    messageLabel_ = new QLabel(this);
    messageLabel_->setWordWrap(true);
    messageLabel_->setStyleSheet(QStringLiteral("color: #d0342c;"));
    messageLabel_->hide();
    layout->addWidget(messageLabel_);

    auto* buttons = new QHBoxLayout;
    saveButton_ = new QPushButton(Bundle::localizedString(QStringLiteral("Save As…")), this);
    copyButton_ = new QPushButton(Bundle::localizedString(QStringLiteral("Copy")), this);
    cancelButton_ = new QPushButton(Bundle::localizedString(QStringLiteral("Cancel")), this);
    copyButton_->setEnabled(canCopy());
    buttons->addWidget(saveButton_);
    buttons->addWidget(copyButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    saveButton_->setDefault(true);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAs(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // QDialog emits finished for accept and reject alike, so a save, a copy, the Cancel button and
    // the Escape key all end here.
    connect(this, &QDialog::finished, this, [this] {
        if (told_)
            return;
        // Set before the callback runs, so that a callback which makes the sheet finish again is
        // not told twice.
        told_ = true;
        if (completion_)
            completion_(outcome_, savedPath_);
    });

    if (item().mayHoldImage()) {
        // A small preview, decoded off the interface thread.
        runOnWorker(preview,
            [item = item()] {
                const QImage thumb = item.loadImage();
                // A null image is passed on as it is and leaves the label empty. Others are fitted
                // into 240 × 180 with their proportions kept: 4000 × 2000 becomes 240 × 120.
                return thumb.isNull() ? thumb : thumb.scaled(240, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            },
            [preview](const QImage& thumb) {
                if (!thumb.isNull())
                    preview->setPixmap(QPixmap::fromImage(thumb));
            });
    }
}

ShareSheet::~ShareSheet() = default;

QFileDialog* ShareSheet::saveAs()
{
    // While a worker is saving or copying no dialog opens, so callers must expect nullptr.
    if (busy_)
        return nullptr;
    if (items_.size() > 1) {
        const QString pictures = media::PhotoLibrary::defaultPicturesFolder();
        // Made before the dialog exists, so that there is a folder for it to open in.
        QDir().mkpath(pictures);
        auto* dialog = new QFileDialog(this, Bundle::localizedString(QStringLiteral("Save As…")), pictures);
        // The places set by offerPlaces show only in Qt's own dialog, not in a platform one.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        offerPlaces(dialog);
        connect(dialog, &QFileDialog::fileSelected, this, &ShareSheet::saveIntoFolder);
        dialog->open();
        return dialog;
    }
    // An item without a name gets a fixed one; with an empty name freePath would be testing the
    // folder itself.
    const QString proposed = proposedPath(item().fileName().isEmpty() ? QStringLiteral("Kiplo") : item().fileName());
    QDir().mkpath(QFileInfo(proposed).absolutePath());

    auto* dialog = new QFileDialog(this, Bundle::localizedString(QStringLiteral("Save As…")), proposed);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilterFor(item().fileName()));
    // A name typed without a suffix gets the item's own. For an image item the suffix also decides
    // the encoding in writeTo.
    dialog->setDefaultSuffix(QFileInfo(item().fileName()).suffix());
    dialog->selectFile(QFileInfo(proposed).fileName());
    offerPlaces(dialog);
    connect(dialog, &QFileDialog::fileSelected, this, &ShareSheet::saveTo);
    dialog->open();
    return dialog;
}

void ShareSheet::saveTo(const QString& path)
{
    if (busy_ || path.isEmpty())
        return;
    // Set before the worker starts and cleared in finishSaving, so another save or copy is refused
    // in between.
    setBusy(true);
    // The item and the path are captured by value, so the worker reads no member of the sheet;
    // only the second callback, which gets the result, touches it.
    runOnWorker(this,
        [item = item(), path] {
            Written written;
            written.saved = item.writeTo(path, &written.error);
            return written;
        },
        [this, path](const Written& written) { finishSaving(written, path); });
}

void ShareSheet::saveIntoFolder(const QString& folder)
{
    if (busy_ || folder.isEmpty())
        return;
    setBusy(true);
    runOnWorker(this,
        [items = items_, folder] {
            Written written;
            // mkpath also succeeds when the folder is already there.
            written.saved = QDir().mkpath(folder);
            if (!written.saved)
                written.error = Bundle::localizedString(QStringLiteral("The folder could not be made."));
            // The first failure ends the loop and its reason is the one shown; items written
            // before it stay in the folder.
            for (std::size_t i = 0; written.saved && i < items.size(); ++i) {
                const QString name = items[i].fileName().isEmpty() ? QStringLiteral("Kiplo") : items[i].fileName();
                // The free name is looked up after the previous item has been written, so in an
                // empty folder two items called "Print.jpg" become "Print.jpg" and "Print 2.jpg".
                written.saved = items[i].writeTo(freePath(folder, name), &written.error);
            }
            return written;
        },
        [this, folder](const Written& written) { finishSaving(written, folder); });
}

void ShareSheet::finishSaving(const Written& written, const QString& target)
{
    setBusy(false);
    if (written.saved)
        finishWith(Outcome::saved, target);
    else
        showFailure(Bundle::localizedString(QStringLiteral("The file could not be saved: %1")).arg(written.error));
}

void ShareSheet::copy()
{
    // Unlike the button, this does not ask canCopy: a single item without an image goes on to the
    // null check below and gets its message there.
    if (busy_ || items_.size() != 1)
        return;
    setBusy(true);
    runOnWorker(this, [item = item()] { return item.loadImage(); },
        [this](const QImage& image) {
            setBusy(false);
            if (image.isNull()) {
                showFailure(Bundle::localizedString(QStringLiteral("There is no image to copy.")));
                return;
            }
            // Done in the callback and not in the worker, since Qt's clipboard belongs to the
            // interface thread.
            QApplication::clipboard()->setImage(image);
            finishWith(Outcome::copied, {});
        });
}

// isHidden reads the label's own flag, so a failure is reported even while the sheet is not on
// screen, where isVisible would be false.
QString ShareSheet::message() const { return messageLabel_->isHidden() ? QString() : messageLabel_->text(); }

void ShareSheet::setBusy(bool busy)
{
    busy_ = busy;
    saveButton_->setEnabled(!busy);
    // canCopy is asked again so that the end of a save does not enable Copy for several items or
    // for one without an image.
    copyButton_->setEnabled(!busy && canCopy());
    // A new attempt takes the last failure off the sheet; the end of one leaves the label alone.
    if (busy)
        messageLabel_->hide();
}

void ShareSheet::showFailure(const QString& text)
{
    messageLabel_->setText(text);
    messageLabel_->show();
}

void ShareSheet::finishWith(Outcome outcome, const QString& savedPath)
{
    // Both fields must be set before accept, which emits finished, where the completion reads
    // them.
    outcome_ = outcome;
    savedPath_ = savedPath;
    accept();
}

} // namespace kiplo
