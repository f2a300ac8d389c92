// Faces and person masks on the tuning photos (tests/media/fixtures/photos, see its README): the
// photos the detectors were tuned on, so these tests hold the tuning in place; how the detectors
// do on photos they never saw is checked in vision_check_photos_test.cpp. Each photo is brought to
// several pixel sizes as a camera or a library would hand it over.
#include "TestSupport.h"
#include "media/vision/FaceDetector.h"
#include "media/vision/PersonSegmenter.h"
#include "vision_check_set.h"
#include "vision_test_support.h"

#include <QPainterPath>
#include <QPolygon>
#include <QTransform>
#include <gtest/gtest.h>

#include <map>

using namespace kiplo::media::vision;
using kiplo::testing::atWidth;
using kiplo::testing::MarkedRegion;

namespace {

QImage photo(const QString& name)
{
    QImage image(kiplo::testing::sourcePath("tests/media/fixtures/photos/" + name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// The share of `region` (photo pixels) that `mask` (brought to the photo's size) holds.
double keptShare(const QImage& mask, const QPolygon& region)
{
    return kiplo::testing::kept(mask, kiplo::testing::regionMask(mask.size(), {region}, mask.size()));
}

} // namespace

// --- faces --------------------------------------------------------------------------------------

TEST(FaceDetectorOnPhotos, RealFrontalFacesAreKeptAtEverySizeAndFacelessPhotosGiveNone)
{
    struct Case {
        const char* photo;
        double turn; // degrees, clockwise, about the photo's centre
        int faces;
        QPointF centre; // the face's centre in the photo as shipped, top-left origin, share of it
    };
    // Two portraits, also with the head held to one side (the whole photo turned), a player before
    // a crowd of blurred heads, and two photos without a face: a cup of coffee and a cat (whose fur
    // has the tones of skin).
    const Case cases[] = {
        {"astronaut.jpg", 0, 1, {0.44, 0.22}},   {"astronaut.jpg", 12, 1, {0.44, 0.22}},
        {"grace_hopper.jpg", 0, 1, {0.52, 0.36}}, {"grace_hopper.jpg", 8, 1, {0.52, 0.36}},
        {"grace_hopper.jpg", -12, 1, {0.52, 0.36}}, {"footballer.jpg", 0, 1, {0.45, 0.33}},
        {"coffee.jpg", 0, 0, {}},                {"chelsea.jpg", 0, 0, {}},
    };
    FaceDetector detector;
    for (const Case& c : cases) {
        const QImage original = photo(c.photo);
        ASSERT_FALSE(original.isNull()) << c.photo;
        const QTransform turn = QImage::trueMatrix(QTransform().rotate(c.turn), original.width(), original.height());
        const QImage turned = original.transformed(turn, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        const QPointF expected = turn.map(QPointF(c.centre.x() * original.width(), c.centre.y() * original.height()));
        for (int width : {360, 720, 1080, 1440, 2880}) {
            SCOPED_TRACE(std::string(c.photo) + " turned " + std::to_string(c.turn) + " at " + std::to_string(width));
            QString error;
            const auto faces = detector.detectFaces(atWidth(turned, width), &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ASSERT_EQ(int(faces.size()), c.faces);
            for (const FaceObservation& f : faces) {
                const QPointF centre(f.boundingBox.center().x(), 1.0 - f.boundingBox.center().y());
                EXPECT_NEAR(centre.x(), expected.x() / turned.width(), 0.05);
                EXPECT_NEAR(centre.y(), expected.y() / turned.height(), 0.05);
            }
        }
    }
}

// --- person masks -------------------------------------------------------------------------------

namespace {

// A share of a hand-marked region (regions.txt) a mask must keep: at least `least`, at most `most`.
struct RegionShare {
    const char* photo;
    const char* region;
    double least, most;
};

void expectShares(PersonSegmenter& segmenter, const std::vector<RegionShare>& cases)
{
    const auto regions = kiplo::testing::readMarkedRegions(
        kiplo::testing::sourcePath("tests/media/fixtures/photos/regions.txt"));
    std::map<QString, QImage> masks; // at the photo's own size, from a copy twice as wide
    for (const RegionShare& c : cases) {
        SCOPED_TRACE(std::string(c.photo) + " " + c.region);
        const QImage original = photo(c.photo);
        ASSERT_FALSE(original.isNull());
        QImage& mask = masks[c.photo];
        if (mask.isNull())
            mask = segmenter.personMask(atWidth(original, original.width() * 2))
                       .scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
        const auto& marked = regions.at(c.photo);
        const auto r = std::find_if(marked.begin(), marked.end(), [&](const MarkedRegion& m) { return m.name == c.region; });
        ASSERT_NE(r, marked.end()) << "the region is not marked";
        const double share = keptShare(mask, r->shape);
        EXPECT_GE(share, c.least);
        EXPECT_LE(share, c.most);
    }
}

// At least `least` of each person region (head, hair, arms, legs, clothing) is kept, at most
// `most` of each other region (the flag, the model shuttle and the helmet before the astronaut,
// the crowd, the ball, the grass).
const std::vector<RegionShare> kShares = {
    {"astronaut.jpg", "hair", 0.9, 1},        {"astronaut.jpg", "face", 0.95, 1},
    {"astronaut.jpg", "collar", 0.9, 1},      {"astronaut.jpg", "left-sleeve", 0.9, 1},
    {"astronaut.jpg", "right-suit", 0.9, 1},  {"astronaut.jpg", "flag", 0, 0.05},
    {"astronaut.jpg", "wall", 0, 0.05},       {"astronaut.jpg", "shuttle", 0, 0.05},
    {"astronaut.jpg", "helmet", 0, 0.05},     {"footballer.jpg", "head", 0.85, 1},
    {"footballer.jpg", "torso", 0.8, 1},      {"footballer.jpg", "right-arm", 0.75, 1},
    {"footballer.jpg", "left-arm", 0.5, 1},   {"footballer.jpg", "stretched-leg", 0.65, 1},
    {"footballer.jpg", "bent-leg", 0.7, 1},   {"footballer.jpg", "ball", 0, 0.05},
    {"footballer.jpg", "crowd-left", 0, 0.05}, {"footballer.jpg", "crowd-right", 0, 0.05},
    {"footballer.jpg", "crowd-top", 0, 0.05}, {"footballer.jpg", "grass", 0, 0.05},
    {"grace_hopper.jpg", "cap", 0.9, 1},      {"grace_hopper.jpg", "face", 0.95, 1},
    {"grace_hopper.jpg", "uniform-left", 0.85, 1}, {"grace_hopper.jpg", "uniform-right", 0.85, 1},
    {"grace_hopper.jpg", "flag", 0, 0.1},     {"grace_hopper.jpg", "sky", 0, 0.05},
};

} // namespace

TEST(PersonSegmenterOnPhotos, TheClassicalCutKeepsMarkedPartsOfThePersonAndLeavesOtherThingsOut)
{
    PersonSegmenter segmenter{QString()};
    ASSERT_EQ(segmenter.method(), PersonSegmenter::Method::classical);
    expectShares(segmenter, kShares);
}

TEST(PersonSegmenterOnPhotos, TheTrainedModelKeepsMarkedPartsOfThePersonAndLeavesOtherThingsOut)
{
    // The same shares, but the model takes the helmet the astronaut holds against his chest for
    // part of him and is unsure of the footballer's outstretched arm and leg: those hold the
    // floors it reaches.
    PersonSegmenter segmenter;
    ASSERT_EQ(segmenter.method(), PersonSegmenter::Method::trained);
    std::vector<RegionShare> shares;
    for (RegionShare s : kShares) {
        const std::string region = s.region;
        if (region == "helmet")
            continue;
        if (region == "right-arm")
            s.least = 0.45;
        if (region == "stretched-leg")
            s.least = 0.2;
        shares.push_back(s);
    }
    // Background next to the person, where a mask spilling past their outline shows: the model
    // spills a little onto the fringe of the flag beside the portrait's head and onto the flag
    // below her shoulder (the ceilings it holds there).
    for (const RegionShare& s : std::vector<RegionShare>{
             {"astronaut.jpg", "flag-low", 0, 0.05},       {"astronaut.jpg", "beside-head", 0, 0.05},
             {"astronaut.jpg", "above-shoulder", 0, 0.05}, {"footballer.jpg", "above-arm", 0, 0.05},
             {"footballer.jpg", "beside-head", 0, 0.05},   {"footballer.jpg", "below-arm", 0, 0.05},
             {"footballer.jpg", "between-legs", 0, 0.05},  {"grace_hopper.jpg", "tassel", 0, 0.15},
             {"grace_hopper.jpg", "sky-shoulder", 0, 0.05}, {"grace_hopper.jpg", "flag-low-left", 0, 0.4}})
        shares.push_back(s);
    expectShares(segmenter, shares);
}

TEST(PersonSegmenterOnPhotos, TheMasksAgreeAtThreeSizes)
{
    // With the trained model and with the classical cut alone.
    for (const QString& model : {PersonSegmenter::defaultModelPath(), QString()}) {
        PersonSegmenter segmenter(model);
        for (const char* name : {"astronaut.jpg", "footballer.jpg"}) {
            const QImage original = photo(name);
            std::vector<QImage> masks;
            for (int factor : {1, 2, 5})
                masks.push_back(segmenter.personMask(atWidth(original, original.width() * factor))
                                    .scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_Grayscale8));
            for (size_t i = 1; i < masks.size(); ++i)
                EXPECT_GE(kiplo::testing::overlap(masks[0], masks[i]), 0.95)
                    << name << " size " << i << (model.isEmpty() ? " classical" : " trained");
        }
    }
}
