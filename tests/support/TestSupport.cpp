#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <mutex>
#include <vector>

namespace kiplo::testing {

namespace {
QString g_home;
std::vector<std::function<void()>>& hooks()
{
    static std::vector<std::function<void()>> h;
    return h;
}
} // namespace

void setHomeDir(const QString& dir) { g_home = dir; }
QString homeDir() { return g_home; }

void runResetHooks()
{
    for (auto& h : hooks())
        h();
}

void addResetHook(std::function<void()> hook) { hooks().push_back(std::move(hook)); }

void pumpEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool pumpUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

} // namespace kiplo::testing
