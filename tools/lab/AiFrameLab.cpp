// kiplo-lab ai-frame: the AI edit hub over the main window, one tile's feature shown on the
// feature screen frame with a scripted request in place of the web service; the photo picked
// through the well as a person picks it, the action button and SAVE clicked through the window,
// every outcome printed as a line.

#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/frame/AiFeatureScreen.h"
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "lab/AiWidgetsLab.h"
#include "lab/CameraPreviewLab.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/PaintedButton.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kiplo::lab {

namespace {

// Each wait gives up after this long. A wait whose condition holds sooner goes on at once, so
// raising the figure lengthens only the runs that fail.
constexpr int kWaitMs = 15000;
// A held request has no outcome to wait for, so the run watches it for this long and then goes on
// with status 0.
constexpr int kHoldReportMs = 3000;
constexpr int kSettleMs = 1000; // sheets rise and the 2 s toast slides in before a grab

struct FrameSource {
    const char* source;
    ai::FeatureTexts texts;
};

// Each feature's texts on the frame, its tile's symbol on the action button.
const FrameSource* frameSource(const QString& name)
{
    // The table is static because the hub's screen factory keeps the returned pointer and reads it
    // after this function has returned.
    static const FrameSource sources[] = {
        {"style", {"paintbrush.fill", "APPLY STYLE", "APPLYING...", "변환에 실패했습니다."}},
        {"removePeople", {"person.2.slash", "REMOVE PEOPLE", "REMOVING...", "Failed to remove people."}},
        {"restore", {"sparkles", "RESTORE PHOTO", "RESTORING...", "Failed to restore photo."}},
        {"upscale", {"aspectratio", "UPSCALE IMAGE", "UPSCALING...", "Failed to upscale image."}},
    };
    // The match is exact and case-sensitive. An unknown name gives a null pointer, which the
    // command turns into its usage error before any window opens.
    for (const FrameSource& s : sources)
        if (name == QLatin1String(s.source))
            return &s;
    return nullptr;
}

// The scripted request: "ok" (the photo in grey after 1 s), "fail:TEXT" or "hold" (until cancelled).
struct Script {
    enum class Kind { ok, fail, hold } kind = Kind::ok;
    // Filled for the fail kind alone.
    std::string failure;
};

std::optional<Script> scriptNamed(const QString& text)
{
    if (text == "ok")
        return Script{Script::Kind::ok, {}};
    if (text == "hold")
        return Script{Script::Kind::hold, {}};
    // The five characters of the prefix are cut off: "fail:No credits" keeps "No credits". A bare
    // "fail:" is accepted and gives an empty message.
    if (text.startsWith("fail:"))
        return Script{Script::Kind::fail, text.mid(5).toStdString()};
    return std::nullopt;
}

// Waits `seconds`, or until the request is stopped; whether it was stopped.
bool stoppedWithin(std::stop_token stop, std::optional<double> seconds)
{
    // The mutex and the condition are local, so nothing else can notify them. They exist only to
    // sleep in a way that a stop request can interrupt.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    if (!seconds) {
        // The predicate is constantly false, so a spurious wake-up goes back to sleep and only a
        // stop request ends this wait. That is why the next line can answer true without asking
        // the token.
        wake.wait(lock, stop, [] { return false; });
        return true;
    }
    return wake.wait_for(lock, stop, std::chrono::duration<double>(*seconds), [] { return false; });
}

// A feature on the frame whose left pane shows the result (fitted, corners of 16, padded 40).
class DemoFrameScreen : public ai::AiFeatureScreen {
public:
    DemoFrameScreen(const FrameSource& source, Script script)
        : AiFeatureScreen(source.source, source.texts), script_(std::move(script))
    {
    }

protected:
    QWidget* makeFeatureContent() override
    {
        auto* pane = new ResultPane(*this);
        // The pane reads resultImage each time it paints, so a change needs no more than a
        // repaint. The callback holds the pane by raw pointer; the pane must live as long as the
        // subscription kept in watch_.
        watch_ = resultImage.subscribeDropFirst([pane](const auto&) { pane->update(); });
        return pane;
    }

    web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override
    {
        // The call owns copies of the photo and the script and does not capture the screen, so it
        // touches no widget while it runs. The result type is spelled out because the branches
        // return either an error or an image.
        return [photo, script = script_](std::stop_token stop) -> web::ServiceTask::Result {
            switch (script.kind) {
            // Nothing but a stop ends this branch, so its result can only be the cancelled error.
            case Script::Kind::hold:
                stoppedWithin(stop, std::nullopt);
                return unexpected(web::ServiceError::cancelled());
            case Script::Kind::fail:
                // Fails at once, with no delay, carrying the text given after "fail:" as an API
                // error.
                return unexpected(web::ServiceError(GenerativeAPIError::apiError(script.failure)));
            case Script::Kind::ok:
                break;
            }
            if (stoppedWithin(stop, 1.0))
                return unexpected(web::ServiceError::cancelled());
            // Going grey changes the pixel format and not the dimensions, and the photo's scale is
            // passed on, so the result matches the upright photo in size. A 1200x900 upright
            // bitmap is answered with a grey 1200x900 one.
            return gpu::PlatformImage(photo.uprightBitmap().convertToFormat(QImage::Format_Grayscale8), photo.scale());
        };
    }

private:
    class ResultPane : public QWidget {
    public:
        explicit ResultPane(DemoFrameScreen& screen) : screen_(screen) {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // Before the first result, and after a result is cleared, the pane paints nothing.
            const auto result = screen_.resultImage.value();
            if (!result)
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // A 400x300 pane leaves a room of 320x220. A 4:3 picture is then limited by the height
            // and comes out about 293x220, centred in the room.
            const QRectF room = QRectF(rect()).adjusted(40, 40, -40, -40);
            QSizeF fitted = result->size();
            // Scaling keeps the proportions but works both ways: a picture smaller than the room
            // is enlarged to fill it.
            fitted.scale(room.size(), Qt::KeepAspectRatio);
            const QRectF frame(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            QPainterPath clip;
            clip.addRoundedRect(frame, 16, 16);
            // The clip has to be set before the draw, since it is what rounds the picture's
            // corners.
            p.setClipPath(clip);
            result->draw(p, frame);
        }

    private:
        DemoFrameScreen& screen_;
    };

    Script script_;
    Cancellable watch_;
};

void say(const std::string& line)
{
    std::printf("ai-frame: %s\n", line.c_str());
    // Stdout is usually block-buffered when piped, so each line is flushed to appear when its
    // event happens and to survive a run that ends abruptly.
    std::fflush(stdout);
}

} // namespace

// Options are parsed and the photo checked first; then the hub opens, the tile is clicked, and the
// photo, run, save and grab stages follow in that order, each one optional. A failure sheet counts
// as an outcome, so a run that ends in one still has status 0. Status 1 means that a stage could
// not be carried out or did not end in time.
KIPLO_LAB_COMMAND(aiFrame, "ai-frame",
                  "[--source style|removePeople|restore|upscale] [PHOTO] [--request ok|fail:TEXT|hold] [--run] [--save] "
                  "[--grab OUT.png]",
                  "the AI edit hub on a feature screen frame with a scripted request: the photo picked, the request "
                  "run, the result saved, each outcome printed")
{
    QStringList rest = args;
    const QString sourceName = takeOption(rest, "--source").value_or(QStringLiteral("style"));
    const QString requestText = takeOption(rest, "--request").value_or(QStringLiteral("ok"));
    const bool run = rest.removeAll(QStringLiteral("--run")) > 0;
    const bool save = rest.removeAll(QStringLiteral("--save")) > 0;
    const auto grabPath = takeOption(rest, "--grab");
    const FrameSource* source = frameSource(sourceName);
    const auto script = scriptNamed(requestText);
    // With the options taken out, at most the photo may be left. A leftover that starts with "--"
    // is an unknown option and is refused instead of being tried as a file name.
    if (!source || !script || rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith("--")))
        return usageError("ai-frame");
    const std::optional<QString> photo = rest.isEmpty() ? std::nullopt : std::optional(rest[0]);
    if (photo) {
        // Checked before the window is made, so an unreadable photo ends the command without
        // showing anything.
        if (auto why = unreadablePhoto(*photo)) {
            std::fprintf(stderr, "kiplo-lab: %s\n", why->toLocal8Bit().constData());
            return 1;
        }
    }

    // The window has to exist before the hub is presented; without a key window the call below
    // gives no hub.
    EditorLabWindow stage("kiplo-ai-frame", QSize(844, 390));
    MainWindow& window = stage.window;
    AiEdit_NavigateView* hub = DismissAware_AiEdit_UIkit::presentAiEditHub();
    if (!hub) {
        std::fprintf(stderr, "kiplo-lab: no key window: the hub was not presented\n");
        return 1;
    }
    // Registered before the tile is clicked, so that the click opens the demo screen. The factory
    // holds its own copy of the script and a pointer into the static table, and builds a new
    // screen each time it is called.
    hub->featureScreens[source->source] = [source, script] { return new DemoFrameScreen(*source, *script); };

    // The subscriptions write these counts and the waits further down read them. They are declared
    // before the list of subscriptions, so they are destroyed after it.
    int results = 0, sheets = 0, toasts = 0;
    bool saving = false;
    std::vector<Cancellable> watches;
    // Observed before the tile is clicked, so that changes made while the feature opens are
    // printed too.
    watches.push_back(NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [](const Notification& n) {
        if (const auto state = ai::processingState(n))
            say(std::string("ProcessingStateChanged ") + (state->isProcessing ? "true " : "false ") + state->source);
    }));
    watches.push_back(hub->isAnyProcessing.subscribeDropFirst(
        [](bool processing) { say(std::string("header enabled ") + (processing ? "no" : "yes")); }));
    watches.push_back(NotificationCenter::defaultCenter().addObserver("AiEdit_NavigateView_DidDisappear", [](const Notification&) {
        say("AiEdit_NavigateView_DidDisappear");
    }));

    // The tile, clicked as a person clicks it.
    auto* screen = openFeatureThroughTile(window, *hub, source->source, kWaitMs);
    if (!screen)
        return 1;
    say("feature " + screen->source());

    // Outcomes.
    watches.push_back(screen->resultImage.subscribeDropFirst([&](const auto& result) {
        // Clearing the result also arrives here and is not an outcome.
        if (!result)
            return;
        ++results;
        say("result " + std::to_string(result->pixelSize().width()) + "x" + std::to_string(result->pixelSize().height()));
    }));
    watches.push_back(screen->showConversionFailureSheet.subscribeDropFirst([&](bool shown) {
        if (!shown)
            return;
        ++sheets;
        // One sheet flag serves both a failed request and a failed save. The saving flag, set just
        // before the SAVE click, tells them apart.
        say((saving ? "save failed " : "failure sheet ") + screen->failureText().toStdString());
    }));
    watches.push_back(screen->showSaveToast.subscribeDropFirst([&](bool shown) {
        if (!shown)
            return;
        ++toasts;
        say("toast Saved");
    }));

    int status = 0;
    if (photo) {
        clickThroughWindow(window, *screen->photoWell());
        QFileDialog* picker = waitForFileDialog(window);
        if (!picker) {
            std::fprintf(stderr, "kiplo-lab: the well opened no picker\n");
            return 1;
        }
        // Typed into the name field, as a person does.
        if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(*photo).absoluteFilePath());
        // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(picker, "accept");
        if (!waitUntil([&] { return screen->originalImage.value().has_value(); }, kWaitMs)) {
            std::fprintf(stderr, "kiplo-lab: the photo was not picked\n");
            return 1;
        }
        const QSize size = screen->originalImage.value()->pixelSize();
        say("photo " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // Lets the button finish appearing before it is clicked or grabbed. A timeout is not an
        // error here; --run checks the button's visibility for itself.
        waitUntil([&] { return screen->actionButton()->presence() >= 1.0; }, kWaitMs);
    }

    if (run) {
        // Also the answer when --run is given without a photo, where nothing above has waited for
        // the button.
        if (!screen->actionButton()->isVisible()) {
            say("no action button");
            status = 1;
        } else {
            clickThroughWindow(window, *screen->actionButton());
            if (script->kind == Script::Kind::hold) {
                settle(kHoldReportMs);
            } else if (!waitUntil([&] { return results + sheets > 0; }, kWaitMs)) {
                say("no outcome");
                status = 1;
            }
        }
    }

    // Skipped when --run had no button or no outcome. Without --run it is still tried, and reports
    // that there is nothing to save.
    if (save && status == 0) {
        if (!screen->resultButtons() || !screen->resultButtons()->isVisible()) {
            say("no result to save");
            status = 1;
        } else {
            saving = true;
            // An earlier failure may already have counted a sheet. With one counted before the
            // click, only a second ends this wait as a failed save.
            const int before = sheets;
            clickThroughWindow(window, *screen->resultButtons()->saveButton());
            if (!waitUntil([&] { return toasts > 0 || sheets > before; }, kWaitMs)) {
                say("the save did not end");
                status = 1;
            }
        }
    }

    if (grabPath) {
        // The grab is taken even after a stage has failed, so the picture shows the state it
        // stopped in.
        settle(kSettleMs);
        if (!writeWindow(window, *grabPath, "ai-frame"))
            status = 1;
    } else if (!photo && !run && !save) {
        // With no photo, no action and no grab asked for, the window stays open for use by hand.
        // Otherwise the command ends with the status.
        return QApplication::exec();
    }
    return status;
}

} // namespace kiplo::lab
