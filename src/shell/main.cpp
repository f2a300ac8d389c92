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
#include <QMessageBox>

#include <cstdio>
#include <optional>

namespace {

// The most the process's last step waits for the work under way to finish.
constexpr double kEndLimit = 10.0;
// The most a start waits for a Kiplo that is closing on the same home to let go of it: that one's
// last step and its tearing down.
constexpr double kWaitForClosingKiplo = kEndLimit + 20.0;

// Whether the application shows windows on a display (not offscreen, as in tests and headless
// runs, where a message window would wait for a click that never comes).
bool onADisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && !platform.startsWith(QLatin1String("minimal"));
}

// Said on the error output and, on a display, in a message window the person closes.
void tellRefusal(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (!onADisplay())
        return;
    // A termination request closes the window as it would end the event loop.
    kiplo::quitOnSignals();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kiplo"), line, QMessageBox::Ok);
    box.exec();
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
        // A Kiplo that is closing (its window gone, its last work finishing) is waited for.
        homeLock.emplace(kiplo::HomeLock::WaitForEnding{kWaitForClosingKiplo, [](qint64 pid) {
            const QString line = "Waiting for the Kiplo that is closing" +
                                 (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()) +
                                 " to finish with this home: " + kiplo::Paths::documents();
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            kiplo::log("⏳ [Kiplo] " + line);
        }});
    }
    if (homeLock && homeLock->state() == kiplo::HomeLock::State::heldByAnother) {
        const QString owner =
            homeLock->ownerPid() > 0 ? QStringLiteral(" (process %1)").arg(homeLock->ownerPid()) : QString();
        tellRefusal(homeLock->ownerEnding()
                        ? "The Kiplo that is closing" + owner + " did not finish with this home within " +
                              QString::number(int(kWaitForClosingKiplo)) + " s: " + kiplo::Paths::documents()
                        : "Kiplo is already running with this home: " + kiplo::Paths::documents() + owner);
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
    return kiplo::BackgroundWork::finishProcess(0, kEndLimit);
}
