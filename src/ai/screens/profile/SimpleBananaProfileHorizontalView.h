#pragma once
// The hub's profile portrait screen ("profile"): pick a photo (read and decoded upright off the
// interface thread), crop it in a cover over the window, choose gender and preset, GENERATE, then
// SAVE or SHARE the portrait from the result step, or go BACK. Two steps that cross-fade over
// 0.3 s: the selection panel and `ResultFullView`. Errors show in an alert, a save in the "Saved"
// toast. While a portrait is made the screen posts "ProcessingStateChanged" with source
// "profile" (true at the start, false at the end). Main thread.

#include "ai/screens/profile/ProfilePresets.h"
#include "ai/screens/profile/SimpleBananaViewModel.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiplo {

namespace ai {
struct PaneSplit;
}

class AlertOverlay;
class BackButton;
class ClockValue;
class CombinedSelectionView;
class PhotoCropView;
class ResultViewButtonGroup;

// The result step: the portrait fitted with 40 points around it, corners of 20 and a soft shadow,
// on the left; the divider; the column of "RESULT", SAVE, SHARE and BACK (in a portrait window a
// band under the portrait, ai/screens/frame/PaneSplit.h). `onRestart` is kept and not offered.
class ResultFullView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPortraitPadding = 40, kCorner = 20, kHeadingTop = 30, kHeadingGap = 20, kButtonGap = 10;

    ResultFullView(std::optional<gpu::PlatformImage> generatedImage, std::function<void()> onSave,
                   std::function<void()> onShare, std::function<void()> onRestart, std::function<void()> onBack,
                   int rightPanelWidth, QWidget* parent = nullptr);

    void setGeneratedImage(std::optional<gpu::PlatformImage> image);
    // Where the portrait is drawn (empty without one).
    QRectF portraitFrame() const;
    ResultViewButtonGroup* buttons() const { return buttons_; }
    BackButton* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ai::PaneSplit split() const;
    static int headingHeight();
    // Where "RESULT" is drawn.
    QRect headingFrame() const;

    std::optional<gpu::PlatformImage> generatedImage_;
    std::function<void()> onRestart_;
    int rightPanelWidth_;
    ResultViewButtonGroup* buttons_ = nullptr;
    BackButton* back_ = nullptr;
    QImage layer_; // the portrait with its shadow at the current size
};

class SimpleBananaProfileHorizontalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rightPanelWidth = 180;
    static constexpr double kStepSeconds = 0.3;
    static constexpr double kToastSeconds = 2.0;

    // The shared profile client; `service` in its place (tests, the lab).
    SimpleBananaProfileHorizontalView(QWidget* parent = nullptr);
    explicit SimpleBananaProfileHorizontalView(std::shared_ptr<const SimpleBananaAPIService> service,
                                               QWidget* parent = nullptr);
    ~SimpleBananaProfileHorizontalView() override;

    SimpleBananaViewModel& viewModel() { return *viewModel_; }

    // The picked file (both pickers write it; it is read, then set back to none).
    Published<std::optional<QString>> selectedItem;
    Published<ProfileStep> currentStep{ProfileStep::selectImageAndStyle};
    Published<bool> showingCropView{false};
    std::optional<gpu::PlatformImage> imageForCrop;

    // GENERATE: the portrait, and the result step when this generation brought one.
    void generate();
    // The step, cross-fading.
    void showStep(ProfileStep step);
    // How far the step change has gone (1 at rest).
    double stepProgress() const;
    // Whether a picked file is being read.
    bool isLoadingPhoto() const { return loading_ > 0; }

    CombinedSelectionView* selectionView() const { return selection_; }
    ResultFullView* resultView() const { return result_; }
    PhotoCropView* cropCover() const;
    AlertOverlay* errorAlert() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void loadPicked(const QString& path);
    void photoRead(const std::optional<gpu::PlatformImage>& photo, const media::PhotoOrigin& origin);
    void presentCrop();
    void closeCrop();
    void presentError();
    void processingChanged(bool processing);

    std::unique_ptr<SimpleBananaViewModel> viewModel_;
    CombinedSelectionView* selection_ = nullptr;
    ResultFullView* result_ = nullptr;
    QWidget* fadeOut_ = nullptr; // the leaving step, drawn over the new one as it fades
    QPixmap leaving_;
    std::unique_ptr<ClockValue> fade_;
    QPointer<QWidget> cover_;
    QPointer<QWidget> alert_;
    bool reportedProcessing_ = false;
    int loading_ = 0;
    media::PhotoOrigin originForCrop_; // when and where `imageForCrop` was taken
    std::vector<Cancellable> watches_;
};

} // namespace kiplo
