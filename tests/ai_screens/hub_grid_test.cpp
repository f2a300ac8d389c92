// The hub as a person sees and uses it: the five tiles three over two centred, the header button
// at the trailing edge, a tile's press feedback (held wherever the pointer goes, selecting only
// when released on it), the feature shown in place and fading in, and the header button's four
// cases with their looks.
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/profile/SimpleBananaProfileHorizontalView.h"

#include "ai/screens/hub/FeatureButtonCompact.h"
#include "ai/screens/hub/HubGeometry.h"
#include "platform/MainQueue.h"
#include "ui/controls/PaintedButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "ai/screens/frame/AiFeatureScreen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai_screens_test_support.h"

namespace kiplo {
namespace {

using namespace testing;

QPoint centreIn(QWidget* window, QWidget* w) { return w->mapTo(window, w->rect().center()); }

struct Size {
    QSize hub;
    std::vector<QRectF> tiles;
    QRectF header;
    QRectF feature;
};

// Wide hubs: the tiles three over two, the header at the trailing edge; a tall one (a portrait
// window): two by two under the header in the top trailing corner. Tile frames are in the grid,
// which lies 54 points down in a tall hub.
TEST(AiEdit_NavigateView, TilesThreeOverTwoCentredAndTheHeaderAtTheTrailingEdge)
{
    const Size sizes[] = {
        {QSize(844, 390),
         {{20, 20, 240, 167.5}, {275, 20, 240, 167.5}, {530, 20, 240, 167.5}, {147.5, 202.5, 240, 167.5}, {402.5, 202.5, 240, 167.5}},
         {776, 173, 44, 44},
         {0, 0, 764, 390}},
        {QSize(390, 844),
         {{20, 20, 167.5, 240}, {202.5, 20, 167.5, 240}, {20, 275, 167.5, 240}, {202.5, 275, 167.5, 240},
          {111.25, 530, 167.5, 240}},
         {322, 24, 44, 44},
         {0, 80, 390, 764}},
        {QSize(600, 700),
         {{20, 20, 272.5, 192}, {307.5, 20, 272.5, 192}, {20, 227, 272.5, 192}, {307.5, 227, 272.5, 192},
          {163.75, 434, 272.5, 192}},
         {532, 24, 44, 44},
         {0, 80, 600, 620}},
        {QSize(1000, 600),
         {{20, 20, 292, 272.5}, {327, 20, 292, 272.5}, {634, 20, 292, 272.5}, {173.5, 307.5, 292, 272.5}, {480.5, 307.5, 292, 272.5}},
         {932, 278, 44, 44},
         {0, 0, 920, 600}},
    };
    const char* order[] = {"profile", "style", "removePeople", "restore", "upscale"};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.hub.width());
        AiEdit_NavigateView hub;
        ASSERT_TRUE(showWindow(&hub, s.hub));
        const auto tiles = hub.tiles();
        ASSERT_EQ(tiles.size(), 5u);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i]->feature().viewType, order[i]);
            EXPECT_EQ(tiles[i]->frame(), s.tiles[i]) << i;
        }
        EXPECT_EQ(QRectF(hub.headerButton()->geometry()), s.header);
        EXPECT_EQ(ai::hub::featureFrame(s.hub), s.feature);

        const QImage frame = paintedWindow(&hub);
        const QPoint grid = tiles[0]->parentWidget()->mapTo(&hub, QPoint(0, 0));
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const QRect tile = s.tiles[i].toAlignedRect().translated(grid);
            // The card's faint fill inside the rounded corner, black between the tiles.
            EXPECT_NEAR(qGray(frame.pixel(tile.left() + 12, tile.top() + 12)), overBlack(0.05), 2) << i;
            EXPECT_EQ(qGray(frame.pixel(tile.left() - 4, tile.center().y())), 0) << i;
            // The symbol's circle, white at 10 % with the symbol in it, above the title.
            const QPointF at = tiles[i]->pos() + grid;
            const QRectF circle = tiles[i]->circleRect().translated(at);
            EXPECT_NEAR(qGray(frame.pixel(int(circle.left()) + 6, int(circle.center().y()))), overBlack(0.05 + 0.95 * 0.1), 3) << i;
            EXPECT_GT(brightest(frame, circle.toAlignedRect().adjusted(12, 12, -12, -12)), 200) << "the symbol " << i;
            EXPECT_GT(brightest(frame, tiles[i]->titleRect().translated(at).toAlignedRect()), 200) << "the title " << i;
            const int subtitle = brightest(frame, tiles[i]->subtitleRect().translated(at).toAlignedRect());
            EXPECT_GT(subtitle, 110) << "the subtitle " << i;
            EXPECT_LT(subtitle, 175) << "white at 60 % " << i;
        }
        // The header's "xmark", white, centred in its 44 × 44 circle.
        const QRect header = s.header.toRect();
        const bool tall = s.hub.height() > s.hub.width();
        EXPECT_GT(brightest(frame, QRect(header.center() - QPoint(6, 6), QSize(13, 13))), 240);
        EXPECT_EQ(brightest(frame, header.translated(tall ? QPoint(-60, 0) : QPoint(0, 60))), 0) << "beside it: the ground";
        // No tile lies under the button: the ground shows between the button and the tiles.
        const qreal clear = ai::hub::kHeaderClearance;
        for (std::size_t i = 0; i < tiles.size(); ++i)
            EXPECT_FALSE(s.tiles[i].translated(grid).adjusted(-clear, -clear, clear, clear).intersects(s.header)) << i;
        EXPECT_EQ(brightest(frame, QRect(header.left() - 5, header.top(), 4, header.height())), 0)
            << "nothing painted just before the button";
        EXPECT_EQ(brightest(frame, QRect(header.left(), header.bottom() + 2, header.width(), 4)), 0)
            << "nothing painted just under the button";
        // Every tile inside the window and large enough for its symbol, title and subtitle.
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_TRUE(QRectF(hub.rect()).contains(s.tiles[i].translated(grid))) << i;
            EXPECT_GE(s.tiles[i].width(), 140) << i;
            EXPECT_GE(s.tiles[i].height(), 140) << i;
        }
        // A tile clicked where a person sees it opens its feature in the feature's frame.
        hub.featureScreens["upscale"] = [] { return new QWidget; };
        click(&hub, tileCentre(hub, tiles[4]));
        ASSERT_TRUE(hub.featureArea());
        EXPECT_EQ(QRectF(hub.featureArea()->geometry()), s.feature);
        EXPECT_FALSE(QRectF(hub.featureArea()->geometry()).intersects(s.header)) << "the header keeps its room";
    }
}

TEST(AiEdit_NavigateView, ATileHeldStaysPressedWhereverThePointerGoesAndSelectsOnlyWhenReleasedOnIt)
{
    auto scheduler = useManualScheduler();
    AiEdit_NavigateView hub;
    ASSERT_TRUE(showWindow(&hub, QSize(844, 390)));
    FeatureButtonCompact* style = hub.tiles()[1];
    const QRect tile = style->frame().toAlignedRect();
    const auto fillAt = [&](QPoint p) { return qGray(paintedWindow(&hub).pixel(p)); };
    const QPoint corner = tile.topLeft() + QPoint(14, 14);
    const QPoint edge(tile.left() + 1, tile.center().y());
    ASSERT_NEAR(fillAt(corner), overBlack(0.05), 2);
    ASSERT_NEAR(fillAt(edge), 13, 1) << "the card reaches its edge at rest";
    EXPECT_NEAR(fillAt(QPoint(tile.left(), tile.center().y())), 20, 2) << "the outline, white at 10 %, 0.5 wide";

    // Held, then dragged far away: still held, shrunk to 98 % and brighter.
    press(&hub, tile.center());
    EXPECT_TRUE(style->isPressed());
    advance(0.05);
    EXPECT_GT(style->pressAmount(), 0.1);
    EXPECT_LT(style->pressAmount(), 0.9);
    advance(0.05);
    moveTo(&hub, QPoint(800, 380));
    EXPECT_TRUE(style->isPressed());
    EXPECT_EQ(style->pressAmount(), 1.0) << "over 0.1 s";
    EXPECT_NEAR(fillAt(corner), overBlack(0.08), 2);
    EXPECT_EQ(fillAt(edge), 0) << "2.5 points pulled in on each side";

    // Released off the tile: restored, nothing chosen.
    release(&hub, QPoint(800, 380));
    EXPECT_FALSE(style->isPressed());
    advance(FeatureButtonCompact::kPressSeconds);
    EXPECT_EQ(style->pressAmount(), 0.0);
    EXPECT_NEAR(fillAt(corner), overBlack(0.05), 2);
    EXPECT_FALSE(hub.selectedView.value());
    EXPECT_EQ(hub.tiles().size(), 5u);

    // Released on it: chosen.
    click(&hub, tile.center());
    EXPECT_EQ(hub.selectedView.value(), std::optional<std::string>("style"));
}

TEST(AiEdit_NavigateView, AFeatureShowsInPlaceFreshEachTimeAndFadesIn)
{
    auto scheduler = useManualScheduler();
    AiEdit_NavigateView hub;
    int made = 0;
    std::vector<QPointer<QWidget>> screens;
    hub.featureScreens["restore"] = [&] {
        ++made;
        auto* screen = new QWidget;
        screen->setAutoFillBackground(true);
        screen->setPalette(QPalette(QColor(200, 40, 40)));
        screens.emplace_back(screen);
        return screen;
    };
    ASSERT_TRUE(showWindow(&hub, QSize(844, 390)));
    click(&hub, hub.tiles()[3]->frame().toAlignedRect().center());
    ASSERT_EQ(made, 1);
    EXPECT_EQ(hub.featureScreen(), screens[0]);
    EXPECT_TRUE(hub.tiles().empty());
    EXPECT_EQ(hub.featureArea()->geometry(), QRect(0, 0, 764, 390)) << "80 left for the header";
    EXPECT_EQ(hub.featureScreen()->geometry(), QRect(0, 0, 764, 390));
    EXPECT_EQ(hub.headerSymbol(), "square.grid.2x2");

    // It fades in over 0.3 s.
    EXPECT_EQ(hub.featureOpacity(), 0.0);
    advance(0.15);
    const int halfway = qRed(paintedWindow(&hub).pixel(300, 200));
    EXPECT_GT(halfway, 40);
    EXPECT_LT(halfway, 170);
    advance(0.15);
    EXPECT_EQ(hub.featureOpacity(), 1.0);
    const QImage shown = paintedWindow(&hub);
    EXPECT_EQ(shown.pixel(300, 200), QColor(200, 40, 40).rgb());
    EXPECT_EQ(qGray(shown.pixel(770, 100)), 0) << "the hub's black beside it";

    // Back to the tiles: the screen goes; chosen again, a new one.
    click(&hub, centreIn(&hub, hub.headerButton()));
    EXPECT_FALSE(hub.selectedView.value());
    EXPECT_TRUE(screens[0].isNull());
    EXPECT_EQ(hub.tiles().size(), 5u);
    click(&hub, hub.tiles()[3]->frame().toAlignedRect().center());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(hub.featureScreen(), screens[1]);
}

TEST(AiEdit_NavigateView, EachTileShowsItsScreenAndAnUnknownOneNothing)
{
    const std::pair<const char*, const char*> rows[] = {{"profile", "SimpleBananaProfileHorizontalView"},
                                                        {"style", "AiEdit_Style"},
                                                        {"removePeople", "AiEdit_RemovePeople"},
                                                        {"restore", "AiEdit_Restore"},
                                                        {"upscale", "AiEdit_Upscale"}};
    AiEdit_NavigateView hub;
    ASSERT_TRUE(showWindow(&hub, QSize(844, 390)));
    for (const auto& [viewType, name] : rows) {
        SCOPED_TRACE(viewType);
        hub.selectedView = std::string(viewType);
        if (auto* profile = qobject_cast<SimpleBananaProfileHorizontalView*>(hub.featureScreen())) {
            EXPECT_EQ(profile->objectName(), name);
        } else {
            auto* screen = qobject_cast<ai::AiFeatureScreen*>(hub.featureScreen());
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->objectName(), name);
            EXPECT_EQ(screen->source(), viewType);
        }
        hub.headerButtonTapped();
    }

    hub.selectedView = std::string("portraitEdit");
    EXPECT_TRUE(hub.featureArea());
    EXPECT_EQ(hub.featureScreen(), nullptr);
    EXPECT_EQ(hub.headerSymbol(), "square.grid.2x2");
    click(&hub, centreIn(&hub, hub.headerButton()));
    EXPECT_FALSE(hub.selectedView.value()) << "the header still leads back";
}

// The header button drawn on grey, to see its translucent circle.
QImage headerOnGrey(PaintedButton* header)
{
    QImage image(header->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    header->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(AiEdit_NavigateView, TheHeaderButtonDismissesGoesBackOrDoesNothing)
{
    struct Case {
        const char* shown; // none: the tiles
        bool processing;
        const char* symbol;
        bool dismissed;
        bool backOnTiles;
    };
    const Case cases[] = {
        {nullptr, false, "xmark", true, true},
        {"style", false, "square.grid.2x2", false, true},
        {"style", true, "square.grid.2x2", false, false},
        {nullptr, true, "xmark", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown ? c.shown : "tiles") + (c.processing ? " processing" : ""));
        AiEdit_NavigateView hub;
        int dismissed = 0;
        hub.dismiss = [&] { ++dismissed; };
        ASSERT_TRUE(showWindow(&hub, QSize(844, 390)));
        if (c.shown)
            hub.selectedView = std::string(c.shown);
        hub.isAnyProcessing = c.processing;
        EXPECT_EQ(hub.headerSymbol(), c.symbol);
        EXPECT_EQ(hub.headerButton()->isEnabled(), !c.processing);

        // White on black at 60 %, or grey on black at 30 % at half opacity.
        const QImage frame = paintedWindow(&hub);
        const QRect header = hub.headerButton()->geometry();
        const int ink = brightest(frame, QRect(header.center() - QPoint(6, 6), QSize(13, 13)));
        const QImage grey = headerOnGrey(hub.headerButton());
        const int fill = qGray(grey.pixel(6, 22));
        if (c.processing) {
            EXPECT_NEAR(ink, 71, 6) << "grey at half opacity";
            EXPECT_NEAR(fill, int(std::lround(128 * (1 - 0.3 * 0.5))), 3);
        } else {
            EXPECT_GT(ink, 240);
            EXPECT_NEAR(fill, int(std::lround(128 * (1 - 0.6))), 3);
        }
        EXPECT_EQ(qGray(grey.pixel(1, 1)), 128) << "round";

        click(&hub, centreIn(&hub, hub.headerButton()));
        EXPECT_EQ(dismissed, c.dismissed ? 1 : 0);
        EXPECT_EQ(!hub.selectedView.value(), c.backOnTiles);
        hub.isAnyProcessing = false;
    }
}

} // namespace
} // namespace kiplo
