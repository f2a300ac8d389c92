// kiplo-lab portrait-prompt, portrait-edit and system-camera as a person runs them: the
// instruction printed for a selection, the editor's steps against the stand-in with every outcome
// in order, and the capture screen taking a photo or cancelled.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Runs one kiplo-lab command at a time as a child process and checks its exit code and printed
// lines by position. lab points the child at the test's home and keeps just the lines that carry
// the command's name, so other output cannot shift the positions. Files a run leaves in the home
// are then looked up from the test process.
struct LabRun {
    int exitCode = -1;
    QStringList lines; // those of the command, "wrote" lines left out
};

LabRun lab(const QString& command, const QStringList& args, const QStringList& extraEnv = {})
{
    const QString home = kiplo::testing::homeDir();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIPLO_HOME", home);
    env.insert("KIPLO_PICTURES", home + "/Pictures");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // "KIPLO_CAMERA=synthetic" is cut at the first "="; later ones stay in the value. These pairs
    // go in last, so they can replace the settings above.
    for (const QString& pair : extraEnv)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/../../kiplo-lab", QStringList{command} + args);
    EXPECT_TRUE(p.waitForFinished(180000));
    LabRun run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {}};
    const QString prefix = command + ": ";
    // "portrait-prompt: length 265" is kept as "length 265"; a line without the prefix is dropped.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(prefix) && !line.startsWith(prefix + "wrote "))
            run.lines << line.mid(prefix.size());
    return run;
}

TEST(PortraitLab, PromptPrintsTheInstructionAndItsLength)
{
    const auto chosen = lab("portrait-prompt", {"--set", "mood=Dreamy", "--set", "gender=Woman", "--text", "Soft light"});
    EXPECT_EQ(chosen.exitCode, 0);
    ASSERT_EQ(chosen.lines.size(), 2);
    EXPECT_TRUE(chosen.lines[0].startsWith("instruction \"Meticulously edit"));
    // The doubled backslashes match a printed backslash and n: the line breaks are escaped, which
    // keeps the whole instruction on one line. Gender comes before mood although the arguments
    // name mood first.
    EXPECT_TRUE(chosen.lines[0].contains("\\n\\n**Character Changes:**\\n- Gender: Woman\\n\\n**Style Changes:**\\n- "
                                         "Mood: Dreamy\\n\\n**Additional Instructions:**\\n- Soft light\\n\\n"));
    EXPECT_EQ(chosen.lines[1], "length 423");

    const auto none = lab("portrait-prompt", {});
    ASSERT_EQ(none.lines.size(), 2);
    // Without a selection there is still an instruction, 158 shorter than the 423 above.
    EXPECT_EQ(none.lines[1], "length 265");

    // The drawn selection first, in table order, then its instruction.
    const auto drawn = lab("portrait-prompt", {"--random"});
    ASSERT_EQ(drawn.lines.size(), 3);
    // Cutting at commas gives 13 name=value pairs, indexes 0 to 12; a comma inside a value would
    // break the count.
    const QStringList pairs = drawn.lines[0].mid(QString("selection ").size()).split(',');
    ASSERT_EQ(pairs.size(), 13);
    EXPECT_TRUE(pairs[0].startsWith("gender="));
    EXPECT_TRUE(pairs[12].startsWith("background_effect="));
    EXPECT_TRUE(drawn.lines[1].contains("Background Effect: "));

    EXPECT_EQ(lab("portrait-prompt", {"--set", "gender"}).exitCode, 2);
}

TEST(PortraitLab, EditRunsItsStepsInOrderAgainstTheStandIn)
{
    const QString photo = kiplo::testing::homeDir() + "/face.jpg";
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(photo, "JPEG"));
    const QString grab = kiplo::testing::homeDir() + "/edit.png";
    const auto run = lab("portrait-edit", {photo, "--set", "age=Teenager", "--service", "http:500", "--generate",
                                           "--service", "ok", "--generate", "--grab", grab});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 7) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines[0], "photo 640x480");
    EXPECT_EQ(run.lines[1], "service received 640x480");
    EXPECT_TRUE(run.lines[2].startsWith("prompt \"Meticulously") && run.lines[2].contains("Age: Teenager (13-19)"));
    EXPECT_TRUE(run.lines[3].startsWith("alert Error: ")) << run.lines[3].toStdString();
    EXPECT_EQ(run.lines[4], "service received 640x480");
    EXPECT_EQ(run.lines[6], "result 640x480");
    EXPECT_TRUE(QFileInfo::exists(grab));
    EXPECT_TRUE(QFileInfo::exists(kiplo::testing::homeDir() + "/edit-page.png"));

    // "Teenager" is accepted above and "Teen" is not: the start of a value is not enough.
    EXPECT_EQ(lab("portrait-edit", {photo, "--set", "age=Teen"}).exitCode, 2);
}

TEST(PortraitLab, SystemCameraTakesAPhotoOrIsCancelled)
{
    const auto taken = lab("system-camera", {"--take"}, {"KIPLO_CAMERA=synthetic"});
    EXPECT_EQ(taken.exitCode, 0);
    ASSERT_EQ(taken.lines.size(), 1);
    EXPECT_TRUE(taken.lines[0].startsWith("captured ")) << taken.lines[0].toStdString();
    const auto cancelled = lab("system-camera", {}, {"KIPLO_CAMERA=synthetic"});
    // Cancelling is a normal end, told by the printed line and not by the exit code.
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_EQ(cancelled.lines, QStringList{"dismissed"});
}

} // namespace
