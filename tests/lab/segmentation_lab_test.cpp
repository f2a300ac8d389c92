// kiplo-lab segmentation and person-mask: a picture written, or the reason at once.

#include "lab/SegmentationLab.h"

#include "TestSupport.h"
#include "../media/vision_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace kiplo::testing;

QString written(const QImage& image, const QString& name)
{
    const QString path = QDir(homeDir()).filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(SegmentationLab, WritesTheCompositeOrEndsAtOnceWithTheReason)
{
    const QString out = QDir(homeDir()).filePath("screen.png");
    QString error;
    EXPECT_EQ(kiplo::lab::showSegmentation(written(personScene(320, 240), "person.png"), out, &error), 0)
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(out).isFile());

    // No person: the detector's reason, as soon as it gives up.
    error.clear();
    EXPECT_EQ(kiplo::lab::showSegmentation(written(toQImage(background(320, 240)), "empty.png"), out, &error), 1);
    EXPECT_EQ(error, "No person could be separated from the background");

    // A file that is no picture: refused before any screen shows, on both screens.
    const QString broken = QDir(homeDir()).filePath("broken.jpg");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    for (auto show : {&kiplo::lab::showSegmentation, &kiplo::lab::showPersonMask}) {
        error.clear();
        EXPECT_EQ(show(broken, out, &error), 1);
        EXPECT_TRUE(error.startsWith("cannot read " + broken + " as a picture")) << error.toStdString();
    }
}

} // namespace
