// kiplo-lab portrait-editor: the application window with the portrait editor open over the camera
// screen, either on a photo file (its bytes taken as a portrait shot's) or after one portrait shot
// of the camera, then the options acted on in order through the editor's controls, each line of
// what the editor answers printed, and the window written at the end.
#include "lab/PortraitEditorLab.h"

#include "camera/ViewController.h"
#include "camera/layout/PreviewControls.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PortraitEditorSave.h"
#include "camera/shutter/Shutter.h"
#include "capture/PortraitPicker.h"
#include "classic/portrait/PortraitEditView.h"
#include "classic/portrait/PortraitViewController.h"
#include "gpu/ImageView.h"
#include "gpu/PhotoReader.h"
#include "lab/Lab.h"
#include "media/library/PhotoLibrary.h"
#include "platform/HomeLock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "shell/ApplicationShell.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/util/UtilClass.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>

#include <cstdio>
#include <string>

namespace kiplo::lab {

namespace {

constexpr int kFirstPictureMs = 15000;
constexpr int kRenderMs = 30000;
constexpr int kSaveMs = 60000;

void say(const std::string& line)
{
    std::printf("portrait-editor: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

struct Step {
    QString name;
    QString value;
};

// The photo and matte of a file as the portrait capture hands them over.
struct Opened {
    gpu::PlatformImage photo;
    gpu::Image matte;
};

// Prints the reason itself before returning nothing, so the caller only turns an empty result into
// exit code 1. The bytes and path must belong to the same file.
std::optional<Opened> readPhoto(const QByteArray& bytes, const QString& path, const std::optional<QString>& mattePath)
{
    auto decoded = gpu::decodePhoto(bytes);
    if (!decoded) {
        std::printf("portrait-editor: error %s\n", describe(decoded.error()).c_str());
        return std::nullopt;
    }
    // A given mattePath replaces the photo's own matte and there is no fallback: when that file
    // gives no image, the matte inside the photo is not tried.
    std::optional<gpu::PlatformImage> matte;
    if (mattePath)
        matte = gpu::PlatformImage::fromFile(*mattePath);
    else
        matte = capture::PortraitPicker::loadPortraitMatte(path);
    if (!matte || matte->isNull()) {
        std::printf("no portrait matte\n");
        return std::nullopt;
    }
    // Photo and matte are both brought upright here, because a matte stored turned differently
    // from its photo would otherwise lie across the picture.
    return Opened{UtilClass::shared().normalizedOrientation(*decoded),
                  gpu::Image::fromQImage(matte->uprightBitmap(), true).unpremultiplied()};
}

// The newest photo of the product album (the save path's library copy).
QString newestAlbumPhoto()
{
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    if (!album)
        return {};
    const auto assets = library.fetchAssets(album->localIdentifier, true);
    return assets.empty() ? QString() : assets.front().filePath;
}

void sendKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier), release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

void sendMouseTo(QWidget* widget, QEvent::Type type)
{
    // Aims at the widget's centre, for example (150, 100) in a 300 by 200 widget. A release
    // carries no held buttons, because Qt reports the button state as it is after the event.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The live camera screen as the editor reads it, with PHOTO's bytes for the portrait shot it keeps.
class LabPortraitCamera final : public PortraitCamera {
public:
    LabPortraitCamera(ViewController& screen, QByteArray bytes)
        : screen_(screen.owner(), screen.parts().session, screen.parts().previewControls, screen.parts().shutter.stillCapture()),
          bytes_(std::move(bytes))
    {
    }
    int screenSize() const override { return screen_.screenSize(); }
    int deviceOrientation() const override { return screen_.deviceOrientation(); }
    std::optional<PortraitShot> lastPortraitShot() const override
    {
        return PortraitShot{bytes_, "public.jpeg", std::nullopt, std::nullopt};
    }
    void saveEditedPortrait(const gpu::Image& image, int orientation, PortraitSaveDone done) override
    {
        screen_.saveEditedPortrait(image, orientation, std::move(done));
    }

private:
    ScreenPortraitCamera screen_;
    QByteArray bytes_;
};

} // namespace

KIPLO_LAB_COMMAND(portraitEditor, "portrait-editor",
                  "(PHOTO [--matte M.png] | --shutter) [--screen-size N] [--aperture I] [--blend I] [--beauty I] "
                  "[--swipe left|right]... [--hold] [--film-tab] [--original on|off] [--library denied] [--save] [--close] "
                  "[--grab OUT.png]",
                  "the portrait editor over the camera screen, on a photo (its matte kept in it or M.png) or after one "
                  "portrait shot; the options act in order through its controls")
{
    return portraitEditor(args);
}

int portraitEditor(const QStringList& args)
{
    // The options in order; PHOTO is the one word without a dash.
    std::optional<QString> photoPath, mattePath, grab;
    bool shutter = false;
    std::vector<Step> steps;
    // Serves twice: to decide whether the next word belongs to the option, and further down to
    // recognise steps. A name added here becomes a step unless an earlier branch takes it, as with
    // --matte and --grab.
    const auto needsValue = [](const QString& name) {
        return name == "--matte" || name == "--grab" || name == "--screen-size" || name == "--aperture" || name == "--blend"
            || name == "--beauty" || name == "--swipe" || name == "--original" || name == "--library";
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!a.startsWith("--")) {
            if (photoPath)
                return usageError("portrait-editor");
            photoPath = a;
            continue;
        }
        QString value;
        if (needsValue(a)) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return usageError("portrait-editor");
            // Advancing i here consumes the value, so in "--matte M.png" the file name does not
            // reach the test above and count as a second PHOTO.
            value = args.at(++i);
        }
        // --matte, --grab and --shutter hold for the whole run wherever they stand, and a repeated
        // --matte or --grab keeps its last value. The others are queued and may repeat.
        if (a == "--matte")
            mattePath = value;
        else if (a == "--grab")
            grab = value;
        else if (a == "--shutter")
            shutter = true;
        else if (a == "--hold" || a == "--film-tab" || a == "--save" || a == "--close" || needsValue(a))
            steps.push_back({a, value});
        else
            return usageError("portrait-editor");
    }
    // Exactly one source is needed: PHOTO with --shutter compares true with true, neither compares
    // false with false, and both cases are refused. A matte is accepted only beside a PHOTO.
    if (bool(photoPath) == shutter || (mattePath && !photoPath))
        return usageError("portrait-editor");
    // Checks the step values before a window opens or a setting changes. ok is consulted only
    // where a number is expected, so "left" failing to parse does not matter. Both ends of the
    // dial range are allowed, which makes kStepCount + 1 positions.
    for (const Step& s : steps) {
        bool ok = true;
        const int n = s.value.toInt(&ok);
        if ((s.name == "--aperture" || s.name == "--blend" || s.name == "--beauty") && (!ok || n < 0 || n > PortraitDial::kStepCount))
            return usageError("portrait-editor");
        if (s.name == "--screen-size" && (!ok || n < 0))
            return usageError("portrait-editor");
        if (s.name == "--swipe" && s.value != "left" && s.value != "right")
            return usageError("portrait-editor");
        if (s.name == "--original" && s.value != "on" && s.value != "off")
            return usageError("portrait-editor");
        if (s.name == "--library" && s.value != "denied")
            return usageError("portrait-editor");
    }

    // The photo first: a file that is no portrait photo ends the run before any window opens.
    QByteArray bytes;
    std::optional<Opened> opened;
    if (photoPath) {
        QFile file(*photoPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("portrait-editor: error cannot read %s\n", photoPath->toLocal8Bit().constData());
            return 1;
        }
        bytes = file.readAll();
        opened = readPhoto(bytes, *photoPath, mattePath);
        if (!opened)
            return 1;
    }

    // Taken before the settings are written and kept in scope until this function returns, so that
    // two running copies do not change the same home.
    const HomeLock lock;
    if (lock.state() == HomeLock::State::heldByAnother) {
        std::printf("portrait-editor: error another Kiplo uses this home\n");
        return 1;
    }
    grantAsAfterOnboarding();
    // Stored before the launch so that the camera screen can find depth switched on as it starts.
    // Whether the mode is really on is checked later, before the shot.
    if (shutter)
        UserDefaults::standard().set(CameraSelectViewController::key_depthDataEnable, Value(true));
    ApplicationShell shell;
    shell.launch();
    ViewController* screen = ViewController::instance();
    if (!screen) {
        std::printf("portrait-editor: error no camera screen\n");
        return 1;
    }
    Navigator& navigator = shell.window().navigator();
    const auto editorOnTop = [&]() -> PortraitViewController* {
        return qobject_cast<PortraitViewController*>(navigator.topScreen());
    };

    if (opened) {
        // PHOTO's bytes stand for the portrait shot the editor keeps.
        PortraitViewController::present(navigator, opened->photo, opened->matte,
                                        std::make_shared<LabPortraitCamera>(*screen, bytes));
    } else {
        // One portrait shot once the preview shows the camera.
        const bool pictured = waitUntil([&] { return !screen->filterView->displayedImage().isNull(); }, kFirstPictureMs);
        if (!pictured || !screen->isDepthModeOn()) {
            std::printf("portrait-editor: error %s\n",
                        pictured ? "the camera has no portrait mode (KIPLO_SYNTHETIC_CAPS=front,back,depth)"
                                 : "no picture reached the preview");
            return 1;
        }
        screen->outlets().shutterButton->click();
        if (!waitUntil([&] { return editorOnTop() != nullptr; }, kRenderMs)) {
            std::printf("portrait-editor: error the shot did not open the editor\n");
            return 1;
        }
    }
    // A QPointer turns null once the editor is destroyed, which closing it can bring about; the
    // step loop and release() test for that before they touch it.
    QPointer<PortraitViewController> editor = editorOnTop();
    if (!editor) {
        std::printf("portrait-editor: error the editor did not open\n");
        return 1;
    }
    PortraitEditView* panel = editor->editView;
    if (!panel || !panel->renderImageView) {
        std::printf("portrait-editor: error the editor has no preview\n");
        return 1;
    }
    // The picture the preview shows: a render reaches the view only for its newest image, so at
    // each one the view's image is the one on screen (held, so its identity stays its own). The
    // photo is handed over after the editor opens, so its first render comes after this.
    gpu::Image shown;
    const QMetaObject::Connection rendered =
        QObject::connect(panel->renderImageView, &gpu::ImageView::imageRendered, panel->renderImageView,
                         [&shown, view = panel->renderImageView] { shown = view->image(); });
    // The handler writes to the local shown by reference, and the view can outlive this function's
    // locals, so the connection is cut on every way out. Declared after shown, the guard runs
    // before shown is destroyed.
    const auto unwatch = qScopeGuard([rendered] { QObject::disconnect(rendered); });
    // A missing image view counts as shown, so that a wait does not run its full time for a view
    // that is gone. Otherwise identities are compared rather than pixels, and having no preview
    // yet means not shown.
    const auto showsNewestPreview = [&] {
        return !panel->renderImageView || (panel->lastPreview() && shown.identity() == panel->lastPreview()->identity());
    };
    // The photo handed over, its preview rendered and shown, and the dials at their strengths.
    if (!waitUntil([&] { return editor->editView && panel->originImageView && showsNewestPreview(); }, kRenderMs)) {
        std::printf("portrait-editor: error the preview was never shown\n");
        return 1;
    }
    say("opened " + sizeText(editor->originImage->pixelSize().width(), editor->originImage->pixelSize().height()) + ", matte "
        + sizeText(editor->maskImage->pixelWidth(), editor->maskImage->pixelHeight()));
    panel->noticeShown = [](const QString& text, bool) { say("notice " + text.toStdString()); };
    std::optional<PortraitSaveOutcome> answer;
    panel->saveAnswered = [&](const PortraitSaveOutcome& outcome) { answer = outcome; };
    // Has three states: empty while no answer has come, then a pair holding either the file
    // written or the error text.
    std::optional<std::pair<std::optional<QString>, std::optional<std::string>>> original;
    editor->originalSaved = [&](std::optional<QString> file, std::optional<std::string> error) {
        original = std::make_pair(file, error);
    };
    bool closed = false;
    editor->closed = [&] { closed = true; };
    bool holding = false;
    // The first settle gives the change time to produce a new preview; without it the check could
    // pass at once on the picture from before.
    const auto waitForPreview = [&] {
        // The newest preview rendered and shown (the view renders only the newest graph).
        settle(100);
        waitUntil(showsNewestPreview, kRenderMs);
        settle(300);
    };
    // Ends a press begun by --hold and does nothing otherwise. The flag is cleared even if the
    // editor has gone.
    const auto release = [&] {
        if (holding && editor && editor->editView)
            sendMouseTo(editor->editView->mainWrapper, QEvent::MouseButtonRelease);
        holding = false;
    };

    for (const Step& s : steps) {
        if (!editor || !editor->editView) {
            std::printf("portrait-editor: error %s after the editor closed\n", s.name.toLocal8Bit().constData());
            return 2;
        }
        // A hold lasts until the next step starts, so "--hold --grab OUT.png" writes the window
        // still pressed, while "--hold --save" lets go first.
        release();
        if (s.name == "--screen-size") {
            // The live control and the stored setting are both changed, so that they agree on the
            // new size. No control of the editor is touched, so the render is asked for here.
            screen->parts().previewControls.screenSize = s.value.toInt();
            UserDefaults::standard().set("key_screenSize", Value(s.value.toInt()));
            panel->renderPreview();
            waitForPreview();
        } else if (s.name == "--aperture" || s.name == "--blend" || s.name == "--beauty") {
            PortraitDial* dial = s.name == "--aperture" ? static_cast<PortraitDial*>(panel->apetureSlider)
                               : s.name == "--blend"    ? static_cast<PortraitDial*>(panel->blendSlider)
                                                        : static_cast<PortraitDial*>(panel->beautySlider);
            // Wheel notches over the dial: one item each, upwards for more.
            const int from = dial->pagerView() ? dial->pagerIndex(dial->pagerView()->currentIndex()) : 0;
            // Moves by the difference from the current item: from 2 to a value of 5 is three
            // notches up, from 2 to 0 is two down, and an equal value sends none.
            const int notches = s.value.toInt() - from;
            if (notches != 0 && dial->pagerView())
                dial->pagerView()->wheelNotches(notches);
            // Lets the pager come to rest first, so that the preview waited for next belongs to
            // the final item and not to one passed on the way.
            waitUntil([&] { return dial->pagerView() && !dial->pagerView()->isDecelerating(); }, 5000);
            waitForPreview();
        } else if (s.name == "--swipe") {
            // → flicks to the left (the next film), ← to the right.
            panel->mainWrapper->setFocus();
            sendKey(panel->mainWrapper, s.value == "left" ? Qt::Key_Right : Qt::Key_Left);
            waitForPreview();
        } else if (s.name == "--hold") {
            sendMouseTo(panel->mainWrapper, QEvent::MouseButtonPress);
            holding = true;
            // Waits 300 ms beyond the press time so that the editor takes this as a hold rather
            // than a tap. The button stays down when the step ends.
            settle(int(PortraitEditView::kPressSeconds * 1000) + 300);
        } else if (s.name == "--film-tab") {
            editor->filterBtn->click();
            settle(500);
        } else if (s.name == "--original") {
            // A click flips the switch, so it is sent only when the state differs; "--original on"
            // given twice leaves it on.
            if (editor->originalSaveSwitch->isChecked() != (s.value == "on"))
                editor->originalSaveSwitch->click();
            settle(100);
        } else if (s.name == "--library") {
            // The denied status stays for the steps after this one, so it has to stand before the
            // --save it is meant to affect.
            Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        } else if (s.name == "--save") {
            // Answers of an earlier --save are cleared first, since they would satisfy the wait
            // below at once.
            answer.reset();
            original.reset();
            // Read before the click, this decides whether one or two answers are awaited. With the
            // switch off, waiting for an original as well could run into the time limit.
            const bool withOriginal = editor->originalSaveSwitch->isChecked();
            editor->saveButton->click();
            if (!waitUntil([&] { return answer && (!withOriginal || original); }, kSaveMs)) {
                std::printf("portrait-editor: error the save path never answered\n");
                return 1;
            }
            if (answer->kind == PortraitSaveOutcome::Kind::saved)
                say("saved " + newestAlbumPhoto().toStdString());
            else if (answer->kind == PortraitSaveOutcome::Kind::previewed)
                say("save preview");
            else
                say("save failed " + answer->reason);
            if (original)
                say(original->first ? "original " + original->first->toStdString() : "original failed " + *original->second);
            settle(300);
        } else if (s.name == "--close") {
            // Kept only to compare addresses: a different camera object after closing is reported
            // as a reset. The old one may be gone by then, so it must not be dereferenced.
            const MidasCamera* before = screen->videoCamera.get();
            editor->closeButton->click();
            waitUntil([&] { return closed; }, kRenderMs);
            // A stopped camera settles before its reset.
            settle(1500);
            say(std::string("closed, reset ") + (screen->videoCamera.get() != before ? "yes" : "no"));
        }
    }
    if (grab && !writeWindow(shell.window(), *grab, "portrait-editor"))
        return 1;
    release();
    // The camera is stopped first and pending library work is then allowed to finish, both before
    // the shell declared above is destroyed at the return.
    if (screen->videoCamera)
        screen->videoCamera->stop();
    media::PhotoLibrary::shared().waitUntilIdle();
    return 0;
}

} // namespace kiplo::lab
