// kiplo-lab best-photo: the best-photo view model on a photo against the stand-in service on
// 127.0.0.1: the people removed, then the result shared through the share sheet's save.

#include "FakeAiService.h"
#include "ai/screens/bestphoto/BestPhotoViewModel.h"
#include "gpu/PhotoReader.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "ui/controls/ShareSheet.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace kiplo::lab {

namespace {

// Runs one photo through the view model and then, with a share path, through the share sheet,
// printing one line per outcome. The command waits in turn for processing to end, for the sheet to
// appear and for the sheet to go away; each wait has this limit of its own. Status 1 means a step
// could not start or gave no outcome, while an error that processing itself reports still ends
// with status 0.
constexpr int kWaitMs = 30000;

// Flushed at once, so a reader on a pipe gets each outcome while the command is still running.
void say(const std::string& line)
{
    std::printf("best-photo: %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

KIPLO_LAB_COMMAND(bestPhoto, "best-photo", "PHOTO [--service ok|no-image|http:CODE] [--share-to PATH]",
                  "the best-photo view model against the stand-in service: the people removed, the result shared")
{
    if (args.isEmpty() || args[0].startsWith("--"))
        return usageError("best-photo");
    const QString photoPath = args[0];
    std::string mode = "ok";
    std::optional<QString> shareTo;
    for (int i = 1; i < args.size(); ++i) {
        // Both options take a value, so a last word standing alone is a usage error: with "PHOTO
        // --service", i is 1, the size is 2 and 1 + 1 >= 2 holds.
        if (i + 1 >= args.size())
            return usageError("best-photo");
        if (args[i] == "--service")
            mode = args[++i].toStdString();
        else if (args[i] == "--share-to")
            shareTo = args[++i];
        else
            return usageError("best-photo");
    }
    if (!fake::FakeAiService::validMode(mode))
        return usageError("best-photo");
    auto photo = gpu::readPhoto(photoPath);
    if (!photo || photo->isNull()) {
        std::fprintf(stderr, "kiplo-lab: %s\n", photo ? "the file holds no picture" : describe(photo.error()).c_str());
        return 1;
    }

    EditorLabWindow stage("kiplo-best-photo", QSize(844, 390));
    fake::FakeAiService service;
    if (!service.start()) {
        std::fprintf(stderr, "kiplo-lab: the stand-in service could not start\n");
        return 1;
    }
    service.setMode(mode);
    // Comes before the view model is made, so the environment already names the service, with its
    // mode set, when processing starts.
    service.exportToEnvironment();

    BestPhotoViewModel vm;
    vm.selectedImage = gpu::PlatformImage(photo->uprightBitmap());
    vm.processImage();
    if (!waitUntil([&] { return !vm.isProcessing.value(); }, kWaitMs)) {
        say("no outcome");
        return 1;
    }
    if (const auto result = vm.processedImage.value()) {
        say("processed " + std::to_string(result->pixelSize().width()) + "x"
            + std::to_string(result->pixelSize().height()));
    } else {
        say("error " + vm.errorMessage.value());
        return 0;
    }
    if (!shareTo)
        return 0;
    // A QPointer turns null when the sheet is deleted, so the last wait can test it even after the
    // sheet has gone.
    QPointer<ShareSheet> sheet;
    vm.sharePresenter = [&stage]() -> QWidget* { return &stage.window; };
    vm.shareSheetOpened = [&sheet](ShareSheet* opened) { sheet = opened; };
    vm.shareImage();
    // The wait ends on a sheet or on an error; the second test of sheet sends the error case to
    // the failure branch.
    if (!waitUntil([&] { return sheet || vm.showError.value(); }, kWaitMs) || !sheet) {
        say("no share sheet " + vm.errorMessage.value());
        return 1;
    }
    // Read before saving, because the sheet may no longer exist when the final line is printed.
    const QString name = sheet->item().fileName();
    sheet->saveTo(QFileInfo(*shareTo).absoluteFilePath());
    if (!waitUntil([&] { return !sheet || !sheet->isVisible(); }, kWaitMs)) {
        say("the share did not end");
        return 1;
    }
    say("shared " + name.toStdString() + " to " + shareTo->toStdString());
    return 0;
}

} // namespace kiplo::lab
