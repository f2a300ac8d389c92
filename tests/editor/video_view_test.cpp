// The video editor's player view in a shown window: a movie of another aspect shown whole on
// black, and the next movie of the model shown by the same view.
#include "editor/kit/EditorRenderQueue.h"
#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VideoPlayerUIView.h"
#include "platform/Dispatch.h"
#include "ui/controls/PlayerLayerView.h"

#include "ScopedEnv.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kiplo {
namespace {

using testing::meanColor;
using testing::pumpUntil;

class VideoPlayerViewTest : public ::testing::Test {
protected:
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void TearDown() override
    {
        model_.reset();
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
    }

    // Where the view shows the picture, once it shows one whose aspect is `aspect` (w / h).
    static QRectF shownAt(VideoPlayerUIView* view, double aspect)
    {
        QRectF rect;
        EXPECT_TRUE(pumpUntil([&] {
            rect = view->playerLayer()->videoRect();
            return !rect.isEmpty() && std::abs(rect.width() / rect.height() - aspect) < 0.02;
        }));
        return rect;
    }

    std::unique_ptr<VRXVideoViewModel> model_;
};

TEST_F(VideoPlayerViewTest, AMovieIsShownWholeOnBlackAndTheNextOneInTheSameView)
{
    model_ = std::make_unique<VRXVideoViewModel>(testing::writeClip("wide.mov", 320, 180, 30));
    ASSERT_TRUE(pumpUntil([&] { return model_->player.value() != nullptr; }));

    QWidget window;
    const VideoPlayerUIViewRepresentable representable(model_->player.value());
    VideoPlayerUIView* view = representable.makeView(&window);
    EXPECT_EQ(view->size(), QSize(0, 0)) << "made with a zero frame";
    ASSERT_TRUE(view->playerLayer());
    EXPECT_EQ(view->playerLayer()->player(), model_->player.value());
    view->setGeometry(0, 0, 400, 300);
    ASSERT_TRUE(testing::showWindow(&window, {400, 300}));
    EXPECT_EQ(view->playerLayer()->geometry(), view->rect()) << "the layer takes the view's bounds";

    // 16:9 in 4:3: letter-boxed, the whole width used.
    const QRectF wide = shownAt(view, 16.0 / 9);
    EXPECT_NEAR(wide.width(), 400, 1);
    EXPECT_NEAR(wide.height(), 225, 1);
    QImage shot = testing::paintedWindow(&window);
    EXPECT_LT(meanColor(shot, {0, 0, 400, 30}).luma(), 3) << "the bar above";
    EXPECT_LT(meanColor(shot, {0, 270, 400, 30}).luma(), 3) << "the bar below";
    EXPECT_GT(meanColor(shot, {0, 60, 30, 180}).luma(), 40) << "the picture reaches the left edge";
    EXPECT_GT(meanColor(shot, {370, 60, 30, 180}).luma(), 40) << "and the right edge";

    // Another movie, tall: the same view and layer show it pillar-boxed.
    PlayerLayerView* layer = view->playerLayer();
    model_->changeVideo(testing::writeClip("tall.mov", 180, 320, 30));
    representable.updateView(view);
    const QRectF tall = shownAt(view, 9.0 / 16);
    EXPECT_EQ(view->playerLayer(), layer);
    EXPECT_NEAR(tall.height(), 300, 1);
    shot = testing::paintedWindow(&window);
    EXPECT_LT(meanColor(shot, {0, 0, 100, 300}).luma(), 3) << "the bar at the left";
    EXPECT_LT(meanColor(shot, {300, 0, 100, 300}).luma(), 3) << "the bar at the right";
    EXPECT_GT(meanColor(shot, {120, 0, 160, 20}).luma(), 40) << "the picture reaches the top";
    EXPECT_GT(meanColor(shot, {120, 280, 160, 20}).luma(), 40) << "and the bottom";
}

} // namespace
} // namespace kiplo
