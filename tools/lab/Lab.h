#pragma once
// kiplo-lab: developer demos and tools as subcommands. Each subcommand registers itself from
// the file that implements it:
//
//     KIPLO_LAB_COMMAND(contactSheet, "contact-sheet", "OUT.png",
//                       "every film look on a test photo and a few clip frames")
//     { ... return 0; }   // args: what follows the subcommand's name
//
// The command runs with a QApplication (offscreen unless a display is set) whose event loop
// it may enter. Exit code 2 means bad usage.

#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;

class QWidget;

namespace kiplo {
enum class KiploUI_EffectCategory;
}

namespace kiplo::lab {

struct Command {
    std::string name;
    std::string usage;   // the arguments, for the help text
    std::string summary; // one line
    std::function<int(const QStringList& args)> run;
};

bool registerCommand(Command command);
// Every registered command, sorted by name.
std::vector<Command> commands();
// Prints "usage: kiplo-lab <name> <usage>" to stderr and returns 2.
int usageError(const std::string& name);
// Removes "NAME VALUE" from `args` and returns VALUE; none when NAME is absent or last.
std::optional<QString> takeOption(QStringList& args, const QString& name);
// Removes "--size WxH" (or `option` WxH) from `args` and returns that size, or `fallback` when
// the option is absent; none when the size is not two whole numbers above 0.
std::optional<QSize> takeSizeOption(QStringList& args, QSize fallback, const QString& option = QStringLiteral("--size"));
// Why the file at `path` cannot serve as a photo ("cannot read PATH as a picture: …"); none when
// it decodes.
std::optional<QString> unreadablePhoto(const QString& path);
// Runs the event loop until `done` holds or `timeoutMs` has passed, sleeping between checks;
// whether `done` held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
// The file dialog a screen opened over `window`, once it shows (5 s at most); null otherwise.
QFileDialog* waitForFileDialog(QWidget& window);
// The most resident memory the process has had, in MB (VmHWM); 0 when it cannot be read.
double peakMemoryMb();
// Lets the event loop run for `ms` (animations, repaints).
void settle(int ms);
// A left-button mouse event of `type` at `at` (in the window) sent through the window system's
// path to `window`'s handle, as a finger's; nothing without a handle.
void sendMouse(QWidget& window, QEvent::Type type, QPointF at);
// The window as the window system shows it (its own drawing when it cannot be grabbed).
QImage grabWindow(QWidget& window);
// Handles the pending events, writes grabWindow(window) to `path` and prints "wrote PATH" or
// "could not write PATH", after "PREFIX: " when a prefix is given; whether it was written.
bool writeWindow(QWidget& window, const QString& path, const char* prefix = nullptr);
// The editor tab a --tab value names: its title with the first letter in either case ("effect"
// or "Effect"); none for any other text.
std::optional<KiploUI_EffectCategory> editorTabNamed(const QString& text);
// The current home as after onboarding: camera, microphone and photo library granted, the
// first run and the start screen behind it.
void grantAsAfterOnboarding();
// The file of the newest video in the shared photo library (empty when it holds none).
QString newestLibraryVideo();
// Location updates started as the camera screen starts them: the location-update manager asked
// for a fix, and asked again once a permission that was never decided has been answered.
void startLocationUpdates();

} // namespace kiplo::lab

#define KIPLO_LAB_COMMAND(ident, name, usage, summary)                                            \
    static int kiploLab_##ident(const QStringList& args);                                         \
    [[maybe_unused]] static const bool kiploLabRegistered_##ident =                               \
        ::kiplo::lab::registerCommand({name, usage, summary, &kiploLab_##ident});                 \
    static int kiploLab_##ident([[maybe_unused]] const QStringList& args)
