#pragma once
// The camcorder screen: the portrait preview filling the screen, a round record button (red
// while a take runs), expand and grid buttons in the band below the preview and a close button
// above it. It starts the camcorder's camera when it appears and, when it goes away, finishes a
// running take and stops the camera. Going to the background or the capture failing also
// finish a running take.
//
// DismissVideoCamcorderHostingController presents it through the navigator as
// "VideoCamcorderView"; its dismissal posts "VideoCamcorderView_DidDisappear".

#include "platform/Cancellable.h"
#include "platform/ui/Navigator.h"

#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;

namespace kiplo {

class CameraPreviewView;
class CameraPreviewView_Metal;

class VideoCamcorderView : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    // The preview it shows: CameraPreviewView, or the LUT preview of CameraPreviewView_Metal
    // (shown only: no recording, no expand or grid).
    enum class Preview { standard, metal };
    static constexpr double kRecordButtonSize = 70;
    static constexpr double kSmallButtonSize = 44;

    explicit VideoCamcorderView(Preview preview = Preview::standard, QWidget* parent = nullptr);
    ~VideoCamcorderView() override;

    CameraPreviewView* previewView() const { return preview_; }
    CameraPreviewView_Metal* metalPreviewView() const { return metalPreview_; }
    QAbstractButton* recordButton() const { return record_; }
    QAbstractButton* expandButton() const { return expand_; }
    QAbstractButton* gridButton() const { return grid_; }
    QAbstractButton* closeButton() const { return close_; }
    // "RecordingStateChanged" said true last.
    bool isRecordingShown() const { return recordingShown_; }

    // The record button: turns the preview's switch on, or off (finishing the take).
    void toggleRecording();
    // The expand button: "Notifica_ExpandView" with the other layout.
    void toggleExpand();
    // The grid button: the next of 0 (none), 1 (3 × 3), 2 (3 × 4) stored under "isGridType",
    // then "needGridUpdate".
    void nextGridType();
    // Finishes a running take (its file is announced by recordingFinished).
    void finishTake();

    // ScreenEvents: the camera starts when the screen has appeared and stops when it goes.
    void screenDidAppear() override;
    void screenWillDisappear() override;

signals:
    void closeRequested();
    // A take ended: its finished file, or empty when it failed.
    void recordingFinished(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct MetalFrames;
    void startCamera();
    void stopCamera();
    void layoutControls();

    CameraPreviewView* preview_ = nullptr;
    CameraPreviewView_Metal* metalPreview_ = nullptr;
    std::shared_ptr<MetalFrames> metalFrames_;
    QAbstractButton* record_ = nullptr;
    QAbstractButton* expand_ = nullptr;
    QAbstractButton* grid_ = nullptr;
    QAbstractButton* close_ = nullptr;
    bool recordingShown_ = false;
    bool cameraStarted_ = false;
    Cancellable recordingState_, runtimeErrors_;
};

// The camcorder screen's host: presented by the navigator as "VideoCamcorderView"; its
// appearance and disappearance reach the root view.
class DismissVideoCamcorderHostingController : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    static constexpr const char* kScreenName = "VideoCamcorderView";

    // Hosts `rootView` (taking it), filling itself.
    explicit DismissVideoCamcorderHostingController(QWidget* rootView, QWidget* parent = nullptr);

    // A camcorder screen presented on `navigator`; its close button dismisses it there.
    static DismissVideoCamcorderHostingController* present(Navigator& navigator,
                                                           VideoCamcorderView::Preview preview = VideoCamcorderView::Preview::standard);

    QWidget* rootView() const { return root_; }

    void screenWillAppear() override;
    void screenDidAppear() override;
    void screenWillDisappear() override;
    void screenDidDisappear() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ScreenEvents* rootEvents() const;
    QWidget* root_;
};

} // namespace kiplo
