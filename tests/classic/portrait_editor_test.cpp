// The portrait editor: its edit panel (strengths, preview crop, notices, the held picture, film
// swipes, save answers) and its screen (loading, tabs, the original's save, close), over fake
// camera.
#include "classic/portrait/PortraitEditView.h"
#include "classic/portrait/PortraitViewController.h"

#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "effects/FilmProcessing.h"
#include "film/FilmSeriesView.h"
#include "film/PortraitFilmPanel.h"
#include "gpu/ImageView.h"
#include "ui/controls/EditMenuButton.h"
#include "core/location/LocationUpdateManager.h"
#include "gpu/PlatformImage.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "classic_test_support.h"

using namespace kiplo;
using kiplo::classic::testing::runUntil;

namespace {

// A gradient with a skin-coloured block in its middle third. At 480 by 360 the block starts at
// (160, 90) and measures 160 by 180, so it lies inside the white band of the default matte once
// both are brought to the same size.
gpu::PlatformImage photo(int w = 480, int h = 360)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(200, 60, 40));
    g.setColorAt(1, QColor(40, 90, 220));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(w / 3, h / 4, w / 3, h / 2), QColor(240, 200, 170));
    return gpu::PlatformImage(image);
}

// White on the person (the middle third), black on the background.
gpu::Image matte(int w = 240, int h = 180)
{
    // Half the default photo's width and height, so the proportions agree. The white band runs
    // from x 80 to 160, the same third of the width as the block in photo(). Tests with another
    // photo size pass a matte of matching proportions.
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter p(&image);
    p.fillRect(QRect(w / 3, 0, w / 3, h), Qt::white);
    return gpu::Image::fromQImage(image, true).unpremultiplied();
}

QByteArray jpegBytes()
{
    // The buffer writes straight into `bytes` and must be open for writing before save() can
    // encode into it. The result is a real JPEG, which the library save needs in order to succeed.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo(64, 48).bitmap().save(&buffer, "JPG");
    return bytes;
}

Location at(double latitude, double longitude)
{
    Location l;
    l.coordinate = {latitude, longitude};
    return l;
}

// The camera as the editor sees it.
struct FakeCamera final : PortraitCamera {
    // Size 0 has no crop, so previews stay uncut unless a test chooses another size before a
    // render.
    int size = 0;
    int orientation = 1;
    // Empty until a test fills it, which stands for a camera that has taken no portrait shot.
    std::optional<PortraitShot> shot;
    struct Save {
        gpu::Image image;
        int orientation;
        PortraitSaveDone done;
    };
    // Each request is kept together with its unanswered callback. The test decides when to call
    // `done`, and can look at the panel before the save path has replied.
    std::vector<Save> saves;

    int screenSize() const override { return size; }
    int deviceOrientation() const override { return orientation; }
    std::optional<PortraitShot> lastPortraitShot() const override { return shot; }
    void saveEditedPortrait(const gpu::Image& image, int o, PortraitSaveDone done) override
    {
        saves.push_back({image, o, std::move(done)});
    }
};

// A film panel stand-in that steps to named films.
struct FakeFilmPanel : FilterViewControllerPortrait::Panel {
    // Both names carry an extension on purpose, so that the notice can be seen to drop it.
    std::string next = "KD Gold 200.jpg";
    std::string previous = "Nature.png";
    int steps = 0;
    void reloadFilmGrid() override {}
    void selectNextFilm() override
    {
        // Counts the step and then writes the film through the shared setter, the same one the
        // edit panel observes. A step therefore also makes an open panel render again.
        ++steps;
        FilterViewControllerPortrait::setFilterName(next);
    }
    void selectPreviousFilm() override
    {
        ++steps;
        FilterViewControllerPortrait::setFilterName(previous);
    }
};

class PortraitPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the view exists, since the dials start their build delay when they are
        // created.
        kiplo::testing::useManualScheduler();
    }
    void TearDown() override
    {
        // Does nothing when the test has already reset the view itself.
        view.reset();
    }
    // A panel with `photo` handed over, its preview asked for and the 0.5 s step run.
    void open(const gpu::PlatformImage& p = photo(), const gpu::Image& m = matte())
    {
        // The camera is passed at construction, so a test that wants none, or a different screen
        // size for the first render, changes `camera` before calling open().
        view = std::make_unique<PortraitEditView>(camera);
        view->resize(844, 390);
        view->setup();
        // The dials need their strips before the stored strengths reach them; a dial that has not
        // been built ignores changeFromValue().
        kiplo::testing::advance(PortraitDial::kBuildDelay);
        view->setPortraitImage(p, m);
        // The photo is prepared outside the manual clock, so this waits for real until a preview
        // is asked for. A failed assertion here leaves open() but not the calling test, which then
        // goes on without a preview.
        ASSERT_TRUE(runUntil([&] { return view->previewsRequested() > 0; }));
        // After the settle step the dials stand at the stored strengths, so tests can compare
        // their indices right away.
        kiplo::testing::advance(PortraitEditView::kHandOverSettle);
    }
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    std::unique_ptr<PortraitEditView> view;
};

TEST(PortraitPreviewCrop, EachScreenRatioCutsThePreviewAsTheCameraShowsIt)
{
    struct Case {
        int screenSize;
        bool landscape;
        std::optional<gpu::Rect> crop;
    };
    // The crops are fractions of the preview. Size 2 in portrait keeps the middle 0.75 of the
    // height, which turns 3:4 into a square, and landscape cuts the width instead. Size 1 cuts the
    // other side for the same pose. Sizes 0, 7 and -1 have no entry and give no crop.
    for (const Case& c : {Case{2, false, gpu::Rect{0, 0.125, 1, 0.75}}, Case{2, true, gpu::Rect{0.125, 0, 0.75, 1}},
                          Case{1, true, gpu::Rect{0, 0.125, 1, 0.75}}, Case{1, false, gpu::Rect{0.125, 0, 0.75, 1}},
                          Case{3, false, gpu::Rect{0.056, 0, 0.89, 1}}, Case{3, true, gpu::Rect{0, 0.056, 1, 0.89}},
                          Case{0, false, std::nullopt}, Case{7, true, std::nullopt}, Case{-1, false, std::nullopt}}) {
        SCOPED_TRACE(c.screenSize);
        EXPECT_EQ(portraitPreviewCrop(c.screenSize, c.landscape), c.crop);
    }
}

TEST_F(PortraitPanelTest, ThePreviewIs1200WideAndCutToTheCameraRatio)
{
    // Set before open(), whose first render already uses it.
    camera->size = 2;
    open(photo(300, 400), matte(150, 200));
    ASSERT_TRUE(view->previewPortraitImage);
    // The 300 by 400 photo is scaled up four times, to 1200 by 1600. The preview width is fixed,
    // even for a photo smaller than that.
    EXPECT_EQ(view->previewPortraitImage->pixelWidth(), 1200);
    EXPECT_EQ(view->previewPortraitImage->pixelHeight(), 1600);
    // A 3:4 portrait preview cut to its middle square.
    ASSERT_TRUE(view->lastPreview());
    // Size 2 in portrait keeps 0.75 of the height, and 1600 * 0.75 is 1200.
    EXPECT_EQ(view->lastPreview()->pixelWidth(), 1200);
    EXPECT_EQ(view->lastPreview()->pixelHeight(), 1200);
    camera->size = 7;
    // The screen size is read again at each render, so the uncut 1600 comes back without a new
    // photo being handed over.
    view->renderPreview();
    EXPECT_EQ(view->lastPreview()->pixelHeight(), 1600);
    // The full-size photo stays for the save.
    EXPECT_EQ(view->originImage->pixelWidth(), 300);
}

TEST_F(PortraitPanelTest, FirstUseStoresTheThreeStrengthsAndTheDialsFollowThemOnceThePhotoIsIn)
{
    open();
    // The store starts empty here. Opening the panel must write 0.5 under each of the three keys,
    // not just use it in memory.
    UserDefaults& d = UserDefaults::standard();
    for (const char* key : {"saveKey_apeture", "saveKey_blend", "saveKey_beauty"})
        EXPECT_EQ(d.optionalDouble(key), 0.5) << key;
    // A dial has items 0 to 20, so 0.5 is item 10. On the lens dial that item reads "f 11.0",
    // because its scale runs down from 21 to 1.
    EXPECT_EQ(view->apetureSlider->currentIndex, 10);
    EXPECT_EQ(view->blendSlider->currentIndex, 10);
    EXPECT_EQ(view->beautySlider->currentIndex, 10);
    EXPECT_EQ(view->beautySlider->sliderMode, "beauty");
    EXPECT_EQ(view->apetureSlider->label()->text(), "f 11.0");
}

TEST_F(PortraitPanelTest, StoredStrengthsThatAreNoNumbersOrOutOfRangeReadSafely)
{
    // Stored before open(), because setup() is where the panel reads them. The text falls back to
    // 0.5, 1.7 is clamped to 1, and 0.52 is in range and kept although it lies between two items.
    UserDefaults& d = UserDefaults::standard();
    d.set("saveKey_apeture", Value(std::string("wide")));
    d.set("saveKey_blend", Value(1.7));
    d.set("saveKey_beauty", Value(0.52));
    open();
    EXPECT_FLOAT_EQ(view->effectIntensity, 0.5f);
    EXPECT_FLOAT_EQ(view->blendIntensity, 1.0f);
    EXPECT_FLOAT_EQ(view->beautyIntensity, 0.52f);
    // The text stays stored until a dial writes.
    EXPECT_EQ(d.string("saveKey_apeture"), "wide");
    // A value on no item leaves its dial where it was; the render uses it as stored.
    EXPECT_EQ(view->beautySlider->currentIndex, -1);
    // The clamped 1.0 is the last item, so this dial does move, unlike the one at 0.52.
    EXPECT_EQ(view->blendSlider->currentIndex, 20);
    // Below the range: clamped to 0.
    d.set("saveKey_beauty", Value(-0.3));
    // A second panel is enough for this check, since the strengths are read in setup() and need
    // neither a photo nor built dials.
    PortraitEditView again(camera);
    again.setup();
    EXPECT_FLOAT_EQ(again.beautyIntensity, 0.0f);
}

TEST_F(PortraitPanelTest, EachDialStoresItsStrengthAndNamesItInSinglePrecisionPercent)
{
    open();
    struct Seen {
        QString text;
        int previewsBefore;
    };
    // Recording the preview count at the moment of each notice shows whether the notice came
    // before or after the render it belongs to.
    std::vector<Seen> seen;
    // The callback refers to locals of this test, so the panel must not show a notice once the
    // test body has ended.
    view->noticeShown = [&](const QString& text, bool highlight) {
        EXPECT_FALSE(highlight);
        seen.push_back({text, view->previewsRequested()});
    };
    const int start = view->previewsRequested();
    view->apetureSlider->selectIndex(7);
    view->blendSlider->selectIndex(14);
    view->beautySlider->selectIndex(19);
    // Item n stands for n / 20: 7 is 0.35, 14 is 0.70 and 19 is 0.95, which gives the percentages
    // below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "LENS EFFECT 35%");
    EXPECT_EQ(seen[1].text, "FILM EFFECT 70%");
    EXPECT_EQ(seen[2].text, "BEAUTY 95%");
    // The lens notice comes before its render, the other two after theirs.
    EXPECT_EQ(seen[0].previewsBefore, start);
    // The lens render has raised the count to start + 1 by now and the film render to start + 2
    // before its own notice. Beauty adds one more and then shows its text.
    EXPECT_EQ(seen[1].previewsBefore, start + 2);
    EXPECT_EQ(seen[2].previewsBefore, start + 3);
    UserDefaults& d = UserDefaults::standard();
    // Compared in single precision, because the dials report floats. The exact double in the store
    // is not fixed by this test.
    EXPECT_FLOAT_EQ(float(*d.optionalDouble("saveKey_apeture")), PortraitDial::valueOf(7));
    EXPECT_FLOAT_EQ(float(*d.optionalDouble("saveKey_blend")), PortraitDial::valueOf(14));
    EXPECT_FLOAT_EQ(float(*d.optionalDouble("saveKey_beauty")), PortraitDial::valueOf(19));
    EXPECT_FLOAT_EQ(view->effectIntensity, PortraitDial::valueOf(7));
    // The two ends of the scale must read as plain 0% and 100%.
    view->apetureSlider->selectIndex(0);
    EXPECT_EQ(view->noticeText(), "LENS EFFECT 0%");
    view->apetureSlider->selectIndex(20);
    EXPECT_EQ(view->noticeText(), "LENS EFFECT 100%");
}

TEST_F(PortraitPanelTest, ASecondNoticeRestartsTheBoxAndItFadesOutOneAndAHalfSecondsLater)
{
    open();
    // Starts the time line used below: the second notice follows at 1.0 s, so its own one and a
    // half seconds end at 2.5 s.
    view->showNotice("one", false);
    kiplo::testing::advance(0.2);
    EXPECT_DOUBLE_EQ(view->noticeAlpha(), 1.0);
    kiplo::testing::advance(0.8);
    view->showNotice("two", true);
    // Even a box that is fully visible starts again from nothing, so a change of text shows as a
    // new notice.
    EXPECT_DOUBLE_EQ(view->noticeAlpha(), 0.0); // blanked, then faded in again
    EXPECT_EQ(view->noticeLabel->text(), "two");
    EXPECT_TRUE(view->noticeHighlighted());
    kiplo::testing::advance(0.2);
    EXPECT_DOUBLE_EQ(view->noticeAlpha(), 1.0);
    // 2.4 s after the first: still shown (its timer was replaced).
    kiplo::testing::advance(1.2);
    EXPECT_DOUBLE_EQ(view->noticeAlpha(), 1.0);
    // From 2.5 s it fades over 0.3 s.
    kiplo::testing::advance(0.15);
    // The clock is at 2.55 s, just 0.05 s into the fade, so the alpha has to lie strictly between
    // the two ends.
    EXPECT_GT(view->noticeAlpha(), 0.0);
    EXPECT_LT(view->noticeAlpha(), 1.0);
    // Reaches 2.85 s, past the end of the fade at 2.8 s.
    kiplo::testing::advance(0.3);
    EXPECT_DOUBLE_EQ(view->noticeAlpha(), 0.0);
}

TEST_F(PortraitPanelTest, FlicksStepThePortraitFilmAndNameItWithoutItsExtension)
{
    open();
    int notices = 0;
    view->noticeShown = [&](const QString&, bool) { ++notices; };
    // No film panel: nothing.
    view->handleGesture(true);
    // With no panel registered there is no film to step to, and the gesture must not name the
    // current film either.
    EXPECT_EQ(notices, 0);
    FakeFilmPanel panel;
    // Registered by plain pointer to a local, so it has to be cleared again before this test
    // returns.
    FilterViewControllerPortrait::setInstance(&panel);
    ASSERT_TRUE(kiplo::testing::showWindow(view.get(), QSize(844, 390)));
    // A flick to the left over the picture: the next film.
    kiplo::testing::drag(view.get(), QPoint(400, 200), QPoint(200, 205), 4, 10);
    // The drag arrives as several moves but counts as one flick, so the film advances by a single
    // step.
    EXPECT_EQ(panel.steps, 1);
    // "KD Gold 200.jpg" is shown without ".jpg", while the stored film name keeps it.
    EXPECT_EQ(view->noticeText(), "KD Gold 200");
    // → and ← on the picture, which has the focus now.
    kiplo::testing::key(view.get(), Qt::Key_Left);
    EXPECT_EQ(view->noticeText(), "Nature");
    // An empty name shows nothing.
    panel.next.clear();
    // The earlier steps raised the counter, so it starts again from zero. The film still changes
    // to the empty name, but there is nothing to show for it.
    notices = 0;
    view->handleGesture(true);
    EXPECT_EQ(notices, 0);
    FilterViewControllerPortrait::clearInstance(&panel);
}

TEST_F(PortraitPanelTest, HoldingThePictureShowsTheUntouchedPhotoUntilReleasedOrCancelled)
{
    open();
    ASSERT_TRUE(kiplo::testing::showWindow(view.get(), QSize(844, 390)));
    ASSERT_NE(view->originImageView, nullptr);
    // The untouched photo already lies ready but transparent, so holding just swaps two alphas and
    // renders nothing.
    EXPECT_EQ(alpha(view->originImageView), 0);
    kiplo::testing::press(view.get(), QPoint(300, 200));
    kiplo::testing::advance(0.19);
    EXPECT_EQ(alpha(view->originImageView), 0);
    kiplo::testing::advance(0.02);
    // The press counts as a hold from 0.2 s on: 0.19 s was too early and 0.21 s is enough.
    EXPECT_EQ(alpha(view->originImageView), 1);
    EXPECT_EQ(alpha(view->renderImageView), 0);
    kiplo::testing::release(view.get(), QPoint(300, 200));
    EXPECT_EQ(alpha(view->originImageView), 0);
    EXPECT_EQ(alpha(view->renderImageView), 1);
    // Held again, then the system takes the press away: the render shows again.
    kiplo::testing::press(view.get(), QPoint(300, 200));
    // Well past the 0.2 s limit, so the photo is showing again before the press is taken away.
    kiplo::testing::advance(0.25);
    EXPECT_EQ(alpha(view->originImageView), 1);
    view->mainWrapper->hide();
    // No release has been sent this time. The render must come back all the same, or the untouched
    // photo would stay on screen with no finger holding it.
    EXPECT_EQ(alpha(view->originImageView), 0);
    EXPECT_EQ(alpha(view->renderImageView), 1);
}

TEST_F(PortraitPanelTest, SaveHandsTheFullSizeRenderOverWithThePoseOfNowAndShowsTheAnswer)
{
    // The save must have the photo's own 480 by 360, not the 1200 pixel width of the preview, so
    // the size tells which of the two was rendered.
    open(photo(480, 360));
    // Changed after opening, so the save passes only if it asks for the pose at that moment and
    // not one remembered earlier.
    camera->orientation = 3;
    ASSERT_TRUE(view->saveImage());
    ASSERT_EQ(camera->saves.size(), 1u);
    EXPECT_EQ(camera->saves[0].orientation, 3);
    EXPECT_EQ(camera->saves[0].image.pixelWidth(), 480);
    EXPECT_EQ(camera->saves[0].image.pixelHeight(), 360);
    // Nothing is claimed before the save path answers.
    EXPECT_NE(view->noticeText(), "SAVE COMPLEATE");

    struct Case {
        PortraitSaveOutcome answer;
        QString notice;
        QString alert;
    };
    // One case for each answer: saved shows a highlighted notice, previewed shows nothing, and
    // failed brings an alert with the message from the save path and leaves the notice alone.
    for (const Case& c : {Case{{PortraitSaveOutcome::Kind::saved, {}}, "SAVE COMPLEATE", {}},
                          Case{{PortraitSaveOutcome::Kind::previewed, {}}, {}, {}},
                          Case{{PortraitSaveOutcome::Kind::failed, "The photo could not be saved to the gallery"}, {},
                               "The photo could not be saved to the gallery"}}) {
        SCOPED_TRACE(int(c.answer.kind));
        // Puts a known, unhighlighted text in the box, so the two cases without a notice can be
        // told from one that shows something.
        view->showNotice("before", false);
        camera->saves.clear();
        ASSERT_TRUE(view->saveImage());
        ASSERT_EQ(camera->saves.size(), 1u);
        camera->saves[0].done(c.answer);
        EXPECT_EQ(view->noticeText(), c.notice.isEmpty() ? QString("before") : c.notice);
        EXPECT_EQ(view->noticeHighlighted(), !c.notice.isEmpty());
        auto* alert = view->findChild<AlertOverlay*>();
        EXPECT_EQ(alert != nullptr, !c.alert.isEmpty());
        if (alert) {
            EXPECT_EQ(alert->title(), "Save failed");
            EXPECT_EQ(alert->message(), c.alert);
            // Answers the alert and lets the resulting events run before the view is torn down.
            alert->trigger("OK");
            kiplo::testing::pumpEvents();
        }
    }
}

TEST_F(PortraitPanelTest, WithoutAPhotoOrMatteNothingRendersOrSaves)
{
    kiplo::testing::LogCapture log;
    // Built by hand because open() waits for a preview, which never comes in this test.
    view = std::make_unique<PortraitEditView>(camera);
    view->setup();
    view->renderPreview();
    // The message is matched letter for letter, so a change to its text in the panel needs the
    // same change here.
    EXPECT_TRUE(log.contains("portrainEditView originImage == nil"));
    EXPECT_FALSE(view->saveImage());
    EXPECT_TRUE(camera->saves.empty());
    // A photo without a matte: no render.
    view->setPortraitImage(photo(), gpu::Image());
    // Waits until the preparation is over. Checked earlier, the zero below could just mean that
    // the render had not been reached yet.
    ASSERT_TRUE(runUntil([&] { return !view->isPreparing(); }));
    EXPECT_EQ(view->previewsRequested(), 0);
    EXPECT_FALSE(view->saveImage());
}

TEST_F(PortraitPanelTest, WithoutACameraThePreviewIsUncutAndSaveFailsWithAnAlert)
{
    // Has to happen before open(), which hands the pointer to the panel.
    camera = nullptr;
    open(photo(300, 400), matte(150, 200));
    ASSERT_TRUE(view->lastPreview());
    EXPECT_EQ(view->lastPreview()->pixelHeight(), 1600);
    // Returns true because a photo and a matte were there to render. The failure is reported
    // through the alert, not through the return value.
    ASSERT_TRUE(view->saveImage());
    auto* alert = view->findChild<AlertOverlay*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Save failed");
    EXPECT_EQ(alert->message(), "No camera screen to save the photo through");
    alert->trigger("OK");
    kiplo::testing::pumpEvents();
}

TEST_F(PortraitPanelTest, APanelFollowsThePortraitFilmUntilCleared)
{
    open();
    // setup() registered the panel as the current one, and clear() has to undo that.
    EXPECT_EQ(PortraitEditView::instance(), view.get());
    // Whoever writes the portrait film or its opacity, the preview renders again with it.
    int previews = view->previewsRequested();
    FilterViewControllerPortrait::setFilterName("KD Gold 200.jpg");
    // The count is raised inside the comparison, so each write must cause exactly one render and
    // not a second one for the same change.
    EXPECT_EQ(view->previewsRequested(), ++previews);
    FilterViewControllerPortrait::setFilterOpacity(0.4f);
    EXPECT_EQ(view->previewsRequested(), ++previews);

    // A render without a photo logs a line but need not raise the count. The empty log is what
    // shows that a cleared panel was not even asked.
    kiplo::testing::LogCapture log;
    view->clear();
    EXPECT_EQ(PortraitEditView::instance(), nullptr);
    EXPECT_FALSE(view->originImage);
    EXPECT_EQ(view->renderImageView, nullptr);
    FilterViewControllerPortrait::setFilterName("Nature.png");
    EXPECT_EQ(view->previewsRequested(), previews);
    EXPECT_TRUE(log.lines().empty()) << "nothing asks a cleared panel to render";
    // A newer panel stays registered when an older one goes.
    auto newer = std::make_unique<PortraitEditView>(camera);
    // setup() makes the newer panel the registered one while the cleared older one still exists.
    // The older panel's destructor must not remove a registration that is no longer its own.
    newer->setup();
    view.reset();
    EXPECT_EQ(PortraitEditView::instance(), newer.get());
}

// ---- the screen

class PortraitScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiplo::testing::useManualScheduler();
        host.resize(844, 390);
        navigator = std::make_unique<Navigator>(&host);
        // A valid JPEG with a place of its own. The place differs from the one a later test gives
        // the location manager, so it is clear which of the two ends up in the saved photo.
        camera->shot = PortraitShot{jpegBytes(), "public.jpeg", at(37.5, 127.0)};
    }
    void TearDown() override
    {
        // The pointer turns null when a test has closed or deleted the editor. Otherwise the
        // editor goes here, before its navigator and while the host still exists.
        if (editor)
            delete editor.data();
        navigator.reset();
        // The location manager is shared, so a place set by one test would otherwise still be
        // there in the next.
        LocationUpdateManager::resetShared();
    }
    void open(bool handOver = true)
    {
        editor = PortraitViewController::present(*navigator, photo(), matte(), camera);
        ASSERT_TRUE(editor);
        editor->resize(844, 390);
        // Returns with the clock untouched, for tests that look at the time before the photo is
        // handed over.
        if (!handOver)
            return;
        // The three waits follow the order of the opening: the delay before the hand-over, the
        // real preparation up to the first preview request, and the step that sets the dials.
        kiplo::testing::advance(PortraitViewController::kHandOverDelay);
        ASSERT_TRUE(runUntil([&] { return editor->editView && editor->editView->previewsRequested() > 0; }));
        kiplo::testing::advance(PortraitEditView::kHandOverSettle);
    }
    // Declared before the navigator, which holds a pointer to it, so that the host is destroyed
    // after it.
    QWidget host;
    std::unique_ptr<Navigator> navigator;
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    QPointer<PortraitViewController> editor;
};

TEST_F(PortraitScreenTest, OpeningStoresTheSwitchOffAndHandsThePhotoOverAfterThreeTenths)
{
    open(false);
    EXPECT_EQ(navigator->nameOf(editor), "PortraitViewController");
    // The key must exist and hold false. A missing key would give an empty optional, which does
    // not equal false.
    EXPECT_EQ(UserDefaults::standard().optionalBool("key_portraitOriginalSave"), false);
    EXPECT_FALSE(editor->originalSaveSwitch->isChecked());
    EXPECT_EQ(editor->filterAlpha(), 0);
    EXPECT_EQ(PortraitEditView::instance(), editor->editView);
    kiplo::testing::advance(0.29);
    // At 0.29 s the hand-over is still pending. The next step crosses 0.3 s and starts the
    // preparation.
    EXPECT_FALSE(editor->editView->isPreparing());
    kiplo::testing::advance(0.02);
    ASSERT_TRUE(runUntil([&] { return editor->editView->previewsRequested() > 0; }));
    // 0.8 s after opening the dials stand at the stored strengths.
    kiplo::testing::advance(0.5);
    // 0.29 + 0.02 + 0.5 is 0.81 s, just past the moment when the dials take the stored strengths.
    EXPECT_EQ(editor->editView->apetureSlider->currentIndex, 10);
}

TEST_F(PortraitScreenTest, ClosedWithinThreeTenthsNothingIsHandedOver)
{
    open(false);
    // A guarded pointer, because closing the editor may delete the panel before the last check
    // reads it.
    QPointer<PortraitEditView> panel = editor->editView;
    kiplo::testing::advance(0.1);
    editor->touch_close();
    EXPECT_FALSE(editor->originImage);
    // Goes well past the hand-over time and then runs the queued work, so a hand-over that had not
    // been cancelled would show up below.
    kiplo::testing::advance(0.5);
    kiplo::testing::runMainQueue();
    kiplo::testing::pumpEvents();
    // The panel went without a photo; nothing was rendered.
    EXPECT_TRUE(panel.isNull() || (!panel->image && panel->previewsRequested() == 0));
    EXPECT_EQ(PortraitEditView::instance(), nullptr);
}

TEST_F(PortraitScreenTest, TheFilmTabActsOnceAndTheEffectTabWaitsForTheFade)
{
    open();
    ASSERT_TRUE(kiplo::testing::showWindow(&host, QSize(844, 390)));
    const QPoint film = editor->filterBtn->geometry().center();
    const QPoint effect = editor->effectBtn->geometry().center();
    kiplo::testing::click(editor, film);
    // The dials disappear at once, while the film view takes its time to fade in.
    EXPECT_EQ(alpha(editor->editView->apetureSlider), 0);
    // A second tap during the fade, and the effect tab during it: nothing.
    kiplo::testing::advance(0.1);
    // Calls the handler directly for the second tap, so the handler itself has to ignore it and
    // not just a blocked button.
    editor->touch_filterBtn();
    kiplo::testing::click(editor, effect);
    EXPECT_EQ(alpha(editor->editView->apetureSlider), 0);
    kiplo::testing::advance(0.2);
    // 0.3 s after the first click the fade has ended at full alpha, so neither tap in between
    // turned it round or started it again.
    EXPECT_EQ(editor->filterAlpha(), 1);
    // The film tab again at rest: nothing; the effect tab: back.
    editor->touch_filterBtn();
    EXPECT_EQ(editor->filterAlpha(), 1);
    kiplo::testing::click(editor, effect);
    EXPECT_EQ(alpha(editor->editView->apetureSlider), 1);
    kiplo::testing::advance(0.25);
    EXPECT_EQ(editor->filterAlpha(), 0);
}

// The portrait film chosen as a person chooses it: the FILM tab, the series list and a series
// film, each clicked where the window shows it. The edit panel observes the portrait film's keys
// and renders its preview again; the film panel's grid follows.
TEST_F(PortraitScreenTest, ASeriesFilmClickedOnTheFilmTabRendersThePreviewAgain)
{
    std::vector<std::string> tables; // the films the previews look up (on this thread)
    // Replaces the film table loader with one that notes each name and finds nothing. The preview
    // is still requested, and the test needs no real film tables.
    const auto previous = FilmProcessing::setTableLoader([&tables](const std::string& name) -> std::optional<gpu::Image> {
        tables.push_back(name);
        return std::nullopt;
    });
    FilterSettings::shared().setFilterName("KD Gold 200.jpg"); // the portrait film starts from it
    open();
    ASSERT_TRUE(kiplo::testing::showWindow(&host, QSize(844, 390)));
    PortraitFilmPanel* films = editor->filmPanel();
    // Cell 6 is the one that shows "KD Gold 200.jpg". Its selection proves that the portrait film
    // was taken over from the camera's film when the editor opened.
    ASSERT_TRUE(films->cellAt(6)->isSelectedStyle());
    // Clicks go to the host at the target's mapped centre, not to the widget itself, so a widget
    // that is covered or in the wrong place would fail the test.
    const auto clickShown = [&](QWidget* target) {
        kiplo::testing::click(&host, target->mapTo(&host, target->rect().center()));
    };
    clickShown(editor->filterBtn);
    kiplo::testing::advance(0.3);
    ASSERT_EQ(editor->filterAlpha(), 1);
    clickShown(films->seriesButton());
    ASSERT_FALSE(films->showsDefaultFilms());
    kiplo::testing::advance(0.3); // the series list fills in
    auto* first = dynamic_cast<FilmSeriesCell_Enhanced*>(films->seriesCollectionView()->cellAt(0));
    ASSERT_NE(first, nullptr);
    // Index 1 is used both here and for the button clicked below, so name and button belong to the
    // same film of the first series.
    const std::string chosen = FilmSeriesList::shownSeries().front()->filmname.at(1);
    const int previews = editor->editView->previewsRequested();
    clickShown(first->filterButtons().at(1));
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), chosen);
    EXPECT_FALSE(films->cellAt(6)->isSelectedStyle()) << "the grid follows";
    // One click gives exactly one render, although both the panel and the grid react to the
    // change.
    EXPECT_EQ(editor->editView->previewsRequested(), previews + 1);
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(tables.back(), chosen) << "the preview looks the chosen film up";
    EXPECT_EQ(FilterSettings::shared().filterName(), "KD Gold 200.jpg") << "the camera keeps its film";
    // The loader is shared by the process, and this one refers to a local vector, so it has to be
    // replaced before the test returns.
    FilmProcessing::setTableLoader(previous);
}

TEST_F(PortraitScreenTest, TheSwitchIsStoredAndNamedInANotice)
{
    open();
    // The switch starts off, so the first click turns it on and the second one off again, each
    // with its own text.
    editor->originalSaveSwitch->click();
    EXPECT_EQ(UserDefaults::standard().optionalBool("key_portraitOriginalSave"), true);
    EXPECT_EQ(editor->editView->noticeText(), "Save with original");
    editor->originalSaveSwitch->click();
    EXPECT_EQ(editor->editView->noticeText(), "Save only Edited Photo");
    EXPECT_EQ(UserDefaults::standard().optionalBool("key_portraitOriginalSave"), false);
}

TEST_F(PortraitScreenTest, TheOriginalGoesIntoTheLibraryAsItWasOutsideTheAlbum)
{
    enum class Access { authorised, denied, failing };
    enum class Tagging { on, off, absent };
    // Runs the nine combinations of access and tagging. The trace number joins both: 21 means a
    // failing save with tagging off.
    for (const Access access : {Access::authorised, Access::denied, Access::failing})
        for (const Tagging tagging : {Tagging::on, Tagging::off, Tagging::absent}) {
            SCOPED_TRACE(int(access) * 10 + int(tagging));
            UserDefaults& d = UserDefaults::standard();
            // A missing key is tried apart from a stored false; both must leave the photo without
            // a place.
            if (tagging == Tagging::absent)
                d.removeObject("key_location");
            else
                d.set("key_location", Value(tagging == Tagging::on));
            d.set("key_portraitOriginalSave", Value(true));
            // The manager's place is deliberately not the shot's. The saved asset must carry the
            // 37.5 of the shot and not the 1 from here.
            LocationUpdateManager::shared().location = at(1, 2);
            Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary,
                                                      access == Access::denied ? PermissionStatus::denied
                                                                               : PermissionStatus::authorized);
            if (access == Access::failing)
                camera->shot->data = QByteArray("not a photo");
            else
                camera->shot->data = jpegBytes();
            // Opened after the settings are in place, because the switch takes its state from the
            // store when the editor opens.
            open();
            ASSERT_TRUE(editor->originalSaveSwitch->isChecked());
            std::optional<QString> file;
            std::optional<std::string> error;
            bool told = false;
            editor->originalSaved = [&](std::optional<QString> f, std::optional<std::string> e) {
                file = f;
                error = e;
                told = true;
            };
            editor->saveButton->click();
            // The edited photo went down the save path whatever happens to the original.
            EXPECT_EQ(camera->saves.size(), 1u);
            // The library answers later, so the result is read only once the callback has been
            // called, for success as well as for failure.
            ASSERT_TRUE(runUntil([&] { return told; }));
            auto* alert = editor->findChild<AlertOverlay*>();
            if (access == Access::authorised) {
                ASSERT_TRUE(file) << (error ? *error : "");
                QFile kept(*file);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                const auto asset = media::PhotoLibrary::shared().assetForFile(*file);
                ASSERT_TRUE(asset);
                // The shot's bytes as they were, with only the asset's date and place written in.
                const auto expected = media::withAssetProperties(camera->shot->data, asset->creationDate, asset->location);
                ASSERT_TRUE(expected);
                // The whole file is compared, so encoding the picture again would fail here even
                // if it looked the same.
                EXPECT_EQ(kept.readAll(), *expected);
                EXPECT_TRUE(asset->albumIdentifier.isEmpty());
                EXPECT_EQ(asset->location.has_value(), tagging == Tagging::on);
                if (asset->location) {
                    EXPECT_DOUBLE_EQ(asset->location->coordinate.latitude, 37.5);
                }
                EXPECT_EQ(alert, nullptr);
            } else {
                EXPECT_FALSE(file);
                ASSERT_NE(alert, nullptr);
                EXPECT_EQ(alert->title(), "Save failed");
                // The exact message is checked for denied access; for data that is no photo just
                // the title of the alert is.
                if (access == Access::denied) {
                    EXPECT_EQ(alert->message(), "Photo library access not authorized");
                }
            }
            // Each round opens its own editor and expects exactly one save, so the old editor and
            // its request are removed first.
            delete editor.data();
            camera->saves.clear();
        }
}

TEST_F(PortraitScreenTest, WithoutTheSwitchOrAShotOnlyTheEditedPhotoIsSaved)
{
    // The switch is on but there is no shot, so there is no original to store. The edited photo
    // must still go to the camera.
    camera->shot.reset();
    UserDefaults::standard().set("key_portraitOriginalSave", Value(true));
    open();
    bool told = false;
    editor->originalSaved = [&](auto, auto) { told = true; };
    editor->saveButton->click();
    EXPECT_EQ(camera->saves.size(), 1u);
    // Runs what is queued before checking the flag, so an answer still on its way would be
    // noticed.
    kiplo::testing::runMainQueue();
    EXPECT_FALSE(told);
}

TEST_F(PortraitScreenTest, CloseDismissesTheEditorAndTheNavigatorTellsTheCameraBelow)
{
    std::vector<std::int64_t> closings;
    const Cancellable heard = NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, [&](const Notification& closed) {
            // -1 marks a missing or unreadable count, so the 0 expected below can only come from a
            // count that was really sent.
            const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
            closings.push_back(remaining ? remaining->toInt().value_or(-1) : -1);
        });
    open();
    QPointer<PortraitEditView> panel = editor->editView;
    bool closed = false;
    editor->closed = [&] { closed = true; };
    editor->closeButton->click();
    ASSERT_TRUE(runUntil([&] { return closed; }));
    // Exactly one closing is reported, with no screens remaining, which is how the camera below
    // knows that it is in front again.
    EXPECT_EQ(closings, std::vector<std::int64_t>{0});
    EXPECT_EQ(PortraitEditView::instance(), nullptr);
    EXPECT_FALSE(navigator->isPresented(editor));
    // The panel may outlive the dismissal until pending deletions run, so the guarded pointer is
    // checked after the events have been handled.
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(panel.isNull());
}

} // namespace
