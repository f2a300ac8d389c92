#pragma once
// The frame of the AI feature screens (style, remove people, restore, upscale): their view state,
// the two panes (the feature's own content on the left, the 180-point column of the photo, the
// result buttons and the action button on the right, or a band under the content in a portrait
// window), the processing overlay, the
// "ProcessingStateChanged" words to the hub, the photo picker, the error alert, the share sheet,
// the failure sheet, the before/after sheet, saving to the photo library and its toast.
//
// A feature screen is a small subclass: it passes its source and texts to the constructor and
// fills the slots below (its left pane and its request at least). The frame builds its parts the
// first time the screen is polished (shown), so the slots are the subclass's by then.
//
//     class AiEdit_Restore : public ai::AiFeatureScreen {
//         AiEdit_Restore() : AiFeatureScreen("restore", {"photo.artframe", "RESTORE PHOTO", "RESTORING...",
//                                                        "Failed to restore photo."}) {}
//         QWidget* makeFeatureContent() override;
//         web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override;
//     };
//
// Main thread. The request runs through web::ServiceTask: its outcome reaches the screen only
// while the screen lives, and the screen's end cancels it.

#include "ai/clients/web/ServiceTask.h"
#include "gpu/PlatformImage.h"
#include "media/metadata/AssetProperties.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"
#include "ui/controls/Binding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QPainter;

namespace kiplo {
class BoundSheet;
class ProgressOverlay;
class ResultViewButtonGroup;
class ShareSheet;
class AlertOverlay;
struct ProgressOverlayStyle;
} // namespace kiplo

namespace kiplo::ai {

class AiFeatureActionButton;

// A feature screen's texts: the action button's symbol, its idle and running texts (localisation
// keys), and the failure sheet's text when a failure brings none.
struct FeatureTexts {
    QString actionSymbol;
    QString idleText;
    QString runningText;
    QString failureFallback;
};

class AiFeatureScreen : public QWidget {
    Q_OBJECT
public:
    // Sizes in points.
    static constexpr int kColumnWidth = 180;
    static constexpr int kPhotoSectionHeight = 200;
    static constexpr int kWellSide = 140;
    static constexpr QPoint kWellOrigin{20, 22}; // in the column
    static constexpr QRect kChangePhotoBar{20, 174, 140, 28};
    static constexpr int kActionSidePadding = 20, kActionBottomPadding = 24, kActionSpacing = 20;
    // A screen whose pane beside the column would be narrower than high (a portrait window) lays
    // the column as a band this high under the pane: the photo section on its left, the action
    // area beside it (frame/PaneSplit.h).
    static constexpr int kBandHeight = kChangePhotoBar.bottom() + 1 + kWellOrigin.y();
    static constexpr double kPaneFill = 0.02, kGradientEnd = 0.05;
    static constexpr double kToastSeconds = 2.0;

    ~AiFeatureScreen() override;

    // ---- view state
    Published<bool> isProcessing{false};
    Published<std::optional<gpu::PlatformImage>> resultImage;
    Published<std::optional<gpu::PlatformImage>> originalImage;
    Published<bool> showImagePicker{false};
    Published<std::optional<std::string>> errorMessage;
    Published<bool> showError{false};
    Published<bool> showShareSheet{false};
    Published<bool> showConversionFailureSheet{false};
    Published<bool> showBeforeAfterView{false};
    Published<bool> showSaveToast{false};

    // The feature's key: "source" of its "ProcessingStateChanged".
    const std::string& source() const { return source_; }

    // ---- actions
    // The action button's: nothing without a photo, while the condition fails, while a request
    // runs or when the screen refuses the photo; else "ProcessingStateChanged" true, then the
    // request. Its end posts false once; success keeps the image as the result, failure opens the
    // failure sheet with the error's description (photo and earlier result kept).
    void startAction();
    // SAVE: the result into the photo library's main collection (no album) once access is
    // granted, dated and placed as the picked photo it was made from (a photo the picker did not
    // give: dated when saved, no place); "Saved" shows only when the library kept it, else the
    // failure sheet says why. Ignored while a save runs.
    void saveAction();
    // SHARE: the share sheet with the result; nothing opens without one.
    void shareAction();
    bool isSaving() const { return saving_; }

    // ---- parts (built when the screen is first polished)
    QWidget* leftPane() const { return leftPane_; }
    QWidget* column() const { return column_; }
    QWidget* photoWell() const { return well_; }
    QAbstractButton* changePhotoBar() const { return changePhotoBar_; }
    AiFeatureActionButton* actionButton() const { return actionButton_; }
    ResultViewButtonGroup* resultButtons() const { return resultButtons_; }
    // The presentations while they show (null otherwise).
    ProgressOverlay* processingOverlay() const;
    BoundSheet* failureSheet() const;
    BoundSheet* beforeAfterSheet() const;
    AlertOverlay* errorAlert() const;
    ShareSheet* shareSheet() const;
    // The text the failure sheet shows now: the error's description, or the fallback when
    // there is none or it is empty.
    QString failureText() const;

    // The processing overlay's look.
    static ProgressOverlayStyle processingStyle();
    // The screens' ground: black to the grey of white level 0.05, top leading to bottom trailing.
    static void paintGround(QPainter& painter, const QRect& frame);
    // The change-photo bar's face: the "photo" symbol on white at 2 %, outlined white at 15 %.
    static void paintChangePhotoBar(QPainter& painter, const QRectF& frame);
    // The photo as the picker writes it: dropped once the screen is gone.
    Binding<std::optional<gpu::PlatformImage>> originalImageBinding();

protected:
    AiFeatureScreen(std::string source, FeatureTexts texts, QWidget* parent = nullptr);

    // ---- the slots
    // The left pane's content; the frame sizes it to the pane.
    virtual QWidget* makeFeatureContent() = 0;
    // The photo well, 140 × 140, whose click sets `showImagePicker`: by default the shared well
    // bound to the photo.
    virtual QWidget* makePhotoWell();
    // Whether the action button shows: by default while a photo is chosen. A screen whose
    // condition has other inputs calls updateActionArea() when they change.
    virtual bool actionCondition() const;
    // The request for `photo`, run off the main thread; an empty call refuses to start.
    virtual web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) = 0;
    // `originalImage` was written: by default a photo clears the result.
    virtual void originalImageChanged(const std::optional<gpu::PlatformImage>& photo);
    // The photo picker's dialog closed (before the chosen photo is read).
    virtual void imagePickerClosed() {}
    // The before/after sheet's content; null: no sheet opens.
    virtual QWidget* makeBeforeAfterContent() { return nullptr; }
    // Each time the screen is shown.
    virtual void appeared() {}

    // Re-reads the condition and places the result buttons and the action button.
    void updateActionArea();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void layoutParts();
    void requestEnded(web::ServiceTask::Result result);
    void saveEnded(std::optional<QString> failure);
    void processingChanged(bool processing);
    void presentImagePicker();
    void presentError();
    void presentShare();
    void presentFailure();
    void presentBeforeAfter();

    std::string source_;
    FeatureTexts texts_;
    bool built_ = false;
    bool saving_ = false;
    web::ServiceTask task_;

    QWidget* leftPane_ = nullptr;
    QWidget* featureContent_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* well_ = nullptr;
    QAbstractButton* changePhotoBar_ = nullptr;
    AiFeatureActionButton* actionButton_ = nullptr;
    ResultViewButtonGroup* resultButtons_ = nullptr;
    // The presentations, held as widgets so that this header needs none of their headers.
    QPointer<QWidget> overlay_;
    QPointer<QWidget> failureSheet_;
    QPointer<QWidget> beforeAfterSheet_;
    QPointer<QWidget> alert_;
    QPointer<QWidget> shareSheet_;
    QPointer<QWidget> picker_;
    std::vector<Cancellable> subscriptions_;
    // When and where photos were taken: the picker's latest read (taken by the next write of
    // `originalImage`), the photo's, and that of the photo the result was made from.
    media::PhotoOrigin pickedOrigin_, photoOrigin_, resultOrigin_;
};

} // namespace kiplo::ai
