// kiplo-lab person-mask and segmentation: the person-segmentation prototype's two screens, which
// nothing in the product opens. With PHOTO the picker is skipped; with OUT.png the screen is
// written once it shows its picture, and the command ends.

#include "depth/segmentation/SegmentationScreens.h"
#include "lab/Lab.h"
#include "platform/Log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace kiplo::lab {

namespace {

// Shows `screen` at phone size; with `out`, waits up to a minute for its picture and writes it.
int runScreen(QWidget& screen, const std::function<bool()>& shown, const QString& out)
{
    screen.resize(390, 844);
    screen.show();
    if (out.isEmpty())
        return QApplication::exec();
    QElapsedTimer timer;
    timer.start();
    while (!shown() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!shown()) {
        std::fprintf(stderr, "No picture was shown\n");
        return 1;
    }
    QApplication::processEvents();
    if (!screen.grab().save(out)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// Splits [PHOTO] [OUT.png]; false for more arguments or a photo that is not a file.
bool photoAndOut(const QStringList& args, QString& photo, QString& out)
{
    if (args.size() > 2)
        return false;
    photo = args.value(0);
    out = args.value(1);
    return photo.isEmpty() || QFileInfo(photo).isFile();
}

} // namespace

KIPLO_LAB_COMMAND(personMask, "person-mask", "[PHOTO [OUT.png]]",
                  "the person-segmentation prototype's mask screen (a developer prototype)")
{
    QString photo, out;
    if (!photoAndOut(args, photo, out))
        return usageError("person-mask");
    AlbumImageLoader screen;
    screen.completionHandler = [](AlbumImageLoader::Result r) {
        if (!r)
            std::fprintf(stderr, "%s\n", r.error().localizedDescription.c_str());
    };
    if (photo.isEmpty()) {
        screen.viewDidLoad();
    } else {
        screen.prepareView();
        screen.pickerDidFinishPicking(photo);
    }
    return runScreen(screen, [&] { return !screen.imageView()->image().isNull(); }, out);
}

KIPLO_LAB_COMMAND(segmentation, "segmentation", "[PHOTO [OUT.png]]",
                  "the person-segmentation prototype's composite screen: people on green, written to "
                  "the documents folder (a developer prototype)")
{
    QString photo, out;
    if (!photoAndOut(args, photo, out))
        return usageError("segmentation");
    ImageProcessingViewController screen;
    if (photo.isEmpty()) {
        screen.viewDidLoad();
    } else {
        screen.setupImageView();
        screen.imagePickerControllerDidFinishPicking(photo);
    }
    return runScreen(screen, [&] { return !screen.imageView()->image().isNull(); }, out);
}

} // namespace kiplo::lab
