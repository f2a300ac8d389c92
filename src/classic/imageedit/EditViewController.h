#pragma once
// The album edit hub: picks a photo from the library for the classic image editor, switches
// between that editor and the layer collage maker, shares the edited photo (or the collage) and
// closes (the camera below hears it from the navigator). Presented full window by the main
// navigator as "EditViewController"; a column of four buttons at the left (album, collage,
// share, close) and the frame view (`mainView`) holding both containers, the collage container
// holding the collage maker.

#include "effectview/photo/VideoEditor_ImageSelector.h"
#include "ui/controls/ProgressOverlay.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace kiplo {

class ImageAsset;
class ImageEditViewController;
class Navigator;
class ShareSheet;
class CollageMakeViewController;

class EditViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "EditViewController";
    static constexpr double kHandOverSeconds = 1.0;

    explicit EditViewController(QWidget* parent = nullptr);
    ~EditViewController() override;

    // The hub on screen (set at load, cleared by its close and when it goes).
    static EditViewController* instance();
    // A new hub presented over the top screen of `navigator` under kScreenName.
    static EditViewController* present(Navigator& navigator);

    VideoEditor_ImageSelector imageSelectorDefault;
    QWidget* mainView;
    QAbstractButton* albumButton;
    QAbstractButton* collageButton;
    QAbstractButton* shareButton;
    QAbstractButton* closeButton;
    QWidget* imageEditView;
    QWidget* collageEditView;
    ImageEditViewController* imageEditor() const { return editor_; }
    // The collage maker in its container (gone only with the hub).
    CollageMakeViewController* collageScreen() const { return collage_; }
    std::string locationText;

    void touch_album();
    void touch_collage();
    void shareButtonTapped();
    void touch_close();
    // The selector's hand-over: nothing (cancelled) or the picked photo.
    void selectImage(std::shared_ptr<ImageAsset> asset);
    // The system picker's result: the first file is loaded and handed to the editor; a later
    // result drops a load still on its way.
    void didFinishPicking(const std::vector<QString>& files);

    // Where the share goes: the sheet (default) or, when set, straight to this handler with the
    // data (the lab drives the sheet's save itself).
    using ShareHandler = std::function<void(ShareSheet* sheet, const QByteArray& jpeg, QSize size)>;
    void setShareHandler(ShareHandler handler) { shareHandler_ = std::move(handler); }
    bool isSharing() const { return shareOverlay_ != nullptr; }
    static constexpr const char* kShareFileName = "Kiplo.jpg";

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void layoutViews();
    void applyPickedImage(const gpu::PlatformImage& image);

    ImageEditViewController* editor_ = nullptr;
    CollageMakeViewController* collage_ = nullptr; // a child of the collage container
    ShareHandler shareHandler_;
    QPointer<ProgressOverlay> shareOverlay_;
    int pickGeneration_ = 0;
    bool closed_ = false;
};

} // namespace kiplo
