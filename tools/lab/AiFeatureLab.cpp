// kiplo-lab ai-feature: the AI edit hub on one feature screen (style, remove people, restore,
// upscale) against the stand-in services started on 127.0.0.1; the options run in order, each
// done as a person does it through the window, and every outcome is printed as a line.

#include "FakeAiService.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/Sleeper.h"
#include "ai/screens/ProcessingState.h"
#include "ai/screens/features/AiEdit_Style.h"
#include "ai/screens/features/GenerativeDemoScreens.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "lab/AiWidgetsLab.h"
#include "lab/CameraPreviewLab.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kiplo::lab {

namespace {

// For a picker, a running request or a save, reaching this limit ends the steps and makes the
// command exit with 1.
constexpr int kWaitMs = 30000;
constexpr int kStartMs = 1000;  // a request that has not begun by then never will
constexpr int kSettleMs = 1000; // sheets rise and the toast slides in before a grab

void say(const std::string& line)
{
    // Flushed line by line, since stdout to a pipe or file is buffered in blocks and would
    // otherwise lag behind what is written to stderr.
    std::printf("ai-feature: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// The screen factories below are chosen by an if chain whose last branch is a plain else: a name
// added here without its own branch there would open the upscale screen.
const char* const kFeatures[] = {"style", "removePeople", "restore", "upscale"};

} // namespace

// The first image and the first instruction of a create body, in either service's shape.
void readAiServiceBody(const nlohmann::json& j, QSize& image, std::optional<std::string>& prompt)
{
    // Walks the body depth first. Objects are visited in nlohmann's sorted key order, not the
    // order sent, so "first" means first in that order. Values that are neither object nor array,
    // a failed parse included, leave both results as they were.
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if (it->is_string()) {
                const std::string& s = it->get_ref<const std::string&>();
                // An image that does not decode gives an empty size, so a later candidate is still
                // tried.
                if (image.isEmpty() && (s.rfind("data:image/", 0) == 0 || key == "data")) {
                    // "data:image/png;base64,iVBO" has its comma at index 21, so decoding starts
                    // at 22; a "data" value without a comma is plain Base64 and is decoded whole.
                    const auto comma = s.find(',');
                    const auto bytes = web::base64Decode(comma == std::string::npos ? s : s.substr(comma + 1));
                    if (bytes)
                        image = QImage::fromData(QByteArray::fromStdString(*bytes)).size();
                } else if (!prompt && (key == "prompt" || key == "text")) {
                    // Being an optional, an empty prompt also counts as found and is not replaced
                    // by a later one.
                    prompt = s;
                }
            } else {
                readAiServiceBody(*it, image, prompt);
            }
        }
    } else if (j.is_array()) {
        for (const auto& item : j)
            readAiServiceBody(item, image, prompt);
    }
}

// The order matters: the callback runs on the server's threads and so is set before start(), and
// the exported addresses need the port, which is known only once the service listens.
bool startAiStandIn(fake::FakeAiService& service, const char* prefix)
{
    const std::string head = std::string(prefix) + ": ";
    // Captures the text by value, so the caller's prefix need not outlive this call.
    service.onRequest = [head](const fake::ReceivedRequest& request, int) {
        if (request.method != "POST")
            return;
        // With exceptions off, a body that is not JSON becomes a discarded value and is printed as
        // "no image", instead of throwing on a server thread.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        QSize image;
        std::optional<std::string> prompt;
        readAiServiceBody(body, image, prompt);
        std::printf("%sservice received %s\n", head.c_str(), image.isEmpty() ? "no image" : sizeText(image).c_str());
        // dump() quotes and escapes the prompt, so one with a line break still prints as a single
        // line.
        if (prompt)
            std::printf("%sprompt %s\n", head.c_str(), nlohmann::json(*prompt).dump().c_str());
        std::fflush(stdout);
    };
    if (!service.start()) {
        std::fprintf(stderr, "kiplo-lab: the stand-in service could not start\n");
        return false;
    }
    service.exportToEnvironment();
    return true;
}

KIPLO_LAB_COMMAND(aiFeature, "ai-feature",
                  "FEATURE [PHOTO] [--style ID] [--service ok|no-image|failed|http:CODE] [--apply] [--pick PHOTO2] "
                  "[--cancel-picker] [--save] [--library denied] [--grab OUT.png] | profile PHOTO [--crop X,Y,W,H | "
                  "--crop-cancel] [--gender male|female] [--preset 0-7] [--service MODE] [--generate] [--back] [--save] "
                  "[--library denied] [--share-to PATH] [--grab OUT.png]",
                  "the AI edit hub on a feature (profile, style, removePeople, restore, upscale) against the stand-in "
                  "services: the options run in order, each outcome printed")
{
    if (args.isEmpty())
        return usageError("ai-feature");
    const std::string feature = args[0].toStdString();
    // Handled before the name check because profile is not in kFeatures and parses its remaining
    // arguments itself.
    if (feature == "profile")
        return runProfileFeature(args.mid(1));
    if (std::find(std::begin(kFeatures), std::end(kFeatures), feature) == std::end(kFeatures))
        return usageError("ai-feature");
    // The steps, checked before anything opens.
    struct Step {
        // The option as typed, except that a photo given by position is stored as "--pick".
        QString option;
        QString value;
    };
    std::vector<Step> steps;
    // Kept apart from the steps: the grab is made after all of them wherever it stands on the
    // command line, and a repeated --grab replaces the earlier path.
    std::optional<QString> grabPath;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == "--style" || a == "--service" || a == "--pick" || a == "--library" || a == "--grab";
        // Guarantees that the element after i exists for both branches below that read it.
        if (takesValue && i + 1 >= args.size())
            return usageError("ai-feature");
        if (a == "--grab") {
            grabPath = args[++i];
        } else if (takesValue) {
            steps.push_back({a, args[i + 1]});
            ++i;
        } else if (a == "--apply" || a == "--cancel-picker" || a == "--save") {
            steps.push_back({a, {}});
        } else if (i == 1 && !a.startsWith("--")) {
            // A bare path is accepted only right after the feature: "style a.jpg --apply" becomes
            // the steps {--pick, a.jpg} and {--apply}, while a bare path further on is a usage
            // error.
            steps.push_back({QStringLiteral("--pick"), a});
        } else {
            return usageError("ai-feature");
        }
    }
    for (const Step& s : steps) {
        if ((s.option == "--service" && !fake::FakeAiService::validMode(s.value.toStdString()))
            || (s.option == "--library" && s.value != "denied"))
            return usageError("ai-feature");
        if (s.option == "--pick")
            if (auto why = unreadablePhoto(s.value)) {
                std::fprintf(stderr, "kiplo-lab: %s\n", why->toLocal8Bit().constData());
                return 1;
            }
    }

    EditorLabWindow stage("kiplo-ai-feature", QSize(844, 390));
    MainWindow& window = stage.window;

    fake::FakeAiService service;
    if (!startAiStandIn(service, "ai-feature"))
        return 1;

    AiEdit_NavigateView* hub = DismissAware_AiEdit_UIkit::presentAiEditHub();
    if (!hub) {
        std::fprintf(stderr, "kiplo-lab: no key window: the hub was not presented\n");
        return 1;
    }
    // The stand-in answers at once: the polls need not wait.
    ReplicateAPI::Options options;
    // The factories below copy the options, so the screens they make share this one sleeper.
    options.sleeper = std::make_shared<web::RecordingSleeper>();
    if (feature == "style")
        hub->featureScreens[feature] = [options] { return new AiEdit_Style(options); };
    else if (feature == "removePeople")
        hub->featureScreens[feature] = [options] { return new AiEdit_RemovePeople(options); };
    else if (feature == "restore")
        hub->featureScreens[feature] = [options] { return new AiEdit_Restore(options); };
    else
        hub->featureScreens[feature] = [options] { return new AiEdit_Upscale(options); };

    // Holds the subscriptions until the command returns, which includes the time spent in the
    // event loop at the end.
    std::vector<Cancellable> watches;
    watches.push_back(NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [](const Notification& n) {
        if (const auto state = ai::processingState(n))
            say(std::string("ProcessingStateChanged ") + (state->isProcessing ? "true " : "false ") + state->source);
    }));

    auto* screen = openFeatureThroughTile(window, *hub, feature, kWaitMs);
    if (!screen)
        return 1;
    say("feature " + screen->source());

    // Counters rather than flags: only a change to shown adds one, so a step can compare the count
    // before and after its click and tell its own sheet or toast from an earlier one.
    int sheets = 0, toasts = 0;
    watches.push_back(screen->showConversionFailureSheet.subscribeDropFirst([&](bool shown) { sheets += shown; }));
    watches.push_back(screen->showSaveToast.subscribeDropFirst([&](bool shown) { toasts += shown; }));

    // The picker opened through the well; `path` typed and accepted, or none: closed unchosen.
    const auto usePicker = [&](const std::optional<QString>& path) {
        clickThroughWindow(window, *screen->photoWell());
        QFileDialog* picker = waitForFileDialog(window);
        if (!picker)
            return false;
        // Closed dialogs are deleted later by an event loop, which does not run here: gone at once.
        QPointer<QFileDialog> dialog(picker);
        // Passes the wait's result through; the wait is the argument, so it has ended before the
        // dialog is deleted. The QPointer is null if the dialog is already gone, which prevents a
        // second delete, and a dialog still visible is left alone.
        const auto dropped = [&dialog](bool done) {
            if (dialog && !dialog->isVisible())
                delete dialog.data();
            return done;
        };
        if (!path) {
            QMetaObject::invokeMethod(picker, "reject");
            return dropped(waitUntil([&] { return !screen->showImagePicker.value(); }, kWaitMs));
        }
        // "fileNameEdit" is the object name inside Qt's own, non-native dialog. The path is made
        // absolute so that it resolves against the working directory, not the folder the dialog
        // shows.
        if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(*path).absoluteFilePath());
        const auto key = [&] {
            const auto photo = screen->originalImage.value();
            return photo ? photo->bitmap().cacheKey() : 0;
        };
        // Read before accepting: the wait then ends only when the picker is closed and a different
        // bitmap is in place, so the previous photo is not taken for the new one.
        const qint64 before = key();
        // accept() is protected in QFileDialog, so it is invoked by name as a slot.
        QMetaObject::invokeMethod(picker, "accept");
        return dropped(waitUntil([&] { return !screen->showImagePicker.value() && key() != 0 && key() != before; }, kWaitMs));
    };

    // A failure sheet still open is closed first, as a person swipes it away.
    const auto closeFailureSheet = [&] {
        if (screen->showConversionFailureSheet.value()) {
            screen->showConversionFailureSheet = false;
            waitUntil([&] { return !screen->failureSheet(); }, kWaitMs);
        }
    };

    // The exit code. A failure sheet after --apply or --save is a printed outcome and leaves it at
    // 0; a step that never ends, or a save without a result, sets 1.
    int status = 0;
    bool picked = false;
    for (const Step& step : steps) {
        if (step.option == "--service") {
            // Applies from this step on: "--service failed --apply --service ok --apply" runs the
            // first edit against the failing mode and the second against the working one.
            service.setMode(step.value.toStdString());
        } else if (step.option == "--library") {
            Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        } else if (step.option == "--style") {
            auto* style = qobject_cast<AiEdit_Style*>(screen);
            if (!style)
                return usageError("ai-feature");
            const std::string id = step.value.toStdString();
            StyleSelectionItem* tile = nullptr;
            for (StyleSelectionItem* t : style->tiles())
                if (t->style().id == id)
                    tile = t;
            if (tile) {
                // The click goes through the window at the tile's place, so the tile is scrolled
                // into view and given a moment to settle first.
                style->grid()->ensureWidgetVisible(tile);
                settle(50);
                clickThroughWindow(window, *tile);
                say("style " + id);
            } else {
                // An id no tile has, as if stored before.
                UserDefaults::standard().set(AiEdit_Style::kSelectedStyleKey, id);
                style->selectedStyleID = id;
                say("style " + id + " (no tile)");
            }
        } else if (step.option == "--pick" || step.option == "--cancel-picker") {
            // Read before the picker opens, because afterwards it could not be told whether a
            // result was lost or never existed.
            const bool hadResult = screen->resultImage.value().has_value();
            if (!usePicker(step.option == "--pick" ? std::optional(step.value) : std::nullopt)) {
                std::fprintf(stderr, "kiplo-lab: the picker did not open or close\n");
                return 1;
            }
            // The dereference holds because a successful pick has waited for a photo with a
            // nonzero key.
            if (step.option == "--pick")
                say("photo " + sizeText(screen->originalImage.value()->pixelSize()));
            // Silent for a first pick with no result. In "a.jpg --pick b.jpg" without an edit
            // between, the second pick prints "result kept no".
            if (picked || hadResult)
                say(std::string("result kept ") + (hadResult && screen->resultImage.value() ? "yes" : "no"));
            picked = true;
            // Waits until the button is either fully in or gone, so that a following --apply does
            // not meet it halfway.
            waitUntil([&] { return screen->actionButton()->presence() >= 1.0 || !screen->actionButton()->isPresent(); },
                      kWaitMs);
        } else if (step.option == "--apply") {
            closeFailureSheet();
            if (!screen->actionButton()->isVisible()) {
                say("nothing started");
                continue;
            }
            const int sheetsBefore = sheets;
            clickThroughWindow(window, *screen->actionButton());
            // Two waits are needed: isProcessing is also false before the request begins, so
            // waiting for false alone would end at once.
            if (!waitUntil([&] { return screen->isProcessing.value(); }, kStartMs)) {
                say("nothing started");
                continue;
            }
            if (!waitUntil([&] { return !screen->isProcessing.value(); }, kWaitMs)) {
                say("no outcome");
                status = 1;
                break;
            }
            // The sheet is checked before the result, since resultImage may still hold the image
            // of an earlier edit.
            if (sheets > sheetsBefore)
                say("failure " + screen->failureText().toStdString());
            else if (const auto result = screen->resultImage.value())
                say("result " + sizeText(result->pixelSize()));
        } else if (step.option == "--save") {
            if (!screen->resultButtons() || !screen->resultButtons()->isVisible()) {
                say("no result to save");
                status = 1;
                break;
            }
            closeFailureSheet();
            const int sheetsBefore = sheets, toastsBefore = toasts;
            clickThroughWindow(window, *screen->resultButtons()->saveButton());
            // Either signal ends the wait: a toast means saved, a new failure sheet means the save
            // failed.
            if (!waitUntil([&] { return toasts > toastsBefore || sheets > sheetsBefore; }, kWaitMs)) {
                say("the save did not end");
                status = 1;
                break;
            }
            say(toasts > toastsBefore ? std::string("saved") : "save failed " + screen->failureText().toStdString());
        }
    }

    // Reached after a failed step too, so the picture shows the state it stopped in. A picture
    // that cannot be written gives 1 whatever the steps gave.
    if (grabPath) {
        settle(kSettleMs);
        return writeWindow(window, *grabPath, "ai-feature") ? status : 1;
    }
    // Without a grab the window stays open for use by hand, but only if the steps ended with 0;
    // otherwise the command exits at once.
    return status == 0 ? QApplication::exec() : status;
}

} // namespace kiplo::lab
