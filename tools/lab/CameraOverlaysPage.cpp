/*
 * Builds one column of live camera overlays: a grid over a rendered scene, a toast button, and an
 * orientation read-out above four tilt buttons. A tilt button never touches the read-out; it only
 * puts a gravity vector into the shared MotionProvider. The label changes from the callback given
 * to the orientation helper, which also hands the reported orientation back to the provider.
 */
#include "lab/CameraOverlaysPage.h"

#include "camera/layout/GridView.h"
#include "camera/layout/TextNotice.h"
#include "camera/preview/DeviceOrientationHelper.h"
#include "gpu/PixelBuffer.h"
#include "media/capture/SyntheticCamera.h"
#include "ui/theme/KiploTheme.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiplo {

namespace {

QString orientationName(DeviceOrientation o)
{
    switch (o) {
    case DeviceOrientation::portrait: return QStringLiteral("portrait (1)");
    case DeviceOrientation::portraitUpsideDown: return QStringLiteral("upside down (2)");
    case DeviceOrientation::landscapeLeft: return QStringLiteral("landscape left (3)");
    case DeviceOrientation::landscapeRight: return QStringLiteral("landscape right (4)");
    // Values without a name here still show, as their plain number.
    default: return QString::number(int(o));
    }
}

// The synthetic camera's scene behind the grid, as the preview would show it.
QPixmap scenePicture(QSize size)
{
    const gpu::PixelBuffer frame = media::SyntheticCamera::renderScene({size.width(), size.height()});
    // This QImage only wraps the frame's memory, with the stride passed because rows may be
    // padded. The frame dies on return, so the pixmap is made from a deep copy.
    QImage image(frame.data(), frame.width(), frame.height(), int(frame.stride()), QImage::Format_ARGB32);
    return QPixmap::fromImage(image.copy());
}

} // namespace

CameraOverlaysPage::CameraOverlaysPage(QWidget* parent)
    : QWidget(parent), helper_(std::make_unique<DeviceOrientationHelper>())
{
    setObjectName(QStringLiteral("CameraOverlaysPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Camera overlays"));
    heading->setFont(KiploViewTheme::font(14));
    heading->setStyleSheet(QStringLiteral("color: #F3AD3D; padding-top: 14px;"));
    layout->addWidget(heading);

    auto* stage = new QLabel;
    // Fixed before the picture is rendered, since scenePicture reads the label's size; the grid's
    // geometry is then set once and stays right.
    stage->setFixedSize(400, 300);
    stage->setPixmap(scenePicture(stage->size()));
    auto* grid = new GridView(stage);
    grid->setGeometry(stage->rect());
    stage_ = stage;
    layout->addWidget(stage);

    auto* toast = new QPushButton(QStringLiteral("Show toast"));
    connect(toast, &QPushButton::clicked, this, [this] {
        (new TextNotice(QStringLiteral("Not available in this mode")))->setParent(stage_);
    });
    layout->addWidget(toast);

    // The first text is read directly, as no update has been delivered yet.
    orientation_ = new QLabel(QStringLiteral("Orientation: %1").arg(orientationName(helper_->currentDeviceOrientation())));
    orientation_->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    layout->addWidget(orientation_);
    auto* tilts = new QGridLayout;
    struct Tilt {
        const char* title;
        Vector3 gravity;
    };
    const Tilt buttons[] = {{"Portrait", {0, -1, 0}}, {"Upside down", {0, 1, 0}}, {"Left", {1, 0, 0}}, {"Right", {-1, 0, 0}}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(buttons[i].title));
        // Copied into the lambda because the buttons array is gone once the constructor returns.
        const Vector3 gravity = buttons[i].gravity;
        connect(button, &QPushButton::clicked, this, [gravity] {
            DeviceMotion motion;
            motion.gravity = gravity;
            MotionProvider::shared().setMotionForTesting(motion);
        });
        // Two per row: i = 2, "Left", lands in row 1, column 0.
        tilts->addWidget(button, i / 2, i % 2);
    }
    layout->addLayout(tilts);

    // What the helper reports is the simulated device's orientation, so the toast follows it.
    helper_->startUpdates([label = orientation_](DeviceOrientation o) {
        label->setText(QStringLiteral("Orientation: %1").arg(orientationName(o)));
        MotionProvider::shared().setDeviceOrientation(o);
    });
}

// Defined here, where DeviceOrientationHelper is a complete type, as unique_ptr needs. The helper
// is destroyed before the child label its callback writes to.
CameraOverlaysPage::~CameraOverlaysPage() = default;

} // namespace kiplo
