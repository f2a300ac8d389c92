// The face detector and the person masks on the check photos (tests/media/fixtures/check): real
// photographs nobody tuned them on, with faces and people drawn by hand (vision_check_set.h), each
// brought to widths from a camera preview's to a 12-megapixel photo's.
#include "TestSupport.h"
#include "media/vision/FaceDetector.h"
#include "vision_check_set.h"

#include <gtest/gtest.h>

using namespace kiplo::media::vision;
using namespace kiplo::testing;

namespace {

QString checkPath(const QString& name) { return sourcePath("tests/media/fixtures/check/" + name); }

QImage checkPhoto(const QString& name) { return QImage(checkPath(name)).convertToFormat(QImage::Format_RGB32); }

} // namespace

TEST(FaceDetectorOnCheckPhotos, TheTrainedModelComesWithSetUp)
{
    // Set-up puts the model into the bundle; without it every face below would come from the
    // classical detector.
    EXPECT_EQ(FaceDetector().method(), FaceDetector::Method::trained) << FaceDetector::defaultModelPath().toStdString();
}

TEST(FaceDetectorOnCheckPhotos, EveryDrawnFaceIsFoundAtEveryWidthAndNoOther)
{
    // Faces: a man turned three-quarters behind a camera, a man smiling at a ball (a grey video
    // frame, twice), each at least 5 % of the photo's width; a second man seen from behind is
    // left out of the count. Faceless: fruit, animals (a baboon, a squirrel, a robin), buildings,
    // a painting, a circuit board, a chessboard, a drawn fish with eyes and a smile.
    const MarkedPhotos marked = readMarkedRegions(checkPath("truth.txt"));
    FaceDetector detector;
    std::vector<QString> photos(std::begin(kPeopleCheckPhotos), std::end(kPeopleCheckPhotos));
    photos.insert(photos.end(), std::begin(kFacelessCheckPhotos), std::end(kFacelessCheckPhotos));
    for (const QString& name : photos) {
        const QImage original = checkPhoto(name);
        ASSERT_FALSE(original.isNull()) << name.toStdString();
        const auto it = marked.find(name);
        const std::vector<MarkedRegion> regions = it == marked.end() ? std::vector<MarkedRegion>{} : it->second;
        for (int width : kCheckWidths) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(width));
            QString error;
            std::vector<NormalizedRect> boxes;
            for (const FaceObservation& f : detector.detectFaces(atWidth(original, width), &error))
                boxes.push_back(f.boundingBox);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            const FaceTally tally = tallyFaces(boxes, regions, original.size());
            EXPECT_EQ(tally.found, tally.expected);
            EXPECT_EQ(tally.falseFaces, 0);
        }
    }
}
