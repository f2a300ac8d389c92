// kiplo-lab camera-preview: the application window with the live camera through the chosen
// film, written out at the end; bad arguments are a usage error.
#include "lab/CameraPreviewLab.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"

namespace {

int runCameraPreview(const QStringList& args) { return kiplo::lab::cameraPreview(args); }

TEST(CameraPreviewLab, ShowsTheLiveCameraThroughTheFilmAndWritesTheWindow)
{
    qputenv("KIPLO_CAMERA", "synthetic");
    qputenv("KIPLO_MICROPHONE", "silence");
    const QString out = QDir(kiplo::testing::homeDir()).filePath("preview.png");
    ASSERT_EQ(runCameraPreview({"--seconds", "1", "--film", "KD TMax 100.jpg", "--grab", out}), 0);
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    int brightest = 0, mostColour = 0;
    for (int y = 30; y < 360; y += 4)
        for (int x = 160; x < 610; x += 4) {
            const QRgb p = shot.pixel(x, y);
            brightest = std::max(brightest, qGray(p));
            mostColour = std::max({mostColour, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
        }
    EXPECT_GT(brightest, 150) << "the scene, not black";
    EXPECT_LE(mostColour, 3) << "black and white";
    EXPECT_EQ(qGray(shot.pixel(60, 200)), 0) << "black beside the preview";
    qunsetenv("KIPLO_CAMERA");
    qunsetenv("KIPLO_MICROPHONE");
}

TEST(CameraPreviewLab, BadArgumentsAreAUsageError)
{
    for (const QStringList& args : {QStringList{"--ratio", "4"}, QStringList{"--seconds", "0"}, QStringList{"--film", ""},
                                    QStringList{"extra"}})
        EXPECT_EQ(runCameraPreview(args), 2) << args.join(' ').toStdString();
}

} // namespace
