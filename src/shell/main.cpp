// The process entry: the Qt application with the application delegate and the main window
// holding the camera screen.
#include "platform/BackgroundWork.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "resources/FilmNames.h"
#include "shell/ApplicationShell.h"
#include "simulation/ComposerOverlay.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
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

// Reports, once and off the interface thread, a bundle that is missing, empty or holds a lookup
// table that does not decode; Kiplo runs on with whatever is there. Decoding every table takes
// a tenth of a second of processor time: it waits until the camera's first picture is shown.
void checkBundle()
{
    kiplo::DispatchQueue::global(kiplo::QoS::utility).async([] {
        std::vector<QString> tables;
        for (auto name : kiplo::resources::kAllLookupTableNames)
            tables.push_back(QString::fromUtf8(name.data(), qsizetype(name.size())));
        for (const QString& problem : kiplo::Bundle::check(tables))
            kiplo::log("⚠️ [Bundle] " + problem);
    });
}

} // namespace

int main(int argc, char** argv)
{
    kiplo::LaunchTimeline timeline;
    timeline.mark("main");
    // Qt's own messages too go through the log, redacted: they may name a configured address.
    kiplo::installQtMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kiplo");
    timeline.mark("application");
    // Before anything reads or writes the home: a second Kiplo on it would write its settings
    // over the first one's.
    const kiplo::HomeLock homeLock;
    if (homeLock.state() == kiplo::HomeLock::State::heldByAnother) {
        const QString line = "Kiplo is already running with this home: " + kiplo::Paths::documents() +
                             (homeLock.ownerPid() > 0 ? QStringLiteral(" (process %1)").arg(homeLock.ownerPid()) : QString());
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 1;
    }
    if (homeLock.state() == kiplo::HomeLock::State::unavailable)
        kiplo::log("⚠️ [Kiplo] the home cannot be locked against a second Kiplo: " + homeLock.problem());
    kiplo::Paths::reportOpenDocuments();
    kiplo::Bundle::installTranslations();
    quitOnSignals();
    kiplo::installComposerOverlaySource();

    kiplo::ApplicationShell shell(std::move(timeline));
    shell.whenLaunched(checkBundle);
    shell.launch(QApplication::arguments().mid(1));
    QApplication::exec();
    // A photo the camera is still rendering, or a picture a screen is still loading on a worker,
    // reads tables and shared instances the exit tears down.
    kiplo::BackgroundWork::waitUntilIdle(10.0);
    kiplo::DispatchQueue::finishGlobalWork(10.0);
    return 0;
}
