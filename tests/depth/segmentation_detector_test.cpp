// The person composite and the names of the files it writes.

#include "depth_test_support.h"
#include "../media/vision_test_support.h"

#include "depth/segmentation/HumanDetector.h"
#include "gpu/Context.h"
#include "platform/Paths.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Runs the person composite on drawn scenes and checks both the rendered picture and the JPEG it
// leaves in the documents folder, then the naming of such files. The folder is shared state: the
// tests count its files, so the counts hold only if it starts empty. A detector is built from a
// GPU context and a blend filter, and passing an empty filter provokes the filter error.
QStringList documentsFiles() { return QDir(Paths::documents()).entryList(QDir::Files, QDir::Name); }

HumanDetector detector(bool withFilter = true)
{
    return HumanDetector(gpu::Context::create(), withFilter ? ci::Filter::named("CIBlendWithMask") : ci::Filter());
}

} // namespace

TEST(HumanDetector, KeepsThePersonOnGreenAndWritesTheComposite)
{
    const QImage scene = personScene(480, 360);
    auto result = detector().process(gpu::Image::fromQImage(scene, true));
    ASSERT_TRUE(result) << describe(result.error());
    const QImage shown = gpu::Context::create()->renderQImage(*result);
    ASSERT_EQ(shown.size(), scene.size());
    const QColor face = shown.pixelColor(240, 120), faceIn = scene.pixelColor(240, 120);
    EXPECT_NEAR(face.red(), faceIn.red(), 3);
    EXPECT_NEAR(face.green(), faceIn.green(), 3);
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(0, 255, 0));

    const QStringList files = documentsFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(".jpg"));
    const QImage written(QDir(Paths::documents()).filePath(files[0]));
    ASSERT_EQ(written.size(), scene.size());
    // JPEG is lossy, so the corners are held to limits near pure green, while the rendered picture
    // above is compared exactly. The points lie two pixels inside the 480 × 360 image.
    for (QPoint corner : {QPoint(2, 2), QPoint(477, 2), QPoint(2, 357), QPoint(477, 357)}) {
        const QColor c = written.pixelColor(corner);
        EXPECT_LT(c.red(), 12);
        EXPECT_GT(c.green(), 243);
        EXPECT_LT(c.blue(), 12);
    }
}

TEST(HumanDetector, FailsWithoutAPersonOrAFilter)
{
    struct Case {
        const char* name;
        QImage photo;
        bool filter;
        DetectorError expected;
    };
    const Case cases[] = {
        {"no person", toQImage(background(320, 240)), true, DetectorError::processingError},
        {"no filter", personScene(320, 240), false, DetectorError::filterError},
        {"no pixels", QImage(), true, DetectorError::processingError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = detector(c.filter).process(gpu::Image::fromQImage(c.photo, true));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
    }
    // None of the three failures left a file behind, so nothing may be written before the
    // composite exists.
    EXPECT_TRUE(documentsFiles().isEmpty());
}

TEST(KFileManager, NamesFilesByTheTimeAndNeverReplacesOne)
{
    const QDateTime afternoon(QDate(2024, 3, 7), QTime(13, 5, 9));
    const QString first = KFileManager::makeFilename(KFileManager::photo, afternoon);
    // The same second is asked for again: the first name is already taken, so a counter starting
    // at 2 is added.
    const QString second = KFileManager::makeFilename(KFileManager::photo, afternoon);
    EXPECT_TRUE(first.endsWith("/20240307-130509.jpg")) << first.toStdString();
    EXPECT_TRUE(second.endsWith("/20240307-130509-2.jpg")) << second.toStdString();
    // Twelve hours earlier is another name.
    const QString morning = KFileManager::makeFilename(KFileManager::photo, afternoon.addSecs(-12 * 3600));
    EXPECT_TRUE(morning.endsWith("/20240307-010509.jpg")) << morning.toStdString();
    // No counter here, since the .mov name does not clash with the .jpg of the same second.
    EXPECT_TRUE(KFileManager::makeFilename(KFileManager::video, afternoon).endsWith("/20240307-130509.mov"));
    // Nothing but makeFilename ran, so each call creates its file and thereby reserves the name.
    // Without that the second call could not see that the first name was taken.
    EXPECT_EQ(documentsFiles().size(), 4);
}
