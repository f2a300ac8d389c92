// kiplo-lab grid-collage as its demo is promised: a photo picked into a slot, shared, the window
// written and the screen closed ends with 0; a photo that is not placed with 1; bad usage with 2.

#include "lab/GridCollageLab.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "HostilePhotos.h"
#include "TestSupport.h"

namespace kiplo::lab {
namespace {

using namespace kiplo::testing;

// Drives the grid collage command through its argument list and judges it by the returned code and
// the files it leaves: window grabs in the test's home and shared collages under the documents
// folder. Input photos are written to that home first, one of them with bytes that are no image.
int run(const QStringList& args) { return gridCollage(args); }

QString file(const QString& name, const QByteArray& bytes)
{
    // The file is closed and flushed when `out` is destroyed on return, so the command finds it
    // complete.
    const QString path = homeDir() + "/" + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

TEST(GridCollageLab, APickedPhotoIsSharedGrabbedAndClosed)
{
    const QString photo = file("photo.jpg", cameraJpeg(QSize(120, 90)));
    const QString grab = homeDir() + "/screen.png";
    EXPECT_EQ(run({photo, "--layout", "threeLeft", "--ratio", "custom:3:2", "--share", "--grab", grab, "--close"}), 0);
    EXPECT_EQ(QImage(grab).size(), QSize(844, 390));
    // Exactly one file is expected, so this relies on the folder holding no collage when the test
    // starts.
    EXPECT_EQ(QDir(QDir(Paths::documents()).filePath("Collages")).entryList({"collage_*.jpg"}).size(), 1);
}

TEST(GridCollageLab, TheWindowTakesTheSizeAsked)
{
    const QString photo = file("photo.jpg", cameraJpeg(QSize(120, 90)));
    for (const QSize size : {QSize(1024, 768), QSize(390, 844)}) {
        // The width in the name keeps the grabs apart: screen-1024.png and screen-390.png.
        const QString grab = homeDir() + QString("/screen-%1.png").arg(size.width());
        EXPECT_EQ(run({photo, "--size", QString("%1x%2").arg(size.width()).arg(size.height()), "--grab", grab}), 0);
        EXPECT_EQ(QImage(grab).size(), size);
    }
}

TEST(GridCollageLab, ThePanelOverlayAndPreviewAreDrivenThroughTheirControls)
{
    const QString photo = file("photo.jpg", cameraJpeg(QSize(120, 90)));
    const QString overlay = homeDir() + "/overlay.png";
    EXPECT_EQ(run({photo, "--spacing", "2.5", "--color", "FF000080", "--custom", "3:2", "--grab-overlay", overlay, "--preview",
                   "--preview-share", "--close"}),
              0);
    EXPECT_EQ(QImage(overlay).size(), QSize(844, 390));
    // --share is not given in this run, so the one collage comes from --preview-share.
    EXPECT_EQ(QDir(QDir(Paths::documents()).filePath("Collages")).entryList({"collage_*.jpg"}).size(), 1);
    EXPECT_EQ(run({"--preview"}), 1) << "no photo, no preview";
}

TEST(GridCollageLab, APhotoNotPlacedEndsWithOneAndBadUsageWithTwo)
{
    // The name says JPEG but the bytes do not, so the failure has to come from reading the
    // content.
    EXPECT_EQ(run({file("notes.jpg", "not a photo")}), 1);
    // The arguments are valid but there is no photo to act on, which gives 1 and not 2.
    EXPECT_EQ(run({"--share"}), 1) << "nothing to share";
    EXPECT_EQ(run({"--layout", "spiral"}), 2);
    EXPECT_EQ(run({"--ratio", "custom:0:2"}), 2);
    EXPECT_EQ(run({"--loud"}), 2);
    for (const char* size : {"0x500", "wide", "1024"})
        EXPECT_EQ(run({"--size", size}), 2) << size;
    for (const char* spacing : {"10.5", "0.3", "-1", "wide"})
        EXPECT_EQ(run({"--spacing", spacing}), 2) << spacing;
    // A ratio needs two accepted numbers: 3:2 works above, while 6:2, a zero, a lone number and a
    // letter are refused.
    for (const char* custom : {"6:2", "0:1", "3", "3:x"})
        EXPECT_EQ(run({"--custom", custom}), 2) << custom;
    EXPECT_EQ(run({"--color", "red"}), 2);
    EXPECT_EQ(run({"--grab"}), 2) << "the value is missing";
}

} // namespace
} // namespace kiplo::lab
