// kiplo-lab album-edit: the album edit hub over the main window with the classic image editor,
// PHOTO picked in the selector the hub opens; each closing the navigator publishes is printed
// ("navigator: screen closed, <n> left": what the camera screen resumes on). After the first preview each option acts
// in order through the panels' own controls; "album-edit: rendered WxH" is printed for every
// preview shown. The collage mode holds the layer collage maker; --collage-photos answers its
// picker with those files. With any option the command ends after the last one.

#include "collage/layer/CollageMakeViewController.h"
#include "classic/imageedit/EditViewController.h"
#include "classic/imageedit/EffectEditView.h"
#include "classic/imageedit/FrameSelectView.h"
#include "classic/imageedit/ImageEditViewController.h"
#include "classic/imageedit/ImageEffectPreset.h"
#include "classic/imageedit/TextureSelectView.h"
#include "film/EditorFilmPanel.h"
#include "film/TextureCatalogue.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "lab/SettingsStandIns.h"
#include "simulation/print/PrintEffectLists.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/controls/ShareSheet.h"
#include "ui/controls/WheelPicker.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <cmath>
#include <cstdio>

namespace kiplo::lab {

namespace {

// Plays a scripted session in the album edit hub. run turns the arguments into a list of Actions,
// opens the hub, answers its file dialog with the photo or dismisses it, waits for the first
// preview, then carries out the list in order through the hub's and panels' own buttons and
// methods. After an action the renders must come to rest before the next begins, so the printed
// sizes and grabbed pictures belong to the options given so far. The editor pointer comes from the
// hub and is used only while the hub lives. Each long wait gives up after this limit, 60 s.
constexpr int kTimeoutMs = 60000;

// One option to act on, in command-line order. The name keeps its dashes ("--film"), and the value
// is empty for options that take none, such as --hold.
struct Action {
    QString name;
    QString value;
};

// Waits for the editor's renders to settle (nothing in flight, the worker idle).
bool settleRenders(ImageEditViewController& editor)
{
    // A change may need a moment before its render starts; asked at once, isRendering() could
    // still be false and the wait would end too early.
    settle(150);
    // False when the editor is still rendering after the limit; callers turn that into exit code
    // 1.
    return waitUntil([&] { return !editor.isRendering(); }, kTimeoutMs);
}

// "NAME:N" → (NAME, N); N < 0 for a malformed value.
std::pair<QString, int> listAndIndex(const QString& value)
{
    // The last colon splits the text, so a name may hold colons itself: "A:B:3" gives ("A:B", 3).
    const int colon = int(value.lastIndexOf(':'));
    if (colon < 0)
        return {value, -1};
    bool ok = false;
    const int n = value.mid(colon + 1).toInt(&ok);
    // "A:" and "A:x" both give -1, and "A:-5" passes -5 through, so callers need only test for n <
    // 0.
    return {value.left(colon), ok ? n : -1};
}

int run(const QStringList& args)
{
    QStringList rest = args;
    // Taken out before the loop below, so it never becomes an action: given alone, it leaves the
    // window open for use by hand. Empty entries are dropped, so "a.jpg,,b.jpg" is two photos.
    const QStringList collagePhotos = takeOption(rest, "--collage-photos").value_or(QString()).split(',', Qt::SkipEmptyParts);
    std::vector<Action> actions;
    QString photo;
    const QStringList valued = {"--film", "--value", "--preset", "--texture", "--frame", "--opacity", "--tab",
                                "--share-to", "--grab"};
    // Nothing is acted on here, so an unknown option or a missing value ends the command before a
    // window opens. Names and indexes inside the values are checked only when their action runs.
    for (int i = 0; i < rest.size(); ++i) {
        const QString& a = rest[i];
        if (valued.contains(a)) {
            if (i + 1 >= rest.size())
                return usageError("album-edit");
            actions.push_back({a, rest[++i]});
        } else if (a == "--hold" || a == "--collage" || a == "--close") {
            actions.push_back({a, {}});
        } else if (!a.startsWith("--") && photo.isEmpty()) {
            // Only the first bare argument is the photo; a second one fails the isEmpty() test and
            // ends in the usage error.
            photo = a;
        } else {
            return usageError("album-edit");
        }
    }
    if (!photo.isEmpty())
        if (const auto problem = unreadablePhoto(photo)) {
            std::fprintf(stderr, "kiplo-lab: %s\n", qPrintable(*problem));
            return 1;
        }

    EditorLabWindow stage("kiplo-album-edit", QSize(844, 390));
    MainWindow& window = stage.window;
    const auto heard = printWhatTheCameraHears();
    EditViewController* hub = EditViewController::present(window.navigator());
    // The collage mode's picker answered by --collage-photos.
    if (CollageMakeViewController* collage = hub->collageScreen(); collage && !collagePhotos.isEmpty())
        collage->setPhotoPicker([photos = collagePhotos](QWidget*, std::function<void(std::vector<QString>)> answer) {
            answer(std::vector<QString>(photos.begin(), photos.end()));
        });
    ImageEditViewController* editor = hub->imageEditor();
    // Connected before the dialog is answered, so that the first preview is printed too.
    QObject::connect(editor, &ImageEditViewController::previewShown, [](QSize size) {
        say("album-edit: rendered " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    });

    QFileDialog* picker = waitForFileDialog(window);
    if (picker && !photo.isEmpty()) {
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog. The path is
        // made absolute because the dialog would resolve a relative one against the folder it
        // shows, not the working directory.
        if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(photo).absoluteFilePath());
        // Called by name because QFileDialog declares accept() protected.
        QMetaObject::invokeMethod(picker, "accept");
    } else if (picker && !actions.empty()) {
        // Options without a photo: the dialog is dismissed so that they can reach the hub. With
        // neither, it stays open for the person at the window.
        QMetaObject::invokeMethod(picker, "reject");
    }
    if (actions.empty())
        return QApplication::exec();

    int status = 0;
    if (!photo.isEmpty()) {
        // Counts previews instead of waiting for the signal, so one shown before this line is
        // reached also ends the wait.
        if (!waitUntil([&] { return editor->previewsShown() > 0; }, kTimeoutMs)) {
            std::fprintf(stderr, "kiplo-lab: no preview within %d s\n", kTimeoutMs / 1000);
            return 1;
        }
    }
    settle(300);

    // Turns null when the hub is destroyed, which --close may bring about in the middle of the
    // list. It is tested before each action because the editor and its panels are reached through
    // plain pointers.
    QPointer<EditViewController> hubAlive(hub);
    for (const Action& action : actions) {
        if (!hubAlive) {
            std::fprintf(stderr, "kiplo-lab: %s after the hub closed\n", qPrintable(action.name));
            return 2;
        }
        const QString& v = action.value;
        if (action.name == "--film") {
            editor->touch_filterBtn();
            editor->filterPanel()->setFilterByName(v.toStdString());
        } else if (action.name == "--value") {
            const int eq = int(v.indexOf('='));
            bool ok = false;
            // Needs at least one character before "=". Both "=5" and a value with no "=" leave ok
            // false and end in the usage error below.
            const float target = eq > 0 ? v.mid(eq + 1).toFloat(&ok) : 0;
            const std::string control = v.left(eq).toLower().toStdString();
            EffectEditView* panel = editor->effectPanel();
            editor->touch_effectBtn();
            settle(400); // the panel's set-up and its restored selection
            int row = -1;
            for (std::size_t r = 0; r < EffectEditView::controls().size(); ++r) {
                // Titles are compared in lower case, as the typed control name is, so capitals
                // don't matter here. The row found also indexes the panel's sliders.
                std::string title = EffectEditView::controls()[r].title;
                for (char& c : title)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                if (title == control)
                    row = int(r);
            }
            // The sliders are looked at only now because the panel may not have made them before
            // the wait above.
            if (!ok || row < 0 || panel->sliders.empty())
                return usageError("album-edit");
            panel->didSelectItem(row);
            CustomPicker* p = panel->sliders[std::size_t(row)];
            // The wheel holds fixed steps, so the closest one to the target is chosen: with steps
            // 0, 0.5 and 1, a target of 0.7 selects 0.5. On a tie the earlier step stays, as the
            // comparison is strict.
            int nearest = 0;
            for (std::size_t k = 0; k < p->data.size(); ++k)
                if (std::fabs(p->data[k] - target) < std::fabs(p->data[std::size_t(nearest)] - target))
                    nearest = int(k);
            p->pickerView()->select(nearest);
            // Ends the wheel's movement now, so the value has landed before the wait for renders.
            p->pickerView()->finishAnimations();
        } else if (action.name == "--preset") {
            EffectEditView* panel = editor->effectPanel();
            editor->touch_effectBtn();
            settle(400);
            panel->presetButtonTapped();
            const auto& presets = panel->presetSelectView->presets;
            int row = -1;
            // Compared exactly, capitals included, unlike the control names of --value. If two
            // presets share a name, the later one is taken.
            for (std::size_t r = 0; r < presets.size(); ++r)
                if (QString::fromStdString(presets[r]->name) == v)
                    row = int(r);
            if (row < 0) {
                std::fprintf(stderr, "kiplo-lab: no preset %s\n", qPrintable(v));
                return 2;
            }
            panel->presetSelectView->didSelectItem(row);
            panel->presetSelectView->closeButtonTapped();
        } else if (action.name == "--texture") {
            editor->touch_overlaytBtn();
            settle(200);
            TextureSelectView* panel = editor->texturePanel();
            if (v == "remove") {
                panel->removeOverlay();
            } else if (v == "random") {
                panel->randomOverlay();
            } else {
                const auto [family, n] = listAndIndex(v);
                int tag = -1;
                for (std::size_t f = 0; f < panel->effectClassList.size(); ++f)
                    if (QString::fromStdString(panel->effectClassList[f]->name()) == family)
                        tag = int(f);
                // Also keeps a negative n from turning into a huge index in the std::size_t casts
                // below.
                if (tag < 0 || n < 0)
                    return usageError("album-edit");
                // The family comes first because the grid buttons are those of the selected menu.
                // N counts from 0, so 0 clicks the first button.
                panel->selectMenu(tag);
                if (std::size_t(n) < panel->gridButtons().size())
                    panel->gridButtons()[std::size_t(n)]->click();
            }
        } else if (action.name == "--frame") {
            editor->touch_frameBtn();
            settle(200);
            FrameSelectView* panel = editor->framePanel();
            if (v == "remove") {
                panel->removeFrame();
            } else if (v == "random") {
                panel->randomFrame();
            } else {
                const auto [list, n] = listAndIndex(v);
                // Built only to turn the list name into its position; selectMenu takes that
                // position, so the panel must keep its lists in the same order.
                const auto lists = FrameSelectView::makeLists();
                int tag = -1;
                for (std::size_t l = 0; l < lists.size(); ++l)
                    if (QString::fromStdString(lists[l]->listName()) == list)
                        tag = int(l);
                if (tag < 0 || n < 0)
                    return usageError("album-edit");
                panel->selectMenu(tag);
                if (std::size_t(n) < panel->gridButtons().size())
                    panel->gridButtons()[std::size_t(n)]->click();
            }
        } else if (action.name == "--opacity") {
            editor->touch_overlaytBtn();
            TextureSelectView* panel = editor->texturePanel();
            panel->opacity_slider->setValue(v.toFloat());
            // Applies what the slider reads back, not the typed number, so picture and control
            // agree.
            panel->applyOpacity(panel->opacity_slider->value());
        } else if (action.name == "--tab") {
            // Upper case on both sides, so "film" and "FILM" choose the same tab.
            const QString t = v.toUpper();
            EditMenuButton2* b = t == "FILM"      ? editor->filter_btn
                                 : t == "FRAME"   ? editor->frame_btn
                                 : t == "EFFECT"  ? editor->effect_btn
                                 : t == "OVERLAY" ? editor->overlay_btn
                                 : t == "EDIT"    ? editor->edit_btn
                                                  : nullptr;
            if (!b)
                return usageError("album-edit");
            b->click();
        } else if (action.name == "--hold") {
            // A press held on the picture: the photo without effects while it lasts.
            const QPointF at = editor->resultImageView->mapTo(&window, QRectF(editor->resultImageView->rect()).center());
            // No release is sent here, so the press still holds when a following --grab writes the
            // window.
            sendMouse(window, QEvent::MouseButtonPress, at);
            settle(400);
        } else if (action.name == "--collage") {
            hub->collageButton->click();
        } else if (action.name == "--share-to") {
            QPointer<ShareSheet> sheet;
            QSize shared;
            // The handler passes the sheet and the picture's size out to this action; the wait
            // below ends once the sheet has arrived.
            hub->setShareHandler([&](ShareSheet* s, const QByteArray&, QSize size) {
                sheet = s;
                shared = size;
            });
            hub->shareButton->click();
            if (!waitUntil([&] { return !sheet.isNull(); }, kTimeoutMs)) {
                std::fprintf(stderr, "kiplo-lab: no share sheet\n");
                status = 1;
                // Later options still run; only the exit code records the failure.
                continue;
            }
            const QString path = QFileInfo(v).absoluteFilePath();
            sheet->saveTo(path);
            // The sheet's disappearance marks the end of the save, while the file's existence
            // decides whether it is reported as shared.
            waitUntil([&] { return sheet.isNull(); }, kTimeoutMs);
            if (QFileInfo::exists(path))
                say("album-edit: shared " + std::to_string(shared.width()) + "x" + std::to_string(shared.height()) +
                    " to " + v.toStdString());
            else
                status = 1;
        } else if (action.name == "--close") {
            hub->closeButton->click();
            settle(300);
        } else if (action.name == "--grab") {
            // Waits before writing, so the picture shows the finished render; the wait at the end
            // of the loop is then skipped. A timeout still writes the window but makes the exit
            // code 1.
            if (!settleRenders(*editor))
                status = 1;
            settle(400);
            if (!writeWindow(window, v))
                status = 1;
            continue;
        }
        // After --close the hub may be gone and the editor with it, so the pointer is tested
        // first.
        if (hubAlive && !settleRenders(*editor))
            status = 1;
    }
    settle(200);
    return status;
}

} // namespace

KIPLO_LAB_COMMAND(albumEdit, "album-edit",
                  "[PHOTO] [--film NAME] [--value CONTROL=V]… [--preset NAME] "
                  "[--texture \"FAMILY:N\"|remove|random] [--frame \"LIST:N\"|remove|random] [--opacity V] [--tab TAB] "
                  "[--hold] [--collage] [--collage-photos A,B,…] [--share-to PATH] [--close] [--grab OUT.png]",
                  "the album edit hub with the classic image editor over the main window, PHOTO picked first; the "
                  "options act in order through the panels")
{
    return run(args);
}

} // namespace kiplo::lab
