// The process entry: the Qt application with the application delegate and the main window
// holding the camera screen.
#include "media/video/VideoLibraries.h"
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
#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <optional>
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
// and the settings are written. The handler is in place before anything else of the start runs:
// a request that comes meanwhile waits in the pipe until the event loop can answer it. A request
// held back by the mask Kiplo was started with arrives here too.
void catchQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

// Once the application exists: a request (already waiting, or later) quits its event loop.
void quitOnSignals()
{
    if (g_signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        kiplo::log("👋 [Kiplo] a termination request ends Kiplo");
        QCoreApplication::quit();
    });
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

// FFmpeg's libraries (some eighty with what they load) are not loaded before main: they load
// once the first picture is shown, so that the first recording or edit need not wait for them.
void loadVideoLibraries()
{
    kiplo::DispatchQueue::global(kiplo::QoS::utility).async([] { kiplo::media::loadVideoLibraries(); });
}

} // namespace

int main(int argc, char** argv)
{
    catchQuitSignals();
    kiplo::Paths::anchorFolders();
    kiplo::LaunchTimeline timeline;
    timeline.mark("main");
    // Qt's own messages too go through the log, redacted: they may name a configured address.
    kiplo::installQtMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kiplo");
    timeline.mark("application");
    // A home that cannot be written (a read-only file system) is said once, with the system's
    // reason; the run goes on without its stores, which then say nothing more.
    const QString unwritable = kiplo::Paths::documentsWriteProblem();
    // Before anything reads or writes the home: a second Kiplo on it would write its settings
    // over the first one's.
    std::optional<kiplo::HomeLock> homeLock;
    if (!unwritable.isEmpty()) {
        kiplo::Paths::setRunningWithoutStores(unwritable);
        kiplo::log("⚠️ [Kiplo] The home " + kiplo::Paths::documents() + " cannot be written: " + unwritable +
                   "; Kiplo starts without its stores and keeps nothing of this run");
    } else {
        homeLock.emplace();
    }
    if (homeLock && homeLock->state() == kiplo::HomeLock::State::heldByAnother) {
        const QString line = "Kiplo is already running with this home: " + kiplo::Paths::documents() +
                             (homeLock->ownerPid() > 0 ? QStringLiteral(" (process %1)").arg(homeLock->ownerPid()) : QString());
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 1;
    }
    if (homeLock && homeLock->state() == kiplo::HomeLock::State::unavailable)
        kiplo::log("⚠️ [Kiplo] the home cannot be locked against a second Kiplo: " + homeLock->problem());
    kiplo::Paths::reportOpenDocuments();
    kiplo::Bundle::installTranslations();
    quitOnSignals();
    kiplo::installComposerOverlaySource();

    kiplo::ApplicationShell shell(std::move(timeline));
    shell.whenLaunched(checkBundle);
    shell.whenLaunched(loadVideoLibraries);
    shell.launch(QApplication::arguments().mid(1));
    QApplication::exec();
    // A photo the camera is still rendering, a picture a screen is still loading on a worker or a
    // change the photo library is writing reads tables and shared instances the exit tears down.
    return kiplo::BackgroundWork::finishProcess(0, 10.0);
}
