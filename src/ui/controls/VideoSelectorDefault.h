#pragma once
// A movie picker: a file dialog limited to videos, shown as a screen. It reports the picked
// movie's URL, or none (a file that is not a movie; a cancel too, unless its owner listens for
// cancels apart), exactly once, and then dismisses itself.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QFileDialog;

namespace kiplo {

class VideoSelectorDefault : public QWidget {
    Q_OBJECT
public:
    // The media type of movies, the only one the picker accepts.
    static constexpr const char* movieType = "public.movie";

    explicit VideoSelectorDefault(QWidget* parent = nullptr);
    ~VideoSelectorDefault() override;

    QFileDialog* imagePicker() const { return imagePicker_; }
    // Set by the caller before presenting; receives the movie's URL, or none.
    std::function<void(std::optional<QUrl>)> completion;
    // Set by a caller that tells a cancel apart: a cancel calls this instead of the completion.
    std::function<void()> cancelled;

    // The media type of a file: "public.movie" for videos, "public.image" for pictures, else
    // empty.
    static QString mediaTypeOf(const QString& path);

    // The picker's two outcomes.
    void didFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl);
    void didCancel();

private:
    void finish(std::optional<QUrl> url, bool cancel = false);
    void dismissSelf();

    QFileDialog* imagePicker_;
    bool finished_ = false;
};

} // namespace kiplo
