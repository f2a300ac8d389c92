// The style, remove-people, restore and upscale screens against the stand-in services: the size
// and the instruction each sends, the remembered preset, the words to the hub around each
// request, which photo changes clear a result, the demo comparisons and their lines, and no
// secret left in the log or the settings file.
#include "ai/clients/web/HttpTransport.h"
#include "ai/screens/ProcessingState.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ui/controls/BoundSheet.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "EscapedSpellings.h"
#include "feature_stage.h"

namespace kiplo {
namespace {

using namespace testing;

gpu::PlatformImage photoOf(QSize pixels, double scale = 1, gpu::ImageOrientation orientation = gpu::ImageOrientation::up)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    return gpu::PlatformImage(image, scale, orientation);
}

TEST(AiFeatureScreens, EachScreenSendsThePhotoAtItsLimitInPixelsNeverEnlarged)
{
    struct Case {
        const char* feature;
        QSize pixels;
        double scale;
        gpu::ImageOrientation orientation;
        QSize sent;
    };
    // The limit applies to the longer side: at 2000, a photo of 4032 by 3024 becomes 2000 by 3024
    // * 2000 / 4032 = 1500. The one turned right is sent upright, so its sides swap to 1500 by
    // 2000. The one at scale 3 measures 2000 by 1500 in points, so only a limit counted in pixels
    // shrinks its 6000 by 4500. Restore and upscale are expected to send their photos unchanged.
    const Case cases[] = {
        {"style", {4032, 3024}, 1, gpu::ImageOrientation::up, {800, 600}},
        {"removePeople", {4032, 3024}, 1, gpu::ImageOrientation::up, {2000, 1500}},
        {"removePeople", {3024, 4032}, 1, gpu::ImageOrientation::up, {1500, 2000}},
        {"removePeople", {1500, 1000}, 1, gpu::ImageOrientation::up, {1500, 1000}},
        {"removePeople", {4032, 3024}, 1, gpu::ImageOrientation::right, {1500, 2000}},
        {"removePeople", {6000, 4500}, 3, gpu::ImageOrientation::up, {2000, 1500}},
        {"restore", {1200, 900}, 1, gpu::ImageOrientation::up, {1200, 900}},
        {"upscale", {4032, 3024}, 1, gpu::ImageOrientation::up, {4032, 3024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + std::to_string(c.pixels.width()) + "x"
                     + std::to_string(c.pixels.height()) + " at " + std::to_string(c.scale));
        FeatureStage stage(c.feature);
        ASSERT_TRUE(stage.opened);
        // Refused once read: no large negative to draw and fetch.
        stage.fake.setMode("http:503");
        stage.screen->originalImage = photoOf(c.pixels, c.scale, c.orientation);
        ASSERT_TRUE(stage.applyAndWait());
        // The size comes from the image inside the request body, so it is what the service
        // receives and not what the screen believes it sent. The refusal does not matter here, as
        // the body has arrived by then.
        EXPECT_EQ(sentImage(stage.createBody()).size(), c.sent);
    }
}

TEST(AiFeatureScreens, UpscaleSendsOnlyThePhotoAndRemovePeopleItsInstructionAndSampling)
{
    {
        FeatureStage stage("upscale");
        ASSERT_TRUE(stage.opened);
        stage.screen->originalImage = photoOf({320, 240});
        ASSERT_TRUE(stage.applyAndWait());
        const auto body = stage.createBody();
        // Asserted before the lookup, because indexing a const JSON object with an absent key is
        // undefined in nlohmann::json.
        ASSERT_TRUE(body.contains("input"));
        // Exactly one entry under input means that no prompt or option travels beside the image.
        EXPECT_EQ(body["input"].size(), 1u) << body.dump().substr(0, 200);
        EXPECT_TRUE(body["input"].contains("image"));
    }
    {
        FeatureStage stage("removePeople");
        ASSERT_TRUE(stage.opened);
        const gpu::PlatformImage photo = photoOf({320, 240});
        stage.screen->originalImage = photo;
        ASSERT_TRUE(stage.applyAndWait());
        const auto json = stage.createBody();
        const std::string body = json.dump();
        // The quotes are part of the search, so the instruction has to be a complete JSON string;
        // extra words before or after it would fail.
        EXPECT_NE(body.find("\"Remove all people, vehicles, and motorcycles in background\""), std::string::npos);
        ASSERT_TRUE(json.contains("generationConfig")) << body.substr(0, 300);
        // An absent setting reads as -1, which fails the comparison instead of throwing.
        EXPECT_DOUBLE_EQ(json["generationConfig"].value("temperature", -1.0), 0.2);
        EXPECT_DOUBLE_EQ(json["generationConfig"].value("topP", -1.0), 0.95);
        // Under the size limit the photo goes out as it is, a JPEG at 0.95.
        EXPECT_EQ(sentImageBytes(json), std::optional(photo.jpegData(0.95)));
    }
}

TEST(AiFeatureScreens, TheStyleChoiceIsReadStoredAndSentWithItsPromptAsWritten)
{
    const auto& rows = AiEdit_Style::styleOptions();
    // The cases below address rows by index, so the count and the sixth row are pinned first. The
    // third row's prompt ends in a space that has to survive.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[5].id, "Toy Box");
    EXPECT_EQ(rows[2].prompt, "Studio Ghibli style ");
    struct Case {
        const char* what;
        std::optional<Value> stored;
        std::string selected; // the tile checked ("" none)
        std::optional<std::string> prompt; // sent; none: nothing starts
    };
    // A stored value that is absent or not a string falls back to the first row. A string that
    // names no row does not: "Toy box" differs from "Toy Box" only in one letter's case, yet it
    // leaves no tile checked and the request cannot start.
    const Case cases[] = {
        {"absent", std::nullopt, "pixar", rows[0].prompt},
        {"row 6", Value("Toy Box"), "Toy Box", rows[5].prompt},
        {"a number", Value(std::int64_t(7)), "pixar", rows[0].prompt},
        {"unknown", Value("Toy box"), "", std::nullopt},
        {"row 3", Value("Ghibli"), "Ghibli", std::string("Studio Ghibli style ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset is stored before the stage opens, since the screen picks it up from the
        // settings then. Removing the key in the other branch keeps the previous case's value out
        // of this one.
        if (c.stored)
            UserDefaults::standard().set(AiEdit_Style::kSelectedStyleKey, *c.stored);
        else
            UserDefaults::standard().removeObject(AiEdit_Style::kSelectedStyleKey);
        FeatureStage stage("style");
        ASSERT_TRUE(stage.opened);
        auto& style = stage.as<AiEdit_Style>();
        std::vector<std::string> checked;
        for (StyleSelectionItem* tile : style.tiles())
            if (tile->isSelected())
                checked.push_back(tile->style().id);
        // Comparing whole lists also catches a second checked tile, which a look at the expected
        // tile alone would miss.
        EXPECT_EQ(checked, c.selected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.selected});
        // For an absent or numeric value the fallback is written back as well, so the number 7 is
        // replaced by the first row's id in the settings.
        if (!c.stored || c.stored->isInt()) {
            EXPECT_EQ(UserDefaults::standard().string(AiEdit_Style::kSelectedStyleKey), std::optional<std::string>("pixar"))
                << "the first row stored";
        }
        style.originalImage = photoOf({640, 480});
        pumpEvents();
        // applyAndWait() is false when nothing starts, which is the expected outcome for the
        // unknown id and so is compared rather than asserted.
        const bool started = stage.applyAndWait();
        EXPECT_EQ(started, c.prompt.has_value());
        if (!c.prompt) {
            EXPECT_EQ(stage.fake.requestCount(), 0u);
            // Nothing was sent, so there is no body to read.
            continue;
        }
        const auto body = stage.createBody();
        // Compared as a whole, so a trimmed trailing space in the Ghibli prompt would fail here.
        EXPECT_EQ(body["input"]["prompt"], *c.prompt);
    }
}

TEST(AiFeatureScreens, ATileTapStoresItsIdAndChecksOnlyItselfKeepingTheResult)
{
    UserDefaults::standard().removeObject(AiEdit_Style::kSelectedStyleKey);
    FeatureStage stage("style");
    ASSERT_TRUE(stage.opened);
    auto& style = stage.as<AiEdit_Style>();
    style.originalImage = photoOf({640, 480});
    ASSERT_TRUE(stage.applyAndWait());
    ASSERT_TRUE(style.resultImage.value());
    StyleSelectionItem* toyBox = style.tiles()[5];
    // The sixth tile may lie outside the visible part of the grid. It is scrolled into view and
    // the events are run, so that the click lands on its final position.
    style.grid()->ensureWidgetVisible(toyBox);
    pumpEvents();
    click(stage.hub.get(), stage.centreOf(toyBox));
    EXPECT_EQ(style.selectedStyleID.value(), "Toy Box");
    EXPECT_EQ(UserDefaults::standard().string(AiEdit_Style::kSelectedStyleKey), std::optional<std::string>("Toy Box"));
    for (StyleSelectionItem* tile : style.tiles())
        EXPECT_EQ(tile->isSelected(), tile == toyBox) << tile->style().id;
    EXPECT_TRUE(style.resultImage.value()) << "another tile keeps the result";
}

// The presets as a person sees them in a landscape and a portrait window: tiles large enough to
// tell apart, inside the window once scrolled to, clear of the photo column, on the pane's own
// fill, and chosen by a click.
TEST(AiFeatureScreens, TheStylePresetsAreUsableTilesInALandscapeAndAPortraitWindow)
{
    for (const QSize size : {QSize(844, 390), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        UserDefaults::standard().removeObject(AiEdit_Style::kSelectedStyleKey);
        FeatureStage stage("style", true, size);
        ASSERT_TRUE(stage.opened);
        auto& style = stage.as<AiEdit_Style>();
        // Both rectangles are mapped to the hub's coordinates, because positions relative to
        // different parents cannot be compared or intersected.
        const QRect grid(style.grid()->mapTo(stage.hub.get(), QPoint(0, 0)), style.grid()->size());
        const QRect column(style.column()->mapTo(stage.hub.get(), QPoint(0, 0)), style.column()->size());
        EXPECT_FALSE(grid.intersects(column));
        EXPECT_TRUE(stage.hub->rect().contains(grid));
        ASSERT_EQ(style.tiles().size(), AiEdit_Style::styleOptions().size());
        for (StyleSelectionItem* tile : style.tiles()) {
            SCOPED_TRACE(tile->style().id);
            EXPECT_GE(tile->width(), 70);
            EXPECT_EQ(tile->width(), tile->height()) << "square";
        }
        // The first row: four tiles side by side, the pane's fill between them.
        const QImage painted = stage.painted();
        // The first two tiles share a row, so the strip between them shows bare pane.
        StyleSelectionItem* first = style.tiles()[0];
        StyleSelectionItem* second = style.tiles()[1];
        const QPoint a = first->mapTo(stage.hub.get(), QPoint(0, 0)), b = second->mapTo(stage.hub.get(), QPoint(0, 0));
        EXPECT_EQ(a.y(), b.y());
        EXPECT_GT(b.x(), a.x() + first->width());
        // The sample lies halfway across the gap and 20 pixels below the tiles' top. White at 2 %
        // over black is 255 * 0.02 = 5.1, rounded to 5, so greys from 3 to 7 pass.
        EXPECT_NEAR(qGray(painted.pixel((a.x() + first->width() + b.x()) / 2, a.y() + 20)), overBlack(0.02), 2)
            << "the pane's fill between the tiles";
        // Each tile's face painted inside its outline: the thumbnail, or the preset's name.
        for (StyleSelectionItem* tile : {first, second}) {
            const QRect face(tile->mapTo(stage.hub.get(), QPoint(0, 0)), tile->size());
            // The inset of 8 pixels leaves the outline out, so a tile with a bright border and an
            // empty face does not pass.
            EXPECT_GT(brightest(painted, face.adjusted(8, 8, -8, -8)), 80) << tile->style().id;
        }
        // The last preset, scrolled to and clicked where it is painted.
        StyleSelectionItem* last = style.tiles().back();
        style.grid()->ensureWidgetVisible(last, 0, 0);
        pumpEvents();
        const QPoint centre = stage.centreOf(last);
        // A centre outside the grid would mean the tile is clipped there, and the click would
        // reach something else.
        EXPECT_TRUE(grid.contains(centre));
        click(stage.hub.get(), centre);
        EXPECT_EQ(style.selectedStyleID.value(), last->style().id);
        EXPECT_TRUE(last->isSelected());
    }
}

TEST(AiFeatureScreens, EveryRequestTellsTheHubOnceBeforeTheServiceAndOnceAfterHoweverItEnds)
{
    struct Case {
        const char* feature;
        const char* mode;
        bool succeeds;
    };
    // The cases mix success with different failures: a reply without an image, a job that fails,
    // and an HTTP error. The pair of notices has to be the same for all of them.
    const Case cases[] = {
        {"removePeople", "ok", true},       {"removePeople", "no-image", false}, {"upscale", "failed", false},
        {"restore", "http:503", false},     {"style", "http:503", false},        {"upscale", "ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + c.mode);
        FeatureStage stage(c.feature);
        ASSERT_TRUE(stage.opened);
        stage.fake.setMode(c.mode);
        std::vector<std::pair<bool, std::size_t>> heard; // (isProcessing, requests the stand-in had seen)
        // The callback uses heard and stage by reference. watch is declared after both, so it is
        // destroyed before them at the end of the case.
        auto watch = NotificationCenter::defaultCenter().addObserver(ai::kProcessingStateChanged, [&](const Notification& n) {
            const auto state = ai::processingState(n);
            // This assertion leaves only the callback, not the test. The skipped entry then shows
            // up as a wrong count in the size check below.
            ASSERT_TRUE(state);
            EXPECT_EQ(state->source, c.feature);
            heard.push_back({state->isProcessing, stage.fake.requestCount()});
        });
        const auto photo = photoOf({400, 300});
        stage.screen->originalImage = photo;
        ASSERT_TRUE(stage.applyAndWait());
        // Exactly two, however many HTTP requests the feature needs. The count is asserted because
        // the entries are indexed next.
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_TRUE(heard[0].first);
        EXPECT_EQ(heard[0].second, 0u) << "told before the service sees the request";
        EXPECT_FALSE(heard[1].first);
        // Result and failure sheet exclude each other: success gives the first without the second,
        // and failure the reverse.
        EXPECT_EQ(stage.screen->resultImage.value().has_value(), c.succeeds);
        EXPECT_EQ(stage.screen->showConversionFailureSheet.value(), !c.succeeds);
        EXPECT_TRUE(stage.screen->originalImage.value()) << "the photo stays";
        if (!c.succeeds) {
            EXPECT_FALSE(stage.screen->failureText().isEmpty());
        }
    }
}

TEST(AiFeatureScreens, ATricklingReplyEndsAtItsDeadlineAndFreesTheScreen)
{
    // Half a second lets through about 10 of the 400 bytes sent at one per 50 ms. The reply never
    // pauses for that long, so a limit on idle time alone would not end it.
    web::setDeadlines({.request = 0.5, .download = 0.5});
    for (const char* feature : {"removePeople", "upscale"}) {
        SCOPED_TRACE(feature);
        FeatureStage stage(feature);
        ASSERT_TRUE(stage.opened);
        // A byte every 50 ms: never idle, and 20 s before the last one.
        stage.fake.script({.body = std::string(400, ' '), .trickle = 0.05});
        stage.screen->originalImage = photoOf({400, 300});
        ASSERT_TRUE(stage.applyAndWait());
        EXPECT_EQ(stage.screen->failureText(), "The request timed out.");
        EXPECT_FALSE(stage.screen->resultImage.value());
        // Free again: the next request goes out and ends well.
        stage.screen->showConversionFailureSheet = false;
        ASSERT_TRUE(stage.applyAndWait());
        EXPECT_TRUE(stage.screen->resultImage.value());
    }
}

TEST(AiFeatureScreens, AServiceErrorThatQuotesTheKeyIsShownWithoutIt)
{
    FeatureStage stage("removePeople");
    ASSERT_TRUE(stage.opened);
    const std::string message = std::string("API key not valid: ") + fake::FakeAiService::kKey;
    // The key sits inside the service's own error message, the text that the screen passes on to
    // the person.
    stage.fake.script({.status = 400, .body = nlohmann::json{{"error", {{"code", 400}, {"message", message}}}}.dump()});
    stage.screen->originalImage = photoOf({400, 300});
    ASSERT_TRUE(stage.applyAndWait());
    EXPECT_EQ(stage.screen->failureText().toStdString().find(fake::FakeAiService::kKey), std::string::npos)
        << stage.screen->failureText().toStdString();
    // The words around the key have to remain, so dropping the whole message would not pass.
    EXPECT_TRUE(stage.screen->failureText().contains("API key not valid: <redacted>"))
        << stage.screen->failureText().toStdString();
}

// The same key echoed in each escaped spelling: the "Failed" sheet shows the service's words with
// the key replaced, painted as a sheet given that text paints it, and no log line shows the key.
TEST(AiFeatureScreens, RemovePeopleShowsNoSpellingOfTheKeyTheServiceEchoes)
{
    FeatureStage stage("removePeople");
    ASSERT_TRUE(stage.opened);
    const std::string key = fake::FakeAiService::kKey;
    const QString told = QStringLiteral("API Error: API key not valid: <redacted>. Please pass a valid API key.");
    // The sheet as it shows the text it ought to: a view of its own in a window of its own.
    const auto reference = [](const QString& text, int width) {
        // The reference view is laid out at the width of the real one, so its lines break at the
        // same places and the two pictures can be compared pixel by pixel.
        QWidget ground;
        auto* view = new ConversionFailureView(text, &ground);
        view->resize(width, view->heightForWidth(width));
        if (!showWindow(&ground, view->size()))
            return QImage();
        return paintedWindow(&ground).copy(view->messageRect().toAlignedRect());
    };
    for (const EscapedSpelling& spelling : escapedSpellings()) {
        const std::string spelt = spelling.spell(key);
        SCOPED_TRACE(std::string(spelling.name) + ": " + spelt);
        const std::string message = "API key not valid: " + spelt + ". Please pass a valid API key.";
        // A new capture for each spelling, opened before the request, so the lines checked below
        // belong to this round only.
        LogCapture log;
        stage.fake.script({.status = 400, .body = nlohmann::json{{"error", {{"code", 400}, {"message", message}}}}.dump()});
        // Closes the sheet left by the previous spelling, so the one examined below was opened by
        // this reply.
        stage.screen->showConversionFailureSheet = false;
        stage.screen->originalImage = photoOf({400, 300});
        ASSERT_TRUE(stage.applyAndWait());
        EXPECT_EQ(stage.screen->failureText().toStdString(), told.toStdString());
        // Moves the manual clock past the sheet's animation. Until then the sheet may still be on
        // its way, and neither its position nor its pixels would match the reference.
        advance(BoundSheet::kSeconds);
        waitForPaint();
        BoundSheet* sheet = stage.screen->failureSheet();
        ASSERT_TRUE(sheet);
        auto* view = qobject_cast<ConversionFailureView*>(sheet->content());
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->isVisible());
        QString shown;
        for (const QString& line : view->messageLines())
            shown += line;
        // The wrapped lines are joined without a separator, so the check also shows that wrapping
        // neither loses nor adds a character.
        EXPECT_EQ(shown.toStdString(), told.toStdString());
        // messageRect() is in the view's coordinates while the painted image is the hub's, hence
        // the shift before the copy.
        const QRect lines = view->messageRect().toAlignedRect().translated(view->mapTo(stage.hub.get(), QPoint()));
        const QImage painted = stage.painted().copy(lines);
        EXPECT_EQ(differingPixels(painted, reference(told, view->width()), painted.rect(), 8), 0);
        for (const std::string& line : log.lines()) {
            // Two checks, since an escaped spelling need not contain the plain key: one looks for
            // pieces of the key itself, the other for the exact text the service echoed.
            EXPECT_FALSE(showsPartOf(line, key, 12)) << line;
            EXPECT_EQ(line.find(spelt), std::string::npos) << line;
        }
        EXPECT_TRUE(log.contains("API key not valid: <redacted>.")) << "the service's words reach the log";
    }
}

TEST(AiFeatureScreens, WithoutAConfiguredServiceTheSheetSaysSoAndNothingIsSent)
{
    FeatureStage stage("upscale", false);
    ASSERT_TRUE(stage.opened);
    stage.screen->originalImage = photoOf({400, 300});
    ASSERT_TRUE(stage.applyAndWait());
    EXPECT_EQ(stage.screen->failureText(), "The AI service is not configured.");
    EXPECT_EQ(stage.fake.requestCount(), 0u);
}

TEST(AiFeatureScreens, ANewPhotoClearsTheResultAndBringsTheDemoBackWhileAClosedPickerKeepsIt)
{
    for (const char* feature : {"removePeople", "restore", "upscale"}) {
        SCOPED_TRACE(feature);
        FeatureStage stage(feature);
        ASSERT_TRUE(stage.opened);
        auto& screen = stage.as<ai::DemoFeatureScreen>();
        EXPECT_TRUE(screen.demoComparison()) << "the demo plays before a result";
        screen.originalImage = photoOf({400, 300});
        ASSERT_TRUE(stage.applyAndWait());
        ASSERT_TRUE(screen.resultImage.value());
        EXPECT_FALSE(screen.demoComparison()) << "the result in its place";
        // The picker closed without a photo.
        click(stage.hub.get(), stage.centreOf(screen.photoWell()));
        // The click on the photo well opens the dialog as a child of the screen. Rejecting it is
        // the same as closing the picker without a choice.
        QFileDialog* dialog = screen.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        dialog->reject();
        pumpEvents();
        runMainQueue();
        EXPECT_TRUE(screen.resultImage.value()) << "nothing new chosen: the result stays";
        // A new photo.
        screen.originalImage = photoOf({500, 300});
        // The main queue gets a turn before the checks, so that work queued by the photo change is
        // done.
        runMainQueue();
        EXPECT_FALSE(screen.resultImage.value());
        EXPECT_TRUE(screen.demoComparison());
        EXPECT_FALSE(screen.resultButtons()->isVisible());
    }
}

// A bundle of the symbols and the named files of the real one.
struct PartialBundle {
    // The folder is removed with this object. The destructor's body runs before its members are
    // destroyed, so the variable points back to the real bundle before the folder disappears.
    QTemporaryDir dir;
    // Read while the members are initialised, before the constructor's body overwrites the
    // variable.
    QByteArray previous = qgetenv("KIPLO_BUNDLE");
    explicit PartialBundle(const std::vector<QString>& files)
    {
        const QString real = QString::fromLocal8Bit(previous);
        // The symbols are linked because the placeholder card draws one; without them the symbol
        // check would fail for the wrong reason.
        QFile::link(real + "/symbols", dir.filePath("symbols"));
        // Only the named files are copied. A picture left out of the list is what makes a demo
        // image fail to load.
        for (const QString& f : files)
            QFile::copy(real + "/" + f, dir.filePath(f));
        qputenv("KIPLO_BUNDLE", dir.path().toUtf8());
    }
    ~PartialBundle() { qputenv("KIPLO_BUNDLE", previous); }
};

TEST(AiFeatureScreens, TheDemoComparisonNeedsBothPicturesAndThePlaceholderSaysWhy)
{
    struct Case {
        const char* feature;
        std::vector<QString> files;
        std::vector<std::string> lines; // in order
        bool comparison;
    };
    // One missing picture is enough to lose the comparison, whichever of the two it is. Restore
    // logs in English and upscale in Korean, and the expected lines keep that difference.
    // Remove-people shows its placeholder without any debug line.
    const Case cases[] = {
        {"restore",
         {"ai_restore.jpg", "after_ai_restore.jpg"},
         {"🔍 [DEBUG] Attempting to load Restore demo images...", "🔍 [DEBUG] Before image: Loaded",
          "🔍 [DEBUG] After image: Loaded"},
         true},
        {"restore",
         {"ai_restore.jpg"},
         {"🔍 [DEBUG] Attempting to load Restore demo images...", "🔍 [DEBUG] Before image: Loaded",
          "🔍 [DEBUG] After image: Failed", "❌ [DEBUG] Restore placeholder shown - Demo images failed to load",
          "🔍 [DEBUG] beforeImageName: ai_restore.jpg", "🔍 [DEBUG] afterImageName: after_ai_restore.jpg"},
         false},
        {"upscale",
         {"after_ai_upscale.jpg"},
         {"🔍 [DEBUG] Upscale 데모 이미지 로드 시도...", "🔍 [DEBUG] Before 이미지: 실패", "🔍 [DEBUG] After 이미지: 로드됨",
          "❌ [DEBUG] Upscale 플레이스홀더 표시됨 - 데모 이미지 로드 실패", "🔍 [DEBUG] beforeImageName: ai_upscale.jpg",
          "🔍 [DEBUG] afterImageName: after_ai_upscale.jpg"},
         false},
        {"removePeople", {"remove_people.jpg"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " with " + std::to_string(c.files.size()));
        // The order matters: the bundle has to be in place and the log capture running before the
        // stage opens, since the demo pictures are loaded and reported during opening.
        PartialBundle bundle(c.files);
        LogCapture log;
        FeatureStage stage(c.feature);
        ASSERT_TRUE(stage.opened);
        auto& screen = stage.as<ai::DemoFeatureScreen>();
        EXPECT_EQ(screen.demoComparison() != nullptr, c.comparison);
        EXPECT_EQ(screen.showsPlaceholder(), !c.comparison);
        if (!c.comparison) {
            // The card as painted: the symbol, the title and the description, from the top, in
            // white at 30, 80 and 50 % over the card's faint white.
            const QRect pane(screen.leftPane()->mapTo(stage.hub.get(), QPoint()), screen.leftPane()->size());
            const QImage shown = stage.painted();
            std::vector<int> inkOfBands;
            // Neighbouring rows whose brightest pixel is above 60 form one band, and the band
            // keeps its highest value. Rows of 10, 90, 200, 12 and 70 give two bands, 200 and 70.
            // The threshold sits between the faint card and the dimmest text, as white at 30 %
            // over black is already about 76.
            bool inBand = false;
            // Two pixels are left out at the edges, so the card's border does not count as a band.
            for (int y = pane.top() + 2; y < pane.bottom() - 2; ++y) {
                const int ink = brightest(shown, QRect(pane.left() + 2, y, pane.width() - 4, 1));
                if (ink > 60 && !inBand)
                    inkOfBands.push_back(ink);
                else if (ink > 60)
                    inkOfBands.back() = std::max(inkOfBands.back(), ink);
                inBand = ink > 60;
            }
            // The card's own grey: most of the pane.
            std::vector<int> greys;
            for (int y = pane.top(); y <= pane.bottom(); y += 4)
                for (int x = pane.left(); x <= pane.right(); x += 4)
                    greys.push_back(qGray(shown.pixel(x, y)));
            // The median stands for the card's grey: with text and symbol covering less than half
            // of the samples, they cannot move it. Only the middle element needs to be in place,
            // so a full sort is not needed.
            std::nth_element(greys.begin(), greys.begin() + greys.size() / 2, greys.end());
            const int card = greys[greys.size() / 2];
            // Ordinary alpha blending of white over the card. With a card grey of 10, the symbol
            // at 30 % comes to 76.5 + 7 = 83.5.
            const auto over = [&](double alpha) { return alpha * 255 + (1 - alpha) * card; };
            // At least three and not exactly three, because the description may wrap, and each of
            // its lines is a band of its own.
            ASSERT_GE(inkOfBands.size(), 3u);
            EXPECT_NEAR(inkOfBands[0], over(0.3), 6) << "the symbol";
            EXPECT_NEAR(inkOfBands[1], over(0.8), 6) << "the title";
            for (std::size_t band = 2; band < inkOfBands.size(); ++band)
                EXPECT_NEAR(inkOfBands[band], over(0.5), 6) << "the description's line " << band - 1;
        }
        std::vector<std::string> debug;
        for (const std::string& line : log.lines())
            if (line.find("[DEBUG]") != std::string::npos)
                debug.push_back(line);
        // Compares the full list, so the order counts and an additional debug line fails too. For
        // remove-people the list has to be empty.
        EXPECT_EQ(debug, c.lines);
    }
}

TEST(AiFeatureScreens, NoKeyOrTokenIsLeftInTheLogOrTheSettingsFile)
{
    // One capture spans all three screens, so the search below covers the lines of every request
    // made here.
    LogCapture log;
    for (const char* feature : {"style", "removePeople", "upscale"}) {
        FeatureStage stage(feature);
        ASSERT_TRUE(stage.opened);
        stage.screen->originalImage = photoOf({400, 300});
        ASSERT_TRUE(stage.applyAndWait());
    }
    // Writes pending settings to disk first; otherwise the file read next might lack the latest
    // values and the search would prove little.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    QFile file(UserDefaults::standard().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string settings = file.readAll().toStdString();
    for (const char* secret : {fake::FakeAiService::kToken, fake::FakeAiService::kKey}) {
        EXPECT_EQ(settings.find(secret), std::string::npos);
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // These two lines show that the capture did record the requests, so finding no secret is not
    // just the result of an empty log. The second reports 400 by 300, a photo below the limit that
    // kept its size.
    EXPECT_TRUE(log.contains("✅ [API] Person removal completed!"));
    EXPECT_TRUE(log.contains("📏 [REMOVE] Resized image dimensions: 400.0x300.0"));
}

} // namespace
} // namespace kiplo
