#include "TestSupport.h"
#include "media/vision/FaceDetector.h"
#include "platform/Log.h"
#include "vision_test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

using namespace kiplo::media::vision;
using namespace kiplo::testing;

namespace {

// Is the point inside the rectangle (both normalised, bottom-left origin)?
bool inside(const QPointF& p, const NormalizedRect& r)
{
    return p.x() >= r.x && p.x() <= r.x + r.width && p.y() >= r.y && p.y() <= r.y + r.height;
}

// The boxes the first face cascade alone finds (pixels of `image`), as the detector searched
// before a second test had to confirm them.
std::vector<QRect> firstCascadeAlone(const QImage& image)
{
    cv::CascadeClassifier cascade((FaceDetector::defaultCascadeFolder() + "/haarcascade_frontalface_default.xml").toStdString());
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()), size_t(grey.bytesPerLine()));
    const double k = std::min(1.0, 800.0 / std::max(grey.width(), grey.height()));
    cv::Mat small;
    cv::resize(view, small, cv::Size(), k, k, cv::INTER_AREA);
    cv::equalizeHist(small, small);
    const int side = std::max(20, int(std::min(small.cols, small.rows) * 0.08));
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(small, found, 1.1, 5, 0, cv::Size(side, side));
    std::vector<QRect> out;
    for (const cv::Rect& r : found)
        out.emplace_back(int(r.x / k), int(r.y / k), int(r.width / k), int(r.height / k));
    return out;
}

QRect inPixels(const NormalizedRect& r, QSize size)
{
    return QRect(int(r.x * size.width()), int((1 - r.y - r.height) * size.height()), int(r.width * size.width()),
                 int(r.height * size.height()));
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

TEST(FaceDetector, AMissingOrAlteredModelIsLoggedOnceAndTheClassicalDetectorFindsTheFaces)
{
    // Restores the log's sink however the test ends.
    kiplo::testing::LogCapture log;
    cv::Mat img = background(600, 400);
    drawFace(img, cv::Point(200, 150), 160);
    const QImage image = toQImage(img);

    const QString altered = kiplo::testing::homeDir() + "/altered.onnx";
    ASSERT_TRUE(alteredCopy(FaceDetector::defaultModelPath(), altered));
    struct Case {
        QString path;
        const char* logged;
    };
    const Case cases[] = {{kiplo::testing::homeDir() + "/none.onnx", "Face model missing"},
                          {altered, "Face model altered"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        log.clear();
        for (int i = 0; i < 2; ++i) {
            FaceDetector detector(FaceDetector::defaultCascadeFolder(), c.path);
            EXPECT_EQ(detector.method(), FaceDetector::Method::classical);
            QString error;
            const auto faces = detector.detectFaces(image, &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(faces.size(), 1u);
        }
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << "one line for every detector of the process";
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("classical"), std::string::npos) << lines[0];
    }
    log.clear();
    EXPECT_EQ(FaceDetector().method(), FaceDetector::Method::trained);
    EXPECT_TRUE(log.lines().empty());
}

// The classical detector alone (no trained model).
TEST(FaceDetector, MissingOrBrokenCascadesAreErrors)
{
    QString error;
    FaceDetector missing(kiplo::testing::homeDir() + "/no-cascades", QString());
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
    FaceDetector corrupt(broken, QString());
    error.clear();
    EXPECT_FALSE(corrupt.load(&error));
    EXPECT_FALSE(error.isEmpty());

    // The two face cascades and the eye cascade are all that is needed; without the second face
    // cascade nothing could confirm a face.
    const QString minimal = kiplo::testing::homeDir() + "/minimal";
    QDir().mkpath(minimal);
    for (const char* name : {"haarcascade_frontalface_default.xml", "haarcascade_eye.xml"})
        ASSERT_TRUE(QFile::copy(FaceDetector::defaultCascadeFolder() + "/" + name, minimal + "/" + name));
    FaceDetector withoutSecond(minimal, QString());
    error.clear();
    EXPECT_FALSE(withoutSecond.load(&error));
    EXPECT_TRUE(error.contains("haarcascade_frontalface_alt2.xml")) << error.toStdString();
    ASSERT_TRUE(QFile::copy(FaceDetector::defaultCascadeFolder() + "/haarcascade_frontalface_alt2.xml",
                            minimal + "/haarcascade_frontalface_alt2.xml"));
    FaceDetector plain(minimal, QString());
    EXPECT_TRUE(plain.load(&error)) << error.toStdString();

    FaceDetector detector;
    error.clear();
    EXPECT_TRUE(detector.detectFaces(QImage(), &error).empty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(FaceDetector, OnABusyPhotoOnlyTheRealFaceIsKept)
{
    // Foliage, a crowd of small heads and a flowered shirt: the first cascade alone finds boxes in
    // them, some larger than the real face, which would win as the largest face. The classical
    // detector's second test refuses them; the real face stays, at both sizes.
    FaceDetector detector(FaceDetector::defaultCascadeFolder(), QString());
    for (QSize size : {QSize(1200, 800), QSize(2400, 1600)}) {
        SCOPED_TRACE(size.width());
        const BusyPhoto photo = busyPhoto(size.width(), size.height());
        const std::vector<QRect> alone = firstCascadeAlone(photo.image);
        ASSERT_FALSE(alone.empty());
        const QRect largest = *std::max_element(alone.begin(), alone.end(), [](const QRect& a, const QRect& b) {
            return a.width() < b.width();
        });
        EXPECT_FALSE(photo.face.contains(largest.center())) << "the fixture no longer fools the first cascade";
        QString error;
        const auto faces = detector.detectFaces(photo.image, &error);
        ASSERT_EQ(faces.size(), 1u) << error.toStdString();
        const QRect found = inPixels(faces[0].boundingBox, size);
        EXPECT_TRUE(photo.face.contains(found.center()));
        EXPECT_NEAR(found.width(), photo.face.height(), photo.face.height() * 0.35);
    }
    // The trained model, too, finds only the real face.
    FaceDetector trained;
    for (QSize size : {QSize(1200, 800), QSize(2400, 1600)}) {
        const BusyPhoto photo = busyPhoto(size.width(), size.height());
        const auto faces = trained.detectFaces(photo.image);
        ASSERT_EQ(faces.size(), 1u) << size.width();
        EXPECT_TRUE(photo.face.contains(inPixels(faces[0].boundingBox, size).center())) << size.width();
    }
    // The same picture as a grey photograph: the skin test is left out, the second cascade still
    // refuses the textures.
    const BusyPhoto photo = busyPhoto(1200, 800);
    const auto grey = detector.detectFaces(photo.image.convertToFormat(QImage::Format_Grayscale8));
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_TRUE(photo.face.contains(inPixels(grey[0].boundingBox, photo.image.size()).center()));
}

TEST(FaceDetector, LeavesBothCascadesTakeForAFaceAreRefusedByTheirColour)
{
    // This patch of foliage has the shapes of a face for both cascades: as a grey picture it gives
    // one. In colour its green middle has no skin tones, so the classical detector gives none.
    cv::Mat leaves(800, 1200, CV_8UC3);
    drawTexture(leaves, cv::Rect(0, 0, 1200, 800), Texture::foliage, 16, 1.0);
    const QImage photo = toQImage(leaves);
    FaceDetector detector(FaceDetector::defaultCascadeFolder(), QString());
    ASSERT_EQ(detector.detectFaces(photo.convertToFormat(QImage::Format_Grayscale8)).size(), 1u)
        << "the fixture no longer fools both cascades";
    EXPECT_TRUE(detector.detectFaces(photo).empty());
}
