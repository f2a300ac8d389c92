// kiplo-lab ai-frame as a person runs it: the photo picked through the well's dialog, the action
// button and SAVE clicked, each outcome printed in the order it happened; a bad option ends it at once.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "HostilePhotos.h"
#include "TestSupport.h"

namespace {

QString labPath() { return QCoreApplication::applicationDirPath() + "/../../kiplo-lab"; }

struct LabRun {
    // Stays apart from 0 when the process crashes, as aiFrame() then stores -1.
    int exitCode = -1;
    QStringList lines; // those of ai-frame
};

// Runs the tool to its end and keeps its outcome lines. No grab is added here; each run is
// expected to end by itself within two minutes.
LabRun aiFrame(const QStringList& args)
{
    const QString home = kiplo::testing::homeDir();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIPLO_HOME", home);
    env.insert("KIPLO_PICTURES", home + "/Pictures");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(labPath(), QStringList{"ai-frame"} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    LabRun run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {}};
    // Ten characters of prefix are cut, so "ai-frame: photo 96x64" becomes "photo 96x64". Standard
    // output alone is read, so anything written to standard error never shows up among the lines.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("ai-frame: "))
            run.lines << line.mid(10);
    return run;
}

// Each call writes the same photo.jpg, 96x64, in the test's home; the file is closed on return,
// ready for a child process to read.
QString photo()
{
    const QString path = kiplo::testing::homeDir() + "/photo.jpg";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(kiplo::testing::encodedPhoto(kiplo::testing::scenePicture(QSize(96, 64)), "jpeg"));
    return path;
}

TEST(AiFrameLab, PrintsEachOutcomeOfARunInItsOrder)
{
    // There is no fixture, so the skip stands in the test itself, before any file is written or
    // process started.
    if (!QFileInfo(labPath()).isExecutable())
        GTEST_SKIP() << "no kiplo-lab at " << labPath().toStdString();
    const QString picture = photo();
    const LabRun failed = aiFrame({"--source", "restore", picture, "--request", "fail:Quota exceeded", "--run"});
    EXPECT_EQ(failed.exitCode, 0) << failed.lines.join('\n').toStdString();
    // The header is disabled after processing starts and enabled again after it ends, and only
    // then does the failure sheet come. The text after "fail:" must arrive on the sheet unchanged.
    EXPECT_EQ(failed.lines, (QStringList{"feature restore", "photo 96x64", "ProcessingStateChanged true restore",
                                         "header enabled no", "ProcessingStateChanged false restore",
                                         "header enabled yes", "failure sheet Quota exceeded"}));

    const LabRun saved = aiFrame({"--source", "upscale", picture, "--request", "ok", "--run", "--save"});
    EXPECT_EQ(saved.exitCode, 0) << saved.lines.join('\n').toStdString();
    // On success the result comes while processing is still on and the header disabled, unlike the
    // failure sheet above. It has the photo's own 96x64 although the source is upscale.
    EXPECT_EQ(saved.lines, (QStringList{"feature upscale", "photo 96x64", "ProcessingStateChanged true upscale",
                                        "header enabled no", "result 96x64", "ProcessingStateChanged false upscale",
                                        "header enabled yes", "toast Saved"}));

    // One mistake in each list: an unknown source, an unknown request, and a second photo where
    // one is allowed.
    for (const QStringList& bad : {QStringList{"--source", "profile"}, QStringList{"--request", "later"},
                                   QStringList{picture, picture}}) {
        const LabRun refused = aiFrame(bad);
        EXPECT_NE(refused.exitCode, 0) << bad.join(' ').toStdString();
        EXPECT_TRUE(refused.lines.isEmpty());
    }
}

} // namespace
