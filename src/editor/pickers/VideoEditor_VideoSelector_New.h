#pragma once
// The video editor's movie picker: a screen holding the movie picker (`VideoSelectorDefault`:
// movies only, no editing step) over its whole area. It hands its owner the picked movie as a
// `VideoAsset`, or nothing when the user cancels or the pick is not a movie that plays, exactly
// once and after it has been dismissed. The picked file is used where it lies.

#include "media/library/PhotoLibrary.h"
#include "media/video/MovieAsset.h"
#include "platform/MainThreadHop.h"
#include "platform/Value.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kiplo {

class VideoSelectorDefault;

class VideoAsset {
public:
    VideoAsset() = default;

    std::shared_ptr<const media::MovieAsset> originalAsset;
    std::optional<media::Asset> asset; // the library's asset; this picker leaves it empty
    double duration = 0;               // seconds, of originalAsset
    Dict metadata;                     // this picker leaves it empty
};

class VideoEditor_VideoSelector_New : public QWidget {
    Q_OBJECT
public:
    explicit VideoEditor_VideoSelector_New(QWidget* parent = nullptr);
    ~VideoEditor_VideoSelector_New() override;

    // Made when the screen is first shown (viewDidLoad).
    VideoSelectorDefault* imagePicker() const { return imagePicker_; }
    // Set before presenting; called once after the dismissal with the movie or nothing.
    std::function<void(std::shared_ptr<VideoAsset>)> completion;

    // Embeds the movie picker (done on the first show).
    void viewDidLoad();
    // The picker's outcomes: a file of `mediaType` at `mediaUrl`, or a cancel. The movie is
    // opened off the interface thread; one that does not play is answered like a cancel, with a
    // log line. Only the first outcome counts.
    void didFinishPicking(const QString& mediaType, const std::optional<QUrl>& mediaUrl);
    void didCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Dismisses the screen, then tells the owner.
    void finish(std::shared_ptr<VideoAsset> picked);

    VideoSelectorDefault* imagePicker_ = nullptr;
    bool finished_ = false;
    Lifetime lifetime_;
};

} // namespace kiplo
