// kiplo-lab settings-screen: the settings screen over the main window, as the camera's settings
// button presents it, printing what a camera screen would hear (every settings write, every
// closing the navigator publishes), and a recording opener (handlers for http, https and mailto;
// nothing launched) printing "opened: <url>". Taps go through the window 0.6 s apart.

#include "lab/Lab.h"
#include "lab/SettingsStandIns.h"
#include "lab/TemporaryHome.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Desktop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "settings/screen/KiploSettingsView.h"
#include "settings/screen/SettingRows.h"
#include "settings/screen/SettingsPages.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::lab {

namespace {

// What a tap names: a row's option, a link button, or the close button.
struct Target {
    QWidget* widget = nullptr;
    SettingMenuType page = SettingMenuType::camera;
};

// The option must equal the cell's text exactly. Camera list rows are tried first, and a camera
// row that lacks the option falls through to the general page's On/Off rows. The result holds a
// bare pointer into the live screen, so it is looked up just before use.
std::optional<Target> findTarget(KiploSettingsView& view, const QString& text)
{
    const qsizetype eq = text.indexOf('=');
    // Splits at the first '=', so "A=B=C" means row "A", option "B=C". Text without '=' (-1) or
    // starting with it (0) is looked up as a link instead; text that takes this branch never is.
    if (eq > 0) {
        const QString title = text.left(eq);
        const QString option = text.mid(eq + 1);
        if (ListSettingRow* row = view.cameraPage()->row(title))
            for (OptionCell* cell : row->cells())
                if (cell->text() == option)
                    return Target{cell, SettingMenuType::camera};
        if (ToggleSettingRow* row = view.generalPage()->row(title)) {
            if (option == "On")
                return Target{row->onButton(), SettingMenuType::general};
            if (option == "Off")
                return Target{row->offButton(), SettingMenuType::general};
        }
        return std::nullopt;
    }
    if (KiploMoreSettingButton* button = view.generalPage()->linkButton(text))
        return Target{button, SettingMenuType::general};
    return std::nullopt;
}

} // namespace

KIPLO_LAB_COMMAND(settingsScreen, "settings-screen",
                  "[--page camera|general] "
                  "[--tap \"<row title>=<option>\" | --tap \"<link text>\"]... [--close] [--grab OUT.png]",
                  "the settings screen over the main window printing what a camera screen would hear")
{
    QStringList rest = args;
    const auto pageText = takeOption(rest, "--page");
    const auto grabPath = takeOption(rest, "--grab");
    QStringList taps;
    // Each round takes one --tap out of rest, so the loop stops when none remains. Whatever is
    // still in rest once all options are taken is unknown and ends in the usage error.
    while (const auto tap = takeOption(rest, "--tap"))
        taps << *tap;
    const bool close = rest.removeAll("--close") > 0;
    if (!rest.isEmpty())
        return usageError("settings-screen");
    std::optional<SettingMenuType> page;
    // An absent --page equals neither name and is no error: page stays empty and no index is
    // stored.
    if (pageText == QStringLiteral("camera"))
        page = SettingMenuType::camera;
    else if (pageText == QStringLiteral("general"))
        page = SettingMenuType::general;
    else if (pageText)
        return usageError("settings-screen");

    // Declared before the subscriptions and the window, so it is destroyed after them; it must
    // also exist before the first configuration or settings write below.
    TemporaryHome home;
    if (!home.isValid()) {
        std::fprintf(stderr, "settings-screen: no temporary home\n");
        return 1;
    }
    writeExampleDeployment();
    // As after the camera screen's first load.
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    if (page)
        UserDefaults::standard().set("selectedSettingIndex", Value(std::int64_t(*page)));
    // Subscribed only after the set-up writes above, so those are not printed; the result must
    // stay in scope for the taps' writes to be heard.
    const auto heard = printWhatTheCameraHears();
    Desktop::setHandledSchemes(QStringList{"http", "https", "mailto"});
    Desktop::setOpener([](const QString& url) {
        say("opened: " + url.toStdString());
        return true;
    });

    MainWindow window;
    auto* root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: #202020;"));
    window.setRootScreen(root);
    window.resize(MainWindow::landscapeWidth, MainWindow::landscapeHeight);
    window.show();
    if (!KiploSettingsViewHostController::present()) {
        std::fprintf(stderr, "settings-screen: the screen could not be presented\n");
        return 1;
    }

    int exitCode = 0;
    constexpr int kStepMs = 600;
    int at = 0;
    // Looked up afresh at each step, since an earlier tap may have closed the screen; it then
    // gives null.
    const auto view = [] {
        KiploSettingsViewHostController* screen = KiploSettingsViewHostController::presented();
        return screen ? screen->rootView() : nullptr;
    };
    // Every step is scheduled before the event loop starts. With two taps, --close and --grab, the
    // taps come at 600 and 1200 ms, the close at 1800, the grab at 2400 and the exit at 3300.
    for (const QString& tap : taps) {
        at += kStepMs;
        QTimer::singleShot(at, &window, [&window, &exitCode, view, tap] {
            KiploSettingsView* v = view();
            const std::optional<Target> target = v ? findTarget(*v, tap) : std::nullopt;
            if (!target) {
                std::fprintf(stderr, "settings-screen: nothing to tap named \"%s\"\n", qPrintable(tap));
                // A missed tap makes the run fail, but the later steps still run.
                exitCode = 1;
                return;
            }
            // A row of the hidden page: its page's cell first, then the row once the pages crossed.
            const bool turn = v->selectedIndex() != std::int64_t(target->page);
            if (turn)
                clickCentre(window, v->menuCell(target->page));
            // Guarded because the widget may be deleted during the 250 ms wait; the click is then
            // skipped without failing the run.
            QPointer<QWidget> widget = target->widget;
            QTimer::singleShot(turn ? 250 : 0, &window, [&window, widget] {
                if (!widget)
                    return;
                // The click lands on a window position, so a row scrolled out of sight must first
                // be brought into view by its nearest scroll area.
                for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                        scroll->ensureWidgetVisible(widget);
                        break;
                    }
                clickCentre(window, widget);
            });
        });
    }
    if (close) {
        at += kStepMs;
        QTimer::singleShot(at, &window, [&window, view] {
            if (KiploSettingsView* v = view())
                clickCentre(window, v->closeButton());
        });
    }
    if (grabPath)
        QTimer::singleShot(at + kStepMs, &window, [&window, &exitCode, path = *grabPath] {
            if (!writeWindow(window, path))
                exitCode = 1;
        });
    // Reads exitCode when it fires, so failures of earlier steps count.
    QTimer::singleShot(at + 1500, &window, [&exitCode] { QApplication::exit(exitCode); });
    QApplication::exec();
    return exitCode;
}

} // namespace kiplo::lab
