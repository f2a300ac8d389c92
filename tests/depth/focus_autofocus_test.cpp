// The face-focused depth effect: the largest face, the focus depth read there, the two forms
// of the call.

#include "depth_test_support.h"
#include "../media/vision_test_support.h"

#include "depth/AutoFocusDepthEffect.h"
#include "media/vision/FaceDetector.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kiplo;
using namespace kiplo::testing;
using media::vision::NormalizedRect;

namespace {

// Tests the face-focused effect in layers: picking a face from normalised boxes, reading a depth
// level at a photo position, then the whole call in its callback and blocking forms. The face
// finder is replaceable, so fixed, slow, counted and failing searches can be fed in, while two
// tests search drawn photos with the effect's own finder. The callback form answers on the main
// thread, so those tests pump events until a captured optional or counter changes. The finder and
// the kept faces are state of one effect, which makes the order of calls in the last test matter.
AutoFocusDepthEffect::FaceFinder fixedFaces(std::vector<NormalizedRect> faces)
{
    return [faces](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> { return faces; };
}

} // namespace

TEST(AutoFocus, TakesTheLargestFaceInPhotoPixels)
{
    auto effect = AutoFocusDepthEffect::create();
    ASSERT_TRUE(effect);
    // Boxes are normalised with y counted from the bottom, so the top edge is (1 − 0.5 − 0.2) ×
    // 800 = 240. The left edge is 0.4 × 1000 = 400 and the size 200 × 160, which puts the centre
    // at (500, 320) and the area at 32000.
    auto face = effect->handleFaceObservations({{0.4, 0.5, 0.2, 0.2}}, 1000, 800);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->faceRect, QRectF(400, 240, 200, 160));
    EXPECT_EQ(face->centerPoint, QPointF(500, 320));
    EXPECT_EQ(face->normalizedCenterPoint, QPointF(0.5, 0.4));
    EXPECT_DOUBLE_EQ(face->area, 32000);
    // Equal areas: the first observation stays.
    auto tie = effect->handleFaceObservations({{0.1, 0.1, 0.2, 0.3}, {0.6, 0.6, 0.3, 0.2}}, 100, 100);
    ASSERT_TRUE(tie);
    // The first box is centred at 0.1 + 0.2 / 2 = 0.2 and the second at 0.75, so x alone tells
    // which of the two 600-pixel areas was kept.
    EXPECT_NEAR(tie->normalizedCenterPoint.x(), 0.2, 1e-12);
    EXPECT_FALSE(effect->handleFaceObservations({}, 100, 100));
}

TEST(AutoFocus, SamplesTheDepthMap)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    // One byte per pixel: the level is that byte over 255.
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(grey, 10, 10, 40, 30), 128.0f / 255.0f);
    QImage rgba(40, 30, QImage::Format_RGBA8888);
    rgba.fill(QColor(100, 100, 100));
    // With four bytes the three colour channels are summed and divided by 3 × 255: 100 + 100 + 100
    // gives 300 / 765. Alpha takes no part.
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(rgba, 10, 10, 40, 30), 300.0f / 765.0f);
    // Columns: x −5 reads column 0, W + 10 the last; a depth map of half the size is read at the
    // same relative position.
    const QImage columns = depthMap(40, 30, [](int x, int) { return x * 6; });
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(columns, -5, 3, 40, 30), 0.0f);
    // Column 39 holds 39 × 6 = 234, so a position beyond the right edge is clamped and not
    // refused.
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(columns, 50, 3, 40, 30), 234.0f / 255.0f);
    // The last two arguments are the photo's size: x 30 of 80 becomes column 15 of 40, which holds
    // 15 × 6 = 90.
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(columns, 30, 20, 80, 60), 90.0f / 255.0f);
    LogCapture log;
    QImage sixteen(4, 4, QImage::Format_RGB16);
    sixteen.fill(Qt::white);
    // A layout the sampler cannot read yields the middle depth 0.5 and a log line, so a caller
    // still gets a usable number. The null image below takes the same fallback with another
    // message.
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(sixteen, 1, 1, 4, 4), 0.5f);
    EXPECT_TRUE(log.contains("❌ [AutoFocus] Unsupported pixel format: 2 bytes per pixel"));
    EXPECT_FLOAT_EQ(AutoFocusDepthEffect::sampleDepth(QImage(), 1, 1, 4, 4), 0.5f);
    EXPECT_TRUE(log.contains("❌ [AutoFocus] Failed to extract pixel data"));
}

TEST(AutoFocus, FocusesOnTheDrawnFaceAndAnswersOnTheMainThread)
{
    auto effect = AutoFocusDepthEffect::create();
    const QImage photo = personScene(480, 360);
    // Nearer (lighter) towards the bottom: the face's row gives its own depth.
    const QImage depth = depthMap(480, 360, [](int, int y) { return y * 255 / 359; });
    LogCapture log;
    std::optional<AutoFocusDepthEffect::Result> answer;
    // Empty parameters mean the defaults; the log line checked below shows that their blur radius
    // is 5.0 and passes through unchanged.
    effect->processWithAutoFocus(gpu::PlatformImage(photo), gpu::PlatformImage(depth), {}, false,
                                 [&](AutoFocusDepthEffect::Result r) {
                                     EXPECT_TRUE(MainQueue::isMainThread());
                                     answer = r;
                                 });
    // The answer is delivered through the main thread's queue, so this thread has to keep running
    // events; a plain blocking wait here would hold the answer back.
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }, kiplo::testing::kWorkWait));
    ASSERT_FALSE(answer->image.isNull());
    ASSERT_EQ(answer->faces.size(), 1u);
    // The box comes from real detection and is not exact to the pixel, hence the 15 pixel margin
    // around the drawn centre.
    EXPECT_NEAR(answer->faces[0].centerPoint.x(), 240, 15);
    EXPECT_NEAR(answer->faces[0].centerPoint.y(), 120, 15);
    ASSERT_TRUE(answer->focusDepth);
    // Row y holds about y / 359 of full depth: a centre at row 120 reads 85 / 255, about 0.333.
    // The margin covers the integer division in the map.
    EXPECT_NEAR(*answer->focusDepth, float(answer->faces[0].centerPoint.y()) / 359.0f, 0.02);
    EXPECT_TRUE(log.contains("⏱ [AutoFocus] Image size: 480.0 x 360.0, Blur radius: 5.0 -> 5.0"));
    EXPECT_TRUE(log.contains("!!! processWithAutoFocus: darkBlur true"));
    EXPECT_TRUE(log.contains("🔍 [AutoFocus] ✅ Face detected - focusDepth: "));
}

TEST(AutoFocus, OnABusyPhotoTheFocusGoesToTheRealFaceNotToTheLargerFalseOnes)
{
    // Foliage, a crowd and a flowered shirt hold face-like boxes larger than the real face; only
    // confirmed faces count, so the largest face is the real one and its depth is the focus.
    auto effect = AutoFocusDepthEffect::create();
    const BusyPhoto photo = busyPhoto(1200, 800);
    const QRect face = photo.face;
    // The person stands nearer (200) than everything else (60).
    const QImage depth = depthMap(1200, 800, [&](int x, int y) { return face.adjusted(-20, -20, 20, 20).contains(x, y) ? 200 : 60; });
    AutoFocusDepthEffect::Parameters p;
    std::optional<AutoFocusDepthEffect::Result> answer;
    effect->processWithAutoFocus(gpu::PlatformImage(photo.image), gpu::PlatformImage(depth), p, true,
                                 [&](AutoFocusDepthEffect::Result r) { answer = r; });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }, kiplo::testing::kWorkWait));
    // A single entry shows that the larger false boxes were dropped before the largest was chosen;
    // size alone would have picked one of them.
    ASSERT_EQ(answer->faces.size(), 1u);
    EXPECT_TRUE(face.contains(answer->faces[0].centerPoint.toPoint()));
    ASSERT_TRUE(answer->focusDepth);
    // The near area reaches 20 pixels past the face on each side, so a centre inside the face
    // reads exactly 200 / 255, about 0.78. The surroundings would give 60 / 255, about 0.24.
    EXPECT_FLOAT_EQ(*answer->focusDepth, 200.0f / 255.0f);
}

TEST(AutoFocus, TheSynchronousFormAndItsEdges)
{
    auto effect = AutoFocusDepthEffect::create();
    // An empty result is a successful search without faces, which sends the focus to the centre of
    // the photo.
    effect->setFaceFinder(fixedFaces({}));
    const gpu::PlatformImage photo(solid(120, 80, QColor(200, 100, 50)));
    // Deeper to the right and downwards: the centre (60, 40) reads 100.
    const gpu::PlatformImage depth(depthMap(120, 80, [](int x, int y) { return x + y; }));
    LogCapture log;
    // Requested and applied radius: a small positive value is raised to 1, zero stays zero and a
    // negative one becomes zero. An image comes back in each case, even with no blur.
    for (auto [radius, shown] : {std::pair{0.5f, "0.5 -> 1.0"}, {0.0f, "0.0 -> 0.0"}, {-2.0f, "-2.0 -> 0.0"}}) {
        AutoFocusDepthEffect::Parameters p;
        p.blurRadius = radius;
        const gpu::PlatformImage image = effect->processWithAutoFocusSync(photo, depth, p);
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(log.contains(std::string("Blur radius: ") + shown)) << shown;
    }
    EXPECT_TRUE(log.contains("🔍 [AutoFocus] ⚠️ No face detected - using center focus point with depth: "
                             + toText(100.0f / 255.0f)));
    // Missing bitmaps answer at once with nothing.
    EXPECT_TRUE(effect->processWithAutoFocusSync(gpu::PlatformImage(), depth, {}).isNull());
    // A wait shorter than the work: none, and the late answer lands harmlessly.
    effect->setFaceFinder([](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::vector<NormalizedRect>{};
    });
    // The wait is in seconds: 50 ms against a finder that sleeps 300 ms, so the call gives up
    // first.
    effect->setSyncTimeout(0.05);
    EXPECT_TRUE(effect->processWithAutoFocusSync(photo, depth, {}).isNull());
    // Leaves the abandoned work time to finish while the effect and the log capture still exist;
    // 600 ms is well past the finder's 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

TEST(AutoFocus, AnEffectReleasedMidCallAnswersOnceWithNothing)
{
    auto effect = AutoFocusDepthEffect::create();
    effect->setFaceFinder([](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::vector<NormalizedRect>{};
    });
    int answers = 0;
    bool empty = false;
    effect->processWithAutoFocus(gpu::PlatformImage(solid(60, 40, Qt::red)), gpu::PlatformImage(solid(60, 40, Qt::gray)),
                                 {}, false, [&](AutoFocusDepthEffect::Result r) {
                                     ++answers;
                                     empty = r.image.isNull() && r.faces.empty() && !r.focusDepth;
                                 });
    // The test drops its handle while the finder's 200 ms sleep keeps the work from completing.
    // The caller must still hear back, or it would wait for ever.
    effect.reset();
    ASSERT_TRUE(pumpUntil([&] { return answers > 0; }));
    // The condition is never true, so this pumps for the full 300 ms and a second answer would be
    // counted.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(empty);
}

TEST(AutoFocus, TheLastBitmapsFacesAreKept)
{
    auto effect = AutoFocusDepthEffect::create();
    // Atomic because the finder may run on another thread than the test.
    std::atomic<int> searches{0};
    effect->setFaceFinder([&](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> {
        ++searches;
        return std::vector<NormalizedRect>{{0.1, 0.1, 0.2, 0.2}};
    });
    const QImage photo = solid(100, 80, Qt::gray);
    // Runs one detection to its end. The callback passes its result through the main queue, so
    // both locals are written on the thread that pumps and reads them.
    auto largest = [&](const QImage& bitmap) {
        std::optional<AutoFocusDepthEffect::FaceDetectionResult> face;
        bool done = false;
        effect->detectFaces(bitmap, true, [&](auto f) {
            MainQueue::async([&, f] {
                face = f;
                done = true;
            });
        });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return face;
    };
    const auto first = largest(photo);
    ASSERT_TRUE(first);
    // The same pixels (a copy of the handle shares them): no second search, the same face.
    const QImage same = photo;
    const auto again = largest(same);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->faceRect, first->faceRect);
    EXPECT_EQ(searches, 1);
    // Other pixels, or a new finder, search again.
    QImage changed = photo;
    // Writing a pixel detaches this copy from the shared data, so photo keeps its old pixels and
    // changed becomes a different bitmap.
    changed.setPixel(0, 0, qRgb(1, 2, 3));
    largest(changed);
    EXPECT_EQ(searches, 2);
    std::atomic<int> otherSearches{0};
    effect->setFaceFinder([&](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> {
        ++otherSearches;
        return std::vector<NormalizedRect>{};
    });
    // The bitmap is the one searched last, so a face kept from the old finder would show up here;
    // setting a finder has to discard it.
    EXPECT_FALSE(largest(changed));
    EXPECT_EQ(otherSearches, 1);
    // A failed search is not kept.
    effect->setFaceFinder([&](const QImage&) -> Expected<std::vector<NormalizedRect>, std::string> {
        ++searches;
        return unexpected(std::string("no cascade"));
    });
    largest(photo);
    largest(photo);
    // Both calls on the same bitmap searched again: 2 earlier searches plus 2 failed ones. Keeping
    // a failure would have stopped the count at 3.
    EXPECT_EQ(searches, 4);
}
