#pragma once
// One print studio result full screen on black: pinch (touchpad zoom or Ctrl + wheel) between 1
// and 4 with a spring back, double tap to zoom in or out, close, and share. Sharing renders the
// result again at the photo's full size and hands it as JPEG to the desktop's share sheet ("Save
// As…" proposing a .jpg in the Pictures folder, "Copy"); an image that cannot be encoded shows a
// short error instead.

#include "platform/Cancellable.h"
#include "simulation/studio/RandomPhotoPrintViewModel.h"

#include <QByteArray>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace kiplo {

class AnimatedValue;
class ProgressOverlay;
class ShareSheet;
class RoundSymbolButton;

namespace gpu {
class ImageView;
}

// The share sheet of a result: the items handed over (the JPEG data).
class RandomPhotoShareSheet {
public:
    explicit RandomPhotoShareSheet(std::vector<QVariant> items) : items(std::move(items)) {}
    // The desktop share sheet for the first item's data, proposing a .jpg in the Pictures folder;
    // `closed` runs when it closes.
    ShareSheet* present(QWidget* parent, std::function<void()> closed) const;

    std::vector<QVariant> items;
};

class RandomPhotoDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kJpegQuality = 0.95;
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 4;
    // The space round the print at the scale of 1.
    static constexpr double kPrintMargin = 20;

    RandomPhotoDetailView(std::shared_ptr<RandomPhotoPrintViewModel> viewModel, StudioImage image,
                          QWidget* parent = nullptr);
    ~RandomPhotoDetailView() override;

    const StudioImage& image() const { return image_; }
    double scale() const { return scale_; }
    double lastScale() const { return lastScale_; }
    // The scale drawn now (it springs towards scale()).
    double displayedScale() const;
    void finishAnimations();

    // The zoom gestures as a recogniser reports them.
    void pinchChanged(double magnification);
    void pinchEnded();
    void doubleTap();

    // The buttons' actions.
    void dismiss();
    void share();
    std::function<void()> onDismiss;

    RoundSymbolButton* closeButton() const { return close_; }
    RoundSymbolButton* shareButton() const { return share_; }
    gpu::ImageView* imagePreviewView() const { return preview_; }
    bool isGeneratingOverlayShown() const;
    bool showShareSheet() const { return showShareSheet_; }
    ShareSheet* shareSheet() const;
    // The error shown over the view (empty when none).
    QString errorText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void springTo(double target);
    void layoutPreview();
    void fullResolutionChanged(const StudioImage& image);
    void setShowShareSheet(bool show);
    void presentShareSheet(const QByteArray& jpeg);
    void showError(const QString& text);

    std::shared_ptr<RandomPhotoPrintViewModel> viewModel_;
    StudioImage image_;
    bool showShareSheet_ = false;
    double scale_ = 1;
    double lastScale_ = 1;
    AnimatedValue* displayed_;
    gpu::ImageView* preview_;
    RoundSymbolButton* close_;
    RoundSymbolButton* share_;
    ProgressOverlay* generating_;
    QLabel* error_;
    QPointer<ShareSheet> sheet_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
