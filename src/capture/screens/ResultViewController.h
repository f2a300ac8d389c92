#pragma once
// ResultViewController: a screen showing one finished photo with a bar of actions: the hashtag
// text for posting it (shown over the photo and copied), copy, share, save into the product album
// with the metadata given with the photo, and close. The hashtag text starts with
// "#KIPLO (<film>) ", the film named from the selected film file at the screen's first layout.
//
// `current()` is the result screen loaded last (none before; cleared when it goes). Saving
// re-encodes the JPEG with the metadata on the screen's own serial queue and hands it to the
// library writer, which finds or makes the album; the "saved" notice shows only once the library
// holds the photo, a failure shows an alert. Main thread, but the encoding.

#include "gpu/PlatformImage.h"
#include "media/metadata/MetadataValue.h"
#include "platform/Dispatch.h"
#include "platform/MainThreadHop.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace kiplo {

class AlertOverlay;
class AnimatedValue;

class ResultViewController : public QWidget {
    Q_OBJECT
public:
    // The hashtag text before the film is put in front (235 characters).
    static constexpr const char* kTagText =
        "#Disital #Film #Camera #App #iphone #filmcamera #35mm #films #filmphotography #filmphoto #photography "
        "#lookslikefilm #photolog #photoday #photolife #photogram #daily #instadaily #photo #photos #analog #pics "
        "#picture #pictures #snapshot";
    static constexpr double kJpegQuality = 0.99;
    static constexpr double kTagFade = 0.3;
    static constexpr double kCopiedNoticeDelay = 2.0;
    static constexpr double kTagHideDelay = 2.0;
    static constexpr double kSavedNoticeFadeStart = 1.5;
    static constexpr double kSavedNoticeFade = 0.2;
    static constexpr double kSavedNoticeGone = 1.7;
    static constexpr int kBarHeight = 72;

    explicit ResultViewController(QWidget* parent = nullptr);
    ~ResultViewController() override;

    // The result screen loaded last; null when none lives.
    static ResultViewController* current();

    // The photo to show, with the metadata that goes with it into the album.
    void showResult(const gpu::PlatformImage& image, std::optional<media::ImageProperties> metadata = {});
    void showTag();
    void copyTag();
    void shareImage();
    void saveImage();
    // Tells `closed`, then clears the photo.
    void closeResult();
    // Told when Close is pressed: whoever opened the screen resumes its camera.
    std::function<void()> closed;

    const std::string& tagString() const { return tagString_; }
    const gpu::PlatformImage& image() const { return image_; }
    // The JPEG 0.99 of the shown photo once encoded (empty before).
    QByteArray imageData() const;
    // The texts the tag overlay shows now, and whether it is up (its alpha heading above 0).
    QString tagText() const;
    bool isTagShown() const;
    double imageAlpha() const;
    QWidget* savedNotice() const { return notice_; }
    AlertOverlay* alert() const;

    QAbstractButton* tagButton() const { return tag_; }
    QAbstractButton* copyButton() const { return copy_; }
    QAbstractButton* shareButton() const { return share_; }
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* closeButton() const { return close_; }

    // The copied notice, Korean for the preferred language "ko-KR".
    static QString copiedNotice();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ImageView;
    void firstLayout();
    void layoutViews();
    void showCopiedNotice();
    void saveImageWithExif(std::optional<media::ImageProperties> metadata);
    void showSavedNotice();
    void showSaveFailure(const std::string& reason);
    void setTagAlpha(double tagAlpha, double imageAlpha, bool animated);

    std::string tagString_ = kTagText;
    bool isLayoutSubview_ = false;
    gpu::PlatformImage image_;
    std::optional<media::ImageProperties> metadata_;
    // The encoded photo, written on the save queue.
    std::shared_ptr<QByteArray> imageData_ = std::make_shared<QByteArray>();
    ImageView* imageView_ = nullptr;
    QLabel* tagText_ = nullptr;
    QWidget* bottomWrapper_ = nullptr;
    QAbstractButton* tag_ = nullptr;
    QAbstractButton* copy_ = nullptr;
    QAbstractButton* share_ = nullptr;
    QAbstractButton* save_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QPointer<QWidget> notice_;
    QPointer<AlertOverlay> alert_;
    AnimatedValue* tagAlpha_ = nullptr;
    AnimatedValue* imageAlpha_ = nullptr;
    // Encoding and saving, in the order asked ("dasun_save").
    DispatchQueue saveQueue_{"dasun_save"};
    Lifetime lifetime_;
};

} // namespace kiplo
