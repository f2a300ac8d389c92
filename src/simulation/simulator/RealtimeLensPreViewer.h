#pragma once
// The camera simulator's picture pane: the test photo as rendered with the current lens, film
// and print, or as it was before them, in a GPU image view that the screen owns. A tap on the
// pane or on the compare button swaps the two; a "BEFORE" badge shows while the photo is
// unprocessed. A missing render is asked for.

#include "platform/Cancellable.h"
#include "ui/controls/Binding.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QLabel;

namespace kiplo {

namespace gpu {
class ImageView;
}
class CameraSimulatorModel;

// The screen's GPU image view, bound to the shared render context, over black.
class GpuPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit GpuPreviewView(gpu::ImageView* previewView, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    gpu::ImageView* previewView_;
};

class RealtimeLensPreViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr double animationDuration = 0.3;

    RealtimeLensPreViewer(CameraSimulatorModel& cameraModel, gpu::ImageView* previewView,
                          Binding<bool> showingBeforeImage, QWidget* parent = nullptr);
    ~RealtimeLensPreViewer() override;

    // Shows the photo (before) or the render; without a render, the photo and a render request.
    void updatePreview();
    void toggleBeforeImage();
    // Each appearance: aspect fit, back to the render, then updatePreview.
    void prepareOnAppear();

    QAbstractButton* compareButton() const { return compareButton_; }
    bool badgeVisible() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    void updateBadge();

    CameraSimulatorModel& cameraModel_;
    gpu::ImageView* previewView_;
    Binding<bool> showingBeforeImage_;
    GpuPreviewView* gpuPreview_ = nullptr;
    QAbstractButton* compareButton_ = nullptr;
    QLabel* badge_ = nullptr;
    bool renderRequested_ = false;
    std::vector<Cancellable> cancellables_;
};

} // namespace kiplo
