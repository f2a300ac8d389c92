// The process entry: the Qt application with the application delegate and the main window
// holding the camera screen.
#include "media/video/VideoLibraries.h"
#include "platform/BackgroundWork.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "resources/FilmNames.h"
#include "shell/ApplicationShell.h"
#include "simulation/ComposerOverlay.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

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
    kiplo::catchQuitSignals();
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
    kiplo::quitOnSignals();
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
