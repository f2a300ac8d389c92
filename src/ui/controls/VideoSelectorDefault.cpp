/*
 * Embeds Qt's own file dialog as the whole content of a widget and turns its two signals into one
 * report to the owner. A chosen file goes through mediaTypeOf and didFinishPicking, a rejection
 * through didCancel, and both meet in finish. There the finished_ flag lets the first outcome
 * through and drops later ones.
 */
#include "ui/controls/VideoSelectorDefault.h"

#include "ui/util/ViewUtils.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kiplo {

VideoSelectorDefault::VideoSelectorDefault(QWidget* parent) : QWidget(parent), imagePicker_(new QFileDialog(this))
{
    // A screen of its own with the platform's colours on its own ground: a file dialog embedded
    // in the black screens would draw its labels black on black, and let them show through.
    QPalette platform = QGuiApplication::palette();
    platform.setResolveMask(~QPalette::ResolveMask(0)); // every role its own, none the screen's
    setPalette(platform);
    setAutoFillBackground(true);
    // QFileDialog is a top-level window by default; the plain widget flag lets it sit inside this
    // layout. The native dialog has to be off, since the system's own window can't be embedded.
    imagePicker_->setWindowFlags(Qt::Widget);
    imagePicker_->setOption(QFileDialog::DontUseNativeDialog);
    imagePicker_->setFileMode(QFileDialog::ExistingFile);
    imagePicker_->setAcceptMode(QFileDialog::AcceptOpen);
    imagePicker_->setNameFilter(tr("Movies (*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.3gp)"));
    const QStringList movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty())
        imagePicker_->setDirectory(movies.first());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imagePicker_);

    connect(imagePicker_, &QFileDialog::fileSelected, this, [this](const QString& path) {
        didFinishPicking(mediaTypeOf(path), path.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(path)));
    });
    connect(imagePicker_, &QFileDialog::rejected, this, [this] { didCancel(); });
}

VideoSelectorDefault::~VideoSelectorDefault() = default;

QString VideoSelectorDefault::mediaTypeOf(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The MIME database decides, not the dialog's name filter: "video/mp4" gives the movie type,
    // while "audio/mpeg" falls through to an empty string.
    const QString name = QMimeDatabase().mimeTypeForFile(path).name();
    if (name.startsWith(QLatin1String("video/")))
        return QString::fromLatin1(movieType);
    if (name.startsWith(QLatin1String("image/")))
        return QStringLiteral("public.image");
    return {};
}

void VideoSelectorDefault::didFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl)
{
    // Both conditions must hold, so a picture, an unknown type or a missing URL ends as a
    // completion with no URL.
    if (mediaType == QLatin1String(movieType) && mediaUrl)
        finish(mediaUrl);
    else
        finish(std::nullopt);
}

void VideoSelectorDefault::didCancel()
{
    finish(std::nullopt, true);
}

void VideoSelectorDefault::finish(std::optional<QUrl> url, bool cancel)
{
    if (finished_)
        return;
    finished_ = true;
    // Without a cancelled handler, a cancel falls through to the completion, where url is already
    // nullopt.
    if (cancel && cancelled)
        cancelled();
    else if (completion)
        completion(std::move(url));
    dismissSelf();
}

void VideoSelectorDefault::dismissSelf() { dismissScreen(this); }

} // namespace kiplo
