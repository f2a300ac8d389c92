// kiplo-lab photo-edit --save-to-album as a user runs it: a photo-library index whose "KIPLO" row
// once blocked every save, and an album save that fails, which must end the command with an error.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "HostilePhotos.h"
#include "TestSupport.h"

namespace {

// Writes a photo, runs the kiplo-lab executable on it as a child process and judges the run by its
// exit code, its output and the files it leaves. The test first fills the library index, then runs
// the command twice on the same home, changing only the pictures path.
QString labPath() { return QCoreApplication::applicationDirPath() + "/../../kiplo-lab"; }

struct LabRun {
    // Stays -1 for a run that crashed, so a crash can match neither the 0 nor the 1 the test
    // expects.
    int exitCode = -1;
    QString output;
};

LabRun photoEdit(const QString& pictures)
{
    const QString home = kiplo::testing::homeDir();
    const QString photo = home + "/photo.jpg";
    QFile f(photo);
    f.open(QIODevice::WriteOnly);
    f.write(kiplo::testing::encodedPhoto(kiplo::testing::scenePicture(QSize(96, 64)), "jpeg"));
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIPLO_HOME", home);
    env.insert("KIPLO_PICTURES", pictures);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("KIPLO_QUIET");
    p.setProcessEnvironment(env);
    // readAll below then returns standard output and standard error together, so a message is
    // found on either.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(labPath(), {"photo-edit", photo, home + "/out.png", "--save-to-album"});
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

} // namespace

TEST(PhotoEditToTheAlbum, ARefusedAlbumRowIsSetAsideAndAFailedSaveEndsWithAnError)
{
    if (!QFileInfo(labPath()).isExecutable())
        GTEST_SKIP() << "no kiplo-lab at " << labPath().toStdString();
    const QString home = kiplo::testing::homeDir();
    const QString pictures = home + "/Pictures";
    {
        // The connection closes with this block, before the child process works on the same home.
        SQLite::Database db((home + "/PhotoLibrary.sqlite").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The UNIQUE title keeps a second KIPLO row out while this one stands, and its folder
        // climbs two levels with "..".
        db.exec("CREATE TABLE albums (identifier TEXT PRIMARY KEY, title TEXT NOT NULL UNIQUE, folder TEXT NOT NULL "
                "UNIQUE, created_ms INTEGER NOT NULL);"
                "INSERT INTO albums VALUES ('blocked', 'KIPLO', '../../elsewhere', 0)");
    }
    const LabRun saved = photoEdit(pictures);
    EXPECT_EQ(saved.exitCode, 0) << saved.output.toStdString();
    EXPECT_TRUE(saved.output.contains("set aside the index row of the album \"KIPLO\""));
    // One photo in Pictures/KIPLO shows that the save went there and not to the folder the row
    // named.
    EXPECT_EQ(QDir(pictures + "/KIPLO").entryList(QDir::Files).size(), 1);

    // Pictures is a file: nothing can be saved, and the command says so.
    QFile file(home + "/not-a-folder");
    file.open(QIODevice::WriteOnly);
    file.close();
    const LabRun failed = photoEdit(home + "/not-a-folder");
    EXPECT_EQ(failed.exitCode, 1) << failed.output.toStdString();
    EXPECT_TRUE(failed.output.contains("Error saving image: ")) << failed.output.toStdString();
}
