// The result screen as a person uses it: the hashtag text built from the selected film, the tag
// shown and copied by a click with its timings, the Korean notice, a save that makes the album
// first and keeps the metadata given with the photo, a refused save shown as an alert, a share
// without a photo, and the close back to the camera.
#include "capture/PhotoLibraryWriter.h"
#include "capture/screens/ResultViewController.h"
#include "core/film/FilterSettings.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Bundle.h"
#include "platform/Haptics.h"
#include "platform/Permissions.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using kiplo::testing::advance;
using kiplo::testing::runMainQueue;

namespace {

// Shows a real ResultViewController in a window and works it with clicks, reading back what it
// holds, what it paints and what reaches the clipboard and the photo library. Shown owns the
// screen of a test; the tests about exact timings install a manual scheduler before it, so that
// advance moves the clock by known steps. Film, permission, language and library are shared state,
// so a test that depends on one sets it before the step that reads it.
constexpr QSize kWindow(390, 640);

// Green at 160 is what the painted checks look for: it tells the photo from the black around it
// and from the red photo that replaces it.
gpu::PlatformImage photo()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 60));
    return gpu::PlatformImage(image);
}

// Owns the screen through a QPointer, so a test may delete the screen itself: the pointer then
// turns null and the destructor deletes nothing.
struct Shown {
    QPointer<ResultViewController> screen = new ResultViewController();
    // EXPECT, since a fatal ASSERT returns from its function and cannot be used in a constructor.
    Shown() { EXPECT_TRUE(kiplo::testing::showWindow(screen, kWindow)); }
    ~Shown() { delete screen.data(); }
    void click(QAbstractButton* button)
    {
        // The click goes to the screen at the button's centre, not to the button, so the point is
        // mapped up from the button's own coordinates.
        kiplo::testing::click(screen, button->mapTo(screen.data(), button->rect().center()));
    }
};

} // namespace

// The film is set before the screen is made, because the text is built at the first layout; a
// change of film followed by another layout must leave it alone.
TEST(ResultViewControllerTest, TheHashtagTextStartsWithTheFilmOfTheFirstLayout)
{
    EXPECT_EQ(std::string(ResultViewController::kTagText).size(), 235u);
    struct Case {
        const char* file;
        const char* prefix;
    };
    // The prefix takes the file name without its extension. A name without a dot stays whole, and
    // for .hidden.png the leading dot is dropped too, which leaves hidden.
    for (const Case& c : {Case{"KD Gold 200.jpg", "#KIPLO (KD Gold 200) "}, Case{"Nature", "#KIPLO (Nature) "},
                          Case{".hidden.png", "#KIPLO (hidden) "}}) {
        SCOPED_TRACE(c.file);
        FilterSettings::shared().setFilterName(c.file);
        Shown shown;
        EXPECT_EQ(shown.screen->tagString(), std::string(c.prefix) + ResultViewController::kTagText);
        // Built once: a later film does not change it.
        FilterSettings::shared().setFilterName("FJ C200.jpg");
        // The new size brings another layout, the moment at which a rebuilt text would name FJ
        // C200.
        shown.screen->resize(400, 700);
        EXPECT_EQ(shown.screen->tagString(), std::string(c.prefix) + ResultViewController::kTagText);
    }
}

// Follows the sequence on the manual clock: tap at 0, the full tag until the notice replaces it by
// 2.0 s, everything hidden at 4.0 s.
TEST(ResultViewControllerTest, TheTagIsShownCopiedAndHiddenOnItsTimings)
{
    // Declared before the screen, so it is in place when the screen first schedules something and
    // outlives it.
    const auto scheduler = kiplo::testing::useManualScheduler();
    auto haptics = kiplo::testing::recordHaptics();
    FilterSettings::shared().setFilterName("KD Gold 200.jpg");
    Shown shown;
    shown.screen->showResult(photo());
    ResultViewController& s = *shown.screen;
    const QString tag = QString::fromStdString(s.tagString());
    shown.click(s.tagButton());
    EXPECT_TRUE(s.isTagShown());
    EXPECT_EQ(s.tagText(), tag);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tag);
    EXPECT_DOUBLE_EQ(s.imageAlpha(), 0.3);
    // A tap while the text shows does nothing.
    QGuiApplication::clipboard()->setText("something else");
    // Puts the second tap at 1.0 s, while the tag still shows. A tap that copied again would
    // overwrite the clipboard, and one that restarted the sequence would delay the notice past 2.0
    // s.
    advance(1.0);
    shown.click(s.tagButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "something else");
    advance(1.0);
    EXPECT_EQ(s.tagText(), ResultViewController::copiedNotice());
    EXPECT_EQ(s.tagText(), "\n\nThe tag has been copied\nPaste when sharing photos!");
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    shown.click(s.copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s.tagText()) << "copy takes the shown text";
    // 2.0 + 1.9 = 3.9 s, just short of the end; the next 0.1 brings it to 4.0.
    advance(1.9);
    EXPECT_TRUE(s.isTagShown());
    advance(0.1);
    EXPECT_FALSE(s.isTagShown());
    EXPECT_DOUBLE_EQ(s.imageAlpha(), 1);
    // Looks at the text's own alpha too, since isTagShown and the picture's alpha do not prove
    // that the text has gone.
    EXPECT_EQ(alpha(shown.screen->findChild<QWidget*>("tagText")), 0);
    // Four seconds after the first tap the sequence can start again.
    shown.click(s.tagButton());
    EXPECT_TRUE(s.isTagShown());
    EXPECT_EQ(s.tagText(), tag);
    // Runs the second sequence to its end; it gives one more light impact, so the count goes from
    // 1 to 2.
    advance(4.0);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 2);
}

TEST(ResultViewControllerTest, KoreanSpeakersGetTheKoreanNotice)
{
    const auto scheduler = kiplo::testing::useManualScheduler();
    for (const char* language : {"ko-KR", "ko", "en-US"}) {
        SCOPED_TRACE(language);
        Locale::setPreferredLanguagesForTesting({language});
        Shown shown;
        shown.screen->showTag();
        advance(2.0);
        // Plain ko is expected to get the English notice, like en-US: the region counts here, not
        // just the language.
        const bool korean = std::string(language) == "ko-KR";
        EXPECT_EQ(shown.screen->tagText(), korean ? "\n\n태그가 복사 되었습니다\n사진 공유 할 때 붙여 넣으세요!"
                                                  : "\n\nThe tag has been copied\nPaste when sharing photos!");
        // Lets the rest of the four seconds pass, so the sequence has ended before the next
        // language's screen is made.
        advance(2.0);
    }
}

TEST(ResultViewControllerTest, SaveMakesTheAlbumFirstAndKeepsTheGivenMetadata)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    // Without this check a left-over album would let the test pass even if the save made none.
    ASSERT_FALSE(media::PhotoLibrary::shared().fetchAlbum("KIPLO")) << "no album before the tap";
    Shown shown;
    media::ImageProperties metadata;
    metadata.dictionaries["{TIFF}"]["Make"] = media::MetadataValue(std::string("Kiplo"));
    shown.screen->showResult(photo(), metadata);
    shown.click(shown.screen->saveButton());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return shown.screen->savedNotice() != nullptr; }));
    const auto album = media::PhotoLibrary::shared().fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    const auto assets = media::PhotoLibrary::shared().fetchAssets(album->localIdentifier);
    ASSERT_EQ(assets.size(), 1u);
    const auto stored = media::ImageMetadata::read(assets[0].filePath);
    ASSERT_TRUE(stored);
    const auto* tiff = stored->dictionary("{TIFF}");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->at("Make").describe(), "Kiplo");
    // The notice: black at half opacity over the screen, gone 1.7 s after it came.
    const QImage painted = kiplo::testing::paintedWindow(shown.screen);
    EXPECT_LT(kiplo::testing::meanColor(painted, QRect(5, 5, 10, 10)).luma(), 5);
    QPointer<QWidget> notice = shown.screen->savedNotice();
    // No manual scheduler in this test, so the 1.7 s really pass; four seconds leave room for a
    // slow machine.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return notice.isNull(); }, std::chrono::seconds(4)));

    // Another photo shown without metadata keeps none of the first one's.
    shown.screen->showResult(photo());
    shown.screen->saveImage();
    ASSERT_TRUE(kiplo::testing::pumpUntil(
        [&] { return media::PhotoLibrary::shared().fetchAssets(album->localIdentifier).size() == 2; }));
    // Relies on newest first: with the order turned round, front would be the first photo, whose
    // Make is Kiplo, and the check below would fail.
    const auto newest = media::PhotoLibrary::shared().fetchAssets(album->localIdentifier).front();
    const auto second = media::ImageMetadata::read(newest.filePath);
    ASSERT_TRUE(second);
    const auto* secondTiff = second->dictionary("{TIFF}");
    // Three outcomes pass: no {TIFF} dictionary, one without Make, or a Make other than Kiplo. The
    // file may therefore carry TIFF tags of its own.
    EXPECT_TRUE(!secondTiff || !secondTiff->count("Make") || secondTiff->at("Make").describe() != "Kiplo");
}

TEST(ResultViewControllerTest, ARefusedSaveShowsAnAlertAndNoNotice)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    Shown shown;
    shown.screen->showResult(photo());
    shown.click(shown.screen->saveButton());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return shown.screen->alert() != nullptr; }));
    EXPECT_EQ(shown.screen->alert()->title(), "Error");
    // The message only has to be there; its wording is left open.
    EXPECT_FALSE(shown.screen->alert()->message().isEmpty());
    EXPECT_EQ(shown.screen->savedNotice(), nullptr);
}

TEST(ResultViewControllerTest, WithoutAPhotoShareAndSaveDoNothing)
{
    Shown shown;
    shown.click(shown.screen->shareButton());
    shown.click(shown.screen->saveButton());
    // Gives a sheet, notice or alert that was merely queued the chance to appear, so that the null
    // checks mean something.
    kiplo::testing::pumpEvents();
    EXPECT_EQ(shown.screen->findChild<ShareSheet*>(), nullptr);
    EXPECT_EQ(shown.screen->savedNotice(), nullptr);
    EXPECT_EQ(shown.screen->alert(), nullptr);
    // With a photo the sheet opens on it.
    shown.screen->showResult(photo());
    shown.click(shown.screen->shareButton());
    auto* sheet = shown.screen->findChild<ShareSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->item().kind(), ShareItem::Kind::image);
    sheet->reject();
}

TEST(ResultViewControllerTest, CloseResumesTheCameraAndClearsThePhoto)
{
    int resumed = 0;
    Shown shown;
    shown.screen->closed = [&resumed] { ++resumed; };
    EXPECT_EQ(ResultViewController::current(), shown.screen.data());
    shown.screen->showResult(photo());
    // The patch lies inside the fitted photo, which covers y 190 to 450, so it turns from green to
    // black when close clears the photo.
    EXPECT_GT(kiplo::testing::meanColor(kiplo::testing::paintedWindow(shown.screen), QRect(190, 300, 10, 10)).g, 120);
    shown.click(shown.screen->closeButton());
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(shown.screen->image().isNull());
    EXPECT_LT(kiplo::testing::meanColor(kiplo::testing::paintedWindow(shown.screen), QRect(190, 300, 10, 10)).luma(), 5);
    delete shown.screen.data();
    EXPECT_EQ(ResultViewController::current(), nullptr);
}

TEST(ResultViewControllerTest, TheSavedNoticeFadesAt1Point5AndGoesAt1Point7Seconds)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    const auto scheduler = kiplo::testing::useManualScheduler();
    Shown shown;
    const gpu::PlatformImage shownPhoto = photo();
    shown.screen->showResult(shownPhoto);
    shown.screen->saveImage();
    // The library answers on the main queue; the clock stands still meanwhile.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        runMainQueue();
        return shown.screen->savedNotice() != nullptr;
    }));
    EXPECT_EQ(shown.screen->imageData(), shownPhoto.jpegData(0.99)) << "the photo as JPEG 0.99";
    QPointer<QWidget> notice = shown.screen->savedNotice();
    // The steps stand on both sides of the two limits: 1.49 s is before the fade, 1.51 within it,
    // 1.69 just before the removal and 1.71 after it.
    advance(1.49);
    kiplo::testing::pumpEvents();
    ASSERT_TRUE(notice);
    EXPECT_EQ(alpha(notice), 1);
    advance(0.02);
    // Fading now (over 0.2 s of the animation clock).
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return notice && alpha(notice) < 1; }));
    advance(0.18);
    kiplo::testing::pumpEvents();
    ASSERT_TRUE(notice) << "still there just before 1.7 s";
    advance(0.02);
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return notice.isNull(); }));
}

TEST(ResultViewControllerTest, ThePhotoIsPaintedFittedDimmedWhileTheTagShowsAndReplacedByTheNext)
{
    const auto scheduler = kiplo::testing::useManualScheduler();
    Shown shown;
    ResultViewController& s = *shown.screen;
    s.showResult(photo()); // 120 × 80 green, fitted to the width: 390 × 260 in the middle
    // The fitted photo covers y 190 to 450: middle (290 to 350) lies well inside it, above (100 to
    // 160) fully outside.
    const QRect middle(145, 290, 100, 60), above(145, 100, 100, 60);
    auto greenAt = [&](QRect r) { return kiplo::testing::meanColor(kiplo::testing::paintedWindow(&s), r).g; };
    EXPECT_NEAR(greenAt(middle), 160, 8);
    EXPECT_LT(greenAt(above), 40) << "not beyond the fitted photo";
    shown.click(s.tagButton());
    // The photo at 0.3 under the tag's white text.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return greenAt(middle) < 0.6 * 160; })) << "dimmed while the tag shows";
    advance(4.0);
    EXPECT_FALSE(s.isTagShown());
    EXPECT_NEAR(greenAt(middle), 160, 8);
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 30));
    s.showResult(gpu::PlatformImage(red));
    const kiplo::testing::MeanColor next = kiplo::testing::meanColor(kiplo::testing::paintedWindow(&s), middle);
    EXPECT_NEAR(next.r, 200, 8) << "the next photo, not the last one kept";
    EXPECT_LT(next.g, 45);
}
