// kiplo-lab photo-editor: the editor presented over the main window, the photo chosen in its own
// picker, a panel opened, the save into the album, the window written and the editor closed with
// its one notification; bad arguments are a usage error.
#include "lab/PhotoEditorLab.h"

#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(PhotoEditorLab, PicksSavesWritesTheWindowAndCloses)
{
    const QDir home(kiplo::testing::homeDir());
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    QPainter(&photo).fillRect(0, 0, 400, 600, QColor(230, 200, 40));
    ASSERT_TRUE(photo.save(home.filePath("photo.jpg")));
    const QString shot = home.filePath("shot.png");

    testing::internal::CaptureStdout();
    const int status = kiplo::lab::photoEditor({home.filePath("photo.jpg"), "--tab", "effect", "--save", "--grab", shot, "--close"});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\nsaved\n"), std::string::npos) << out;
    EXPECT_NE(out.find("KiploEditView_Photo_DidDisappear"), std::string::npos) << out;

    const QDir album(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO");
    const QStringList saved = album.entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(QImageReader(album.filePath(saved.front())).size(), QSize(800, 600));

    const QImage window(shot);
    ASSERT_EQ(window.size(), QSize(844, 390));
    // The picture's two halves on the left; the effect panel's dark card at the trailing edge.
    const QRgb left = window.pixel(150, 40), right = window.pixel(420, 40); // above the result card
    EXPECT_GT(qRed(left), qBlue(left) + 60) << "the yellow half";
    EXPECT_GT(qBlue(right), qRed(right) + 40) << "the blue half";
}

TEST(PhotoEditorLab, BadArgumentsAreAUsageError)
{
    for (const QStringList& args : {QStringList{"--tab", "nope"}, QStringList{"a.jpg", "b.jpg"},
                                    QStringList{"--size", "0x300"}, QStringList{"--frobnicate"}})
        EXPECT_EQ(kiplo::lab::photoEditor(args), 2) << args.join(' ').toStdString();
}

} // namespace
