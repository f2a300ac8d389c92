/*
 * Carries one movie pick from showing the screen to calling the completion. selectVideo() keeps
 * the callback and shows the screen; the first show builds the picker, whose dialog signals lead
 * to handlePickedMedia() or didCancel(). Both end in finish(), which lets the first outcome
 * through, closes the screen and then reports. An object serves a single pick, since finished_ is
 * never reset. The waiting screen at the end is independent of this.
 */
#include "effectview/video/VideoEditor_VideoSelector.h"

#include "platform/Log.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/VideoSelectorDefault.h"

#include <QFileDialog>
#include <QPainter>

namespace kiplo {

VideoEditor_VideoSelector::VideoEditor_VideoSelector(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoEditor_VideoSelector"));
}

VideoEditor_VideoSelector::~VideoEditor_VideoSelector() = default;

void VideoEditor_VideoSelector::selectVideo(QWidget* from, Completion completion)
{
    log("VideoEditor_VideoSelector selectVideo");
    completion_ = std::move(completion);
    if (Navigator* navigator = Navigator::main()) {
        navigator->present(this, QStringLiteral("VideoEditor_VideoSelector"));
        return;
    }
    // No main window: a window of its own, over the presenting one.
    setParent(from ? from->window() : nullptr, Qt::Window);
    // No navigator manages this window, so closing it has to delete it. The attribute is set on
    // this path only.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
}

void VideoEditor_VideoSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void VideoEditor_VideoSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (picker_)
        picker_->setGeometry(rect());
}

void VideoEditor_VideoSelector::viewDidLoad()
{
    // A show event comes each time the screen is shown again; a second picker would cover the
    // first and deliver its own outcomes.
    if (picker_)
        return;
    picker_ = new VideoSelectorDefault(this);
    // A resize that came before the picker existed did not reach it, so it takes the present size
    // here.
    picker_->setGeometry(rect());
    picker_->show();
    // The dialog's outcomes come here; the embedded picker, not a screen of its own, tells nobody.
    QFileDialog* dialog = picker_->imagePicker();
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        handlePickedMedia(VideoSelectorDefault::mediaTypeOf(path),
                          path.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(path)));
    });
    connect(dialog, &QFileDialog::rejected, this, [this] { didCancel(); });
}

void VideoEditor_VideoSelector::handlePickedMedia(const QString& mediaType, const std::optional<QUrl>& mediaUrl)
{
    // All three conditions must hold: a movie type with a remote URL, or with none, still calls
    // the completion, but with nothing.
    const bool movie = mediaType == QLatin1String(VideoSelectorDefault::movieType) && mediaUrl && mediaUrl->isLocalFile();
    finish(movie ? mediaUrl : std::nullopt, true);
}

void VideoEditor_VideoSelector::didCancel()
{
    // The completion is not called, so a caller must not wait for it after a cancel.
    finish(std::nullopt, false);
}

void VideoEditor_VideoSelector::finish(std::optional<QUrl> url, bool tell)
{
    // Drops a later signal, such as a rejection after a pick, so the completion cannot run twice.
    if (finished_)
        return;
    finished_ = true;
    // Holds its own copies of the callback and the URL and does not capture this, so it can run
    // after the screen has been deleted.
    auto told = [completion = tell ? completion_ : Completion(), url = std::move(url)] {
        if (completion)
            completion(url);
    };
    // A navigator that is not presenting this screen cannot dismiss it; that case closes the
    // window directly, as when there is none.
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(this)) {
        navigator->dismiss(this, std::move(told));
        return;
    }
    close(); // a window of its own goes with it
    told();
}

VideoPickerViewController::VideoPickerViewController(QWidget* parent) : QWidget(parent) {}

VideoPickerViewController::~VideoPickerViewController() = default;

void VideoPickerViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void VideoPickerViewController::viewDidLoad()
{
    if (loadingView_)
        return;
    loadingView_ = new ActivityIndicator(Qt::white, 37.0 / ActivityIndicator::kBaseSize, this);
    loadingView_->show();
    // The view may already have its final size, in which case no resize event would follow to
    // centre the new indicator.
    resizeEvent(nullptr);
    update();
}

void VideoPickerViewController::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (!loadingView_)
        return;
    QRect frame(QPoint(0, 0), loadingView_->size()); // fixed by its scale
    frame.moveCenter(rect().center());
    loadingView_->setGeometry(frame);
}

void VideoPickerViewController::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black); // the system background of the dark interface
}

} // namespace kiplo
