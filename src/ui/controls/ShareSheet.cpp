#include "ui/controls/ShareSheet.h"

#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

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
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace kiplo {

namespace {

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

bool isImageName(const QString& fileName)
{
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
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
    return kind_ == Kind::image ? !image_.isNull() : isImageName(fileName_);
}

bool ShareItem::writeTo(const QString& path, QString* error) const
{
    switch (kind_) {
    case Kind::data:
        return writeBytes(path, bytes_, error);
    case Kind::file: {
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(path_).absoluteFilePath())
            return true;
        QFile source(path_);
        if (!source.open(QIODevice::ReadOnly)) {
            if (error)
                *error = source.errorString();
            return false;
        }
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
    const QDir folder(media::PhotoLibrary::defaultPicturesFolder());
    const QFileInfo name(fileName);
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
    auto* sheet = new ShareSheet(parent, std::move(item), std::move(completion));
    sheet->open();
    return sheet;
}

ShareSheet::ShareSheet(QWidget* parent, ShareItem item, Completion completion)
    : QDialog(parent), item_(std::move(item)), completion_(std::move(completion)), alive_(std::make_shared<bool>(true))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(Bundle::localizedString(QStringLiteral("Share")));
    setObjectName(QStringLiteral("ShareSheet"));

    auto* layout = new QVBoxLayout(this);
    auto* preview = new QLabel(this);
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(160, 120);
    preview->setVisible(item_.mayHoldImage());
    layout->addWidget(preview);
    auto* name = new QLabel(item_.fileName(), this);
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
    copyButton_->setEnabled(item_.mayHoldImage());
    buttons->addWidget(saveButton_);
    buttons->addWidget(copyButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    saveButton_->setDefault(true);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAs(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] {
        if (told_)
            return;
        told_ = true;
        if (completion_)
            completion_(outcome_, savedPath_);
    });

    if (item_.mayHoldImage()) {
        // A small preview, decoded off the interface thread.
        DispatchQueue::global(QoS::userInitiated).async([item = item_, preview = QPointer<QLabel>(preview)] {
            QImage thumb = item.loadImage();
            if (!thumb.isNull())
                thumb = thumb.scaled(240, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            MainQueue::async([preview, thumb] {
                if (preview && !thumb.isNull())
                    preview->setPixmap(QPixmap::fromImage(thumb));
            });
        });
    }
}

ShareSheet::~ShareSheet() { *alive_ = false; }

QFileDialog* ShareSheet::saveAs()
{
    if (busy_)
        return nullptr;
    const QString proposed = proposedPath(item_.fileName().isEmpty() ? QStringLiteral("Kiplo") : item_.fileName());
    QDir().mkpath(QFileInfo(proposed).absolutePath());

    auto* dialog = new QFileDialog(this, Bundle::localizedString(QStringLiteral("Save As…")), proposed);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilterFor(item_.fileName()));
    dialog->setDefaultSuffix(QFileInfo(item_.fileName()).suffix());
    dialog->selectFile(QFileInfo(proposed).fileName());
    connect(dialog, &QFileDialog::fileSelected, this, &ShareSheet::saveTo);
    dialog->open();
    return dialog;
}

void ShareSheet::saveTo(const QString& path)
{
    if (busy_ || path.isEmpty())
        return;
    setBusy(true);
    DispatchQueue::global(QoS::userInitiated).async([item = item_, path, alive = alive_, self = this] {
        QString error;
        const bool saved = item.writeTo(path, &error);
        MainQueue::async([alive, self, saved, path, error] {
            if (!*alive)
                return;
            self->setBusy(false);
            if (saved)
                self->finishWith(Outcome::saved, path);
            else
                self->showFailure(Bundle::localizedString(QStringLiteral("The file could not be saved: %1")).arg(error));
        });
    });
}

void ShareSheet::copy()
{
    if (busy_)
        return;
    setBusy(true);
    DispatchQueue::global(QoS::userInitiated).async([item = item_, alive = alive_, self = this] {
        const QImage image = item.loadImage();
        MainQueue::async([alive, self, image] {
            if (!*alive)
                return;
            self->setBusy(false);
            if (image.isNull()) {
                self->showFailure(Bundle::localizedString(QStringLiteral("There is no image to copy.")));
                return;
            }
            QApplication::clipboard()->setImage(image);
            self->finishWith(Outcome::copied, {});
        });
    });
}

QString ShareSheet::message() const { return messageLabel_->isHidden() ? QString() : messageLabel_->text(); }

void ShareSheet::setBusy(bool busy)
{
    busy_ = busy;
    saveButton_->setEnabled(!busy);
    copyButton_->setEnabled(!busy && item_.mayHoldImage());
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
    outcome_ = outcome;
    savedPath_ = savedPath;
    accept();
}

} // namespace kiplo
