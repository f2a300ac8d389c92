#pragma once
// Ctrl+C or a termination request (SIGINT, SIGTERM) ends the event loop as a quit does, so the
// process ends through its one last step (BackgroundWork::finishProcess) with what it was making
// finished or kept, instead of at once.
//
//   catchQuitSignals();          // first thing in main: a request meanwhile waits
//   QApplication app(argc, argv);
//   quitOnSignals();             // once the application exists

namespace kiplo {

// Installs the handler before anything else of the start runs: a request that comes meanwhile
// waits until the event loop can answer it. A request held back by the mask the process was
// started with arrives too.
void catchQuitSignals();
// Once the application object exists: a request (already waiting, or later) quits its event loop
// with one log line. A request that comes while no event loop runs (work that only pumps events)
// waits for the loop, or with `outsideLoop` endsAtOnce ends the process as the signal would have.
enum class OutsideLoop { waitsForTheLoop, endsAtOnce };
void quitOnSignals(OutsideLoop outsideLoop = OutsideLoop::waitsForTheLoop);

} // namespace kiplo
