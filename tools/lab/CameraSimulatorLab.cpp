// kiplo-lab camera-simulator: the camera simulator presented over the main window, as the
// settings and the lens button present it, after the depth model's preload has started as the
// camera screen starts it. Also a contact sheet of the simulator's test photos.

#include "depth/DepthAnything.h"
#include "lab/Lab.h"
#include "lens/LensSimulatorModel.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "simulation/simulator/CameraSimulator.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "simulation/simulator/TestImageManager.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace kiplo::lab {

namespace {

// The ten photos in two rows of five, each with its name.
int writePhotoSheet(const QString& path)
{
    TestImageManager& manager = TestImageManager::shared();
    const auto photos = manager.testImages.value();
    const auto names = manager.testImageNames.value();
    constexpr int kCellW = 320, kCellH = 240, kLabel = 20, kColumns = 5;
    // Rounds up so that a part-filled row still gets its space: 10 photos give (10 + 4) / 5 = 2
    // rows and a 1600 × 520 sheet, 11 photos give 3 rows.
    const int rows = (int(photos.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCellW, rows * (kCellH + kLabel), QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::white);
    for (size_t i = 0; i < photos.size(); ++i) {
        // Photo 7 goes to column 2, row 1, so its cell starts at x = 640, y = 260; the row step
        // includes the label strip.
        const QRect cell(int(i % kColumns) * kCellW, int(i / kColumns) * (kCellH + kLabel), kCellW, kCellH);
        photos[i].draw(p, QRectF(cell));
        // The names are a separate list, so a photo past its end gets an empty label instead of a
        // read out of range.
        p.drawText(QRect(cell.left(), cell.bottom(), kCellW, kLabel), Qt::AlignCenter,
                   i < names.size() ? QString::fromStdString(names[i]) : QString());
    }
    // Painting must be over before the image is saved.
    p.end();
    const bool saved = sheet.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved ? 0 : 1;
}

} // namespace

// Arguments are checked in full before the depth model loads or a window is made, so a usage error
// leaves nothing started.
KIPLO_LAB_COMMAND(cameraSimulator, "camera-simulator",
                  "[--tab lens|film|print] [--lens N] [--chooser] [--size WxH] [--grab OUT.png] | --photos OUT.png",
                  "the camera simulator over the main window; --photos writes its test photos as a sheet")
{
    QStringList rest = args;
    // The sheet is a mode of its own: it needs no window, and anything left beside --photos is a
    // usage error.
    if (const auto photos = takeOption(rest, "--photos"))
        return rest.isEmpty() ? writePhotoSheet(*photos) : usageError("camera-simulator");
    const auto tabText = takeOption(rest, "--tab");
    const auto lensText = takeOption(rest, "--lens");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    const auto grabPath = takeOption(rest, "--grab");
    const bool chooser = rest.removeAll("--chooser") > 0;
    // The options above have been taken out of the list, so what remains is unknown.
    if (!rest.isEmpty())
        return usageError("camera-simulator");
    RightMenuType tab = RightMenuType::lens;
    // An absent --tab equals neither text and keeps the lens tab; the last branch rejects only a
    // given value that is none of the three.
    if (tabText == QStringLiteral("film"))
        tab = RightMenuType::film;
    else if (tabText == QStringLiteral("print"))
        tab = RightMenuType::print;
    else if (tabText && *tabText != QStringLiteral("lens"))
        return usageError("camera-simulator");
    if (!size)
        return usageError("camera-simulator");

    // The camera screen starts loading the depth model when it opens.
    DepthAnythingV2Model::shared().depthAnything.loadModel();
    // Set on the shared model before the simulator is made; without --lens the model keeps the
    // index it has.
    if (lensText)
        LensSimulatorModel::shared().effectIndex = lensText->toLongLong();

    MainWindow window;
    window.resize(*size);
    auto* root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: black;"));
    window.setRootScreen(root);
    window.show();
    auto* simulator = new CameraSimulator(tab);
    window.navigator().present(simulator);
    // Runs once the event loop has been going for 300 ms, well ahead of the grab at 2500 ms, so a
    // grabbed picture is taken after the chooser was asked for. With the simulator as context, the
    // call is dropped if it is destroyed first.
    if (chooser)
        QTimer::singleShot(300, simulator, [simulator] { simulator->showingTestImages = true; });
    if (!grabPath)
        return QApplication::exec();
    // Capturing the locals by reference works because exec() below runs inside this same function.
    // The value given to exit() becomes what exec() returns, so a failed save ends the command
    // with 1.
    QTimer::singleShot(2500, [&] {
        const bool saved = window.grab().save(*grabPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

} // namespace kiplo::lab
