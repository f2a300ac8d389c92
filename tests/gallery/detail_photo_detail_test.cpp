// The photo detail screen: the names and facts of its side panel, the position row, following the
// record's processing, compare, favourite, delete, share, the EXIF sheet and the print studio.
#include "gallery/detail/PhotoDetailView.h"

#include "gallery/GalleryControls.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/PhotoDeletion.h"
#include "gallery/ShareFiles.h"
#include "gallery/exif/ExifDataView.h"
#include "gallery/grid/GalleryView.h"
#include "gallery/grid/PhotoPagingView.h"
#include "platform/ui/MainWindow.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Dispatch.h"
#include "platform/Haptics.h"
#include "platform/Paths.h"
#include "simulation/studio/RandomPhotoDetailView.h" // completes the type RandomPhotoPrintView.h points to
#include "simulation/studio/RandomPhotoPrintView.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

using kiplo::testing::settleWorkers;

// Tests the photo detail screen and the parts around it. The functions that turn metadata into
// names and fact texts run on tables of cases, on records that are not stored. The fixture's tests
// save a real record with its files, open the screen on it, act through its buttons or methods,
// and then check the screen, the store and the folders. Colours tell the images apart: red is the
// processed picture, blue the original, green a processed picture that arrives later. Loading runs
// on workers, so tests settle or pump before they read a result, and the share tests move time by
// hand.
QImage solid(int w, int h, QColor c) { return kiplo::testing::solidBitmap(w, h, c); }

// A null image answers false before its pixel is read. The bounds of 200 and 80 keep the colours
// apart without asking for exact values.
bool isRed(const gpu::PlatformImage& i) { return !i.isNull() && i.bitmap().pixelColor(5, 5).red() > 200 && i.bitmap().pixelColor(5, 5).blue() < 80; }
bool isBlue(const gpu::PlatformImage& i) { return !i.isNull() && i.bitmap().pixelColor(5, 5).blue() > 200 && i.bitmap().pixelColor(5, 5).red() < 80; }
bool isGreen(const gpu::PlatformImage& i) { return !i.isNull() && i.bitmap().pixelColor(5, 5).green() > 200 && i.bitmap().pixelColor(5, 5).red() < 80; }


class PhotoDetailTest : public kiplo::testing::MainContextTest {
protected:
    void TearDown() override
    {
        // The screen goes first, while the store and context that the base class provides are
        // still there for it.
        view.reset();
        MainContextTest::TearDown();
    }

    // A saved record: a red display image and, when asked, a blue original.
    std::shared_ptr<Photo> storedPhoto(bool withOriginal = true, std::optional<Dict> metadata = std::nullopt)
    {
        // The display image is saved first because the thumbnail is saved under the name it got.
        // Without an original the record's original name stays empty, which is what hides the film
        // button and empties the compare slot.
        auto& files = ImageFileManager::shared();
        auto display = files.saveImage(gpu::PlatformImage(solid(320, 240, Qt::red)), 0.9);
        auto thumbnail = files.saveThumbnail(gpu::PlatformImage(solid(320, 240, Qt::red)), *display);
        std::optional<std::string> original;
        if (withOriginal)
            original = *files.saveOriginal(gpu::PlatformImage(solid(320, 240, Qt::blue)), 0.9);
        auto photo = Photo::make(*display, *thumbnail, original, QDateTime::currentDateTimeUtc());
        if (metadata)
            photo->setExifDictionary(*metadata);
        // Saved before the screen opens, so that a second context can fetch the record by its id.
        context->insert(photo);
        EXPECT_TRUE(context->save());
        return photo;
    }

    // Shows the screen in the wide 844 by 390 layout with its exits replaced by recorders. The
    // returned reference lasts until the next open() or view.reset(), since the fixture owns a
    // single screen at a time.
    PhotoDetailView& open(const std::shared_ptr<Photo>& photo, std::optional<int> index = std::nullopt,
                          std::optional<int> count = std::nullopt,
                          std::function<void(const std::shared_ptr<Photo>&)> onDelete = {},
                          std::function<void(NavigationDirection)> onNavigate = {})
    {
        view = std::make_unique<PhotoDetailView>(photo, index, count, Binding<bool>::state(true), std::move(onDelete),
                                                 std::move(onNavigate));
        // Dismissing is counted and closes nothing, so a test can still question the screen
        // afterwards.
        view->dismiss = [this] { ++dismissals; };
        // Stands in for the share sheet: it notes the file and keeps the callback that tells the
        // screen the sheet has closed.
        view->setSharePresenter([this](QWidget*, const QString& file, std::function<void()> closed) {
            sheets.push_back(file);
            closeSheet = std::move(closed);
        });
        kiplo::testing::showAtPhoneSize(view.get(), QSize(844, 390));
        return *view;
    }

    static bool fileExists(const QString& folder, const std::optional<std::string>& name)
    {
        return kiplo::testing::storedFile(folder, name);
    }

    std::unique_ptr<PhotoDetailView> view;
    int dismissals = 0;
    std::vector<QString> sheets;
    // Empty until a share has reached the presenter, and calling an empty function throws, so
    // tests check the recorded sheets before they call it.
    std::function<void()> closeSheet;
};

Dict withCustom(Dict custom) { return Dict{{"FilmRollCustomData", Value(std::move(custom))}}; }
Dict withExif(Dict exif) { return Dict{{"{Exif}", Value(std::move(exif))}}; }

} // namespace

TEST(PhotoDetailNames, FilmNameFromTheCaptureMetadata)
{
    struct Case {
        const char* name;
        std::optional<Dict> metadata;
        std::optional<std::string> expected;
    };
    // Every ".jpg" goes, in either case and wherever it stands: "a.jpg.jpgb" loses two of them and
    // leaves "ab". Other endings stay. An empty text, a number, or custom data that is not a
    // dictionary all give no name.
    const Case cases[] = {
        {"jpg cut", withCustom({{"FilterClass", "KD Portra 400.jpg"}}), "KD Portra 400"},
        {"png kept", withCustom({{"FilterClass", "Nature.png"}}), "Nature.png"},
        {"upper-case JPG cut", withCustom({{"FilterClass", "A.JPG"}}), "A"},
        {"every occurrence", withCustom({{"FilterClass", "a.jpg.jpgb"}}), "ab"},
        {"empty", withCustom({{"FilterClass", ""}}), std::nullopt},
        {"a number", withCustom({{"FilterClass", 42}}), std::nullopt},
        {"custom data not a dictionary", Dict{{"FilmRollCustomData", "KD"}}, std::nullopt},
        {"no metadata", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
        if (c.metadata)
            photo->setExifDictionary(*c.metadata);
        LogCapture log;
        EXPECT_EQ(extractFilterName(*photo), c.expected);
        const auto lines = log.lines();
        // Stops here if lines are missing, as the next checks index the first two. More lines may
        // follow them.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "📸 [PhotoDetailView] Extracting filter name for photo: " + uuidText(photo->id()));
        // The log shows the stored value before ".jpg" is cut, so the expected text is taken from
        // the metadata again. The chain of lookups is followed only when a name is expected, and
        // those cases have the entry.
        EXPECT_EQ(lines[1], c.expected ? "  - Found FilterClass: " + *find(*find(*c.metadata, "FilmRollCustomData")->asDict(), "FilterClass")->asString()
                                       : std::string("  - No FilterClass found in EXIF"));
    }
}

TEST(PhotoDetailNames, EffectNameHidesBrandsAndFallsBackToTheRecord)
{
    struct Case {
        const char* name;
        std::optional<Dict> metadata;
        std::optional<std::string> recipe;
        std::optional<std::string> expected;
        const char* secondLine;
    };
    // The metadata's recipe comes first and the record's own is the fallback, used when the first
    // is missing, empty or names a brand. The same brand rule then applies to the fallback, so
    // "MyLeica" with "Leica M" leaves nothing. The match is case-sensitive and works anywhere in
    // the text: "fuji" passes, "Fuji Velvia" does not.
    const Case cases[] = {
        {"plain name", withCustom({{"EffectRecipe", "Bloom"}}), std::nullopt, "Bloom", "  - Found EffectRecipe in EXIF: Bloom"},
        {"brand falls back", withCustom({{"EffectRecipe", "Fuji Velvia"}}), "Cross", "Cross",
         "  - Found EffectRecipe in EXIF: Fuji Velvia"},
        {"lower-case brand kept", withCustom({{"EffectRecipe", "fuji"}}), std::nullopt, "fuji",
         "  - Found EffectRecipe in EXIF: fuji"},
        {"no metadata: the record's", std::nullopt, "Bloom", "Bloom", "  - No EffectRecipe found in EXIF"},
        {"record's brand hidden", std::nullopt, "Kodak Gold", std::nullopt, "  - No EffectRecipe found in EXIF"},
        {"Leica anywhere", withCustom({{"EffectRecipe", "MyLeica"}}), "Leica M", std::nullopt,
         "  - Found EffectRecipe in EXIF: MyLeica"},
        {"empty record", withCustom({{"EffectRecipe", ""}}), "", std::nullopt, "  - No EffectRecipe found in EXIF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
        if (c.metadata)
            photo->setExifDictionary(*c.metadata);
        photo->setEffectRecipe(c.recipe);
        LogCapture log;
        EXPECT_EQ(extractEffectName(*photo), c.expected);
        const auto lines = log.lines();
        // Exactly two lines: turning to the record's recipe, or hiding a brand, adds no line of
        // its own.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "📸 [PhotoDetailView] Extracting effect name for photo: " + uuidText(photo->id()));
        EXPECT_EQ(lines[1], c.secondLine);
    }
}

TEST(PhotoDetailFacts, ApertureShutterAndIsoTexts)
{
    using T = std::optional<std::string>;
    struct Case {
        const char* name;
        std::optional<Dict> metadata;
        T aperture, shutter, iso;
    };
    // Exposures below one second become a rounded reciprocal, 1 / 0.004 giving "1/250", and from
    // one second on a decimal, "2.0s". Zero has no reciprocal, and that of 1e-19 is 1e19, past the
    // signed 64-bit limit of about 9.2e18, so both give no text; 2 to the power 62 still fits. ISO
    // takes the first entry of a list and wants a whole number, so 200.0 passes while 200.5 and a
    // bare 200 do not.
    const Case cases[] = {
        {"f-number", withExif({{"FNumber", 1.8}}), "f/1.8", {}, {}},
        {"APEX aperture", withExif({{"ApertureValue", 4}}), "f/4.0", {}, {}},
        {"f-number not a number", withExif({{"FNumber", "x"}, {"ApertureValue", 4}}), "f/4.0", {}, {}},
        {"a Bool is no number", withExif({{"FNumber", true}}), {}, {}, {}},
        {"short exposure", withExif({{"ExposureTime", 0.004}}), {}, "1/250", {}},
        {"two seconds", withExif({{"ExposureTime", 2}}), {}, "2.0s", {}},
        {"one second", withExif({{"ExposureTime", 1.0}}), {}, "1.0s", {}},
        {"zero exposure", withExif({{"ExposureTime", 0.0}}), {}, {}, {}},
        {"reciprocal beyond 64 bits", withExif({{"ExposureTime", 1e-19}}), {}, {}, {}},
        {"large reciprocal", withExif({{"ExposureTime", 1 / 4611686018427387904.0}}), {}, "1/4611686018427387904", {}},
        {"ISO list", withExif({{"ISOSpeedRatings", Array{200, 400}}}), {}, {}, "ISO 200"},
        {"ISO whole double", withExif({{"ISOSpeedRatings", Array{200.0}}}), {}, {}, "ISO 200"},
        {"ISO empty", withExif({{"ISOSpeedRatings", Array{}}}), {}, {}, {}},
        {"ISO fraction", withExif({{"ISOSpeedRatings", Array{200.5}}}), {}, {}, {}},
        {"ISO not a list", withExif({{"ISOSpeedRatings", 200}}), {}, {}, {}},
        {"Exif not a dictionary", Dict{{"{Exif}", "x"}}, {}, {}, {}},
        {"no metadata", std::nullopt, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three functions run on each case, so a field left empty in the table also proves
        // that the other values do not leak into it.
        EXPECT_EQ(apertureText(c.metadata), c.aperture);
        EXPECT_EQ(shutterSpeedText(c.metadata), c.shutter);
        EXPECT_EQ(isoText(c.metadata), c.iso);
    }
}

TEST(PhotoDetailText, MediumDateAndTimeInTheLocale)
{
    // An afternoon hour separates the 12-hour forms from the 24-hour ones, and 5 seconds shows the
    // leading zero. The system's own time zone keeps the expected texts the same wherever the test
    // runs.
    const QDateTime date(QDate(2024, 1, 15), QTime(15, 30, 5), QTimeZone::systemTimeZone());
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Jan 15, 2024 at 3:30:05 PM"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), "2024. 1. 15. 오후 3:30:05"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "2024/01/15 15:30:05"},
        {QLocale(QLocale::German, QLocale::Germany), "15.01.2024 15:30:05"},
        {QLocale(QLocale::Chinese, QLocale::China), "2024年1月15日 15:30:05"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "15 Jan 2024 at 15:30:05"},
    };
    for (const auto& [locale, text] : cases)
        EXPECT_EQ(mediumDateTimeText(date, locale), QString::fromUtf8(text)) << locale.name().toStdString();
}

TEST_F(PhotoDetailTest, TheDateRowUsesTheMediumFormOfTheUsersLanguage)
{
    // A default-made QLocale takes the current default, which is kept here to be put back. The
    // default is shared by the whole process, so it is restored before the check; the label must
    // have got its text while the screen opened.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    auto photo = storedPhoto(false);
    photo->setCreatedDate(QDateTime(QDate(2024, 1, 15), QTime(15, 30, 5), QTimeZone::systemTimeZone()));
    auto& screen = open(photo);
    QLocale::setDefault(before);
    EXPECT_EQ(screen.dateLabel()->text(), QString::fromUtf8("2024. 1. 15. 오후 3:30:05"));
}

TEST_F(PhotoDetailTest, PanelShowsTheCaptureFactsAndNamesWithPlaceholders)
{
    // The panel words some facts differently from the text functions: the ISO row drops the prefix
    // and reads "400", while the aperture keeps its "f/". 1 / 0.008 gives 1/125. The metadata has
    // no lens, so that row shows the placeholder.
    Dict metadata = withExif({{"FNumber", 2.8}, {"ExposureTime", 0.008}, {"ISOSpeedRatings", Array{400}}});
    metadata["FilmRollCustomData"] = Dict{{"FilterClass", "KD Gold 200.jpg"}};
    auto& screen = open(storedPhoto(true, metadata));
    EXPECT_EQ(screen.factText("FILTER"), "KD Gold 200");
    EXPECT_EQ(screen.factText("LENS"), "--");
    EXPECT_EQ(screen.factText("F-STOP"), "f/2.8");
    EXPECT_EQ(screen.factText("SHUTTER"), "1/125");
    EXPECT_EQ(screen.factText("ISO"), "400");
    view.reset();

    auto& bare = open(storedPhoto(false));
    for (const char* label : {"FILTER", "LENS", "F-STOP", "SHUTTER", "ISO"})
        EXPECT_EQ(bare.factText(label), "--") << label;
}

TEST_F(PhotoDetailTest, PositionRowAndChevrons)
{
    struct Case {
        std::optional<int> index, count;
        bool shown;
        const char *position, *total;
        bool previous, next;
    };
    // The row needs both an index and a count above one. The index starts at zero and is shown one
    // higher, so 4 of 12 reads "5". At 0 there is nothing before and at 11 nothing after, which
    // turns off the chevron on that side.
    const Case cases[] = {
        {std::nullopt, 12, false, "", "", false, false},
        {0, std::nullopt, false, "", "", false, false},
        {0, 1, false, "", "", false, false},
        {0, 12, true, "1", "12", false, true},
        {4, 12, true, "5", "12", true, true},
        {11, 12, true, "12", "12", true, false},
    };
    auto photo = storedPhoto();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index.value_or(-1) << " of " << c.count.value_or(-1));
        auto& screen = open(photo, c.index, c.count);
        EXPECT_EQ(screen.positionRowWidget()->isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(screen.positionLabel()->text(), c.position);
        EXPECT_EQ(screen.countLabel()->text(), c.total);
        EXPECT_EQ(screen.previousButton()->isEnabled(), c.previous);
        EXPECT_EQ(screen.nextButton()->isEnabled(), c.next);
        // Dim at the ends: white at 30 % with a 5 % outline, else 80 % and 15 %.
        EXPECT_NEAR(screen.previousButton()->style().symbolColor.alphaF(), c.previous ? 0.8 : 0.3, 0.01);
        EXPECT_NEAR(screen.previousButton()->style().outline.alphaF(), c.previous ? 0.15 : 0.05, 0.01);
        EXPECT_NEAR(screen.nextButton()->style().symbolColor.alphaF(), c.next ? 0.8 : 0.3, 0.01);
    }
}

TEST_F(PhotoDetailTest, ChevronsAskThePagerToMoveWithALightHaptic)
{
    auto haptics = kiplo::testing::recordHaptics();
    std::vector<NavigationDirection> asked;
    auto& screen = open(storedPhoto(), 0, 3, {}, [&](NavigationDirection d) { asked.push_back(d); });
    // Called directly because a disabled chevron takes no click: the method itself has to refuse
    // the move, without a callback or a haptic.
    screen.navigate(NavigationDirection::previous); // at the first photo: nothing
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(haptics->count(), 0);
    QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
    EXPECT_EQ(asked, std::vector{NavigationDirection::next});
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);

    LogCapture log;
    // The screen only asks for a move; its own index changes when the pager sets it. Index 2 is
    // the last of three, so the next chevron goes off and a further request is dropped.
    screen.setCurrentIndex(2);
    EXPECT_TRUE(log.contains("📱 [PhotoDetailView] Index changed to: 2"));
    EXPECT_FALSE(log.contains("LOADING PHOTO DATA")) << "a new index alone reloads nothing";
    EXPECT_FALSE(screen.nextButton()->isEnabled());
    screen.navigate(NavigationDirection::next);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PhotoDetailTest, LoadsTheProcessedImageAndLogsTheLoad)
{
    // Capturing starts before the screen opens, since the load it reports begins there.
    LogCapture log;
    auto photo = storedPhoto();
    auto& screen = open(photo, 1, 4);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return log.contains("PHOTO DATA LOADED"); }));
    EXPECT_TRUE(isRed(screen.loadedImage()));
    // The image is held twice: loadedImage() is the one kept for sharing, and the preview state
    // holds what is on display. They agree until compare shows the original.
    EXPECT_TRUE(isRed(screen.previewState()->loadedImage.value()));
    EXPECT_EQ(screen.currentPhotoId(), photo->id());
    EXPECT_TRUE(log.contains("📸 Current Index: 1"));
    EXPECT_TRUE(log.contains("📸 Original file available: " + *photo->originalFileName()));
    EXPECT_TRUE(log.contains("📸 Image loaded: ✅"));
    EXPECT_TRUE(log.contains("📸 Image size: (320.0, 240.0)"));

    // Off screen the screen lets go of its image.
    screen.hide();
    EXPECT_TRUE(screen.loadedImage().isNull());
}

TEST_F(PhotoDetailTest, FinishedProcessingLoadsTheProcessedImageUnlessTheOriginalIsShown)
{
    auto photo = storedPhoto();
    // Saved as still processing before the screen opens, so the compare slot starts with the
    // printing sign instead of the button.
    photo->setIsProcessing(true);
    ASSERT_TRUE(context->save());
    auto& screen = open(photo);
    settleWorkers();
    EXPECT_EQ(screen.compareSlot(), PhotoDetailView::CompareSlot::printing);
    EXPECT_TRUE(screen.printingIndicator()->isVisible());

    // The capture code stores the processed image through a context of its own.
    auto other = store->makeContext();
    // Another context hands out its own object for the same record, so the change can reach the
    // screen only by way of the store.
    auto record = *other->fetch(photo->id());
    auto green = ImageFileManager::shared().saveImage(gpu::PlatformImage(solid(320, 240, Qt::green)), 0.9);
    record->setImageFileName(*green);
    record->setIsProcessing(false);
    // Started after the first load has settled, so the lines checked below come from the reload.
    LogCapture log;
    ASSERT_TRUE(other->save());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return isGreen(screen.previewState()->loadedImage.value()); }));
    EXPECT_EQ(screen.compareSlot(), PhotoDetailView::CompareSlot::compare);
    EXPECT_TRUE(screen.compareButton()->isVisible());
    EXPECT_TRUE(isGreen(screen.loadedImage()));
    EXPECT_TRUE(log.contains("📱 [PhotoDetailView] Processing completed - Reloading image"));
    EXPECT_TRUE(log.contains("  - Loading processed image"));
    // The preview cross-fades to it over 0.3 s.
    settleWorkers();
    EXPECT_EQ(screen.preview()->lastFadeCurve(), AnimationCurve::easeInOut(0.3));

    // With the original on screen the end of processing reloads nothing.
    screen.toggleCompare();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen.previewState()->showingOriginal.value(); }));
    // Processing has to start again before it can end a second time.
    record->setIsProcessing(true);
    ASSERT_TRUE(other->save());
    // Lets the screen take in the start first; otherwise both saves could reach it together and no
    // end of processing would be seen.
    kiplo::testing::pumpEvents();
    record->setIsProcessing(false);
    ASSERT_TRUE(other->save());
    settleWorkers();
    // Blue means the original is still on display: the second end of processing did not put the
    // green picture over it.
    EXPECT_TRUE(isBlue(screen.previewState()->loadedImage.value()));
}

TEST_F(PhotoDetailTest, CompareFlipsEvenWithoutAnOriginalImage)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    settleWorkers();
    QTest::mouseClick(screen.compareButton(), Qt::LeftButton);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return isBlue(screen.previewState()->loadedImage.value()); }));
    EXPECT_TRUE(screen.previewState()->showingOriginal.value());
    EXPECT_EQ(screen.compareButton()->style().symbol, "square.filled.and.line.vertical.and.square");
    EXPECT_TRUE(isRed(screen.loadedImage())) << "sharing keeps the image loaded with the photo";

    // With the original's file gone, the next toggle returns to the processed picture and the one
    // after it asks for the missing file. Each is settled before the next, so no two loads
    // overlap.
    ImageFileManager::shared().deleteFiles(photo->originalFileName());
    screen.toggleCompare();
    settleWorkers();
    screen.toggleCompare();
    settleWorkers();
    EXPECT_TRUE(screen.previewState()->showingOriginal.value());
    // The mode changes although there is nothing to show: the preview is empty rather than left
    // with the processed picture, which would pass for the original.
    EXPECT_TRUE(screen.previewState()->loadedImage.value().isNull());
    // One more toggle loads the processed picture again, so a missing original does not leave the
    // screen stuck.
    screen.toggleCompare();
    settleWorkers();
    EXPECT_FALSE(screen.previewState()->showingOriginal.value());
    EXPECT_TRUE(isRed(screen.previewState()->loadedImage.value()));
    EXPECT_EQ(screen.compareButton()->style().symbol, "square.and.line.vertical.and.square.filled");
}

TEST_F(PhotoDetailTest, APhotoWithoutOriginalHasNoFilmButtonAndAnEmptyCompareSlot)
{
    auto& screen = open(storedPhoto(false));
    EXPECT_FALSE(screen.filmButton()->isVisible());
    // The slot has three states: the button, the printing sign while processing, and empty when
    // there is nothing to compare with.
    EXPECT_EQ(screen.compareSlot(), PhotoDetailView::CompareSlot::empty);
    EXPECT_FALSE(screen.compareButton()->isVisible());
    EXPECT_FALSE(screen.printingIndicator()->isVisible());
    view.reset();

    auto& withOriginal = open(storedPhoto(true));
    EXPECT_TRUE(withOriginal.filmButton()->isVisible());
    // Beside the side panel: its right edge 256 points from the screen's, centred in height.
    EXPECT_EQ(withOriginal.filmButton()->geometry(), QRect(844 - 256 - 48, (390 - 48) / 2, 48, 48));
}

TEST_F(PhotoDetailTest, FavouriteIsSavedAndAFailedSaveKeepsTheFlag)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    QTest::mouseClick(screen.favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(photo->isFavorite());
    EXPECT_EQ(screen.favoriteButton()->style().symbol, "heart.fill");
    // Fetched through a new context, so the answer comes from the store and not from the object
    // the screen has just changed.
    EXPECT_TRUE((*store->makeContext()->fetch(photo->id()))->isFavorite()) << "saved";

    // Saves fail from here on. The flag and the heart still change and the failure is only logged,
    // unlike a failed delete, which is rolled back.
    failSaves();
    LogCapture log;
    screen.toggleFavorite();
    EXPECT_FALSE(photo->isFavorite());
    EXPECT_EQ(screen.favoriteButton()->style().symbol, "heart");
    EXPECT_TRUE(log.contains("Failed to toggle favorite: "));
}

TEST_F(PhotoDetailTest, DeleteWithAPagerHandsThePhotoOnAndDismisses)
{
    auto photo = storedPhoto();
    std::vector<std::shared_ptr<Photo>> handed;
    // Starts at -1 so that 0 afterwards proves two things: the callback ran, and it ran before the
    // screen was dismissed.
    int dismissalsWhenHanded = -1;
    auto& screen = open(photo, 0, 2, [&](const std::shared_ptr<Photo>& p) {
        handed.push_back(p);
        dismissalsWhenHanded = dismissals;
    });
    QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.showingDeleteAlert());
    EXPECT_EQ(screen.deleteAlert()->title(), "Delete Photo");
    EXPECT_EQ(screen.deleteAlert()->message(), "This action cannot be undone.");
    // Cancel hands nothing over and the alert is used up, so confirmDelete() raises it again for
    // the real answer.
    screen.deleteAlert()->trigger("Cancel");
    EXPECT_TRUE(handed.empty());

    screen.confirmDelete();
    QTest::mouseClick(screen.deleteAlert()->button("Delete"), Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], photo);
    EXPECT_EQ(dismissalsWhenHanded, 0);
    EXPECT_EQ(dismissals, 1);
    // The screen itself touched neither the store nor the files.
    EXPECT_TRUE(*store->makeContext()->fetch(photo->id()));
    EXPECT_TRUE(fileExists("Images", photo->imageFileName()));
    EXPECT_TRUE(fileExists("Originals", photo->originalFileName()));
}

TEST_F(PhotoDetailTest, DeleteOnItsOwnRemovesTheRecordThenTheFiles)
{
    auto photo = storedPhoto();
    // The names are copied first, because the record that holds them is about to be deleted and
    // the files are looked up by name afterwards.
    const auto image = photo->imageFileName();
    const auto thumbnail = photo->thumbnailFileName();
    const auto original = photo->originalFileName();
    auto& screen = open(photo);
    screen.deletePhoto();
    EXPECT_EQ(dismissals, 1);
    // The star opens the fetch result; the empty pointer inside it means that there is no such
    // record.
    EXPECT_FALSE(*store->makeContext()->fetch(photo->id()));
    EXPECT_FALSE(fileExists("Images", image));
    EXPECT_FALSE(fileExists("Thumbnails", thumbnail));
    EXPECT_FALSE(fileExists("Originals", original));
}

TEST_F(PhotoDetailTest, AFailedDeleteKeepsRecordAndFilesAndStays)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    // The record cannot be removed now, so the files have to stay as well: removing them first
    // would leave a record that points at missing pictures.
    failSaves();
    LogCapture log;
    screen.deletePhoto();
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(log.contains("Failed to delete photo: "));
    EXPECT_TRUE(*store->makeContext()->fetch(photo->id()));
    // A deletion left pending in the context would go out with the next save that succeeds.
    EXPECT_FALSE(context->hasChanges()) << "the deletion is rolled back";
    EXPECT_TRUE(fileExists("Images", photo->imageFileName()));
    EXPECT_TRUE(fileExists("Thumbnails", photo->thumbnailFileName()));
    EXPECT_TRUE(fileExists("Originals", photo->originalFileName()));
}

TEST_F(PhotoDetailTest, ShareWritesAPrivateFileShowsTheSheetAndRemovesItWhenClosed)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    settleWorkers();
    // Put in after the opening load has settled, so what it holds from here on belongs to the
    // share.
    auto scheduler = kiplo::testing::useManualScheduler();
    QTest::mouseClick(screen.shareButton(), Qt::LeftButton);
    // The file is written on this queue. Waiting for it and then running what is pending brings
    // the result to the screen without moving the clock, so the sheet's delay has not started to
    // run out.
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    scheduler->runPending();
    ASSERT_TRUE(screen.itemToShare());
    const QString file = *screen.itemToShare();
    const QFileInfo info(file);
    EXPECT_EQ(info.absolutePath(), QFileInfo(Paths::temporary()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("Kiplo_") && info.fileName().endsWith(".jpg"));
    // No read or write right for group or others: the temporary folder may be shared with other
    // users.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_TRUE(isRed(gpu::PlatformImage::fromFile(file)));
    // The sheet opens 0.1 s later.
    EXPECT_FALSE(screen.showingShareSheet());
    // Checked on both sides of the delay: nothing at 0.09 s, the sheet at 0.11 s.
    scheduler->advance(0.09);
    EXPECT_TRUE(sheets.empty());
    scheduler->advance(0.02);
    ASSERT_EQ(sheets, std::vector{file});
    EXPECT_TRUE(screen.showingShareSheet());
    // It stays as long as the sheet is open.
    scheduler->advance(60);
    EXPECT_TRUE(QFileInfo::exists(file));
    // Runs the callback the screen gave to the presenter, which clears the shared item and removes
    // its file.
    closeSheet();
    EXPECT_FALSE(screen.showingShareSheet());
    EXPECT_FALSE(screen.itemToShare());
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(PhotoDetailTest, TwoSharesWriteTwoFilesAndShareTheLater)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    settleWorkers();
    auto scheduler = kiplo::testing::useManualScheduler();
    screen.share();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    scheduler->runPending();
    // Copied, because the second share replaces the item.
    const QString first = *screen.itemToShare();
    // Shared again before the first sheet's 0.1 s have passed. Both files exist at that point, but
    // a single sheet opens, and it gets the later file.
    screen.share();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    scheduler->runPending();
    const QString second = *screen.itemToShare();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    scheduler->advance(0.2);
    ASSERT_EQ(sheets, std::vector{second});
    // Closing the one sheet has to remove both files, since no other sheet will come to clear up
    // the first.
    closeSheet();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(PhotoDetailTest, ShareBeforeTheImageLoadedReadsTheFileAndWithoutAnyImageDoesNothing)
{
    auto photo = storedPhoto();
    auto& screen = open(photo);
    settleWorkers();
    screen.hide(); // drops the loaded image
    screen.show();
    auto scheduler = kiplo::testing::useManualScheduler();
    // The loaded image was dropped by hide() and now the stored file is gone too, so the share
    // finds no picture in either place. It ends quietly, with no item, sheet, temporary file or
    // failure line.
    ImageFileManager::shared().deleteFiles(photo->imageFileName());
    LogCapture log;
    screen.share();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    // A full second is well past the sheet's 0.1 s, so a sheet that was going to open would have
    // done so.
    scheduler->advance(1);
    EXPECT_FALSE(screen.itemToShare());
    EXPECT_TRUE(sheets.empty());
    EXPECT_TRUE(QDir(Paths::temporary()).entryList({"Kiplo_*"}).isEmpty());
    EXPECT_FALSE(log.contains("Failed to save image for sharing"));
}

TEST_F(PhotoDetailTest, InfoPresentsTheExifSheetUntilItIsClosed)
{
    auto& screen = open(storedPhoto(true, withExif({{"FNumber", 1.8}})));
    QTest::mouseClick(screen.infoButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.showingExifData());
    EXPECT_TRUE(screen.exifSheet()->isVisible());
    // Full width, leaving 40 points of the 390 free at the top.
    EXPECT_EQ(screen.exifSheet()->geometry(), QRect(0, 40, 844, 350));
    screen.exifSheet()->dismiss();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.showingExifData());
}

TEST_F(PhotoDetailTest, NothingBehindTheExifSheetCanBeReadThroughIt)
{
    // Upright, the date and the position row sit under the photo, behind the open sheet. Their
    // texts are changed with the sheet up: the painted window may change by no more than a
    // couple of levels where they are, so no text behind reads through the sheet's rows.
    view = std::make_unique<PhotoDetailView>(storedPhoto(true, withExif({{"FNumber", 1.8}, {"ISOSpeedRatings", Array{200}}})),
                                             1, 4, Binding<bool>::state(true), nullptr, nullptr);
    // Made without open(), which would show the wide layout, where these rows are in the side
    // panel.
    ASSERT_TRUE(kiplo::testing::showWindow(view.get(), QSize(390, 844)));
    settleWorkers();
    kiplo::testing::click(view.get(), view->infoButton()->mapTo(view.get(), view->infoButton()->rect().center()));
    ASSERT_TRUE(view->showingExifData());
    const QImage before = kiplo::testing::paintedWindow(view.get());
    std::vector<QRect> behind;
    for (QLabel* label : {view->dateLabel(), view->positionLabel()}) {
        const QRect at(label->mapTo(view.get(), QPoint(0, 0)), label->size());
        // The label must really lie behind the sheet, or an unchanged window would prove nothing.
        ASSERT_TRUE(view->exifSheet()->geometry().contains(at)) << label->text().toStdString();
        behind.push_back(at);
        // An empty label gets text and a filled one loses it, so something behind the sheet
        // changes in either case.
        label->setText(label->text().isEmpty() ? QStringLiteral("WWWWWWWW 8888") : QString());
    }
    const QImage after = kiplo::testing::paintedWindow(view.get());
    for (const QRect& r : behind) {
        int worst = 0;
        // Takes the largest grey difference of a single pixel, out of 255; a mean over the area
        // could hide thin strokes of text. The right and bottom of a QRect are its last pixels,
        // hence the inclusive loops.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                worst = std::max(worst, std::abs(qGray(before.pixel(x, y)) - qGray(after.pixel(x, y))));
        EXPECT_LE(worst, 4) << r.x() << "," << r.y();
    }
}

TEST_F(PhotoDetailTest, ClosingTheScreenWithTheExifSheetOpenTakesTheSheetAlong)
{
    auto& screen = open(storedPhoto(true, withExif({{"FNumber", 1.8}})));
    QTest::mouseClick(screen.infoButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.showingExifData());
    // A QPointer turns null when its object is destroyed, so it can be asked after the screen is
    // gone.
    QPointer<ExifDataView> sheet = screen.exifSheet();
    view.reset(); // the sheet goes with the screen, which lays nothing out while it is torn down
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(PhotoDetailTest, SwitchingPhotosWithTheExifSheetOpenTakesTheSheetAlong)
{
    auto older = storedPhoto(true, withExif({{"FNumber", 1.8}}));
    auto newer = storedPhoto(true, withExif({{"FNumber", 2.8}}));
    {
        // The list runs newest first, so index 0 is the newer photo and the next one is the older.
        auto index = Binding<int>::state(0);
        PhotoPagingView pager({newer, older}, index, [] {});
        pager.setModelContext(context);
        kiplo::testing::showAtPhoneSize(&pager, QSize(844, 390));
        // The pager makes a new detail screen for each photo it turns to, so the old one is
        // watched through a QPointer and pager.detail() is asked again after every move.
        QPointer<PhotoDetailView> first = pager.detail();
        QTest::mouseClick(first->infoButton(), Qt::LeftButton);
        QPointer<ExifDataView> sheet = first->exifSheet();
        ASSERT_TRUE(sheet);
        first->navigate(NavigationDirection::next);
        kiplo::testing::pumpEvents();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(sheet.isNull());
        ASSERT_TRUE(pager.detail());
        EXPECT_EQ(pager.detail()->photo(), older);
        EXPECT_FALSE(pager.detail()->showingExifData());
        // Back again, and the pager itself closed with the sheet up.
        QTest::mouseClick(pager.detail()->infoButton(), Qt::LeftButton);
        ASSERT_TRUE(pager.detail()->showingExifData());
        // Moves back with the second sheet still up, so that switching is covered in both
        // directions.
        pager.detail()->navigate(NavigationDirection::previous);
        QTest::mouseClick(pager.detail()->infoButton(), Qt::LeftButton);
        ASSERT_TRUE(pager.detail()->showingExifData());
    }
    // The pager was destroyed at the end of the block with a sheet open; anything its teardown
    // posted runs here, inside the test.
    kiplo::testing::pumpEvents();
}

TEST_F(PhotoDetailTest, ARecordNestingThirtyThousandLevelsShowsTheRestOfItsMetadata)
{
    auto photo = storedPhoto();
    // Valid JSON, 30000 lists one inside the other. It is written as text and stored as raw bytes,
    // so that the reader itself meets the depth.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    const std::string text = R"({"{Exif}": {"FNumber": 1.8, "ISOSpeedRatings": [200]}, "FilmRollCustomData": )" + deep + "}";
    photo->setExifData(Data(text.begin(), text.end()));
    ASSERT_TRUE(context->save());
    LogCapture log;
    auto& screen = open(photo);
    QTest::mouseClick(screen.infoButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.showingExifData());
    kiplo::testing::pumpEvents();
    // The limit costs the one entry that breaks it; the "{Exif}" entry beside it stays in use.
    EXPECT_TRUE(log.contains("EXIF entry FilmRollCustomData nests deeper than 64 levels; left out"));
    bool apertureShown = false;
    for (const QLabel* label : screen.findChildren<QLabel*>())
        apertureShown = apertureShown || label->text().contains("f/1.8");
    EXPECT_TRUE(apertureShown) << "the rest of the record still reads";
}

TEST_F(PhotoDetailTest, QuittingWithTheExifSheetOpenTakesTheSheetAlong)
{
    // The gallery reads its photos from the store, so the record is saved there before the window
    // opens.
    storedPhoto(true, withExif({{"FNumber", 2.8}}));
    // The window with the gallery, its pager and the sheet is closed and destroyed as the
    // application ends.
    QPointer<ExifDataView> sheet;
    QPointer<PhotoDetailView> screen;
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        GalleryView* gallery = galleryButtonTapped(window->navigator(), [] {});
        ASSERT_TRUE(gallery);
        kiplo::testing::pumpEvents();
        // Guards the front() below, which must not be called on an empty list.
        ASSERT_FALSE(gallery->filteredPhotos().empty());
        gallery->openPhoto(gallery->filteredPhotos().front());
        kiplo::testing::pumpEvents();
        ASSERT_TRUE(gallery->pager() && gallery->pager()->detail());
        screen = gallery->pager()->detail();
        QTest::mouseClick(screen->infoButton(), Qt::LeftButton);
        sheet = screen->exifSheet();
        ASSERT_TRUE(sheet);
        // Closed first, then destroyed as the block ends, in the order of a real quit.
        window->close();
    }
    // Checked before events are pumped again: the screen and its sheet must go with the window
    // itself and not wait for a later turn of the loop.
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(sheet.isNull());
    kiplo::testing::pumpEvents();
}

TEST_F(PhotoDetailTest, FilmButtonOpensThePrintStudioOnTheUprightOriginal)
{
    std::vector<QSize> pictures;
    std::function<void()> closeStudio;
    // Stands in for the studio with a plain widget, noting the size of the picture it is given and
    // keeping the callback that closes it.
    setPrintStudioFactory([&](const gpu::PlatformImage& picture, std::function<void()> dismiss) {
        pictures.push_back(picture.bitmap().size());
        closeStudio = dismiss;
        return new QWidget;
    });
    auto photo = storedPhoto();
    auto& screen = open(photo);
    QTest::mouseClick(screen.filmButton(), Qt::LeftButton);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen.showingRandomPhotoPrint(); }));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], QSize(320, 240));
    // The cover spans the whole window, not just the area of the detail screen.
    EXPECT_EQ(screen.printCover()->geometry(), screen.window()->rect());
    closeStudio();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.showingRandomPhotoPrint());

    // An original that cannot be read opens nothing.
    ImageFileManager::shared().deleteFiles(photo->originalFileName());
    screen.openPrintStudio();
    settleWorkers();
    EXPECT_FALSE(screen.showingRandomPhotoPrint());
    // Still one picture: the studio was not even made for the unreadable original.
    EXPECT_EQ(pictures.size(), 1u);
}

TEST_F(PhotoDetailTest, TheFilmButtonShowsThePrintStudioOverTheWindowUntilItCloses)
{
    auto& screen = open(storedPhoto());
    screen.openPrintStudio();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen.showingRandomPhotoPrint(); }));
    // The cast gives null for a cover of another type, so this also shows that the real studio
    // opened.
    auto* studio = qobject_cast<RandomPhotoPrintView*>(screen.printCover());
    ASSERT_TRUE(studio);
    EXPECT_TRUE(studio->hasInputImage());
    EXPECT_EQ(studio->parentWidget(), screen.window());
    // The studio starts its first batch on its own worker: let it finish inside this test.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !studio->viewModel().isProcessing.value(); },
                                          std::chrono::seconds(120)));
    studio->dismiss();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.showingRandomPhotoPrint());
}

TEST_F(PhotoDetailTest, ANarrowWindowStacksThePanelUnderThePreview)
{
    auto& screen = open(storedPhoto());
    EXPECT_FALSE(screen.isStacked());
    screen.resize(390, 844);
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(screen.isStacked());
    EXPECT_GE(screen.preview()->width(), 390);
    // The close button sits inside the panel, so its position is mapped to the screen before it is
    // compared with the preview's lower edge.
    EXPECT_LT(screen.preview()->geometry().bottom(), screen.closeButton()->mapTo(&screen, QPoint(0, 0)).y());
}

TEST(ShareFiles, LeftoversGoAtStartAndNewFilesAreTheUsersOnly)
{
    const QDir temporary(Paths::temporary());
    const QString single = temporary.filePath("Kiplo_1234.jpg");
    // The result is an error, so false means that the file was written. Writing the same path
    // again has to report one and leave the first content alone.
    ASSERT_FALSE(writePrivateFile(single, "jpeg"));
    EXPECT_EQ(QFileInfo(single).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(writePrivateFile(single, "again")) << "an existing file is never overwritten";
    // Leftovers come as single files and as folders with files in them, and both have to go.
    ASSERT_TRUE(QDir().mkpath(temporary.filePath("KiploShare_ABC")));
    ASSERT_FALSE(writePrivateFile(temporary.filePath("KiploShare_ABC/Kiplo_1.jpg"), "jpeg"));
    // Lacks the share prefixes, so the clean-up must leave it; comparing the whole folder listing
    // proves both halves at once.
    ASSERT_FALSE(writePrivateFile(temporary.filePath("other.jpg"), "keep"));
    removeLeftoverShareFiles();
    EXPECT_EQ(temporary.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"other.jpg"});
}

TEST(ExifSheetLayout, TwoColumnsInAWideSheetStackedInANarrowOne)
{
    // This record is never stored: the sheet needs only the object.
    auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
    photo->setExifDictionary(withExif({{"FNumber", 1.8}}));
    ExifDataView sheet(photo);
    kiplo::testing::showAtPhoneSize(&sheet, QSize(1000, 700));
    EXPECT_FALSE(sheet.stacksColumns());
    sheet.resize(390, 700);
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(sheet.stacksColumns());
    // Every section fits inside the sheet.
    for (auto* section : sheet.findChildren<WideExifSection*>()) {
        // Sections can be nested in other widgets, so their corners are mapped to the sheet before
        // they are compared with its edges.
        const QRect r(section->mapTo(&sheet, QPoint(0, 0)), section->size());
        EXPECT_GE(r.left(), 0) << section->title().toStdString();
        EXPECT_LE(r.right(), 390) << section->title().toStdString();
    }
}
