#pragma once
// The application itself, started as a user starts it: its own process on the test's home, on
// the offscreen platform, ended at the end of the test.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace kiplo::testing {

// The application binary, built next to the bundle at the top of the build folder.
inline QString applicationPath() { return QCoreApplication::applicationDirPath() + "/../../kiplo"; }

// How the application is started.
struct ApplicationOptions {
    // The log on the process's output (the test environment silences it otherwise).
    bool logged = false;
    // The documents folder (empty: the test's home).
    QString home;
    // Runs in the child before the application (the signal mask it starts with).
    std::function<void()> childSetUp;
    // The program that starts the application with `arguments` before its path (empty:
    // the application itself).
    QString wrapper;
    QStringList arguments;
};

class ApplicationProcesses {
public:
    using Options = ApplicationOptions;

    ~ApplicationProcesses()
    {
        for (auto& p : processes_)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    static bool available() { return QFileInfo(applicationPath()).isExecutable(); }

    QProcess* start(const Options& options = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KIPLO_HOME", options.home.isEmpty() ? homeDir() : options.home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (options.logged)
            env.remove("KIPLO_QUIET");
        // Without it Qt warns on every start, which would blur what Kiplo itself says.
        const QString runtime = homeDir() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        // In an AddressSanitizer build the application's own leak scan at exit is not what these
        // tests look at: on a loaded machine it outlasted the wait for the quit.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        if (options.childSetUp)
            p->setChildProcessModifier(options.childSetUp);
        if (options.wrapper.isEmpty())
            p->start(applicationPath(), {});
        else
            p->start(options.wrapper, options.arguments + QStringList{applicationPath()});
        EXPECT_TRUE(p->waitForStarted(10000));
        processes_.push_back(std::move(p));
        return processes_.back().get();
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace kiplo::testing
