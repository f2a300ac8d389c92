/*
 * Feeds the camera model's photo or its render into one GPU image view, under a compare button and
 * a badge. Image changes from the model, taps, button clicks and each appearance lead to
 * updatePreview, which reads the showingBeforeImage binding to pick the picture. While no render
 * exists the photo stands in and a render request is posted to the main thread. Later images
 * arrive through the subscriptions made in the constructor.
 */
#include "simulation/simulator/RealtimeLensPreViewer.h"

#include "gpu/ImageView.h"
#include "platform/MainThreadHop.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

namespace kiplo {

namespace {

constexpr double kCornerRadius = 16;
constexpr int kLeadingInset = 40;

} // namespace

GpuPreviewView::GpuPreviewView(gpu::ImageView* previewView, QWidget* parent) : QWidget(parent), previewView_(previewView)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // Presses pass through this view and the image view to the previewer, which tracks taps for
    // the whole pane.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (previewView_) {
        previewView_->setParent(this);
        MetalImageViewRepresentable(previewView_).makeView();
        previewView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt hides a widget when setParent moves it, so it has to be shown again.
        previewView_->show();
    }
}

void GpuPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (previewView_)
        previewView_->setGeometry(rect());
}

RealtimeLensPreViewer::RealtimeLensPreViewer(CameraSimulatorModel& cameraModel, gpu::ImageView* previewView,
                                             Binding<bool> showingBeforeImage, QWidget* parent)
    : QWidget(parent), cameraModel_(cameraModel), previewView_(previewView), showingBeforeImage_(std::move(showingBeforeImage))
{
    gpuPreview_ = new GpuPreviewView(previewView_, this);
    compareButton_ = new RoundSymbolButton(
        RoundSymbolButtonStyle::overlay(QStringLiteral("square.and.line.vertical.and.square.filled"), 18, {40, 40}), this);
    compareButton_->setAccessibleName(QStringLiteral("Compare"));
    connect(compareButton_, &QAbstractButton::clicked, this, [this] { toggleBeforeImage(); });

    badge_ = new QLabel(QStringLiteral("BEFORE"), this);
    QFont font = KiploViewTheme::font(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    badge_->setFont(font);
    badge_->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 153); border: 1px solid "
                                         "rgba(255, 255, 255, 51); padding: 4px 8px;"));
    badge_->adjustSize();
    // setStyleSheet replaces the old sheet, so the radius is appended to it. The size hint already
    // includes the padding, and half of it gives round ends: a height of 22 gives a radius of 11.
    badge_->setStyleSheet(badge_->styleSheet() +
                          QStringLiteral("border-radius: %1px;").arg(badge_->sizeHint().height() / 2));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();

    // One subscription per previewer: every change of either image updates the view.
    const auto refresh = [this](const auto&) { updatePreview(); };
    cancellables_.push_back(cameraModel_.originalRenderImage.subscribeDropFirst(refresh));
    cancellables_.push_back(cameraModel_.processedRenderImage.subscribeDropFirst(refresh));
    // Only the badge follows the binding here; toggleBeforeImage and prepareOnAppear call
    // updatePreview themselves to switch the picture.
    cancellables_.push_back(showingBeforeImage_.observe([this](const bool&) { updateBadge(); }));

    // A tap on the preview (a press that moves less than 10 points, lifted inside it) switches
    // between the photo and its render.
    DragTrackerOptions options;
    options.threshold = 10;
    options.axis = DragAxis::free;
    DragHandlers handlers;
    handlers.tapped = [this](QPointF at) {
        if (rect().contains(at.toPoint()))
            toggleBeforeImage();
    };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

RealtimeLensPreViewer::~RealtimeLensPreViewer() = default;

void RealtimeLensPreViewer::updatePreview()
{
    if (!previewView_)
        return;
    const std::optional<gpu::Image> original = cameraModel_.originalRenderImage.value();
    // In this mode a missing photo leaves the last picture in place, and no render is requested.
    if (showingBeforeImage_.get()) {
        if (original)
            previewView_->setImage(*original);
        return;
    }
    if (const std::optional<gpu::Image> processed = cameraModel_.processedRenderImage.value()) {
        previewView_->setImage(*processed);
        return;
    }
    if (!original)
        return;
    previewView_->setImage(*original);
    // One request at a time: the photo and the appearance may both find the render missing.
    if (renderRequested_)
        return;
    renderRequested_ = true;
    runOnMain(this, [this] {
        // Cleared before the call, so that an update set off by applyCurrentEffect can ask again
        // if the render is still missing.
        renderRequested_ = false;
        cameraModel_.applyCurrentEffect();
    });
}

void RealtimeLensPreViewer::toggleBeforeImage()
{
    showingBeforeImage_.set(!showingBeforeImage_.get());
    updateBadge();
    updatePreview();
}

void RealtimeLensPreViewer::prepareOnAppear()
{
    if (previewView_)
        previewView_->setContentMode(gpu::ContentMode::AspectFit);
    // Has to come before updatePreview, which reads the binding and would otherwise show the photo
    // after a comparison left on.
    showingBeforeImage_.set(false);
    updateBadge();
    updatePreview();
}

// isHidden tells the badge's own state; isVisible would also be false while the pane itself is not
// on screen.
bool RealtimeLensPreViewer::badgeVisible() const { return !badge_->isHidden(); }

void RealtimeLensPreViewer::updateBadge() { badge_->setVisible(showingBeforeImage_.get()); }

void RealtimeLensPreViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window, and must not
    // end a comparison in progress.
    if (!event->spontaneous())
        prepareOnAppear();
}

void RealtimeLensPreViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask cuts the child widgets along with the pane, and it does not follow the size, so
    // each resize builds it anew.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void RealtimeLensPreViewer::layoutChildren()
{
    gpuPreview_->setGeometry(kLeadingInset, 0, std::max(0, width() - kLeadingInset), height());
    // With a height of 600 and a 40-point button, bottom is 568, the button's top is 528 and the
    // badge is centred on 548, starting at x 72. The button spans x 8 to 48, so it overlaps the
    // preview, which starts at 40, by 8 points.
    const int x = 8, bottom = height() - 32;
    compareButton_->move(x, bottom - compareButton_->height());
    badge_->adjustSize();
    badge_->move(x + compareButton_->width() + 24, bottom - compareButton_->height() / 2 - badge_->height() / 2);
    compareButton_->raise();
    badge_->raise();
}

} // namespace kiplo
