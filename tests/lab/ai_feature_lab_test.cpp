// kiplo-lab ai-feature as a person runs it against the stand-in: the photo picked through the well,
// the action button and SAVE clicked, the stand-in's reply switched between steps; every outcome
// printed in the order it happened, and a bad command refused before anything opens.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "HostilePhotos.h"
#include "TestSupport.h"

namespace {

// The path is taken from the test binary's own directory, two levels up, so the working directory
// the tests are started from does not matter.
QString labPath() { return QCoreApplication::applicationDirPath() + "/../../kiplo-lab"; }

struct LabRun {
    // -1 marks a run that did not end normally, so a crash cannot pass for the success code 0.
    int exitCode = -1;
    QStringList lines; // those of ai-feature
    QString errors;
};

// The run ends with a grab: without one the window stays open for the person.
LabRun aiFeature(const QStringList& args, bool grab = true)
{
    const QString home = kiplo::testing::homeDir();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child shares the test's home directory: the photos written there are the ones it opens,
    // and its grab lands where the test looks for it. The offscreen platform lets Qt run without a
    // display.
    env.insert("KIPLO_HOME", home);
    env.insert("KIPLO_PICTURES", home + "/Pictures");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // {"upscale", picture} is run as ai-feature upscale <picture> --grab <home>/ai-feature.png;
    // the grab goes last, after the steps the test asked for.
    p.start(labPath(), QStringList{"ai-feature"} + args
                           + (grab ? QStringList{"--grab", home + "/ai-feature.png"} : QStringList{}));
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // after a timeout of three minutes the test is marked failed and goes on.
    EXPECT_TRUE(p.waitForFinished(180000));
    LabRun run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {}, {}};
    // The prefix is 12 characters long, so "ai-feature: photo 120x90" is kept as "photo 120x90".
    // Output without the prefix is dropped, as is the "wrote" line, so the expected lists hold
    // outcomes alone.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("ai-feature: ") && !line.startsWith("ai-feature: wrote "))
            run.lines << line.mid(12);
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Lines compared as one text, so a failure reads as the run printed it.
std::string text(const QStringList& lines) { return lines.join('\n').toStdString(); }

// Writes a generated JPEG of the given size into the test's home and returns its path. The file is
// closed when f goes out of scope, so its bytes are on disk before a child process is started with
// the path.
QString photo(const QString& name, QSize size)
{
    const QString path = kiplo::testing::homeDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(kiplo::testing::encodedPhoto(kiplo::testing::scenePicture(size), "jpeg"));
    return path;
}

class AiFeatureLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a build without the tool reports
        // skipped tests and not failed ones.
        if (!QFileInfo(labPath()).isExecutable())
            GTEST_SKIP() << "no kiplo-lab at " << labPath().toStdString();
    }
};

TEST_F(AiFeatureLab, ARequestSentAndSavedPrintsEachOutcomeInOrder)
{
    // Wider than the service's 2000-pixel limit: what goes out is reduced, the result kept as it comes.
    const QString picture = photo("wide.jpg", QSize(2400, 1800));
    const LabRun run = aiFeature({"removePeople", picture, "--apply", "--save"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The longer side goes from 2400 to 2000, a factor of 5/6, which takes 1800 to 1500. The whole
    // list is compared, so an extra, missing or swapped line fails: processing must be reported as
    // ended before the result is, and the save comes last.
    EXPECT_EQ(text(run.lines), text(QStringList{"feature removePeople", "photo 2400x1800", "ProcessingStateChanged true removePeople",
                           "service received 2000x1500",
                           "prompt \"Remove all people, vehicles, and motorcycles in background\"",
                           "ProcessingStateChanged false removePeople", "result 2000x1500", "saved"}));
    // size() is 0 for a missing file as well, so this one check covers both a grab never written
    // and an empty one.
    EXPECT_TRUE(QFileInfo(kiplo::testing::homeDir() + "/ai-feature.png").size() > 0);
}

TEST_F(AiFeatureLab, FailuresAreShownAndAResultOutlivesACancelledPicker)
{
    const QString picture = photo("small.jpg", QSize(120, 90));
    // A reply without an image, then a good one: the failure sheet, then a doubled result that a
    // closed picker leaves alone and a denied library cannot save.
    const LabRun upscale = aiFeature({"upscale", picture, "--service", "no-image", "--apply", "--service", "ok",
                                      "--apply", "--cancel-picker", "--library", "denied", "--save"});
    // A failed reply and a refused save are outcomes to print, not errors of the command, so the
    // exit code is still 0.
    ASSERT_EQ(upscale.exitCode, 0) << upscale.errors.toStdString();
    // Indices up to 11 are read below: five lines of the first attempt, its failure, five of the
    // second attempt with the picker, and the save. A shorter list has to stop the test here,
    // before an index runs past its end.
    ASSERT_GE(upscale.lines.size(), 12) << upscale.lines.join('\n').toStdString();
    EXPECT_EQ(text(upscale.lines.mid(0, 5)), text(QStringList{"feature upscale", "photo 120x90", "ProcessingStateChanged true upscale",
                           "service received 120x90", "ProcessingStateChanged false upscale"}));
    // The wording after "failure " is left open; only the kind of outcome and its place between
    // the two attempts are fixed.
    EXPECT_TRUE(upscale.lines[5].startsWith("failure ")) << upscale.lines[5].toStdString();
    // The second attempt sends the photo at 120x90 again and gets 240x180, twice each side.
    // "result kept yes" follows the cancelled picker.
    EXPECT_EQ(text(upscale.lines.mid(6, 5)), text(QStringList{"ProcessingStateChanged true upscale", "service received 120x90",
                           "ProcessingStateChanged false upscale", "result 240x180", "result kept yes"}));
    EXPECT_TRUE(upscale.lines[11].startsWith("save failed")) << upscale.lines[11].toStdString();

    const LabRun restore = aiFeature({"restore", picture, "--service", "http:503", "--apply"});
    ASSERT_EQ(restore.exitCode, 0) << restore.errors.toStdString();
    ASSERT_FALSE(restore.lines.isEmpty());
    // The failure must be the last line and carry the status code, so a 503 can be told from other
    // failures.
    EXPECT_TRUE(restore.lines.last().startsWith("failure ") && restore.lines.last().contains("503"))
        << restore.lines.join('\n').toStdString();
    // 120x90 is the photo's own size; a line with it would mean the picture was shown as a result
    // although the service refused.
    EXPECT_FALSE(restore.lines.contains("result 120x90"));
}

TEST_F(AiFeatureLab, AStyleIsPickedByItsTileAndAnUnknownOneStartsNothing)
{
    const QString picture = photo("style.jpg", QSize(1600, 1200));
    const LabRun picked = aiFeature({"style", picture, "--style", "Toy Box", "--apply"});
    ASSERT_EQ(picked.exitCode, 0) << picked.errors.toStdString();
    // contains() on a string list matches whole entries, so "style Toy Box (no tile)" would not
    // satisfy this.
    EXPECT_TRUE(picked.lines.contains("style Toy Box")) << picked.lines.join('\n').toStdString();
    // The 1600x1200 photo reaches the service at half its size on each side.
    EXPECT_TRUE(picked.lines.contains("service received 800x600")) << picked.lines.join('\n').toStdString();
    // Exactly one result is required, but its size is left open; the anchors keep out lines such
    // as "result kept yes".
    EXPECT_TRUE(picked.lines.filter(QRegularExpression("^result \\d+x\\d+$")).size() == 1);

    const LabRun unknown = aiFeature({"style", picture, "--style", "Nothing Like It", "--apply"});
    ASSERT_EQ(unknown.exitCode, 0) << unknown.errors.toStdString();
    // The four lines are the complete output: no processing state and no "service received" may
    // appear, although --apply was given. An unknown style is still not a usage error, hence the
    // exit code 0 above.
    EXPECT_EQ(text(unknown.lines), text(QStringList{"feature style", "photo 1600x1200", "style Nothing Like It (no tile)",
                                          "nothing started"}));
}

TEST_F(AiFeatureLab, ABadCommandIsRefusedBeforeAnythingOpens)
{
    const QString picture = photo("bad.jpg", QSize(64, 48));
    // The name ends in .jpg but the content is plain text, so a check of the extension alone would
    // let it through.
    const QString notAPhoto = kiplo::testing::homeDir() + "/notes.jpg";
    QFile f(notAPhoto);
    f.open(QIODevice::WriteOnly);
    f.write("not a picture at all");
    // Closed by hand because f lives until the end of the test; the text has to be on disk before
    // the child reads it.
    f.close();
    // In order: an unknown feature, an unknown service reply, an unknown library state, an option
    // without its value, an unknown option, a file that is no picture, and no arguments at all.
    const QList<QStringList> bad{{"sharpen", picture},
                                 {"upscale", picture, "--service", "sometimes"},
                                 {"upscale", picture, "--library", "granted"},
                                 {"upscale", picture, "--style"},
                                 {"upscale", picture, "--later"},
                                 {"upscale", notAPhoto},
                                 {}};
    for (const QStringList& args : bad) {
        // No grab is added, so each list reaches the tool exactly as written; otherwise "--style"
        // would no longer be the last argument. A command accepted by mistake would keep its
        // window open and run into the time limit.
        const LabRun refused = aiFeature(args, false);
        EXPECT_NE(refused.exitCode, 0) << args.join(' ').toStdString();
        // No outcome line may be printed, not even the feature or the photo, which the good runs
        // print first.
        EXPECT_TRUE(refused.lines.isEmpty()) << args.join(' ').toStdString();
    }
}

} // namespace
