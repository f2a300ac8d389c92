// The player's layer on a real window: the movie's picture whole, centred, on black.
#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include "media/video/VideoWriter.h"
#include "ui/controls/PlayerLayerView.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kiplo {
namespace {

using testing::meanColor;

// A second of solid red frames, `w` × `h`, turned by `rotation` radians when shown.
std::string redMovie(const QString& name, int w, int h, double rotation)
{
    // The name alone picks the file, so two calls with the same name would write to the same path.
    // The cases therefore use different names.
    const std::string path = QDir(testing::homeDir()).filePath(name).toStdString();
    media::VideoWriter writer(path, media::ContainerType::QuickTimeMovie);
    media::VideoSettings settings;
    settings.width = w;
    settings.height = h;
    settings.frameRate = 10;
    // Size and rotation are set before startWriting(), and the session starts before the first
    // frame is appended. The checks are EXPECT because a gtest ASSERT needs a function returning
    // void, and this one returns the path.
    EXPECT_TRUE(writer.setVideoSettings(settings));
    EXPECT_TRUE(writer.setTransform(media::TrackTransform::rotation(rotation)));
    EXPECT_TRUE(writer.startWriting());
    writer.startSession(media::MediaTime::zero());
    gpu::PixelBuffer frame(w, h, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Bytes in memory run blue, green, red, alpha. Red is 230, which leaves 50 levels for
            // encoding and scaling before the tests' limit of 180.
            uint8_t* p = frame.row(y) + 4 * x;
            p[0] = 0, p[1] = 0, p[2] = 230, p[3] = 255;
        }
    // Frame i is shown at i/10 s, in step with the frame rate of 10: the first at 0, the last at
    // 0.9 s.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(writer.appendVideo(frame, media::MediaTime(i, 10)));
    EXPECT_TRUE(writer.finishWritingAndWait()) << writer.error();
    return path;
}

TEST(PlayerLayerView, ShowsThePictureWholeOnBlack)
{
    const kiplo::testing::ScopedEnv audio("KIPLO_AUDIO_OUTPUT", "none");
    struct Case {
        const char* name;
        int w, h;
        double rotation;
        QSize view;
        QRect picture; // where the picture must land
        QRect bars[2]; // what must stay black
    };
    // The smaller of the two scales decides. 160 × 120 in 200 × 300 gives min(1.25, 2.5) = 1.25,
    // so 200 × 150 with (300 − 150) / 2 = 75 above and below. A quarter turn makes the movie 120 ×
    // 160, which in 300 × 200 becomes 150 × 200 with 75 at the left and right.
    const Case cases[] = {
        {"wide.mov", 160, 120, 0, {200, 300}, {0, 75, 200, 150}, {{0, 0, 200, 75}, {0, 225, 200, 75}}},
        {"turned.mov", 160, 120, M_PI / 2, {300, 200}, {75, 0, 150, 200}, {{0, 0, 75, 200}, {225, 0, 75, 200}}},
    };
    for (const Case& c : cases) {
        auto player = std::make_shared<media::Player>(
            std::make_shared<media::PlayerItem>(redMovie(c.name, c.w, c.h, c.rotation)));
        PlayerLayerView view(player);
        ASSERT_TRUE(testing::showWindow(&view, c.view));
        // Decoding finishes some time after the window is shown. ASSERT ends the test if no frame
        // comes, since currentFrame() is dereferenced further down.
        ASSERT_TRUE(testing::pumpUntil([&] { return player->currentFrame().has_value(); })) << c.name;
        EXPECT_EQ(view.videoRect().toAlignedRect(), c.picture) << c.name;
        const QImage shot = testing::paintedWindow(&view);
        // The inset of 4 keeps the picture's blended edge pixels out of the mean. The bars below
        // are inset by 1 for the same reason.
        const auto inside = meanColor(shot, c.picture.adjusted(4, 4, -4, -4));
        EXPECT_GT(inside.r, 180) << c.name;
        EXPECT_LT(inside.g + inside.b, 40) << c.name;
        for (const QRect& bar : c.bars)
            EXPECT_LT(meanColor(shot, bar.adjusted(1, 1, -1, -1)).luma(), 3) << c.name;
        EXPECT_LE(player->currentFrame()->buffer.width(), c.view.width()) << "decoded no larger than shown";
    }
}

// In aspect fill the picture covers the view, centred, the overflow cut off, and is decoded at
// the size that covers the view (larger than a fitted picture, never larger than needed).
TEST(PlayerLayerView, AspectFillCoversTheView)
{
    const kiplo::testing::ScopedEnv audio("KIPLO_AUDIO_OUTPUT", "none");
    struct Case {
        const char* name;
        QSize view;
        QRectF picture;
    };
    // Here the larger scale decides. 640 × 480 over 200 × 300 takes max(0.3125, 0.625), giving 400
    // × 300 that starts at (200 − 400) / 2 = −100. Over 300 × 100 it takes 0.46875, giving 300 ×
    // 225 that starts at −62.5.
    const Case cases[] = {
        {"tall.mov", {200, 300}, {-100, 0, 400, 300}},
        {"flat.mov", {300, 100}, {0, -62.5, 300, 225}},
    };
    for (const Case& c : cases) {
        auto player = std::make_shared<media::Player>(std::make_shared<media::PlayerItem>(redMovie(c.name, 640, 480, 0)));
        PlayerLayerView view;
        view.setVideoGravity(VideoGravity::resizeAspectFill);
        view.setPlayer(player);
        ASSERT_TRUE(testing::showWindow(&view, c.view));
        // Decoded (again, once the movie's shape is known) to cover the view's pixels, no larger.
        const double ratio = view.devicePixelRatioF();
        // The first frame may still be too large, so having a frame is not enough. At a ratio of
        // 1, "flat.mov" waits for a height of at most 227. This sets an upper bound alone; the
        // checks below catch a frame that is too small.
        ASSERT_TRUE(testing::pumpUntil([&] {
            const auto frame = player->currentFrame();
            return frame && frame->buffer.height() <= c.picture.height() * ratio + 2;
        })) << c.name;
        // Width and height are read from one held buffer, so a frame arriving in between cannot
        // mix two sizes.
        const gpu::PixelBuffer buffer = player->currentFrame()->buffer;
        EXPECT_NEAR(buffer.width(), c.picture.width() * ratio, 2) << c.name;
        EXPECT_NEAR(buffer.height(), c.picture.height() * ratio, 2) << c.name;
        EXPECT_EQ(view.videoRect(), c.picture) << c.name;
        const auto all = meanColor(testing::paintedWindow(&view), QRect(QPoint(), c.view));
        EXPECT_GT(all.r, 180) << c.name;
        EXPECT_LT(all.g + all.b, 40) << c.name;
    }
}

TEST(PlayerLayerView, WithoutAPlayerOrPictureItIsBlack)
{
    PlayerLayerView view;
    ASSERT_TRUE(testing::showWindow(&view, QSize(120, 90)));
    EXPECT_LT(meanColor(testing::paintedWindow(&view), QRect(0, 0, 120, 90)).luma(), 1);
    EXPECT_TRUE(view.videoRect().isEmpty());
}

} // namespace
} // namespace kiplo
