// kiplo-lab person-mask and segmentation: the person-segmentation prototype's two screens, which
// nothing in the product opens. With PHOTO the picker is skipped; with OUT.png the screen is
// written once it shows its picture, and the command ends. An unreadable photo, or one without a
// person on the composite screen, ends the command at once with the reason.

#include "lab/SegmentationLab.h"

#include "depth/segmentation/SegmentationScreens.h"
#include "lab/Lab.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kLongestWaitMs = 60000;

// The composite screen, telling the command when the detector gave up.
class CompositeScreen : public ImageProcessingViewController {
public:
    void showError(DetectorError error) override
    {
        ImageProcessingViewController::showError(error);
        failure = QString::fromStdString(describe(error));
    }
    QString failure;
};

// Shows `screen` at phone size; with `out`, waits until it shows a picture (or `failed` tells why
// it never will) and writes it.
int runScreen(QWidget& screen, const std::function<bool()>& shown, const std::function<QString()>& failed,
              const QString& out, QString* error)
{
    screen.resize(390, 844);
    screen.show();
    if (out.isEmpty())
        return QApplication::exec();
    waitUntil([&] { return shown() || !failed().isEmpty(); }, kLongestWaitMs);
    QString reason = failed();
    if (reason.isEmpty() && !shown())
        reason = QStringLiteral("No picture was shown");
    if (reason.isEmpty()) {
        QApplication::processEvents();
        if (screen.grab().save(out))
            return 0;
        reason = QStringLiteral("Cannot write %1").arg(out);
    }
    if (error)
        *error = reason;
    return 1;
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

bool readable(const QString& photo, QString* error)
{
    if (photo.isEmpty())
        return true;
    const auto why = unreadablePhoto(photo);
    if (why && error)
        *error = *why;
    return !why;
}

int reported(int code, const QString& error)
{
    if (code != 0 && !error.isEmpty())
        std::fprintf(stderr, "kiplo-lab: %s\n", qPrintable(error));
    return code;
}

} // namespace

int showPersonMask(const QString& photo, const QString& out, QString* error)
{
    if (!readable(photo, error))
        return 1;
    AlbumImageLoader screen;
    QString failure;
    screen.completionHandler = [&failure](AlbumImageLoader::Result r) {
        if (!r)
            failure = QString::fromStdString(r.error().localizedDescription);
    };
    if (photo.isEmpty()) {
        screen.viewDidLoad();
    } else {
        screen.prepareView();
        screen.pickerDidFinishPicking(photo);
    }
    return runScreen(
        screen, [&] { return !screen.imageView()->image().isNull(); }, [&] { return failure; }, out, error);
}

int showSegmentation(const QString& photo, const QString& out, QString* error)
{
    if (!readable(photo, error))
        return 1;
    CompositeScreen screen;
    if (photo.isEmpty()) {
        screen.viewDidLoad();
    } else {
        screen.setupImageView();
        screen.imagePickerControllerDidFinishPicking(photo);
    }
    return runScreen(
        screen, [&] { return !screen.imageView()->image().isNull(); }, [&] { return screen.failure; }, out, error);
}

KIPLO_LAB_COMMAND(personMask, "person-mask", "[PHOTO [OUT.png]]",
                  "the person-segmentation prototype's mask screen (a developer prototype)")
{
    QString photo, out, error;
    if (!photoAndOut(args, photo, out))
        return usageError("person-mask");
    return reported(showPersonMask(photo, out, &error), error);
}

KIPLO_LAB_COMMAND(segmentation, "segmentation", "[PHOTO [OUT.png]] | --check [--write OUTDIR] [DIR]",
                  "the person-segmentation prototype's composite screen: people on green, written to "
                  "the documents folder (a developer prototype); --check: the person masks measured on "
                  "the check photos (DIR: tests/media/fixtures/check) against their drawn outlines; --write: "
                  "each mask over its photo as OUTDIR/<photo>-<width>.png")
{
    if (args.value(0) == QLatin1String("--check"))
        return reportSegmentationCheck(args.mid(1));
    QString photo, out, error;
    if (!photoAndOut(args, photo, out))
        return usageError("segmentation");
    return reported(showSegmentation(photo, out, &error), error);
}

} // namespace kiplo::lab
