// kiplo-lab: developer demos and tools (`kiplo-lab` alone lists them).
#include "lab/Lab.h"
#include "platform/BackgroundWork.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "simulation/ComposerOverlay.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void printCommands(std::FILE* out)
{
    std::fprintf(out, "usage: kiplo-lab <command> [arguments]\n\ncommands:\n");
    for (const auto& c : kiplo::lab::commands())
        std::fprintf(out, "  %s %s\n      %s\n", c.name.c_str(), c.usage.c_str(), c.summary.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        printCommands(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // A termination request ends a command's event loop as a quit does.
    kiplo::catchQuitSignals();
    // Headless unless a display is there: most commands write files.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kiplo::Paths::anchorFolders();
    // Qt's own messages too go through the log, redacted: they may name a configured address.
    kiplo::installQtMessageHandler();
    // The commands' arguments as given: Qt takes some of its own names out of argv ("--style").
    QStringList given;
    for (int i = 2; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kiplo");
    kiplo::Bundle::installTranslations();
    kiplo::installComposerOverlaySource();
    // A command that only pumps events ends at once, as it did.
    kiplo::quitOnSignals(kiplo::OutsideLoop::endsAtOnce);

    const std::string name = argv[1];
    for (const auto& c : kiplo::lab::commands())
        if (c.name == name) {
            const int status = c.run(given);
            // A photo the camera is still rendering, a picture a screen is still loading on a
            // worker or a change the photo library is writing reads tables and shared instances
            // the exit tears down.
            return kiplo::BackgroundWork::finishProcess(status, 10.0);
        }
    std::fprintf(stderr, "kiplo-lab: unknown command \"%s\"\n\n", name.c_str());
    printCommands(stderr);
    return 2;
}
