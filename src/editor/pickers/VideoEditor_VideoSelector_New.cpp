/*
 * Embeds a picker widget on the first show and turns the outcome of its file dialog into one call
 * of the owner's callback. Each dialog signal leads to didFinishPicking or didCancel, and the
 * first outcome ends in finish, directly or after the chosen movie has been loaded on a worker.
 * The finished_ flag shuts out later outcomes.
 */
#include "editor/pickers/VideoEditor_VideoSelector_New.h"

#include "platform/Log.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/VideoSelectorDefault.h"

#include <QFileDialog>

namespace kiplo {

VideoEditor_VideoSelector_New::VideoEditor_VideoSelector_New(QWidget* parent) : QWidget(parent) {}

VideoEditor_VideoSelector_New::~VideoEditor_VideoSelector_New()
{
    lifetime_.end();
}

void VideoEditor_VideoSelector_New::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!imagePicker_)
        viewDidLoad();
}

void VideoEditor_VideoSelector_New::resizeEvent(QResizeEvent* event)
{
    // A resize can come before the first show, when there is no picker yet; viewDidLoad then takes
    // the size in force.
    QWidget::resizeEvent(event);
    if (imagePicker_)
        imagePicker_->setGeometry(rect());
}

void VideoEditor_VideoSelector_New::viewDidLoad()
{
    // The method is public, so it guards itself: a second run would stack another picker on the
    // first.
    if (imagePicker_)
        return;
    imagePicker_ = new VideoSelectorDefault(this);
    imagePicker_->setGeometry(rect());
    imagePicker_->show();
    // The dialog's own outcomes come here with their media type; the embedded picker reports to
    // nobody and, not being a screen of its own, dismisses nothing.
    QFileDialog* dialog = imagePicker_->imagePicker();
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        didFinishPicking(VideoSelectorDefault::mediaTypeOf(path),
                         path.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(path)));
    });
    connect(dialog, &QFileDialog::rejected, this, [this] { didCancel(); });
}

void VideoEditor_VideoSelector_New::didFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl)
{
    if (finished_)
        return;
    if (mediaType != QLatin1String(VideoSelectorDefault::movieType) || !mediaUrl || !mediaUrl->isLocalFile()) {
        finish(nullptr);
        return;
    }
    // Set before the load starts, so a cancel or second pick arriving meanwhile is ignored. The
    // callback below can still call finish, which does not test the flag.
    finished_ = true;
    const std::string path = mediaUrl->toLocalFile().toStdString();
    runOnWorker(
        lifetime_, [path] { return media::MovieAsset::load(path); },
        [this](Expected<std::shared_ptr<const media::MovieAsset>> loaded) {
            if (!loaded) {
                log("❌ [VideoEditor_VideoSelector_New] The picked movie cannot be played: " + loaded.error().message);
                finish(nullptr);
                return;
            }
            auto picked = std::make_shared<VideoAsset>();
            picked->originalAsset = *loaded;
            picked->duration = (*loaded)->duration().seconds();
            finish(std::move(picked));
        });
}

void VideoEditor_VideoSelector_New::didCancel()
{
    if (!finished_)
        finish(nullptr);
}

void VideoEditor_VideoSelector_New::finish(std::shared_ptr<VideoAsset> picked)
{
    finished_ = true;
    // Holds copies of the callback and the result, because it may run when this widget is already
    // gone.
    auto tell = [completion = completion, picked = std::move(picked)] {
        if (completion)
            completion(picked);
    };
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(this)) {
        navigator->dismiss(this, std::move(tell));
        return;
    }
    close(); // a window shown with Qt::WA_DeleteOnClose goes with it
    tell();
}

} // namespace kiplo
