// kiplo-lab camera-preview: the application window with the live camera through the chosen
// film, written out at the end; the lens picker's choice and a manual ISO a second in; bad
// arguments are a usage error.
#include "lab/CameraPreviewLab.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

namespace kt = kiplo::testing;

// Calls the command directly in the test process and judges it by its exit code and the PNG that
// --grab leaves. The picture tests first set the environment to a synthetic camera and a silent
// microphone, and the ScopedEnv objects keep it so until the test ends. Each then checks the
// grabbed size before sampling, because the pixel positions hold only for that window size. The
// last test reads no picture and looks only at the exit code.
int runCameraPreview(const QStringList& args) { return kiplo::lab::cameraPreview(args); }

TEST(CameraPreviewLab, ShowsTheLiveCameraThroughTheFilmAndWritesTheWindow)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QString out = QDir(kiplo::testing::homeDir()).filePath("preview.png");
    ASSERT_EQ(runCameraPreview({"--seconds", "1", "--film", "KD TMax 100.jpg", "--grab", out}), 0);
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    int brightest = 0, mostColour = 0;
    // The picture between the exposure-bias wheel and the zoom dial, above the focus strip.
    for (int y = 30; y < 320; y += 4)
        for (int x = 270; x < 520; x += 4) {
            const QRgb p = shot.pixel(x, y);
            brightest = std::max(brightest, qGray(p));
            // Grey has equal channels, so both differences are 0. Blue against red is not
            // measured, but it cannot exceed the sum of the two: with the limit of 3 below, 6 at
            // most.
            mostColour = std::max({mostColour, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
        }
    EXPECT_GT(brightest, 150) << "the scene, not black";
    EXPECT_LE(mostColour, 3) << "black and white";
    EXPECT_EQ(qGray(shot.pixel(60, 200)), 0) << "black beside the preview";
}

TEST(CameraPreviewLab, TheSelfieLensAtIso1600IsBrighterThanAtIso50)
{
    // The synthetic camera is told to offer a front lens and depth, which the --lens and --depth
    // arguments below ask for.
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence"),
        caps("KIPLO_SYNTHETIC_CAPS", "front,back,depth");
    double luma[2] = {0, 0};
    const char* isos[] = {"50", "1600"};
    for (int i = 0; i < 2; ++i) {
        const QString out = QDir(kiplo::testing::homeDir()).filePath(QString("iso%1.png").arg(isos[i]));
        // The choices are made one second in, so 1.4 seconds leaves 0.4 for them to reach the
        // picture.
        ASSERT_EQ(runCameraPreview({"--seconds", "1.4", "--lens", "front", "--depth", "on", "--iso", isos[i], "--grab", out}), 0);
        const QImage shot(out);
        ASSERT_EQ(shot.size(), QSize(844, 390));
        // Counts the samples for the mean: 83 rows of 113 points, 9379 in all.
        int n = 0;
        for (int y = 30; y < 360; y += 4)
            for (int x = 160; x < 610; x += 4, ++n)
                luma[i] += qGray(shot.pixel(x, y));
        luma[i] /= n;
    }
    // A margin of 40 grey levels keeps small differences between two runs from passing as the
    // effect of ISO.
    EXPECT_GT(luma[1], luma[0] + 40) << "ISO 50 " << luma[0] << ", ISO 1600 " << luma[1];
}

TEST(CameraPreviewLab, AWindowResizedToPortraitShowsTheShutterUnderThePreview)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QString out = QDir(kiplo::testing::homeDir()).filePath("resized.png");
    ASSERT_EQ(runCameraPreview({"--seconds", "1.5", "--resize", "390x844", "--grab", out}), 0);
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(390, 844));
    // The shutter's white disc in the row under the left menu's.
    EXPECT_GT(qGray(shot.pixel(195, 598)), 200) << "the shutter";
    EXPECT_EQ(qGray(shot.pixel(195, 20)), 0) << "black above the preview";
}

TEST(CameraPreviewLab, BadArgumentsAreAUsageError)
{
    // Some lists fail only as a combination: --lens front and --resize 390x844 are accepted above
    // with 1.4 and 1.5 seconds, and are refused here with 1.
    for (const QStringList& args :
         {QStringList{"--ratio", "4"}, QStringList{"--seconds", "0"}, QStringList{"--film", ""}, QStringList{"extra"},
          QStringList{"--lens", "side"}, QStringList{"--depth", "maybe"}, QStringList{"--iso", "0"},
          QStringList{"--iso", "fast"}, QStringList{"--shutter", "-60"}, QStringList{"--shutter", "nan"},
          QStringList{"--lens", "front", "--seconds", "1"}, QStringList{"--tile", "6"}, QStringList{"--tile", "-1"},
          QStringList{"--tile", "photo"}, QStringList{"--menu", "--seconds", "1"}, QStringList{"--resize", "0x844"},
          QStringList{"--resize", "tall"}, QStringList{"--resize", "390x844", "--seconds", "1"}})
        EXPECT_EQ(runCameraPreview(args), 2) << args.join(' ').toStdString();
}

} // namespace
