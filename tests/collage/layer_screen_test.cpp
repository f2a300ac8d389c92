// The layer collage's pagers and screens as the hub and a person use them: the layouts offered
// for a photo set and the one kept, the overlays, the stored size, colour and gap, the preview,
// the share and the close.

#include "collage/layer/CollageMakeViewController.h"
#include "collage/layer/Kiplo_CollageMakeViewController.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSlider>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiplo {
namespace {

gpu::PlatformImage photo(QColor color, int w = 64, int h = 48)
{
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.fill(color);
    return gpu::PlatformImage(bitmap);
}

std::vector<gpu::PlatformImage> photos(int n)
{
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    std::vector<gpu::PlatformImage> list;
    for (int i = 0; i < n; ++i)
        list.push_back(photo(colors[i]));
    return list;
}

struct RecordingDelegate : CollageTypeViewDelegate {
    std::vector<std::string> selected;
    void collageTypeViewDidSelect(CollageTypeView&, const std::shared_ptr<BasicCollage>& didSelect) override
    {
        selected.push_back(didSelect->iconName());
    }
};

std::vector<std::string> names(const std::vector<std::shared_ptr<BasicCollage>>& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(c->iconName());
    return out;
}

// A layout pager set up at the pagers' size.
struct Pager {
    Pager()
    {
        view.resize(60, 390);
        view.delegate = &delegate;
        view.setup();
    }
    RecordingDelegate delegate;
    CollageTypeView view;
};

TEST(CollagePagerTest, PhotoSetsListTheLayoutsOfTheirCount)
{
    Pager pager;
    struct Case {
        int count;
        std::vector<std::string> layouts;
    };
    const Case cases[] = {
        {2, {"collage_icon_2_1", "collage_icon_2_2"}},
        {3, {"collage_icon_3_1", "collage_icon_3_2", "collage_icon_3_3", "collage_icon_3_4"}},
        {4, {"collage_icon_4_1", "collage_icon_4_2", "collage_icon_4_3", "collage_icon_4_4"}},
        {1, {}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        pager.view.setImages(photos(c.count), {3200, 2400});
        EXPECT_EQ(names(pager.view.collageTypeList()), c.layouts);
        EXPECT_EQ(pager.view.pagerView()->numberOfItems(), int(c.layouts.size()));
        for (const auto& layout : pager.view.collageTypeList()) {
            EXPECT_EQ(*layout->canvasSize, (gpu::Size{3200, 2400}));
            EXPECT_EQ(int(layout->imageList->size()), c.count);
        }
    }
    EXPECT_EQ(names(pager.view.collageAllList()).size(), 10u);
}

TEST(CollagePagerTest, TheSelectedPositionIsKeptWhileItFits)
{
    Pager pager;
    pager.view.setImages(photos(4), {3200, 2400});
    pager.view.select(3);
    EXPECT_EQ(pager.view.currentCollage()->iconName(), "collage_icon_4_4");
    // Another count: the kept index lies past the list, so the first layout is selected, once.
    pager.delegate.selected.clear();
    pager.view.setImages(photos(2), {3200, 2400});
    EXPECT_EQ(pager.view.currentIndex(), 0);
    EXPECT_EQ(pager.delegate.selected, std::vector<std::string>{"collage_icon_2_1"});
    // The same count: the same position, sent at once.
    pager.view.select(1);
    pager.delegate.selected.clear();
    pager.view.setImages(photos(2), {3200, 2400});
    EXPECT_EQ(pager.delegate.selected, std::vector<std::string>{"collage_icon_2_2"});
    // An index past the list is ignored.
    pager.delegate.selected.clear();
    pager.view.select(2);
    EXPECT_TRUE(pager.delegate.selected.empty());
    EXPECT_EQ(pager.view.currentIndex(), 1);
}

TEST(CollagePagerTest, BeforeItsSetUpThePagerGivesTheEmptyPlaceholder)
{
    CollageTypeView view;
    view.setImages(photos(2), {3200, 2400});
    const auto placeholder = view.currentCollage();
    EXPECT_EQ(placeholder->iconName(), "None");
    EXPECT_FALSE(placeholder->imageList);
}

struct OverlayDelegate : CollageOverlayListDelegate {
    int changes = 0;
    void collageOverlayListDidChange() override { ++changes; }
};

TEST(CollagePagerTest, OverlaysAreNamedByTheirNumbers)
{
    CollageOverlayList list;
    OverlayDelegate delegate;
    list.delegate = &delegate;
    EXPECT_EQ(list.overlayName(), "emptyImage");
    list.select(6);
    EXPECT_EQ(list.overlayName(), "Post 17.png");
    EXPECT_FALSE(list.overlayImage().isNull());
    list.select(30);
    EXPECT_EQ(list.currentIndex(), 6);
    list.select(0);
    EXPECT_EQ(list.overlayName(), "emptyImage");
    EXPECT_EQ(delegate.changes, 2);
}

// ---- the screens

// Photos the picker answers with: written into the test's home.
std::vector<QString> photoFiles(const std::vector<QColor>& colors, QSize size = QSize(64, 48))
{
    std::vector<QString> paths;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        QImage bitmap(size, QImage::Format_RGB32);
        bitmap.fill(colors[i]);
        const QString path = testing::homeDir() + QStringLiteral("/photo%1.png").arg(i);
        bitmap.save(path);
        paths.push_back(path);
    }
    return paths;
}

struct Screen {
    explicit Screen(std::vector<QString> answer = {})
    {
        screen = std::make_unique<CollageMakeViewController>();
        screen->setPhotoPicker([this, answer](QWidget*, std::function<void(std::vector<QString>)> done) {
            ++pickers;
            done(answer);
        });
        screen->setShareHandler([this](QWidget*, const ShareItem& item) { sharedItems.push_back(item); });
        screen->resize(844, 390);
        screen->collageTypeView->resize(60, 390);
        screen->collageTypeView->setup();
        screen->overlayListView->resize(60, 390);
        screen->overlayListView->setup();
    }
    void pick()
    {
        const std::size_t before = screen->imgList.size();
        screen->presentPhotoPicker();
        ASSERT_TRUE(testing::pumpUntil([&] { return screen->imgList.size() != before || !screen->imgList.empty(); }));
    }
    std::unique_ptr<CollageMakeViewController> screen;
    int pickers = 0;
    std::vector<ShareItem> sharedItems;
};

TEST(CollageMakeScreenTest, NothingStoredTakesTheFourThreePreset)
{
    Screen s;
    EXPECT_EQ(s.screen->sizeIndex, 1);
    EXPECT_EQ(s.screen->collageSize, (gpu::Size{3200, 2400}));
    EXPECT_EQ(s.screen->collagePreviewSize, (gpu::Size{800, 600}));
    EXPECT_EQ(s.screen->sizeBtn->imageName(), "collage_ratio_4x3");
    EXPECT_EQ(UserDefaults::standard().optionalInteger(collage::kSizeIndexKey), 1);
    EXPECT_EQ(CollageMakeViewController::instance(), s.screen.get());
    std::vector<int> cycle;
    for (int i = 0; i < 5; ++i) {
        s.screen->nextSize();
        cycle.push_back(s.screen->sizeIndex);
    }
    EXPECT_EQ(cycle, (std::vector<int>{2, 3, 4, 0, 1}));
    s.screen->nextSize();
    EXPECT_EQ(s.screen->collagePreviewSize, (gpu::Size{600, 800}));
    EXPECT_EQ(s.screen->sizeBtn->imageName(), "collage_ratio_3x4");
    s.screen->cleanUp();
    EXPECT_EQ(CollageMakeViewController::instance(), nullptr);
}

TEST(CollageMakeScreenTest, StoredValuesOfTheWrongKindOrRangeAreIgnored)
{
    const std::vector<Value> sizes = {Value(std::int64_t(7)), Value(std::int64_t(-1)), Value(std::string("x")),
                                      Value(2.5)};
    for (const Value& stored : sizes) {
        UserDefaults::standard().set(collage::kSizeIndexKey, stored);
        Screen s;
        EXPECT_EQ(s.screen->sizeIndex, 1);
    }
    UserDefaults::standard().set(collage::kSizeIndexKey, Value(std::int64_t(3)));
    UserDefaults::standard().set(collage::kBackgroundColorKey, Value(std::string("#336699")));
    UserDefaults::standard().set(collage::kSpaceKey, Value(0.2));
    Screen s;
    EXPECT_EQ(s.screen->collageSize, (gpu::Size{3200, 1800}));
    EXPECT_EQ(s.screen->backgroundColor(), QColor(0x33, 0x66, 0x99));
    EXPECT_NEAR(s.screen->gapRatio(), 0.2, 1e-3);
    // A gap past the slider's end is clamped; values of another kind leave the defaults.
    UserDefaults::standard().set(collage::kSpaceKey, Value(3.0));
    UserDefaults::standard().set(collage::kBackgroundColorKey, Value(std::int64_t(5)));
    Screen clamped;
    EXPECT_NEAR(clamped.screen->gapRatio(), CollageMakeViewController::kGapMaximum, 1e-9);
    EXPECT_EQ(clamped.screen->backgroundColor(), QColor(Qt::white));
}

TEST(CollageMakeScreenTest, ColoursAreStoredAsSixHexDigits)
{
    struct Case {
        QColor color;
        std::string text;
    };
    const Case cases[] = {{QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#7f7f7f"},
                          {QColor(Qt::red), "#ff0000"},
                          {QColor::fromRgbF(0.0f, 0.0f, 1.0f), "#0000ff"},
                          {QColor::fromRgbF(1.2f, -0.2f, 0.5f), "#ff007f"}};
    for (const Case& c : cases)
        EXPECT_EQ(collage::hexText(c.color), c.text);
    Screen s;
    s.screen->colorPickerDidFinish(QColor(Qt::red));
    EXPECT_EQ(UserDefaults::standard().string(collage::kBackgroundColorKey), "#ff0000");
    EXPECT_EQ(s.screen->backgroundColor(), QColor(Qt::red));
}

TEST(CollageMakeScreenTest, OnePhotoFillsBothCellsAndPicksComeInPickedOrder)
{
    QDir().mkpath(testing::homeDir());
    std::vector<QString> files = photoFiles({Qt::red});
    Screen one(files);
    one.pick();
    ASSERT_EQ(one.screen->imgList.size(), 2u);
    EXPECT_EQ(names(one.screen->collageTypeView->collageTypeList()),
              (std::vector<std::string>{"collage_icon_2_1", "collage_icon_2_2"}));
    // Three files, the second no picture: the two others in picked order.
    std::vector<QString> three = photoFiles({Qt::red, Qt::green, Qt::blue});
    QFile broken(three[1]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    Screen s({three[2], three[1], three[0]});
    s.pick();
    ASSERT_EQ(s.screen->imgList.size(), 2u);
    EXPECT_EQ(s.screen->imgList[0].bitmap().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(s.screen->imgList[1].bitmap().pixelColor(0, 0), QColor(Qt::red));
    // Nothing usable: the screen stays as it was.
    Screen none({three[1]});
    none.screen->presentPhotoPicker();
    testing::pumpUntil([&] { return !none.screen->isPicking(); });
    for (int i = 0; i < 20; ++i)
        testing::pumpEvents();
    EXPECT_TRUE(none.screen->imgList.empty());
}

TEST(CollageMakeScreenTest, SharingGivesJpegDataAtThePresetsSize)
{
    Screen s(photoFiles({Qt::red, Qt::green}));
    s.pick();
    s.screen->saveAndShare();
    ASSERT_TRUE(testing::pumpUntil([&] { return !s.sharedItems.empty(); }));
    const ShareItem& item = s.sharedItems.front();
    EXPECT_EQ(item.kind(), ShareItem::Kind::data);
    EXPECT_EQ(item.fileName(), "Collage.jpg");
    QBuffer buffer(const_cast<QByteArray*>(&item.bytes()));
    QImageReader reader(&buffer, "jpeg");
    EXPECT_EQ(reader.size(), QSize(3200, 2400));
    // Without photos nothing is shared, nor shuffled.
    Screen empty;
    empty.screen->saveAndShare();
    empty.screen->touch_shuffle();
    EXPECT_FALSE(empty.screen->isSharing());
}

TEST(CollageMakeScreenTest, TheEmptyOverlayLeavesTheCollageOverWhiteAndAFrameLiesOverIt)
{
    Screen s(photoFiles({Qt::red, Qt::blue}));
    s.pick();
    auto collage = s.screen->collageTypeView->currentCollage();
    ASSERT_TRUE(collage->imageList);
    const gpu::Image bare = collage->previewResult();
    auto pixels = [](const gpu::Image& image) {
        return gpu::renderPlatformImage(*Kiplo_GpuContextHelper::shared().context(), image).bitmap()
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(pixels(s.screen->composeImage(*collage, true)), pixels(bare));
    s.screen->overlayListView->select(6);
    EXPECT_NE(pixels(s.screen->composeImage(*collage, true)), pixels(bare));
}

TEST(CollageMakeScreenTest, ClosingEndsTheScreenAndLeavesTheCameraToTheNavigator)
{
    kiplo::testing::LogCapture log;
    Screen s;
    s.screen->closeCollage();
    EXPECT_EQ(CollageMakeViewController::instance(), nullptr);
    EXPECT_FALSE(log.contains("requestSingleLocationUpdate")) << "the camera resumes on the navigator's word";
}

// On the shown screen: the picked photos' colours in the painted preview, a click on the
// overlay carousel's next item selects it.
TEST(CollageMakeScreenTest, APersonSeesThePreviewAndClicksAnOverlay)
{
    Screen s(photoFiles({Qt::red, Qt::blue}));
    // The screen sets its carousels up again a moment after it is made, with new pagers: once
    // that has happened, no set-up replaces the pager under the click.
    const PagerView* madeTypes = s.screen->collageTypeView->pagerView();
    const PagerView* madeOverlays = s.screen->overlayListView->pagerView();
    ASSERT_TRUE(testing::pumpUntil([&] {
        return s.screen->collageTypeView->pagerView() != madeTypes && s.screen->overlayListView->pagerView() != madeOverlays;
    }));
    ASSERT_TRUE(testing::showWindow(s.screen.get(), QSize(844, 390)));
    s.screen->collageTypeView->setup();
    s.screen->overlayListView->setup();
    s.pick();
    const QRect preview = s.screen->resultImageView->geometry();
    const QImage shown = testing::paintedWhen(s.screen.get(), [&](const QImage& img) {
        const QColor left = img.pixelColor(preview.center() - QPoint(preview.width() / 8, 0));
        return left.red() > 200 && left.blue() < 60;
    });
    const QColor right = shown.pixelColor(preview.center() + QPoint(preview.width() / 8, 0));
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    // The next overlay lies below the centre: a click there selects it.
    CollageOverlayList* list = s.screen->overlayListView;
    const QRectF next = list->pagerView()->itemFrame(1);
    const QPoint at = list->pagerView()->mapTo(s.screen.get(), next.center().toPoint());
    testing::click(s.screen.get(), at);
    ASSERT_TRUE(testing::pumpUntil([&] { return list->currentIndex() == 1; }));
    EXPECT_EQ(list->overlayName(), "Post 1.png");
}

// In a window of every shape the preview and the panel lie inside it and apart, the panel under
// the preview in a portrait window: the collage painted as large as the preview allows, the
// controls apart in the panel, the carousels' current items in their middles, and the controls
// taking clicks.
TEST(CollageMakeScreenTest, InWindowsOfEveryShapeThePreviewAndThePanelLieApartAndTakeClicks)
{
    struct Case {
        QSize window;
        bool stacked;
        QRect preview;
        QRect panel;
    };
    const Case cases[] = {
        // Portrait: the panel (360 high, 20 points from the trailing edge) under the preview.
        {{390, 844}, true, {0, 0, 390, 464}, {100, 484, 270, 360}},
        {{700, 1000}, true, {0, 0, 700, 620}, {410, 640, 270, 360}},
        // Near-square, landscape and large: the panel's column beside the preview.
        {{600, 600}, false, {0, 0, 290, 600}, {310, 0, 270, 600}},
        {{844, 390}, false, {0, 0, 534, 390}, {554, 0, 270, 390}},
        {{1024, 768}, false, {0, 0, 714, 768}, {734, 0, 270, 768}},
        {{1920, 1080}, false, {0, 0, 1610, 1080}, {1630, 0, 270, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + " x " + std::to_string(c.window.height()));
        UserDefaults::standard().removeObject(collage::kSizeIndexKey); // the 4:3 preset
        Screen s(photoFiles({Qt::red, Qt::blue}));
        CollageMakeViewController& screen = *s.screen;
        // The carousels' own set-up, a moment after the screen is made, before it is shown.
        const PagerView* madeTypes = screen.collageTypeView->pagerView();
        const PagerView* madeOverlays = screen.overlayListView->pagerView();
        ASSERT_TRUE(testing::pumpUntil([&] {
            return screen.collageTypeView->pagerView() != madeTypes && screen.overlayListView->pagerView() != madeOverlays;
        }));
        ASSERT_TRUE(testing::showWindow(&screen, c.window));
        s.pick();
        EXPECT_EQ(screen.isStacked(), c.stacked);
        QWidget* panel = screen.verticalSlider->parentWidget();
        const QRect preview = screen.resultImageView->geometry();
        EXPECT_EQ(preview, c.preview);
        EXPECT_EQ(panel->geometry(), c.panel);
        EXPECT_TRUE(screen.rect().contains(preview));
        EXPECT_TRUE(screen.rect().contains(panel->geometry()));
        EXPECT_FALSE(preview.intersects(panel->geometry()));

        // The controls inside the panel, none over another.
        std::vector<QWidget*> controls = {screen.verticalSlider, screen.collageTypeView, screen.overlayListView};
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            controls.push_back(button);
        ASSERT_EQ(controls.size(), 9u);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(panel->rect().contains(controls[i]->geometry())) << i;
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " and " << j;
        }
        // Each carousel's current item in its middle.
        for (collage::CollageCarousel* carousel : {static_cast<collage::CollageCarousel*>(screen.collageTypeView),
                                                   static_cast<collage::CollageCarousel*>(screen.overlayListView)}) {
            PagerView* pager = carousel->pagerView();
            const QPoint current = pager->mapTo(carousel, pager->itemFrame(pager->currentIndex()).center().toPoint());
            EXPECT_NEAR(current.y(), carousel->height() / 2, 1);
        }

        // The collage (red beside blue, 4:3) painted in the preview as large as it fits there.
        const QImage shot = testing::paintedWhen(&screen, [&](const QImage& img) {
            const QColor left = img.pixelColor(preview.center() - QPoint(preview.width() / 8, 0));
            return left.red() > 200 && left.blue() < 60;
        });
        const QRect collage = testing::paintedIn(shot.copy(preview), {Qt::red, Qt::blue}).translated(preview.topLeft());
        const QSize fitted = QSize(4, 3).scaled(preview.size(), Qt::KeepAspectRatio);
        EXPECT_NEAR(collage.width(), fitted.width(), 2);
        EXPECT_NEAR(collage.height(), fitted.height(), 2);
        EXPECT_NEAR(collage.center().x(), preview.center().x(), 2);
        EXPECT_NEAR(collage.center().y(), preview.center().y(), 2);

        // The size button and the next overlay take their clicks.
        testing::click(&screen, screen.sizeBtn->mapTo(&screen, screen.sizeBtn->rect().center()));
        EXPECT_EQ(screen.sizeIndex, 2);
        CollageOverlayList* list = screen.overlayListView;
        const QPoint next = list->pagerView()->mapTo(&screen, list->pagerView()->itemFrame(1).center().toPoint());
        EXPECT_TRUE(screen.rect().contains(next));
        testing::click(&screen, next);
        EXPECT_TRUE(testing::pumpUntil([&] { return list->currentIndex() == 1; }));
    }
}

// The picker opens by itself half a second after loading only where a person sees the screen:
// not inside a container at alpha 0 (the album edit hub outside its collage mode).
TEST(CollageMakeScreenTest, ThePickerOpensByItselfOnlyWhenTheScreenShows)
{
    testing::useManualScheduler();
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "at alpha 0" : "shown");
        QWidget container;
        container.resize(844, 390);
        if (hidden)
            setAlpha(&container, 0);
        int pickers = 0;
        auto* screen = new CollageMakeViewController(&container);
        screen->setPhotoPicker([&](QWidget*, std::function<void(std::vector<QString>)> done) {
            ++pickers;
            done({});
        });
        container.show();
        testing::advance(0.4);
        EXPECT_EQ(pickers, 0);
        testing::advance(0.2);
        EXPECT_EQ(pickers, hidden ? 0 : 1);
    }
}

TEST(CodeBuiltCollageScreenTest, TheGapControlGivesHalfItsValueAndTheColourStartsBlack)
{
    Kiplo_CollageMakeViewController screen;
    EXPECT_EQ(screen.backgroundColor(), QColor(Qt::black));
    screen.verticalSlider->selectValue(0.3f);
    EXPECT_NEAR(screen.gapRatio(), 0.15, 1e-6);
    EXPECT_NEAR(*UserDefaults::standard().optionalDouble(collage::kSpaceKey), 0.15, 1e-6);
    screen.colorPickerDidSelect(QColor(0, 128, 255));
    EXPECT_EQ(UserDefaults::standard().string(collage::kBackgroundColorKey), "#0080ff");
    // A new screen reads both back; the picker's delayed default leaves the stored gap alone.
    Kiplo_CollageMakeViewController again;
    EXPECT_EQ(again.backgroundColor(), QColor(0, 128, 255));
    EXPECT_NEAR(again.gapRatio(), 0.15, 1e-6);
    // (the picker selects its default 0.3 s after its range is set)
    testing::pumpUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_NEAR(*UserDefaults::standard().optionalDouble(collage::kSpaceKey), 0.15, 1e-6);
}

} // namespace
} // namespace kiplo
