// kiplo-lab portrait-prompt and portrait-edit: the portrait edit's instruction for a selection,
// and the portrait editor over the main window against the stand-in service on 127.0.0.1, each
// step done through the window as a person does it.

#include "FakeAiService.h"
#include "ai/screens/portrait/BananaFaceImageEditViewController.h"
#include "ai/screens/portrait/BananaFaceOptions.h"
#include "lab/AiWidgetsLab.h"
#include "lab/CameraPreviewLab.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/StyledButton.h"
#include "ui/controls/WheelPicker.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kiplo::lab {

namespace {

// The limit for each single wait, so a long list of steps may take a multiple of it.
constexpr int kWaitMs = 30000;
// The pause once a generation has ended, before the next step or the picture.
constexpr int kRevealMs = 700;

// As choiceFrom returns it, a pair whose category exists and has this value among its options.
struct Choice {
    std::string id;
    std::string value;
};

// "ID=VALUE" naming a category and one of its option values.
std::optional<Choice> choiceFrom(const QString& text)
{
    // The first "=" splits the text, so a value may contain further ones. A position of 0 is an
    // empty ID and -1 means no "=" at all; both are refused.
    const auto equals = text.indexOf('=');
    if (equals <= 0)
        return std::nullopt;
    Choice choice{text.left(equals).toStdString(), text.mid(equals + 1).toStdString()};
    const ControlCategory* category = bananaFaceCategory(choice.id);
    if (!category || !category->option(choice.value))
        return std::nullopt;
    return choice;
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

} // namespace

KIPLO_LAB_COMMAND(portraitPrompt, "portrait-prompt", "[--set ID=VALUE]... [--text TEXT] [--random]",
                  "the portrait edit's instruction for chosen options and a free text")
{
    BananaFaceSelection selection;
    std::optional<std::string> text;
    bool random = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--random") {
            random = true;
        } else if ((args[i] == "--set" || args[i] == "--text") && i + 1 < args.size()) {
            // The value is consumed here, so the option's name is now one place back, at i - 1. An
            // option that comes last has no value, fails the condition above and ends as a usage
            // error.
            const QString value = args[++i];
            if (args[i - 1] == "--text") {
                text = value.toStdString();
                continue;
            }
            // Any key and value: what the instruction makes of unknown ones is part of the demo.
            const auto equals = value.indexOf('=');
            if (equals <= 0)
                return usageError("portrait-prompt");
            // A repeated ID overwrites the earlier value, and "a=b=c" stores "b=c" under "a".
            selection[value.left(equals).toStdString()] = value.mid(equals + 1).toStdString();
        } else {
            return usageError("portrait-prompt");
        }
    }
    const BananaFacePromptBuilder builder;
    if (random) {
        // The line printed is the draw itself, before the --set values take precedence over it. It
        // follows the order of the control groups, and at() requires that the draw holds a value
        // for every category in them.
        const BananaFaceSelection drawn = builder.randomOptions();
        std::string line;
        for (const ControlGroup& group : builder.controlGroups)
            for (const ControlCategory& category : group.controls)
                line += (line.empty() ? "" : ",") + category.id + "=" + drawn.at(category.id);
        std::printf("portrait-prompt: selection %s\n", line.c_str());
        // Options named with --set stay as given.
        for (const auto& [id, value] : drawn)
            selection.try_emplace(id, value);
    }
    const std::string prompt = builder.buildPrompt(selection, text);
    // Dumped as a JSON string, in which quotes and line breaks are escaped, so the instruction
    // stays on one output line.
    std::printf("portrait-prompt: instruction %s\n", nlohmann::json(prompt).dump().c_str());
    // Counts code points, not bytes or UTF-16 units: an emoji such as U+1F600 adds 1 here, but 4
    // to the UTF-8 size and 2 to the QString size.
    std::printf("portrait-prompt: length %lld\n", static_cast<long long>(QString::fromStdString(prompt).toUcs4().size()));
    return 0;
}

KIPLO_LAB_COMMAND(portraitEdit, "portrait-edit",
                  "[PHOTO] [--set ID=VALUE]... [--random] [--text T] [--service ok|no-image|http:CODE] [--generate] "
                  "[--save] [--grab OUT.png]",
                  "the portrait editor over the main window against the stand-in service")
{
    // Steps run in the order given and may repeat, so the command line reads as a script. --grab
    // is kept apart and done once, after the last step; of several, the last path counts.
    struct Step {
        QString option;
        QString value;
    };
    std::vector<Step> steps;
    std::optional<QString> grabPath;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == "--set" || a == "--text" || a == "--service" || a == "--grab";
        if (takesValue && i + 1 >= args.size())
            return usageError("portrait-edit");
        if (a == "--grab") {
            grabPath = args[++i];
        } else if (takesValue) {
            steps.push_back({a, args[++i]});
        } else if (a == "--random" || a == "--generate" || a == "--save") {
            steps.push_back({a, {}});
        } else if (!a.startsWith("--") && i == 0) {
            // The photo is accepted as the first argument and becomes a step like the others.
            // "--pick" is an internal name: typed on the command line, it ends as a usage error.
            steps.push_back({QStringLiteral("--pick"), a});
        } else {
            return usageError("portrait-edit");
        }
    }
    // Everything is checked before a window or the service exists, so a typo in the last step does
    // not surface halfway through. The --set step below relies on this when it dereferences
    // choiceFrom without a test.
    for (const Step& s : steps) {
        if ((s.option == "--set" && !choiceFrom(s.value))
            || (s.option == "--service" && !fake::FakeAiService::validMode(s.value.toStdString())))
            return usageError("portrait-edit");
        if (s.option == "--pick")
            if (auto why = unreadablePhoto(s.value)) {
                std::fprintf(stderr, "kiplo-lab: %s\n", why->toLocal8Bit().constData());
                return 1;
            }
    }

    EditorLabWindow stage("kiplo-portrait-edit", QSize(430, 932));
    MainWindow& window = stage.window;
    fake::FakeAiService service;
    if (!startAiStandIn(service, "portrait-edit"))
        return 1;

    auto* editor = new BananaFaceImageEditViewController;
    const auto say = [](const std::string& line) {
        std::printf("portrait-edit: %s\n", line.c_str());
        std::fflush(stdout);
    };
    // Both callbacks are set before the editor is presented, so an alert or a result is printed
    // from the very start, in sequence with the steps' own lines.
    editor->alertShown = [&say](const QString& title, const QString& message) {
        say("alert " + title.toStdString() + ": " + message.toStdString());
    };
    editor->editArrived = [&say](const gpu::PlatformImage& edit) { say("result " + sizeText(edit.pixelSize())); };
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        std::fprintf(stderr, "kiplo-lab: no main window to present over\n");
        // The editor has not been handed to a navigator yet, so it has to be deleted here.
        delete editor;
        return 1;
    }
    navigator->present(editor, QStringLiteral("BananaFaceImageEditViewController"));
    waitUntil([&] { return editor->isVisible(); }, kWaitMs);
    settle(300);
    // Turns null if the editor is destroyed during a step. The lambdas and steps below use the
    // plain `editor`, so each round of the loop tests this one first.
    QPointer<BananaFaceImageEditViewController> screen(editor);

    // The clicks go through the window at the place where the widget lies, so it must be scrolled
    // into view first, with 20 pixels to spare above and below.
    const auto scrollTo = [&](QWidget* target) {
        editor->scrollView->ensureWidgetVisible(target, 0, 20);
        settle(50);
    };
    // Run ahead of each step, so that an alert raised by the one before does not stand in the way
    // of its clicks. It is not run after the last step, so an alert raised there is still up when
    // --grab writes the window.
    const auto closeAlert = [&] {
        if (AlertOverlay* alert = editor->alert()) {
            if (QAbstractButton* ok = alert->button(QStringLiteral("OK")))
                clickThroughWindow(window, *ok);
            waitUntil([&] { return !editor->alert(); }, kWaitMs);
        }
    };

    for (const Step& step : steps) {
        if (!screen)
            return 1;
        closeAlert();
        if (step.option == "--service") {
            // Holds for the generations that follow: "--service no-image --generate --service ok
            // --generate" gets no picture first and one after that.
            service.setMode(step.value.toStdString());
        } else if (step.option == "--pick") {
            scrollTo(editor->uploadButton);
            clickThroughWindow(window, *editor->uploadButton);
            QFileDialog* picker = waitForFileDialog(window);
            if (!picker) {
                std::fprintf(stderr, "kiplo-lab: the picker did not open\n");
                return 1;
            }
            // Accepting the dialog may lead to its deletion, so it is watched by a QPointer. After
            // the wait it is deleted here only if it still exists and is hidden.
            QPointer<QFileDialog> dialog(picker);
            if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(step.value).absoluteFilePath());
            QMetaObject::invokeMethod(picker, "accept");
            // The image alone is not enough, as the reading has to be over too. A refused photo
            // leaves originalImage empty and shows as "no photo" when the time is up.
            if (!waitUntil([&] { return editor->originalImage.has_value() && !editor->isReadingPhoto(); }, kWaitMs)) {
                say("no photo");
                return 1;
            }
            if (dialog && !dialog->isVisible())
                delete dialog.data();
            say("photo " + sizeText(editor->originalImage->pixelSize()));
        } else if (step.option == "--set") {
            const Choice choice = *choiceFrom(step.value);
            // at() throws for an ID without a wheel; the check before the first step covers the
            // category and its value, not the wheel.
            WheelPickerView* picker = editor->controlPickers.at(choice.id);
            scrollTo(picker);
            // A tap on the row brings it to the centre, as a finger's does.
            picker->select(int(*bananaFaceCategory(choice.id)->row(choice.value)));
            settle(400);
        } else if (step.option == "--random") {
            scrollTo(editor->randomOptionsButton);
            clickThroughWindow(window, *editor->randomOptionsButton);
            settle(400);
        } else if (step.option == "--text") {
            scrollTo(editor->supplementaryTextView);
            // A text edit takes its mouse events on the viewport, so that is what is clicked. The
            // text goes in at the cursor, and a second --text adds to the first instead of
            // replacing it.
            clickThroughWindow(window, *editor->supplementaryTextView->viewport());
            editor->supplementaryTextView->insertPlainText(step.value);
            // Takes the focus off the field, which ends the typing as a touch beside it would.
            editor->contentView->setFocus(Qt::MouseFocusReason);
        } else if (step.option == "--generate") {
            scrollTo(editor->generateButton);
            clickThroughWindow(window, *editor->generateButton);
            // This also ends when the button started nothing. What came of the generation is told
            // by the alert and result lines, not by this wait.
            if (!waitUntil([&] { return !editor->isGenerating(); }, kWaitMs)) {
                say("no outcome");
                return 1;
            }
            settle(kRevealMs);
        } else if (step.option == "--save") {
            scrollTo(editor->saveButton);
            clickThroughWindow(window, *editor->saveButton);
            waitUntil([&] { return !editor->isSaving(); }, kWaitMs);
            settle(100);
        }
    }
    // Reaching this point gives 0 whatever the service answered: a failed generation is seen in
    // the printed lines, not in the exit code.
    if (!grabPath)
        return 0;
    // Back to the top, so the picture does not depend on where the last step had scrolled to.
    editor->scrollView->verticalScrollBar()->setValue(0);
    settle(200);
    if (!writeWindow(window, *grabPath, "portrait-edit"))
        return 1;
    // The whole scrolling column as well, with all thirteen wheels.
    const QFileInfo info(*grabPath);
    // "out/shot.v2.png" gives "out/shot.v2-page.png": completeBaseName drops only the last suffix.
    const QString page = info.path() + "/" + info.completeBaseName() + "-page.png";
    // grab() draws the content widget itself, so the parts outside the scroll area's view are
    // included.
    const bool wrote = editor->contentView->grab().save(page);
    say(std::string(wrote ? "wrote " : "could not write ") + page.toStdString());
    return wrote ? 0 : 1;
}

} // namespace kiplo::lab
