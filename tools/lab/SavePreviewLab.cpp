// kiplo-lab save-preview / result-screen: the save preview and the result screen over the main
// window, showing a photo file. The save preview shows PHOTO as the processed photo (with ORIG as
// the original when given); --save clicks Save in a home of its own and prints the alert. The
// result screen shows PHOTO with the file's own metadata. --grab writes the painted window once
// the screen shows its picture, and the command ends.

#include "capture/screens/ResultViewController.h"
#include "capture/screens/SavePreview.h"
#include "core/settings/CameraSettings.h"
#include "gpu/PlatformImage.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace kiplo::lab {

namespace {

// An empty result means the reason is already on stderr, so callers only have to return 1 and
// print nothing more.
std::optional<gpu::PlatformImage> readPhoto(const QString& path)
{
    if (const auto why = unreadablePhoto(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return std::nullopt;
    }
    return gpu::PlatformImage::fromFile(path).upright();
}

// Turns the outcome of the write into the command's exit code: 0 when the picture was written, 1
// otherwise.
int grabAndExit(MainWindow& window, const QString& path, const char* command)
{
    return writeWindow(window, path, command) ? 0 : 1;
}

} // namespace

KIPLO_LAB_COMMAND(savePreview, "save-preview", "PHOTO [--original ORIG] [--compare] [--save [--auto-save on|off]] [--size WxH] [--grab OUT.png]",
                  "the save preview over the main window on PHOTO (ORIG as the original); --compare shows the original; --save clicks Save in a "
                  "home of its own (automatic saving as given) and prints the alert; --grab writes the painted window and exits")
{
    // Each option is taken out of this copy, so what stays must be exactly the photo path. An
    // unknown flag is left beside it, makes the count 2 and ends in the usage text.
    QStringList rest = args;
    const auto originalPath = takeOption(rest, "--original");
    const auto grabPath = takeOption(rest, "--grab");
    const bool save = rest.removeAll("--save") > 0;
    const bool compare = rest.removeAll("--compare") > 0;
    const auto autoSave = takeOption(rest, "--auto-save");
    // Automatic saving is only set in the home that --save makes, so "--auto-save on" without
    // --save is refused, and so is any value but on or off.
    if (autoSave && (!save || (*autoSave != "on" && *autoSave != "off")))
        return usageError("save-preview");
    const auto size = takeSizeOption(rest, QSize(844, 390));
    if (rest.size() != 1 || !size)
        return usageError("save-preview");
    const auto edited = readPhoto(rest[0]);
    if (!edited)
        return 1;
    std::optional<gpu::PlatformImage> original;
    // The assignment in the condition reads the original only when its path was given. Without the
    // option `original` stays empty and the preview is presented without one.
    if (originalPath && !(original = readPhoto(*originalPath)))
        return 1;
    // Declared outside the block below so that the home lasts until the command returns, through
    // the click on Save and the alert. Standing before the window, it is also destroyed after it.
    std::unique_ptr<TemporaryHome> home;
    if (save) {
        home = std::make_unique<TemporaryHome>();
        // Set after the home is made and before the preview is presented, so the click on Save
        // runs with the wanted value.
        if (autoSave)
            camera_settings::autoSaveSetting().set(*autoSave == "on");
    }

    MainWindow window;
    window.setRootScreen(new QWidget());
    window.resize(*size);
    window.show();
    if (!SavePreviewHosting::present(original, gpu::Image::fromQImage(edited->bitmap(), true)))
        return 1;
    auto* preview = qobject_cast<SavePreview*>(window.navigator().topScreen());
    // Waits up to 10 s for both the picture and the end of the fade-in (alpha 1). Running out of
    // time is not a failure: it only changes the word printed below, and the command goes on.
    const bool shown = waitUntil([&] { return preview->loadedImage().has_value() && alpha(preview) == 1; }, 10000);
    std::printf("save-preview: %dx%d photo, original %s, bitmap %s, compare %s\n", edited->pixelSize().width(),
                edited->pixelSize().height(), original ? "yes" : "no", shown ? "shown" : "not rendered (GPU view)",
                preview->compareButton() ? "offered" : "not offered");
    // A preview without a compare button is not an error here; the line above has already printed
    // "not offered".
    if (compare && preview->compareButton()) {
        preview->compareButton()->click();
        settle(500);
        std::printf("save-preview: compare reads \"%s\"\n", qPrintable(preview->compareText()));
    }
    if (save) {
        // Started before the click, so the printed time includes work done inside the click
        // itself. 1530 ms prints as 1.53 s.
        QElapsedTimer timer;
        timer.start();
        preview->saveButton()->click();
        // Unlike the wait for the picture, a missing alert ends the command with 1, since the
        // lines below read the alert's title and message.
        if (!waitUntil([&] { return preview->alert() != nullptr; }, 30000)) {
            std::fprintf(stderr, "save-preview: no alert within 30 s\n");
            return 1;
        }
        std::printf("save-preview: alert \"%s\" / \"%s\" after %.2f s\n", qPrintable(preview->alert()->title()),
                    qPrintable(preview->alert()->message()), timer.elapsed() / 1000.0);
    }
    if (grabPath)
        return grabAndExit(window, *grabPath, "save-preview");
    return QApplication::exec();
}

KIPLO_LAB_COMMAND(resultScreen, "result-screen", "PHOTO [--tag] [--size WxH] [--grab OUT.png]",
                  "the result screen over the main window on PHOTO with its metadata; --tag shows the hashtag text; "
                  "--grab writes the painted window and exits")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const bool tag = rest.removeAll("--tag") > 0;
    const auto size = takeSizeOption(rest, QSize(390, 844));
    if (rest.size() != 1 || !size)
        return usageError("result-screen");
    const auto photo = readPhoto(rest[0]);
    if (!photo)
        return 1;
    MainWindow window;
    window.setRootScreen(new QWidget());
    window.resize(*size);
    window.show();
    auto* screen = new ResultViewController();
    window.navigator().present(screen, "ResultViewController");
    // The picture comes from the decoded photo, while the metadata is read separately from the
    // file at the same path.
    screen->showResult(*photo, media::ImageMetadata::read(rest[0]));
    // Done before the print, so that the printed tag is the one the screen holds after this call.
    if (tag)
        screen->showTag();
    std::printf("result-screen: %dx%d photo, tag \"%s\"\n", photo->pixelSize().width(), photo->pixelSize().height(),
                screen->tagString().c_str());
    if (!grabPath)
        return QApplication::exec();
    // Nothing is polled here as it is for the save preview: the screen was handed its picture
    // directly, and a fixed pause precedes the grab.
    settle(600);
    return grabAndExit(window, *grabPath, "result-screen");
}

} // namespace kiplo::lab
