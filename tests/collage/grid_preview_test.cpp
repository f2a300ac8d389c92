// The export preview: its zoom and pan reducer, the pixel size it reads, SHARE with a saver that
// fails or succeeds, the gestures on the shown window, and the screen's generatePreview.

#include "collage/grid/GridCollage.h"
#include "collage/grid/PreviewView.h"
#include "collage/grid/PreviewZoom.h"
#include "platform/Haptics.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiplo {
namespace {

using namespace testing;
using E = PreviewZoomEvent;

// Folds the events over the state from left to right, each step starting from the state the one
// before it returned. animated, when given, is overwritten at each step and so ends with the last
// event's flag; with an empty list it is left untouched.
PreviewZoomState run(PreviewZoomState s, std::initializer_list<PreviewZoomEvent> events, bool* animated = nullptr)
{
    for (const PreviewZoomEvent& e : events) {
        const PreviewZoomStep step = reduce(s, e);
        s = step.state;
        if (animated)
            *animated = step.animated;
    }
    return s;
}

// Gives the current and the remembered scale one value, and likewise the two offsets. That is the
// state between gestures, where the next pinch multiplies from scale and the next drag adds to
// offset.
PreviewZoomState zoomedTo(double scale, QPointF offset = {}) { return {scale, scale, offset, offset}; }

TEST(PreviewZoom, PinchDragAndDoubleTapFollowTheirRules)
{
    struct Case {
        const char* name;
        PreviewZoomState from;
        std::vector<PreviewZoomEvent> events;
        double scale;
        QPointF offset;
        bool animated;
    };
    // Pinch factors are relative to the scale at which the pinch began: 4 is kept when the first
    // pinch ends, and 1.5 then gives 4 × 1.5 = 6. Drags add in the same way, (50, 80) + (10, 0) =
    // (60, 80). The limits are applied when a gesture ends, so 0.2 stands while the fingers are
    // down, and 0.6 returns to 1 only with pinchEnded. A rejected factor leaves scale 2 as it was
    // and animates nothing.
    const Case cases[] = {
        {"pinch below 1 springs back, offset kept", zoomedTo(1, {5, 6}), {E::pinchChanged(0.6), E::pinchEnded()}, 1, {5, 6}, true},
        {"pinches multiply", zoomedTo(1), {E::pinchChanged(4), E::pinchEnded(), E::pinchChanged(1.5)}, 6, {}, false},
        {"no bounds while pinching", zoomedTo(1), {E::pinchChanged(0.2)}, 0.2, {}, false},
        {"a drag at 1 springs back to zero", zoomedTo(1), {E::dragChanged({50, 80}), E::dragEnded()}, 1, {}, true},
        {"drags add up above 1", zoomedTo(2), {E::dragChanged({50, 80}), E::dragEnded(), E::dragChanged({10, 0}), E::dragEnded()}, 2, {60, 80}, false},
        {"double tap at 1 zooms to 2, offset kept", zoomedTo(1, {3, 4}), {E::doubleTap()}, 2, {3, 4}, true},
        {"double tap at 1.5 back to 1, centred", zoomedTo(1.5, {30, 40}), {E::doubleTap()}, 1, {}, true},
        {"double tap at 2 back to 1, centred", zoomedTo(2, {30, 40}), {E::doubleTap()}, 1, {}, true},
        {"a factor of 0 is ignored", zoomedTo(2), {E::pinchChanged(0)}, 2, {}, false},
        {"a negative factor is ignored", zoomedTo(2), {E::pinchChanged(-1)}, 2, {}, false},
        {"NaN is ignored", zoomedTo(2), {E::pinchChanged(std::nan(""))}, 2, {}, false},
        {"infinity is ignored", zoomedTo(2), {E::pinchChanged(std::numeric_limits<double>::infinity())}, 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewZoomState s = c.from;
        // Holds the flag of the last event only, so a case that ends in the middle of a gesture
        // expects false.
        bool animated = false;
        for (const PreviewZoomEvent& e : c.events) {
            const PreviewZoomStep step = reduce(s, e);
            s = step.state;
            animated = step.animated;
        }
        EXPECT_DOUBLE_EQ(s.scale, c.scale);
        EXPECT_EQ(s.offset, c.offset);
        EXPECT_EQ(animated, c.animated);
    }
    // After a pinch ends, the next pinch starts from where it left off.
    const PreviewZoomState s = run(zoomedTo(1), {E::pinchChanged(3), E::pinchEnded()});
    // Had the end of the pinch not stored 3, the next pinch would multiply from 1 and the image
    // would jump.
    EXPECT_DOUBLE_EQ(s.lastScale, 3);
    // Double tap at 1 sets the last scale too.
    EXPECT_DOUBLE_EQ(run(zoomedTo(1), {E::doubleTap(), E::pinchChanged(1.5)}).scale, 3);
}

TEST(PreviewView, ThePixelSizeIsThePointsTimesTheScaleTruncated)
{
    // The image's scale is its pixels per point, so 2160 × 2700 pixels at scale 2 are 1080 × 1350
    // points, and multiplying by 2 again gives the text its pixels.
    const auto text = [](QSize pixels, double scale) {
        return PreviewView::pixelSizeText(gpu::PlatformImage(QImage(pixels, QImage::Format_RGB32), scale));
    };
    EXPECT_EQ(text(QSize(2160, 2700), 2), QStringLiteral("2160×2700 px"));
    EXPECT_EQ(text(QSize(1080, 1350), 1), QStringLiteral("1080×1350 px"));
    EXPECT_EQ(text(QSize(2160, 1215), 2), QStringLiteral("2160×1215 px")) << "1607.5 points, not rounded down to 1214";
    EXPECT_EQ(PreviewView::pixelSizeText(gpu::PlatformImage()), QStringLiteral("0×0 px"));
    // Index 2 is the character right after "10". It has to be the multiplication sign, not the
    // letter x.
    EXPECT_EQ(text(QSize(10, 10), 1).at(2), QChar(0x00D7));
}

// A preview over the window, with its presenter's flag, what it shared and the saver's answer.
struct Preview {
    // Declared before view, like the other members its callbacks use. Members are destroyed in
    // reverse order, so the view goes first and what it refers to is still there.
    Published<bool> presented{true};
    std::vector<QString> shared;
    // Empty means that the save failed. It is read when the saver runs, so a test may set it after
    // the preview has been built.
    std::optional<QString> saverAnswer;
    int saves = 0;
    // This and the haptic count are copied inside the share callback, because after pressShare()
    // the order of sharing, closing and haptic could no longer be told. The count starts at -1 so
    // that "never shared" differs from "shared before any haptic", which is 0.
    bool presentedWhenShared = false;
    int hapticsWhenShared = -1;
    // Installed before the constructor body builds the view, so the recorder is in place for the
    // view's whole life.
    std::shared_ptr<RecordingHapticsSink> haptics = recordHaptics();
    std::unique_ptr<PreviewView> view;

    explicit Preview(gpu::PlatformImage image = solidPhoto(kBlue, 1080, 1350))
    {
        view = std::make_unique<PreviewView>(
            std::move(image), Binding<bool>::of(presented),
            [this](const QString& path) {
                shared.push_back(path);
                presentedWhenShared = presented.value();
                hapticsWhenShared = haptics->count();
            },
            [this](const gpu::PlatformImage&) {
                ++saves;
                return saverAnswer;
            });
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(showWindow(view.get(), QSize(844, 390)));
    }
    void pressShare()
    {
        // Presses the button through the window at its centre, as a user would. The wait ends the
        // first time isSaving() is false, so whatever a test checks afterwards must have happened
        // by then.
        click(view.get(), view->shareButton()->geometry().center());
        EXPECT_TRUE(pumpUntil([this] { return !view->isSaving(); }));
    }
};

TEST(PreviewView, AFailedSaveLogsOnceStaysOpenAndGivesOneHaptic)
{
    Preview p;
    // Begun after the preview is shown, so that only lines from pressing SHARE are compared.
    LogCapture log;
    p.pressShare();
    EXPECT_EQ(p.saves, 1);
    EXPECT_TRUE(p.shared.empty());
    EXPECT_TRUE(p.presented.value());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Failed to save image to file"});
    EXPECT_EQ(p.haptics->impacts(ImpactStyle::medium), 1);
    // Together with the check above, this rules out a second haptic of another style.
    EXPECT_EQ(p.haptics->count(), 1);
}

TEST(PreviewView, ASavedFileIsSharedOnceThenThePreviewClosesThenTheHaptic)
{
    Preview p;
    // The saver merely returns this text and writes nothing, since the preview is only expected to
    // hand the path on unchanged.
    p.saverAnswer = QStringLiteral("/tmp/collage_1.jpg");
    p.pressShare();
    EXPECT_EQ(p.shared, std::vector<QString>{QStringLiteral("/tmp/collage_1.jpg")});
    EXPECT_TRUE(p.presentedWhenShared) << "shared before it closes";
    EXPECT_EQ(p.hapticsWhenShared, 0) << "the haptic comes last";
    // Closing means that the view writes false through the binding it was given; the view object
    // itself still belongs to the Preview struct.
    EXPECT_FALSE(p.presented.value());
    EXPECT_EQ(p.haptics->impacts(ImpactStyle::medium), 1);
}

TEST(PreviewView, AnEmptyImageReadsNoSizeAndItsShareFailsAsAnyFailedSave)
{
    // saverAnswer stays empty, so the save fails here too. The saver is nevertheless called once:
    // the empty image is not turned away before it.
    Preview p{gpu::PlatformImage()};
    EXPECT_EQ(p.view->pixelSizeText(), QStringLiteral("0×0 px"));
    // An image of no size has no proportions to fit, so the frame must come out empty, and
    // painting the window must still work.
    EXPECT_TRUE(p.view->fittedFrame().isEmpty());
    EXPECT_FALSE(paintedWindow(p.view.get()).isNull());
    p.pressShare();
    EXPECT_EQ(p.saves, 1);
    EXPECT_TRUE(p.presented.value());
}

TEST(PreviewView, TheImageIsFittedAndZoomedAndPannedByTheWindowsGestures)
{
    Preview p;
    // 1080 × 1350 in 844 × 390: 312 × 390, centred.
    EXPECT_EQ(p.view->fittedFrame(), QRectF(266, 0, 312, 390));
    // The image is fitted by its height, 390 / 1350, which makes it 1080 × 390 / 1350 = 312 wide
    // and leaves (844 - 312) / 2 = 266 on each side.
    const QPoint centre(422, 195);
    // Blue under the centre, black beside the image.
    QImage shot = paintedWindow(p.view.get());
    // The tolerance of 6 allows for small colour changes from scaling. The point (100, 200) below
    // lies left of 266 and so beside the image.
    EXPECT_TRUE(sameColor(shot.pixelColor(centre), kBlue, 6));
    EXPECT_EQ(qGray(shot.pixel(100, 200)), 0);

    doubleClick(p.view.get(), centre);
    // zoom() holds the target as soon as the double click is handled, while shownScale() moves
    // towards it. The frame is therefore read only after the wait, when it is 312 × 2 = 624 by 390
    // × 2 = 780.
    EXPECT_DOUBLE_EQ(p.view->zoom().scale, 2);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(p.view->shownScale() - 2) < 1e-6; }));
    EXPECT_NEAR(p.view->imageFrame().width(), 624, 0.01);
    EXPECT_NEAR(p.view->imageFrame().height(), 780, 0.01);
    // A drag past 10 points pans by its translation.
    drag(p.view.get(), centre, centre + QPoint(50, 30));
    // The offset is in window points and is not multiplied by the zoom of 2. The scale must be
    // above 1 here, since a drag at 1 springs back to zero.
    EXPECT_NEAR(p.view->zoom().offset.x(), 50, 1);
    EXPECT_NEAR(p.view->zoom().offset.y(), 30, 1);
    // A 9-point drag does nothing.
    const QPointF before = p.view->zoom().offset;
    // Nine points stay below the distance at which a drag begins, so the offset kept from the drag
    // before must not change at all.
    drag(p.view.get(), centre, centre + QPoint(9, 0));
    EXPECT_EQ(p.view->zoom().offset, before);
    // Ctrl + wheel pinches.
    wheel(p.view.get(), centre, QPoint(0, 120), Qt::ControlModifier);
    // Only the direction is checked, so the zoom per wheel step can change without touching this
    // test.
    EXPECT_GT(p.view->zoom().scale, 2);
    // The close button writes false.
    click(p.view.get(), p.view->closeButton()->geometry().center());
    EXPECT_FALSE(p.presented.value());
}

TEST(PreviewView, ItsTopBarAndShareSitAsSpecified)
{
    Preview p;
    EXPECT_EQ(p.view->closeButton()->size(), QSize(36, 36));
    // QRect::right() is left + width - 1, and bottom() works the same way, hence the + 1 to get
    // the true edge. The edges are 824 of 844 across and 350 of 390 down.
    EXPECT_EQ(p.view->closeButton()->geometry().right() + 1, 844 - 20);
    EXPECT_EQ(p.view->shareButton()->geometry().bottom() + 1, 390 - 40);
    // The wide tolerance leaves room for the height of the title's font.
    EXPECT_NEAR(p.view->titleFrame().top(), 50, 10);
}

TEST(GridCollagePreview, WithoutAPhotoThePreviewFailsAndTheFlagGoesBack)
{
    Screen s;
    LogCapture log;
    // Setting the flag is the request itself. No events are pumped before the checks, so the
    // failure and the return to false must happen within this assignment.
    s.grid->shouldGeneratePreview = true;
    EXPECT_FALSE(s.grid->shouldGeneratePreview.value());
    EXPECT_FALSE(s.grid->previewView());
    EXPECT_FALSE(s.grid->showingPreview.value());
    const auto lines = log.lines();
    // front() and back() on an empty vector would be undefined, hence the ASSERT.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "🚀 Starting preview generation...");
    EXPECT_EQ(lines.back(), "❌ Failed to generate collage image");
}

TEST(GridCollagePreview, ThePreviewShowsTheExportAndItsShareHandsTheFileOn)
{
    Screen s;
    s.model().selectedAspectRatio = AspectRatio::custom(3, 2);
    s.pick(0, photoFile("red.jpg", kRed));
    LogCapture log;
    s.grid->shouldGeneratePreview = true;
    // Here the preview arrives later, so the test waits for the view rather than for the flag,
    // which says nothing about whether the export worked.
    ASSERT_TRUE(pumpUntil([&] { return s.grid->previewView() != nullptr; }));
    EXPECT_FALSE(s.grid->shouldGeneratePreview.value());
    EXPECT_TRUE(s.grid->showingPreview.value());
    EXPECT_EQ(log.lines().front(), "🚀 Starting preview generation...");
    PreviewView* preview = s.grid->previewView();
    // The longer side of the 3:2 export is 2160, and 2160 × 2 / 3 = 1440.
    EXPECT_EQ(preview->pixelSizeText(), QStringLiteral("2160×1440 px"));
    EXPECT_EQ(preview->geometry(), s.grid->rect());
    // The button's geometry is relative to the preview, while the click goes to the grid, so the
    // point is mapped from one to the other.
    click(s.grid.get(), preview->mapTo(s.grid.get(), preview->shareButton()->geometry().center()));
    // From here on the preview pointer must not be used, since the screen has let go of its view.
    ASSERT_TRUE(pumpUntil([&] { return !s.grid->previewView(); }));
    ASSERT_EQ(s.shared.size(), 1u);
    // Unlike the tests with a made-up saver, this path comes from the screen's own save, so the
    // file has to be there when it is handed on.
    EXPECT_TRUE(QFile::exists(s.shared[0]));
    EXPECT_FALSE(s.grid->showingPreview.value());
    // The screen's own buttons take clicks again at once.
    click(s.grid.get(), s.centreOf(s.grid->closeButton()));
    // A preview that still covered the screen would swallow this click and leave the count at 0.
    EXPECT_EQ(s.closes, 1);
}

} // namespace
} // namespace kiplo
