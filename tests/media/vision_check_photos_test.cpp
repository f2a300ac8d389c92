// The face detector and the person masks on the check photos (tests/media/fixtures/check): real
// photographs nobody tuned them on, with faces and people drawn by hand (vision_check_set.h), each
// brought to widths from a camera preview's to a 12-megapixel photo's.
#include "TestSupport.h"
#include "media/vision/FaceDetector.h"
#include "media/vision/PersonSegmenter.h"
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

TEST(PersonSegmenterOnCheckPhotos, TheMainPersonsMaskHoldsTheDrawnOutlineAtEveryWidth)
{
    // The hand-drawn outline of the main person, their hair above the brow and things beside them
    // (truth.txt): the cameraman (the tripod, grass, sky and domes beside him) meets every goal;
    // the basketball player, a small whole figure, keeps his hair and leaves the wall, sign and
    // door; the crop around him clears part of the door beside his legs and of the gap between
    // them, but the model still takes the ball he catches, the sheet behind it and the door behind
    // his arm, and misses his shoes (the floor of `iou`).
    struct Case {
        const char* photo;
        double iou;
    };
    const Case cases[] = {{"cameraman.jpg", 0.85}, {"basketball1.jpg", 0.63}};
    const MarkedPhotos marked = readMarkedRegions(checkPath("truth.txt"));
    PersonSegmenter segmenter;
    ASSERT_EQ(segmenter.method(), PersonSegmenter::Method::trained);
    for (const Case& c : cases) {
        const QImage original = checkPhoto(c.photo);
        ASSERT_FALSE(original.isNull()) << c.photo;
        const std::vector<MarkedRegion>& regions = marked.at(c.photo);
        QImage first;
        for (int width : kCheckWidths) {
            SCOPED_TRACE(std::string(c.photo) + " at " + std::to_string(width));
            const QImage mask = segmenter.personMask(atWidth(original, width))
                                    .scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_Grayscale8);
            const MaskMeasures m = measureMask(mask, regions, original.size());
            EXPECT_GE(m.iou, c.iou);
            EXPECT_GE(m.hairKept, 0.9);
            EXPECT_LE(m.otherTaken, 0.05) << m.worstOther.toStdString();
            if (first.isNull())
                first = mask;
            else
                EXPECT_GE(overlap(first, mask), 0.95) << "against the mask at " << kCheckWidths[0];
        }
    }
}
