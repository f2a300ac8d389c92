#include "platform/QuitSignals.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kiplo {

namespace {

// Written by the handler, read by the event loop; process-long, never destroyed.
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void catchQuitSignals()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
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

void quitOnSignals(OutsideLoop outsideLoop)
{
    if (g_signalPipe[0] < 0 || !qApp)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [outsideLoop] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        if (outsideLoop == OutsideLoop::endsAtOnce && QThread::currentThread()->loopLevel() == 0) {
            // Work that only pumps events has no loop to end: the request ends it as it would have.
            std::signal(int(byte), SIG_DFL);
            std::raise(int(byte));
            return;
        }
        log("👋 [Kiplo] a termination request ends Kiplo");
        QCoreApplication::quit();
    });
}

} // namespace kiplo
