#pragma once
// kiplo-lab as its own process, as a developer runs it: on the test's home, the synthetic camera,
// a silent microphone and the offscreen platform, with its log.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>
#include <string>

#include "TestSupport.h"

namespace kiplo::testing {

// kiplo-lab, built beside the test folders.
inline QString labPath() { return QCoreApplication::applicationDirPath() + "/../../kiplo-lab"; }
inline bool labAvailable() { return QFileInfo(labPath()).isExecutable(); }

// A run's exit code (-1 when it did not end) and its output, both channels.
struct LabRun {
    int exitCode = -1;
    std::string output;
};

// Runs `kiplo-lab COMMAND ARGS`; `childSetUp` runs in the child before the lab (between the
// fork and the exec: system calls only).
inline LabRun runLabProcess(const QString& command, const QStringList& args, std::function<void()> childSetUp = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIPLO_HOME", homeDir());
    env.insert("KIPLO_CAMERA", "synthetic");
    env.insert("KIPLO_MICROPHONE", "silence");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("KIPLO_QUIET");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (childSetUp)
        p.setChildProcessModifier(std::move(childSetUp));
    p.start(labPath(), QStringList{command} + args);
    const bool ended = p.waitForFinished(int(std::chrono::milliseconds(kWorkWait).count()));
    return {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()).toStdString()};
}

} // namespace kiplo::testing
