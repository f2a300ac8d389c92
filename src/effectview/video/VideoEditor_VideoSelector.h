#pragma once
// The older video editor's movie chooser: a screen holding the shared movie picker
// (`VideoSelectorDefault`: movies only, no trimming step) over its whole area. A picked movie is
// handed over where it lies, as a file URL, once the screen has gone; a pick that is not a movie
// completes with nothing; a cancel only closes the screen. `VideoPickerViewController` is a bare
// waiting screen (a large activity indicator, centred, on the system background).

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace kiplo {

class ActivityIndicator;
class VideoSelectorDefault;

class VideoEditor_VideoSelector : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QUrl>)>;

    explicit VideoEditor_VideoSelector(QWidget* parent = nullptr);
    ~VideoEditor_VideoSelector() override;

    // Logs "VideoEditor_VideoSelector selectVideo", keeps `completion` and presents the screen
    // over `from` through the main navigator (without one it shows as a window of its own).
    void selectVideo(QWidget* from, Completion completion);

    // The embedded picker, made when the screen is first shown.
    VideoSelectorDefault* picker() const { return picker_; }
    void viewDidLoad();

    // The picker's outcomes: a file of `mediaType` (a movie: its URL; anything else: nothing), or
    // a cancel (no completion). Only the first counts.
    void handlePickedMedia(const QString& mediaType, const std::optional<QUrl>& mediaUrl);
    void didCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Dismisses the screen; then, with `tell`, the completion gets `url`.
    void finish(std::optional<QUrl> url, bool tell);

    Completion completion_;
    VideoSelectorDefault* picker_ = nullptr;
    bool finished_ = false;
};

class VideoPickerViewController : public QWidget {
    Q_OBJECT
public:
    explicit VideoPickerViewController(QWidget* parent = nullptr);
    ~VideoPickerViewController() override;

    std::optional<QUrl> compressedVideoURL;
    std::function<void(std::optional<QUrl>)> compressCompletion;

    // The system background and the indicator, centred.
    void viewDidLoad();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ActivityIndicator* loadingView_ = nullptr;
};

} // namespace kiplo
