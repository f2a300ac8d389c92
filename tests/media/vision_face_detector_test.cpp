#include "TestSupport.h"
#include "media/vision/FaceDetector.h"
#include "vision_test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace kiplo::media::vision;
using namespace kiplo::testing;

namespace {

// Is the point inside the rectangle (both normalised, bottom-left origin)?
bool inside(const QPointF& p, const NormalizedRect& r)
{
    return p.x() >= r.x && p.x() <= r.x + r.width && p.y() >= r.y && p.y() <= r.y + r.height;
}

} // namespace

TEST(FaceDetector, FindsTheDrawnFaceWithBottomLeftCoordinates)
{
    // 600 × 400 image, face of size 160 centred at (200, 150) from the top left.
    cv::Mat img = background(600, 400);
    drawFace(img, cv::Point(200, 150), 160);
    const QImage image = toQImage(img);

    FaceDetector detector;
    QString error;
    auto faces = detector.detectLandmarks(image, &error);
    ASSERT_EQ(faces.size(), 1u) << error.toStdString();
    const NormalizedRect box = faces[0].boundingBox;
    const QPointF centre = box.center();
    EXPECT_NEAR(centre.x(), 200.0 / 600, 0.06);
    EXPECT_NEAR(centre.y(), 1.0 - 150.0 / 400, 0.08) << "y grows upwards";
    EXPECT_GT(box.width, 0.15);
    EXPECT_LT(box.width, 0.5);

    ASSERT_TRUE(faces[0].landmarks);
    const FaceLandmarks& lm = *faces[0].landmarks;
    for (QPointF p : {lm.leftEye, lm.rightEye, lm.nose, lm.mouth})
        EXPECT_TRUE(inside(p, box)) << p.x() << "," << p.y();
    EXPECT_LT(lm.leftEye.x(), lm.rightEye.x());
    EXPECT_GT(lm.leftEye.y(), lm.nose.y()) << "eyes above the nose";
    EXPECT_GT(lm.nose.y(), lm.mouth.y()) << "nose above the mouth";
    EXPECT_TRUE(lm.eyesDetected);
    {
        EXPECT_NEAR(lm.leftEye.x(), (200.0 - 160 * 0.18) / 600, 0.03);
        EXPECT_NEAR(lm.leftEye.y(), 1.0 - (150.0 - 160 * 0.12) / 400, 0.04);
        EXPECT_NEAR(lm.rightEye.x(), (200.0 + 160 * 0.18) / 600, 0.03);
        EXPECT_NEAR(lm.rightEye.y(), lm.leftEye.y(), 0.03);
    }

    // The same frame as a BGRA camera buffer gives the same face.
    cv::Mat bgra;
    cv::cvtColor(img, bgra, cv::COLOR_BGR2BGRA);
    cv::GaussianBlur(bgra, bgra, cv::Size(0, 0), 1.2);
    kiplo::gpu::PixelBuffer buffer(bgra.cols, bgra.rows, kiplo::gpu::PixelFormat::BGRA8);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(buffer.row(y), bgra.ptr(y), size_t(bgra.cols) * 4);
    auto fromBuffer = detector.detectFaces(buffer, &error);
    ASSERT_EQ(fromBuffer.size(), 1u);
    EXPECT_NEAR(fromBuffer[0].boundingBox.x, box.x, 0.02);
    EXPECT_FALSE(fromBuffer[0].landmarks);
}

TEST(FaceDetector, SeveralFacesComeInReadingOrder)
{
    cv::Mat img = background(900, 700);
    drawFace(img, cv::Point(680, 180), 150); // top right
    drawFace(img, cv::Point(200, 500), 150); // bottom left
    drawFace(img, cv::Point(220, 170), 150); // top left
    const QImage image = toQImage(img);

    FaceDetector detector;
    auto faces = detector.detectFaces(image);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_LT(faces[0].boundingBox.center().x(), 0.5);
    EXPECT_GT(faces[0].boundingBox.center().y(), 0.5);
    EXPECT_GT(faces[1].boundingBox.center().x(), 0.5);
    EXPECT_LT(faces[2].boundingBox.center().y(), 0.5);
    // Deterministic: the same image gives the same list.
    auto again = detector.detectFaces(image);
    ASSERT_EQ(again.size(), faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        EXPECT_DOUBLE_EQ(again[i].boundingBox.x, faces[i].boundingBox.x);
}

TEST(FaceDetector, NoFaceInAPlainSceneAndLargePhotosAreHandled)
{
    FaceDetector detector;
    QString error;
    EXPECT_TRUE(detector.detectFaces(toQImage(background(640, 480)), &error).empty());
    EXPECT_TRUE(error.isEmpty());
    for (QSize tiny : {QSize(1, 1), QSize(15, 300), QSize(300, 15)}) {
        QImage img(tiny, QImage::Format_RGB32);
        img.fill(Qt::gray);
        EXPECT_TRUE(detector.detectLandmarks(img, &error).empty()) << tiny.width();
        EXPECT_TRUE(error.isEmpty());
    }

    // A 4000-pixel-wide photo is scaled down for detection; coordinates stay normalised.
    cv::Mat big = background(4000, 3000);
    drawFace(big, cv::Point(3000, 1000), 900);
    auto faces = detector.detectFaces(toQImage(big));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].boundingBox.center().x(), 0.75, 0.06);
    EXPECT_NEAR(faces[0].boundingBox.center().y(), 1.0 - 1000.0 / 3000, 0.08);
}

TEST(FaceDetector, MissingOrBrokenCascadesAreErrors)
{
    QString error;
    FaceDetector missing(kiplo::testing::homeDir() + "/no-cascades");
    EXPECT_FALSE(missing.load(&error));
    EXPECT_TRUE(error.contains("haarcascade_frontalface_default.xml")) << error.toStdString();
    error.clear();
    EXPECT_TRUE(missing.detectFaces(toQImage(background(64, 64)), &error).empty());
    EXPECT_FALSE(error.isEmpty());

    const QString broken = kiplo::testing::homeDir() + "/broken";
    QDir().mkpath(broken);
    for (const char* name : {"haarcascade_frontalface_default.xml", "haarcascade_eye.xml"}) {
        QFile f(broken + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write("<?xml version=\"1.0\"?><opencv_storage><cascade>not really");
    }
    FaceDetector corrupt(broken);
    error.clear();
    EXPECT_FALSE(corrupt.load(&error));
    EXPECT_FALSE(error.isEmpty());

    // The face and eye cascades are all that is needed.
    const QString minimal = kiplo::testing::homeDir() + "/minimal";
    QDir().mkpath(minimal);
    for (const char* name : {"haarcascade_frontalface_default.xml", "haarcascade_eye.xml"})
        ASSERT_TRUE(QFile::copy(FaceDetector::defaultCascadeFolder() + "/" + name, minimal + "/" + name));
    FaceDetector plain(minimal);
    EXPECT_TRUE(plain.load(&error)) << error.toStdString();

    FaceDetector detector;
    error.clear();
    EXPECT_TRUE(detector.detectFaces(QImage(), &error).empty());
    EXPECT_FALSE(error.isEmpty());
}
