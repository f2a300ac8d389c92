// kiplo-lab ai-feature profile: the AI edit hub on the profile portrait screen against the
// stand-in services started on 127.0.0.1. The photo is picked through the well and cropped in the
// cover; the options run in order, each done through the window as a person does it, and every
// outcome is printed as a line.

#include "FakeAiService.h"
#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"
#include "ai/screens/profile/CombinedSelectionView.h"
#include "ai/screens/profile/PhotoCropView.h"
#include "ai/screens/profile/SimpleBananaProfileHorizontalView.h"
#include "ai/screens/widgets/AiEditImagePreview.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "lab/AiWidgetsLab.h"
#include "lab/CameraPreviewLab.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ImageCropView.h"
#include "ui/controls/ShareSheet.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kWaitMs = 30000;
// A GENERATE click gets this long to start a request or raise an alert. Running out is reported as
// "nothing started" and is not a failure, which is why it is much shorter than the general wait.
constexpr int kStartMs = 1000;
constexpr int kSettleMs = 1000;

void say(const std::string& line)
{
    std::printf("ai-feature: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// One action in command-line order. The value is empty for options that take none, such as
// --generate.
struct Step {
    QString option;
    QString value;
};

// Reads "x,y,width,height": "10,20,300,200" becomes a box at 10,20 that is 300 wide and 200 high.
// The box is not compared with the photo here, whose size is unknown at this point.
std::optional<QRectF> cropBoxFrom(const QString& text)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        // Zero is allowed for the corner, so "0,0,100,100" passes this test; the width and height
        // are tested more strictly below.
        if (!ok || v[i] < 0)
            return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}

} // namespace

// Works in three passes: arguments become a list of steps, the whole list is checked, and only
// then is the window opened and the steps run. A mistake in the last option is therefore found
// before the first click. The first step that fails ends the run with status 1, while an alert
// raised by the service is an outcome and leaves the status at 0.
int runProfileFeature(const QStringList& args)
{
    std::vector<Step> steps;
    std::optional<QString> grabPath;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == "--crop" || a == "--gender" || a == "--preset" || a == "--service" || a == "--library"
                             || a == "--share-to" || a == "--grab" || a == "--pick";
        // An option that needs a value cannot be the last argument. The value itself is taken as
        // it stands, even if it starts with "--".
        if (takesValue && i + 1 >= args.size())
            return usageError("ai-feature");
        // The grab is not a step: wherever it is written, it is taken once after the last step,
        // and a repeated --grab replaces the earlier path.
        if (a == "--grab") {
            grabPath = args[++i];
        } else if (takesValue) {
            steps.push_back({a, args[i + 1]});
            ++i;
        } else if (a == "--crop-cancel" || a == "--generate" || a == "--back" || a == "--save") {
            steps.push_back({a, {}});
        } else if (!a.startsWith("--")) {
            // A bare word is a photo and becomes a --pick step, so several photos can be picked in
            // one run, each at its place in the order.
            steps.push_back({QStringLiteral("--pick"), a});
        } else {
            return usageError("ai-feature");
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Stays true for the options without a test of their own, such as --share-to and --save. A
        // --crop must parse and also directly follow a pick: PHOTO --crop 0,0,100,100 passes, but
        // with --gender male between the two it is a usage error.
        bool ok = true;
        if (s.option == "--service")
            ok = fake::FakeAiService::validMode(s.value.toStdString());
        else if (s.option == "--library")
            ok = s.value == "denied";
        else if (s.option == "--gender")
            ok = s.value == "male" || s.value == "female";
        else if (s.option == "--preset")
            ok = QRegularExpression("^[0-7]$").match(s.value).hasMatch();
        else if (s.option == "--crop")
            ok = cropBoxFrom(s.value).has_value();
        // A crop answers the photo picked just before it.
        if (s.option == "--crop" || s.option == "--crop-cancel")
            ok = ok && i > 0 && steps[i - 1].option == "--pick";
        if (!ok)
            return usageError("ai-feature");
        // Every photo is checked up front, including ones picked late in the run. An unreadable
        // one ends with status 1 and its reason, not with the usage text.
        if (s.option == "--pick")
            if (auto why = unreadablePhoto(s.value)) {
                std::fprintf(stderr, "kiplo-lab: %s\n", why->toLocal8Bit().constData());
                return 1;
            }
    }

    EditorLabWindow stage("kiplo-ai-profile", QSize(844, 390));
    MainWindow& window = stage.window;

    fake::FakeAiService service;
    if (!startAiStandIn(service, "ai-feature"))
        return 1;

    AiEdit_NavigateView* hub = DismissAware_AiEdit_UIkit::presentAiEditHub();
    if (!hub) {
        std::fprintf(stderr, "kiplo-lab: no key window: the hub was not presented\n");
        return 1;
    }
    std::vector<Cancellable> watches;
    watches.push_back(NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [](const Notification& n) {
        if (const auto state = ai::processingState(n))
            say(std::string("ProcessingStateChanged ") + (state->isProcessing ? "true " : "false ") + state->source);
    }));
    // The cast gives null both when the tile did not open and when it opened a screen of another
    // type, so the one test below covers the two cases.
    auto* screen = qobject_cast<SimpleBananaProfileHorizontalView*>(
        openFeatureScreenThroughTile(window, *hub, "profile", kWaitMs));
    if (!screen)
        return 1;
    say("feature profile");
    SimpleBananaViewModel& vm = screen->viewModel();
    CombinedSelectionView& panel = *screen->selectionView();

    // Running totals over all steps. A step notes the total before its click and waits for it to
    // grow, so an alert from an earlier step is not taken for its own.
    int alerts = 0, toasts = 0;
    // A QPointer becomes null when the sheet is deleted, which lets the share step test whether it
    // is gone without touching a dead object.
    QPointer<ShareSheet> sheet;
    vm.shareSheetOpened = [&sheet](ShareSheet* opened) { sheet = opened; };
    watches.push_back(vm.showError.subscribeDropFirst([&](bool shown) {
        if (shown) {
            ++alerts;
            // The message is read at the moment showError turns true, so it has to be set before
            // the flag.
            say("alert " + vm.errorMessage.value());
        }
    }));
    // The flag is added as a number: 1 when the toast appears, 0 when it goes, so only appearances
    // are counted.
    watches.push_back(vm.showSaveToast.subscribeDropFirst([&](bool shown) { toasts += shown; }));
    // An alert is closed with OK before the next step, as a person does.
    const auto closeAlert = [&] {
        if (AlertOverlay* alert = screen->errorAlert()) {
            if (QAbstractButton* ok = alert->button(QStringLiteral("OK")))
                clickThroughWindow(window, *ok);
            // The flag must have dropped before the next click, or that click could land on the
            // alert.
            waitUntil([&] { return !vm.showError.value(); }, kWaitMs);
        }
    };
    const auto sayStep = [&] {
        // The step's transition is waited out first, so the next click meets the screen at rest.
        waitUntil([&] { return screen->stepProgress() >= 1.0; }, kWaitMs);
        say("step " + std::string(stepName(screen->currentStep.value())));
    };

    int status = 0;
    for (std::size_t i = 0; i < steps.size() && status == 0; ++i) {
        const Step& step = steps[i];
        // Runs before a step and not after it, so an alert raised by the last step is still up
        // when the window is grabbed.
        closeAlert();
        if (step.option == "--service") {
            // Order matters: the mode changes here, at this step's turn, so requests finished by
            // earlier steps have met the previous one.
            service.setMode(step.value.toStdString());
        } else if (step.option == "--library") {
            // The checks let only "denied" through, so the value is not read again. Being a step,
            // it can come after a portrait is made and before --save.
            Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        } else if (step.option == "--pick") {
            clickThroughWindow(window, *panel.photoWell());
            QFileDialog* picker = waitForFileDialog(window);
            if (!picker) {
                std::fprintf(stderr, "kiplo-lab: the picker did not open\n");
                return 1;
            }
            // Accepting may delete the dialog, so it is tracked by a pointer that clears itself.
            QPointer<QFileDialog> dialog(picker);
            if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(step.value).absoluteFilePath());
            QMetaObject::invokeMethod(picker, "accept");
            if (!waitUntil([&] { return screen->cropCover() && screen->cropCover()->isVisible(); }, kWaitMs)) {
                say("no crop cover");
                status = 1;
                break;
            }
            // Deletes a picker that was hidden but not destroyed. If it has already gone, the
            // pointer is null and nothing is deleted twice.
            if (dialog && !dialog->isVisible())
                delete dialog.data();
            PhotoCropView& cover = *screen->cropCover();
            ImageCropView& crop = *cover.cropView();
            // The pick step looks one step ahead, because the open cover has to be answered before
            // anything else can be clicked. With no crop step behind it, the crop is accepted with
            // the box the cover opened with.
            const bool cancel = i + 1 < steps.size() && steps[i + 1].option == "--crop-cancel";
            if (i + 1 < steps.size() && steps[i + 1].option == "--crop")
                crop.setCropBox(*cropBoxFrom(steps[i + 1].value));
            // Consumes the crop step. For PHOTO, --crop, --gender the pick at index 0 moves to 1,
            // and the loop goes on with --gender at 2; this is why the chain of options has no
            // branch for crops.
            if (i + 1 < steps.size() && (steps[i + 1].option == "--crop" || cancel))
                ++i;
            settle(50);
            // Kept from before the click, because a cancelled second photo leaves the first one
            // selected and mere presence would look like a new crop.
            const auto before = vm.selectedImage.value();
            clickThroughWindow(window, cancel ? *crop.cancelButton() : *crop.doneButton());
            waitUntil([&] { return !screen->cropCover(); }, kWaitMs);
            const auto after = vm.selectedImage.value();
            // QImage cache keys identify the image data without comparing pixels. A first image,
            // or one with a different key, counts as cropped; the same key means that the
            // selection was left alone.
            const bool changed = after && (!before || after->bitmap().cacheKey() != before->bitmap().cacheKey());
            if (changed)
                say("cropped " + sizeText(after->pixelSize()));
            else
                say("crop cancelled");
            // Waits until the button has fully appeared or is not present at all, so a following
            // --generate does not catch it halfway.
            waitUntil([&] { return panel.generateButton()->presence() >= 1.0 || !panel.generateButton()->isPresent(); },
                      kWaitMs);
        } else if (step.option == "--gender") {
            clickThroughWindow(window, step.value == "male" ? *panel.maleButton() : *panel.femaleButton());
            // Printed from the view model and not from the option, so the line shows what the
            // click really selected.
            say("gender " + std::string(rawValue(vm.selectedGender.value())));
        } else if (step.option == "--preset") {
            // The check limited the value to one digit from 0 to 7, so it converts without a
            // failure case.
            StyleGridItem* tile = panel.tiles()[std::size_t(step.value.toInt())];
            // The click goes through the window, so a tile scrolled out of the grid's view must be
            // brought into it first.
            panel.grid()->ensureWidgetVisible(tile);
            settle(50);
            clickThroughWindow(window, *tile);
            say("preset " + std::to_string(vm.selectedPromptIndex.value()) + " "
                + vm.availablePrompts.value()[std::size_t(vm.selectedPromptIndex.value())].title);
        } else if (step.option == "--generate") {
            if (screen->currentStep.value() != ProfileStep::selectImageAndStyle || !panel.generateButton()->isVisible()) {
                // Goes on to the next step with the status unchanged, so a run can show that
                // GENERATE does nothing without a photo.
                say("nothing started");
                continue;
            }
            const int alertsBefore = alerts;
            clickThroughWindow(window, *panel.generateButton());
            if (!waitUntil([&] { return vm.isProcessing.value() || alerts > alertsBefore; }, kStartMs)) {
                say("nothing started");
                continue;
            }
            if (!waitUntil([&] { return !vm.isProcessing.value(); }, kWaitMs)) {
                say("no outcome");
                status = 1;
                break;
            }
            settle(50);
            // A portrait from an earlier request may still be held after a failed one, so it is
            // reported only if no alert came since the click.
            if (const auto portrait = vm.generatedImage.value(); portrait && alerts == alertsBefore)
                say("portrait " + sizeText(portrait->pixelSize()));
            sayStep();
        } else if (step.option == "--back") {
            if (screen->currentStep.value() != ProfileStep::result) {
                say("no result step");
                status = 1;
                break;
            }
            clickThroughWindow(window, *screen->resultView()->backButton());
            sayStep();
        } else if (step.option == "--save") {
            if (screen->currentStep.value() != ProfileStep::result) {
                say("no result step");
                status = 1;
                break;
            }
            const int alertsBefore = alerts, toastsBefore = toasts;
            clickThroughWindow(window, *screen->resultView()->buttons()->saveButton());
            // A failed save ends this wait through its alert, whose line is already printed; the
            // status stays 0 and only a toast prints "saved".
            if (!waitUntil([&] { return toasts > toastsBefore || alerts > alertsBefore; }, kWaitMs)) {
                say("the save did not end");
                status = 1;
                break;
            }
            if (toasts > toastsBefore)
                say("saved");
        } else if (step.option == "--share-to") {
            if (screen->currentStep.value() != ProfileStep::result) {
                say("no result step");
                status = 1;
                break;
            }
            // Cleared so that a sheet left from an earlier --share-to cannot satisfy the wait
            // below.
            sheet = nullptr;
            const int alertsBefore = alerts;
            clickThroughWindow(window, *screen->resultView()->buttons()->shareButton());
            // An alert also ends the wait, so the sheet is tested once more: an alert without a
            // sheet is a failed step.
            if (!waitUntil([&] { return sheet || alerts > alertsBefore; }, kWaitMs) || !sheet) {
                say("no share sheet");
                status = 1;
                break;
            }
            // Read before saving, because the sheet may be deleted once it finishes and the name
            // is needed for the last line.
            const QString name = sheet->item().fileName();
            sheet->saveTo(QFileInfo(step.value).absoluteFilePath());
            // A sheet that is deleted and one that is only hidden both count as finished. After a
            // timeout the sheet is still there, so its message can be read.
            if (!waitUntil([&] { return !sheet || !sheet->isVisible(); }, kWaitMs)) {
                say("the share did not end: " + sheet->message().toStdString());
                status = 1;
                break;
            }
            say("shared " + name.toStdString() + " to " + step.value.toStdString());
        }
    }

    if (grabPath) {
        settle(kSettleMs);
        // A grab that cannot be written gives 1 even if every step succeeded; otherwise the status
        // of the steps is kept.
        return writeWindow(window, *grabPath, "ai-feature") ? status : 1;
    }
    // After success without a grab the window stays open for use by hand. A failed step exits at
    // once, so a calling script gets its status.
    return status == 0 ? QApplication::exec() : status;
}

} // namespace kiplo::lab
