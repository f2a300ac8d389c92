#pragma once
// The ground of a panel that opens over the live preview: the part of the preview it covers,
// blurred, so that the panel hides the dials, labels and strips beneath it and still shows the
// scene as frosted glass. It fills the view it is put into (the panel's background, under that
// background's tint) and follows the preview's pictures while the panel shows.

#include <QPointer>
#include <QWidget>

namespace kiplo {

namespace gpu {
class ImageView;
}

class PreviewBackdrop : public QWidget {
public:
    // Put into `background` (behind its other views); `panel` is the view whose alpha opens and
    // closes the panel.
    PreviewBackdrop(QWidget* background, QWidget* panel, gpu::ImageView* preview);

    // The preview's pictures are blurred by scaling them down this many times and up again.
    static constexpr int kBlurFactor = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followPreview();

    QPointer<QWidget> panel_;
    QPointer<gpu::ImageView> preview_;
};

} // namespace kiplo
