/*
 * Runs a tiny depth model through OnnxModel and checks its output against arithmetic done by hand
 * in expectedDepth. Fixture models are loaded under the depth contract, by path or by name from a
 * bundle folder, and fed pictures of flat colour, whose depth can be computed without knowing how
 * they were scaled. Failures have to come back as an empty result with a message in the error
 * string, which the later tests check for bad files and contracts.
 */
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "library_test_files.h"
#include "media/ml/OnnxModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kiplo::media::ml;

namespace {

QString fixture(const char* name) { return kiplo::testing::sourcePath(QStringLiteral("tests/media/fixtures/") + name); }

// The tiny model: depth = 2×2 average of (0.299 R + 0.587 G + 0.114 B) + 0.5 over normalised
// channels, normalised = (value / 255 − mean) / std.
float expectedDepth(QRgb c)
{
    // Mean and std come from the contract the model is loaded with, so this expectation follows
    // any change to it.
    const auto contract = ModelContract::depth();
    const float rgb[3] = {float(qRed(c)), float(qGreen(c)), float(qBlue(c))};
    const float w[3] = {0.299f, 0.587f, 0.114f};
    // The average over 2×2 pixels drops out for a flat colour, so one pixel's sum, starting from
    // the model's constant 0.5, is the whole answer.
    float sum = 0.5f;
    for (int i = 0; i < 3; ++i)
        sum += w[i] * ((rgb[i] / 255.f - contract.mean[i]) / contract.std[i]);
    return sum;
}

} // namespace

TEST(OnnxModel, TinyDepthModelLoadsAndRuns)
{
    QString error;
    auto model = OnnxModel::load(fixture("tiny_depth.onnx"), ModelContract::depth(), &error);
    ASSERT_TRUE(model) << error.toStdString();

    // Left half red, right half blue, at a size other than the model's.
    QImage image(1036, 392 * 2, QImage::Format_RGB32);
    // 1036 x 784 is twice 518 x 392 on each side, so scaling keeps the aspect and the seam at x =
    // 518 lands at 259 in the model's input, about 129 in its output.
    image.fill(qRgb(255, 0, 0));
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));

    auto depth = model->run(image, &error);
    ASSERT_FALSE(depth.isNull()) << error.toStdString();
    EXPECT_EQ(depth.format(), kiplo::gpu::PixelFormat::GrayF32);
    // Half of 518 x 392, since each depth value covers 2×2 input pixels.
    EXPECT_EQ(depth.width(), 259);
    EXPECT_EQ(depth.height(), 196);
    auto at = [&](int x, int y) { return reinterpret_cast<const float*>(depth.row(y))[x]; };
    // Columns 10 and 250 are far from the seam near 129, so neither value mixes red with blue.
    EXPECT_NEAR(at(10, 100), expectedDepth(qRgb(255, 0, 0)), 1e-3);
    EXPECT_NEAR(at(250, 100), expectedDepth(qRgb(0, 0, 255)), 1e-3);

    // A BGRA camera buffer gives the same numbers as the image.
    kiplo::gpu::PixelBuffer frame(518, 392, kiplo::gpu::PixelFormat::BGRA8);
    for (int y = 0; y < 392; ++y)
        for (int x = 0; x < 518; ++x) {
            uint8_t* p = frame.row(y) + x * 4;
            // Bytes in memory are blue, green, red, alpha, so this is qRgb(90, 200, 30). Three
            // different values under three different weights make a swapped channel change the
            // depth.
            p[0] = 30, p[1] = 200, p[2] = 90, p[3] = 255;
        }
    auto fromFrame = model->run(frame, &error);
    ASSERT_FALSE(fromFrame.isNull()) << error.toStdString();
    EXPECT_NEAR(reinterpret_cast<const float*>(fromFrame.row(50))[50], expectedDepth(qRgb(90, 200, 30)), 1e-3);

    // A null image gives a null buffer and a message.
    EXPECT_TRUE(model->run(QImage(), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(OnnxModel, ModelWithOneInputAndOutputOfOtherNamesIsAccepted)
{
    // Exported depth models often call their tensors "pixel_values" and "predicted_depth".
    QString error;
    auto model = OnnxModel::load(fixture("tiny_depth_named.onnx"), ModelContract::depth(), &error);
    ASSERT_TRUE(model) << error.toStdString();
    QImage grey(64, 64, QImage::Format_RGB32);
    // Flat grey stays the same however the square picture is fitted to the model's input, so the
    // first output value is enough.
    grey.fill(qRgb(128, 128, 128));
    auto depth = model->run(grey, &error);
    ASSERT_FALSE(depth.isNull()) << error.toStdString();
    EXPECT_NEAR(reinterpret_cast<const float*>(depth.row(0))[0], expectedDepth(qRgb(128, 128, 128)), 1e-3);
}

TEST(OnnxModel, ModelsFromTheBundleByName)
{
    const QString bundle = kiplo::testing::homeDir() + "/bundle";
    QDir().mkpath(bundle);
    // QFile::copy does not overwrite, so this also needs a bundle folder without that file.
    ASSERT_TRUE(QFile::copy(fixture("tiny_depth.onnx"), bundle + "/DepthAnythingV2SmallF16.onnx"));
    const kiplo::testing::ScopedEnv bundleVariable("KIPLO_BUNDLE", bundle.toUtf8());

    QString error;
    auto model = OnnxModel::loadFromBundle("DepthAnythingV2SmallF16", ModelContract::depth(), &error);
    EXPECT_TRUE(model) << error.toStdString();
    EXPECT_FALSE(OnnxModel::loadFromBundle("NoSuchModel", ModelContract::depth(), &error));
    EXPECT_TRUE(error.contains("NoSuchModel")) << error.toStdString();
    // This path leads back to the file that just loaded, so the refusal is due to the path in the
    // name and not to a missing file.
    EXPECT_FALSE(OnnxModel::loadFromBundle("../bundle/DepthAnythingV2SmallF16", ModelContract::depth(), &error));
}

TEST(OnnxModel, MissingCorruptAndMismatchedModelsAreErrors)
{
    // Read whole so that the truncated case can take its first half. An empty read would turn that
    // case into a second empty file, hence the assertion.
    const QByteArray good = [] {
        QFile f(fixture("tiny_depth.onnx"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_FALSE(good.isEmpty());

    struct Case {
        const char* name;
        QString path;
        ModelContract contract;
    };
    // Paired below with the model that loads in the first test, so the zero height alone has to
    // cause the refusal.
    ModelContract noSize = ModelContract::depth();
    noSize.inputHeight = 0;
    const Case cases[] = {
        {"missing", kiplo::testing::homeDir() + "/none.onnx", ModelContract::depth()},
        {"empty", kiplo::testing::writeTestFile("empty.onnx", QByteArray()), ModelContract::depth()},
        {"garbage", kiplo::testing::writeTestFile("garbage.onnx", QByteArray(2048, '\x7f')), ModelContract::depth()},
        {"truncated", kiplo::testing::writeTestFile("truncated.onnx", good.left(good.size() / 2)), ModelContract::depth()},
        {"three-channel output", fixture("tiny_depth_rgb.onnx"), ModelContract::depth()},
        {"no input size", fixture("tiny_depth.onnx"), noSize},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot pass for this one's.
        QString error;
        EXPECT_FALSE(OnnxModel::load(c.path, c.contract, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}
