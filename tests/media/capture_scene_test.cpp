// The synthetic camera's picture: it must react to the controls the way a camera does and show
// faces a face detector finds, where the metadata says they are.

#include "capture_test_support.h"

#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/SyntheticScene.h"
#include "gpu/detail/Graph.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QFile>

namespace kiplo::media {
namespace {

using detail::DeviceState;
using detail::FrameBundle;
using detail::SceneKind;
using detail::SyntheticScene;
using testing::channelMeans;

DeviceState baseState()
{
    DeviceState s;
    s.iso = 100;
    s.exposureDuration = MediaTime(1, 100);
    s.gains = whitebalance::gainsForTemperatureAndTint({SyntheticScene::kIlluminantTemperature, 0});
    return s;
}

FrameBundle render(SyntheticScene& scene, const DeviceState& s, bool faces = false)
{
    FrameBundle b;
    scene.renderFrame(s, {640, 480}, 0.0, false, faces, b);
    return b;
}

TEST(CaptureScene, BrightnessFollowsIsoAndExposureDuration)
{
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    struct Case {
        float iso;
        MediaTime duration;
    };
    // Each row doubles the exposure of the previous one.
    const std::vector<Case> rows = {{50, MediaTime(1, 100)}, {100, MediaTime(1, 100)}, {100, MediaTime(1, 50)}, {400, MediaTime(1, 100)}};
    double previous = -1;
    for (const Case& c : rows) {
        DeviceState s = baseState();
        s.iso = c.iso;
        s.exposureDuration = c.duration;
        const double luma = channelMeans(render(scene, s).image).luma();
        EXPECT_GT(luma, previous + 5) << "ISO " << c.iso << " at " << c.duration.seconds() << " s";
        previous = luma;
    }
}

TEST(CaptureScene, WhiteBalanceGainsTintThePicture)
{
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    // Grey patches of the colour chart (bottom row), in frame coordinates of the wide view.
    const RectF greys{(-1.36 + 1.3333) / 2.6667, (0.29 + 3 * 0.105 + 1) / 2, 0.23, 0.04};
    auto ratio = [&](float kelvin) {
        DeviceState s = baseState();
        s.gains = whitebalance::gainsForTemperatureAndTint({kelvin, 0});
        const auto m = channelMeans(render(scene, s).image, greys);
        return m.b / m.r;
    };
    const double neutral = ratio(SyntheticScene::kIlluminantTemperature);
    EXPECT_NEAR(neutral, 1.0, 0.08) << "the scene's own light balances to grey";
    EXPECT_GT(ratio(3000), neutral * 1.15) << "tungsten gains on daylight turn it blue";
    EXPECT_LT(ratio(9000), neutral / 1.1) << "shade gains on daylight turn it warm";
}

TEST(CaptureScene, ZoomMagnifiesTheView)
{
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    DeviceState s = baseState();
    const auto wide = render(scene, s, true);
    s.zoom = 2;
    const auto zoomed = render(scene, s, true);
    ASSERT_FALSE(wide.faces.empty());
    ASSERT_FALSE(zoomed.faces.empty());
    EXPECT_NEAR(zoomed.faces[0].bounds.width / wide.faces[0].bounds.width, 2.0, 0.01);
}

TEST(CaptureScene, FramesMoveOverTime)
{
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    const DeviceState s = baseState();
    FrameBundle a, b;
    scene.renderFrame(s, {320, 240}, 0.0, false, false, a);
    scene.renderFrame(s, {320, 240}, 0.6, false, false, b);
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320 * 4; ++x)
            differing += std::abs(int(a.image.row(y)[x]) - int(b.image.row(y)[x])) > 12;
    EXPECT_GT(differing, 1000);
}

// A frame drawn at a preview's size looks like the full frame reduced by area: the scene is
// shaded from a base reduced the same way, its grain averaged as a reduction would.
TEST(CaptureScene, AReducedFrameLooksLikeTheFullFrameReduced)
{
    struct Case {
        SceneKind kind;
        float zoom;
        Dimensions shown;
    };
    for (const Case& c : {Case{SceneKind::outdoor, 1, {480, 360}}, Case{SceneKind::outdoor, 1, {700, 525}},
                          Case{SceneKind::outdoor, 2.5f, {480, 360}}, Case{SceneKind::selfie, 1, {320, 240}}}) {
        SyntheticScene scene(c.kind, 1.0);
        DeviceState s = baseState();
        s.zoom = c.zoom;
        FrameBundle full, reduced;
        scene.renderFrame(s, {1920, 1440}, 0.4, true, true, full);
        scene.renderFrame(s, {1920, 1440}, 0.4, true, true, reduced, c.shown);
        ASSERT_EQ(reduced.image.width(), c.shown.width);
        ASSERT_EQ(reduced.image.height(), c.shown.height);
        EXPECT_EQ(reduced.depth.width(), full.depth.width()) << "depth keeps its size";
        EXPECT_EQ(reduced.faces.size(), full.faces.size());

        const auto mat = [](const gpu::PixelBuffer& b) {
            return cv::Mat(b.height(), b.width(), CV_8UC4, const_cast<uint8_t*>(b.data()), b.stride());
        };
        cv::Mat expected, diff;
        cv::resize(mat(full.image), expected, cv::Size(c.shown.width, c.shown.height), 0, 0, cv::INTER_AREA);
        cv::absdiff(expected, mat(reduced.image), diff);
        const cv::Scalar mean = cv::mean(diff);
        cv::Mat grey;
        cv::cvtColor(diff, grey, cv::COLOR_BGRA2GRAY);
        const double farOff = cv::countNonZero(grey > 24) / double(grey.total());
        const std::string what = "zoom " + std::to_string(c.zoom) + ", " + std::to_string(c.shown.width) + " wide";
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(mean[k], 2.0) << what << ", channel " << k;
        EXPECT_LT(farOff, 0.01) << what;
    }
}

// Each vector width shades the same picture, within a code of rounding.
TEST(CaptureScene, EachVectorWidthShadesAlike)
{
    const int widest = SyntheticScene::shadingLanes();
    DeviceState s = baseState();
    s.torchMode = TorchMode::on;
    s.torchLevel = 0.6f;
    s.zoom = 1.3f;
    const auto frame = [&](int lanes) {
        SyntheticScene::shadingLanes(lanes);
        SyntheticScene scene(SceneKind::outdoor, 1.0); // the same grain: a fresh scene's first frame
        FrameBundle b;
        scene.renderFrame(s, {643, 481}, 0.7, false, false, b);
        return b.image;
    };
    const gpu::PixelBuffer portable = frame(4);
    for (int lanes : {8, 16}) {
        if (lanes > widest)
            continue;
        const gpu::PixelBuffer wide = frame(lanes);
        int worst = 0;
        int64_t differing = 0;
        for (int y = 0; y < portable.height(); ++y)
            for (int x = 0; x < portable.width() * 4; ++x) {
                const int d = std::abs(int(portable.row(y)[x]) - int(wide.row(y)[x]));
                worst = std::max(worst, d);
                differing += d != 0;
            }
        EXPECT_LE(worst, 1) << lanes << " lanes";
        EXPECT_LT(differing, int64_t(portable.width()) * portable.height() / 100) << lanes << " lanes";
    }
    SyntheticScene::shadingLanes(0);
}

TEST(CaptureScene, DepthMapKnowsNearAndFar)
{
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    FrameBundle b;
    scene.renderFrame(baseState(), {640, 480}, 0.0, true, true, b);
    ASSERT_FALSE(b.depth.isNull());
    ASSERT_EQ(b.depth.format(), gpu::PixelFormat::GrayF32);
    auto at = [&](double nx, double ny) {
        return reinterpret_cast<const float*>(b.depth.row(int(ny * b.depth.height())))[int(nx * b.depth.width())];
    };
    const auto& face = b.faces.at(0).bounds;
    const float faceDepth = at(face.x + face.width / 2, face.y + face.height / 2);
    EXPECT_NEAR(faceDepth, 2.0, 0.2);
    EXPECT_GT(at(0.5, 0.02), 20.0f) << "sky is far";
}

// A still that reads neither depth nor the person mask is shaded from a scene drawn without them;
// a later still that needs them (depth, matte, the torch's fall-off) and the focus of the frames
// read a scene that has them, and every still looks as it would from the full scene.
TEST(CaptureScene, StillsWithAndWithoutDepthLookAlike)
{
    const auto bytes = [](const gpu::PixelBuffer& b) {
        std::vector<uint8_t> out;
        for (int y = 0; y < b.height(); ++y)
            out.insert(out.end(), b.row(y), b.row(y) + size_t(b.width()) * gpu::bytesPerPixel(b.format()));
        return out;
    };
    DeviceState torch = baseState();
    torch.torchMode = TorchMode::on;
    torch.torchLevel = 1.0f;
    const Dimensions size{800, 600};
    SyntheticScene lean(SceneKind::outdoor, 1.0), full(SceneKind::outdoor, 1.0);
    FrameBundle fa, fb;
    lean.renderFrame(baseState(), {640, 480}, 0.0, false, false, fa);
    full.renderFrame(baseState(), {640, 480}, 0.0, false, false, fb);
    // The first stills (same sensor noise): one without depth, one with.
    const auto a1 = lean.renderStill(baseState(), size, false, false);
    const auto b1 = full.renderStill(baseState(), size, true, true);
    EXPECT_TRUE(a1.depth.isNull());
    EXPECT_EQ(bytes(a1.image), bytes(b1.image));
    // Focus reads the frames' scene, not the still's.
    EXPECT_EQ(lean.lensPositionAt({0.5, 0.6}, baseState()), full.lensPositionAt({0.5, 0.6}, baseState()));
    // The second: with depth and matte after one without.
    const auto a2 = lean.renderStill(baseState(), size, true, true);
    const auto b2 = full.renderStill(baseState(), size, true, true);
    ASSERT_FALSE(a2.depth.isNull());
    ASSERT_FALSE(a2.matte.isNull());
    EXPECT_EQ(bytes(a2.image), bytes(b2.image));
    EXPECT_EQ(bytes(a2.depth), bytes(b2.depth));
    EXPECT_EQ(bytes(a2.matte), bytes(b2.matte));
    // The torch lights near things more than far ones: it reads depth too.
    SyntheticScene lean2(SceneKind::outdoor, 1.0);
    lean2.renderStill(baseState(), size, false, false);
    lean2.renderStill(baseState(), size, false, false);
    const auto a3 = lean2.renderStill(torch, size, false, false);
    const auto b3 = full.renderStill(torch, size, false, false);
    EXPECT_EQ(bytes(a3.image), bytes(b3.image));
    EXPECT_GT(channelMeans(a3.image).luma(), channelMeans(a1.image).luma() + 1);
}

// A still's scene is drawn for that still alone: its memory goes back to the render pool while
// the still is held, and the next still finds it there (no fresh memory per press).
TEST(CaptureScene, AStillKeepsNoSceneOfItsSize)
{
    const Dimensions size{1600, 1200};
    const size_t picture = size_t(size.width) * size.height * 4;
    SyntheticScene scene(SceneKind::outdoor, 1.0);
    FrameBundle frame;
    scene.renderFrame(baseState(), {640, 480}, 0.0, false, false, frame);
    gpu::detail::trimPool();
    auto first = scene.renderStill(baseState(), size, false, false);
    EXPECT_GE(gpu::detail::pooledBytes(), picture);
    const size_t workingSet = gpu::detail::poolWorkingSet();
    const auto firstMeans = channelMeans(first.image);
    first = {};
    const auto second = scene.renderStill(baseState(), size, false, false);
    EXPECT_EQ(gpu::detail::poolWorkingSet(), workingSet);
    // The same scene, another grain.
    const auto secondMeans = channelMeans(second.image);
    EXPECT_NEAR(secondMeans.luma(), firstMeans.luma(), 0.5);
}

// The drawn faces must pass for faces: the camera screen's face features rely on it.
TEST(CaptureScene, FrontalFaceCascadeFindsTheFacesWhereMetadataPutsThem)
{
    const char* path = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
    if (!QFile::exists(path))
        GTEST_SKIP() << "opencv-data is not installed";
    cv::CascadeClassifier cascade(path);
    ASSERT_FALSE(cascade.empty());
    for (SceneKind kind : {SceneKind::outdoor, SceneKind::selfie}) {
        SyntheticScene scene(kind, 1.0);
        const auto b = render(scene, baseState(), true);
        cv::Mat bgra(b.image.height(), b.image.width(), CV_8UC4, const_cast<uint8_t*>(b.image.data()), b.image.stride());
        cv::Mat gray;
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(gray, found, 1.1, 3, 0, cv::Size(30, 30));
        ASSERT_FALSE(found.empty()) << "scene " << int(kind);
        ASSERT_FALSE(b.faces.empty());
        for (const auto& f : b.faces) {
            const double cx = (f.bounds.x + f.bounds.width / 2) * b.image.width();
            const double cy = (f.bounds.y + f.bounds.height / 2) * b.image.height();
            const bool hit = std::any_of(found.begin(), found.end(), [&](const cv::Rect& r) { return r.contains(cv::Point(int(cx), int(cy))); });
            EXPECT_TRUE(hit) << "scene " << int(kind) << " face " << f.faceID;
        }
    }
}

} // namespace
} // namespace kiplo::media
