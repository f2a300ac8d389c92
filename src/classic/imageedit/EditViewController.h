#pragma once
// The album edit hub: picks a photo from the library for the classic image editor, switches
// between that editor and the collage screen, shares the edited photo (or the collage) and on
// close hands the camera back. Presented full window by the main navigator as
// "EditViewController"; a column of four buttons at the left (album, collage, share, close) and
// the frame view (`mainView`) holding both containers. The collage container holds the screen
// the camera's ClassicEditorHost makes, or a stand-in "CollageMakeViewController".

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
struct CollageScreenSlot;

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
    // The collage screen's widget in its container (the stand-in without a collage screen).
    QWidget* collageScreen() const { return collageWidget_; }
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
    ProgressOverlay* shareOverlay() const { return shareOverlay_; }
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
    QWidget* collageWidget_ = nullptr;
    std::function<void()> clearCollage_;
    std::function<void()> presentCollagePicker_;
    std::function<void()> shareCollage_;
    ShareHandler shareHandler_;
    QPointer<ProgressOverlay> shareOverlay_;
    int pickGeneration_ = 0;
    bool closed_ = false;
};

} // namespace kiplo
