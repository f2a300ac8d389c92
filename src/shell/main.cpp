// The process entry: the Qt application with the application delegate and the main window
// holding the camera screen.
#include "platform/Bundle.h"
#include "shell/ApplicationShell.h"
#include "simulation/ComposerOverlay.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C or a termination request ends the event loop normally, so the termination step runs
// and the settings are written.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kiplo");
    kiplo::Bundle::installTranslations();
    quitOnSignals();
    kiplo::installComposerOverlaySource();

    kiplo::ApplicationShell shell;
    shell.launch(QApplication::arguments().mid(1));
    QApplication::exec();
    return 0;
}
