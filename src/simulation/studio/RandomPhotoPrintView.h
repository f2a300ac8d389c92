#pragma once
// The print studio screen: a title, an empty state before any photo is chosen, a three-column
// grid of the batch's results, a floating toolbar (pick, generate, regenerate, close) and a
// processing overlay while a batch runs. Tapping a result opens it full screen. Presented full
// screen by the navigator (the gallery passes the photo it shows, already upright); closes itself.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "simulation/studio/RandomPhotoPrintViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QFileDialog;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace kiplo {

class ProgressOverlay;
class RandomPhotoDetailView;
class RoundSymbolButton;

class RandomPhotoPrintView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 9;

    RandomPhotoPrintView(std::optional<gpu::PlatformImage> inputUIImage = std::nullopt,
                         std::optional<gpu::Image> inputRenderImage = std::nullopt, QWidget* parent = nullptr,
                         std::shared_ptr<RandomPhotoPrintViewModel> viewModel = makeRandomPhotoPrintViewModel());
    ~RandomPhotoPrintView() override;

    RandomPhotoPrintViewModel& viewModel() const { return *viewModel_; }
    bool pulseAnimation() const { return pulseAnimation_; }
    bool showDetailView() const { return showDetailView_; }
    const std::set<int>& animatedIndices() const { return animatedIndices_; }
    bool hasInputImage() const { return inputUIImage_ || inputRenderImage_; }

    // The toolbar's buttons (nullptr for none) and what it shows, left to right: "pick", "dot",
    // "generate", "regenerate", "close".
    enum class Tool { pick, generate, regenerate, close };
    RoundSymbolButton* button(Tool tool) const;
    std::vector<QString> toolbarItems() const;
    bool isEmptyStateShown() const;
    bool isProcessingOverlayShown() const;
    // The result cells in grid order and their frames in the grid.
    std::vector<QWidget*> cells() const;
    // A cell's size: ((screen width − 104) ÷ 3) wide, imageAspectRatio times that high.
    static QSizeF cellSize(double screenWidth, double aspectRatio);
    RandomPhotoDetailView* detailView() const;

    // The generate and regenerate buttons' action: forget the faded-in cells, start a batch.
    void generate();
    // Closes the screen (the close button).
    void dismiss();
    // What closes the screen; the default dismisses it through the navigator.
    std::function<void()> onDismiss;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class ResultCell;
    class Toolbar;

    void appear();
    void selectedImageChanged(const std::optional<gpu::PlatformImage>& image);
    void setShowDetailView(bool show);
    void rebuildCells();
    void layoutContent();
    void layoutCells();
    void revealVisibleCells();
    void updateToolbar();
    void updatePulse();

    std::shared_ptr<RandomPhotoPrintViewModel> viewModel_;
    std::optional<gpu::PlatformImage> inputUIImage_;
    std::optional<gpu::Image> inputRenderImage_;
    bool appeared_ = false;
    bool pulseAnimation_ = false;
    bool showDetailView_ = false;
    std::set<int> animatedIndices_;

    QLabel* title_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<ResultCell*> cells_;
    Toolbar* toolbar_ = nullptr;
    ProgressOverlay* processing_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
    QPointer<RandomPhotoDetailView> detail_;
    QPointer<QFileDialog> picker_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
