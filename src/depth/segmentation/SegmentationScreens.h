#pragma once
// The person-segmentation prototype's two screens. Nothing in the product opens them; kiplo-lab
// does ("person-mask", "segmentation").
//
// AlbumImageLoader: pick one photo, see its person mask.
// ImageProcessingViewController (with ImageProcessingPagePresenter and HumanDetector): pick a
// photo, see its people on green; the composite is also written into the documents folder.

#include "depth/segmentation/HumanDetector.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

namespace media::vision {
class PersonSegmenter;
}

namespace depth {
// Shows one picture scaled to fit, centred.
class AspectFitImageView : public QWidget {
public:
    explicit AspectFitImageView(QWidget* parent = nullptr) : QWidget(parent) {}
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};
} // namespace depth

// A load failure as the picker reports it.
struct ImageLoadError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};

class AlbumImageLoader : public QWidget {
public:
    using Result = Expected<gpu::PlatformImage, ImageLoadError>;
    explicit AlbumImageLoader(QWidget* parent = nullptr);
    ~AlbumImageLoader() override;

    // Nothing sets it in the product; it only ever receives failures.
    std::function<void(Result)> completionHandler;

    // White background, the image view, then the picker.
    void viewDidLoad();
    // The same without the picker (for a photo chosen elsewhere).
    void prepareView();
    virtual void setupImageView();
    virtual void presentImagePicker();
    // The picker's answer: the chosen file, or nothing when it was cancelled.
    void pickerDidFinishPicking(const std::optional<QString>& path);
    // The person mask of a photo (8-bit grey, the bitmap's size); null without a bitmap.
    QImage segmentPerson(const gpu::PlatformImage& image);

    depth::AspectFitImageView* imageView() const { return imageView_; }

private:
    depth::AspectFitImageView* imageView_ = nullptr;
    std::unique_ptr<media::vision::PersonSegmenter> segmenter_;
};

class ImageProcessingPageViewable {
public:
    virtual ~ImageProcessingPageViewable() = default;
    virtual void updateImage(const gpu::PlatformImage& image) = 0;
    virtual void showError(DetectorError error) = 0;
};

class ImageProcessingPagePresenter : public std::enable_shared_from_this<ImageProcessingPagePresenter> {
public:
    // `asset` is the picked photo's file, which also serves as its full-size file.
    ImageProcessingPagePresenter(QString asset, std::shared_ptr<MLDetector> detector);

    // The screen, held weakly (through `guard`, the screen's widget).
    void setViewable(ImageProcessingPageViewable* viewable, QObject* guard);
    // Reads the full-size photo and runs the detector on the calling thread; the answer goes to
    // the screen on the main thread, unless the presenter or the screen is gone by then. The work
    // holds the presenter only while it reads and detects, never while the answer is on its way.
    static void startProcessing(const std::weak_ptr<ImageProcessingPagePresenter>& presenter);

private:
    QString asset_;
    std::shared_ptr<MLDetector> detector_;
    ImageProcessingPageViewable* viewable_ = nullptr;
    QPointer<QObject> guard_;
};

class ImageProcessingViewController : public QWidget, public ImageProcessingPageViewable {
public:
    explicit ImageProcessingViewController(QWidget* parent = nullptr);
    ~ImageProcessingViewController() override;

    // The image view, then the picker once photo-library access is authorised.
    void viewDidLoad();
    virtual void setupImageView();
    virtual void presentImagePicker();
    void imagePickerControllerDidCancel();
    // The chosen file: a detector and a presenter, processing started on a worker.
    void imagePickerControllerDidFinishPicking(const QString& path);

    void updateImage(const gpu::PlatformImage& image) override;
    void showError(DetectorError error) override;

    depth::AspectFitImageView* imageView() const { return imageView_; }
    std::shared_ptr<ImageProcessingPagePresenter> presenter;

private:
    depth::AspectFitImageView* imageView_ = nullptr;
};

} // namespace kiplo
