// The portrait editor in a window against the stand-in service, driven by clicks and keys: the
// buttons' states, the wheels with Clear and Random, the instruction sent, the edit revealed and
// compared by the slider, a new photo during a generation, and the save's alerts; a saved edit
// keeps the date and place of its photo.

#include "ai/screens/portrait/BananaFaceImageEditViewController.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Permissions.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/StyledButton.h"
#include "ui/controls/WheelPicker.h"

#include <QPlainTextEdit>
#include <QFile>
#include <QScrollArea>
#include <QTimeZone>
#include <QSlider>

#include <gtest/gtest.h>

#include <set>

#include "portrait_stage.h"

namespace kiplo {
namespace {

using namespace testing;

struct EditorStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<BananaFaceImageEditViewController> editor = std::make_unique<BananaFaceImageEditViewController>();
    std::vector<std::pair<QString, QString>> alerts;
    bool opened = false;

    EditorStage()
    {
        if (!fake.start())
            return;
        fake.writeConfigurationFile();
        editor->alertShown = [this](const QString& t, const QString& m) { alerts.emplace_back(t, m); };
        opened = showWindow(editor.get(), QSize(430, 932));
    }
    bool runUntil(const std::function<bool()>& until)
    {
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    QPoint centreOf(QWidget* w)
    {
        editor->scrollView->ensureWidgetVisible(w, 0, 0);
        waitForPaint();
        return w->mapTo(editor.get(), w->rect().center());
    }
    void tap(QWidget* w) { click(editor.get(), centreOf(w)); }
    bool pick(const QString& path)
    {
        editor->loadPicked(path);
        return runUntil([&] { return !editor->isReadingPhoto(); });
    }
    // The middle of the photo as painted.
    QRgb photoPixel()
    {
        const QPoint at = centreOf(editor->imageContainerView);
        return paintedWindow(editor.get()).pixel(at);
    }
    std::vector<int> rows() const
    {
        std::vector<int> rows;
        for (const auto& group : bananaFaceControlGroups())
            for (const auto& c : group.controls)
                rows.push_back(editor->controlPickers.at(c.id)->position());
        return rows;
    }
    // A click on the cell `row` of a category's wheel as it is drawn now.
    void tapRow(const std::string& id, int row)
    {
        WheelPickerView* picker = editor->controlPickers.at(id);
        editor->scrollView->ensureWidgetVisible(picker, 0, 0);
        waitForPaint();
        const QPoint at = picker->mapTo(editor.get(), picker->cellFrame(row).center().toPoint());
        click(editor.get(), at);
        advance(0.5);
    }
};

TEST(BananaFaceImageEditViewController, StartsWithGenerateAndSaveOffAndEveryWheelOnDefault)
{
    EditorStage s;
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.editor->windowTitle(), "BananaFace Image Editor");
    EXPECT_FALSE(s.editor->generateButton->isEnabled());
    EXPECT_FALSE(s.editor->saveButton->isEnabled());
    EXPECT_TRUE(s.editor->uploadButton->isEnabled());
    // A button that is off dims its title, as the platform's do.
    EXPECT_NEAR(s.editor->generateButton->titleColor().alphaF(), 0.35, 0.01);
    EXPECT_EQ(s.editor->uploadButton->titleColor(), QColor(Qt::white));
    EXPECT_FALSE(s.editor->imageComparisonSlider->isVisible());
    EXPECT_TRUE(s.editor->showsPlaceholder());
    EXPECT_EQ(s.editor->supplementaryTextView->toPlainText(), "Enter additional instructions (optional)...");
    EXPECT_EQ(s.editor->controlPickers.size(), 13u);
    EXPECT_EQ(s.rows(), std::vector<int>(13, 0));
    EXPECT_EQ(s.editor->controlPickers.at("mood")->count(), 8);
    // Buttons in two rows under the image, the text under them, the wheels under the text.
    EXPECT_EQ(s.editor->uploadButton->size(), QSize(100, 44));
    EXPECT_EQ(s.editor->clearOptionsButton->size(), QSize(120, 44));
    EXPECT_EQ(s.editor->generateButton->x(), s.editor->uploadButton->geometry().right() + 1 + 8);
    EXPECT_EQ(s.editor->imageContainerView->geometry(), QRect(16, 16, s.editor->scrollView->viewport()->width() - 32, 300));
    EXPECT_LT(s.editor->supplementaryTextView->geometry().bottom(), s.editor->optionsStackView->y());
    // A wheel paints its chosen row ("Default") on the band across its middle, nothing above it.
    WheelPickerView* gender = s.editor->controlPickers.at("gender");
    const QPoint middle = s.centreOf(gender);
    const QImage painted = paintedWindow(s.editor.get());
    const int half = BananaFaceImageEditViewController::kPickerRowHeight / 2;
    const QRect band(middle.x() - gender->width() / 2 + 6, middle.y() - half + 2, gender->width() - 12, 2 * half - 4);
    EXPECT_LT(darkest(painted, band), 100);                             // the label's text
    EXPECT_LT(qGray(painted.pixel(band.left(), middle.y())), 250);      // the band's grey
    EXPECT_EQ(darkest(painted, band.translated(0, -2 * half)), 255);    // no row above the first
    // The rows fade towards the wheel's ends, to half at the last it shows.
    WheelPickerView* mood = s.editor->controlPickers.at("mood");
    EXPECT_DOUBLE_EQ(mood->cellAppearance(0).opacity, 1.0);
    EXPECT_DOUBLE_EQ(mood->cellAppearance(mood->count() - 1).opacity, 0.5);
    // Generate does nothing without a photo.
    s.tap(s.editor->generateButton);
    EXPECT_FALSE(s.editor->isGenerating());
    EXPECT_EQ(s.fake.requestCount(), 0u);
}

// The photo views start opaque, and their alpha stays within 0 and 1 whether set or animated.
TEST(FittedImageView, AlphaStartsOpaqueAndStaysWithinZeroAndOne)
{
    const auto scheduler = useManualScheduler();
    ai::FittedImageView view;
    EXPECT_DOUBLE_EQ(view.alpha(), 1.0);
    const std::pair<double, double> cases[] = {{-0.5, 0.0}, {0.3, 0.3}, {1.7, 1.0}};
    for (const auto& [asked, shown] : cases) {
        view.setAlpha(asked);
        EXPECT_DOUBLE_EQ(view.alpha(), shown) << asked;
        view.setAlpha(0.5);
        view.animateAlpha(asked, 0.2);
        advance(0.2);
        EXPECT_DOUBLE_EQ(view.alpha(), shown) << "animated to " << asked;
    }
}

TEST(BananaFaceImageEditViewController, WheelsChooseDefaultRemovesClearAndRandomFollow)
{
    EditorStage s;
    ASSERT_TRUE(s.opened);
    s.tapRow("gender", 1);
    EXPECT_EQ(s.editor->selectedOptions, (BananaFaceSelection{{"gender", "Man"}}));
    s.tapRow("age", 1);
    EXPECT_EQ(s.editor->selectedOptions.at("age"), "Teenager");
    s.tapRow("gender", 0);
    EXPECT_EQ(s.editor->selectedOptions, (BananaFaceSelection{{"age", "Teenager"}}));

    s.tap(s.editor->clearOptionsButton);
    advance(0.5);
    EXPECT_TRUE(s.editor->selectedOptions.empty());
    EXPECT_EQ(s.rows(), std::vector<int>(13, 0));

    s.tap(s.editor->randomOptionsButton);
    advance(0.5);
    ASSERT_EQ(s.editor->selectedOptions.size(), 13u);
    for (const auto& [id, value] : s.editor->selectedOptions) {
        const auto row = bananaFaceCategory(id)->row(value);
        ASSERT_TRUE(row);
        EXPECT_GT(*row, 0u) << id;
        EXPECT_EQ(s.editor->controlPickers.at(id)->position(), int(*row)) << id;
    }
    // The wheels draw it: the picker shows the chosen row at its centre.
    WheelPickerView* mood = s.editor->controlPickers.at("mood");
    EXPECT_TRUE(pumpUntil([&] { return mood->displayedPosition() == mood->position(); }));
}

TEST(BananaFaceImageEditViewController, GenerateSendsTheInstructionAndRevealsTheEditHalfway)
{
    EditorStage s;
    ASSERT_TRUE(s.opened);
    ASSERT_TRUE(s.pick(photoFile("white.jpg", QSize(400, 300), Qt::white)));
    EXPECT_TRUE(s.editor->generateButton->isEnabled());
    EXPECT_TRUE(near(s.photoPixel(), Qt::white));

    // Text typed and deleted again: the placeholder comes back and no free text is sent.
    s.tap(s.editor->supplementaryTextView->viewport());
    EXPECT_FALSE(s.editor->showsPlaceholder());
    EXPECT_TRUE(s.editor->supplementaryTextView->toPlainText().isEmpty());
    key(s.editor.get(), Qt::Key_A);
    key(s.editor.get(), Qt::Key_B);
    EXPECT_EQ(s.editor->supplementaryText(), std::optional<std::string>("ab"));
    key(s.editor.get(), Qt::Key_Backspace);
    key(s.editor.get(), Qt::Key_Backspace);
    click(s.editor.get(), s.editor->optionsStackView->mapTo(s.editor.get(), QPoint(2, 2)));
    EXPECT_TRUE(s.editor->showsPlaceholder());
    EXPECT_EQ(s.editor->supplementaryText(), std::nullopt);

    s.fake.script(imageAnswer(Qt::black, true, QSize(400, 300)));
    s.tap(s.editor->generateButton);
    EXPECT_TRUE(s.editor->isGenerating());
    EXPECT_FALSE(s.editor->generateButton->isEnabled());
    EXPECT_TRUE(s.editor->activityIndicator->isVisible());
    ASSERT_TRUE(s.runUntil([&] { return s.fake.requestCount() == 1; }));
    s.fake.release();
    ASSERT_TRUE(s.runUntil([&] { return !s.editor->isGenerating(); }));
    EXPECT_EQ(sentPrompts(s.fake), (std::vector<std::string>{kEnhanceOnly}));
    EXPECT_EQ(sentPhotoSizes(s.fake), (std::vector<QSize>{QSize(400, 300)}));
    EXPECT_FALSE(s.editor->activityIndicator->isVisible());
    EXPECT_TRUE(s.editor->generateButton->isEnabled());
    EXPECT_EQ(s.editor->generateButton->titleColor(), QColor(Qt::white)) << "on again, its title whole";
    EXPECT_TRUE(s.editor->saveButton->isEnabled());
    EXPECT_TRUE(s.editor->imageComparisonSlider->isVisible());
    EXPECT_DOUBLE_EQ(s.editor->sliderValue(), 0.5);

    // The edit fades in to half over half a second: black at 0.5 over white.
    advance(0.25);
    EXPECT_GT(s.editor->editedImageView->alpha(), 0.0);
    EXPECT_LT(s.editor->editedImageView->alpha(), 0.5);
    advance(0.25);
    EXPECT_DOUBLE_EQ(s.editor->editedImageView->alpha(), 0.5);
    EXPECT_TRUE(near(s.photoPixel(), QColor(128, 128, 128), 6));

    // The slider: at 1 only the edit, at 0 only the photo.
    s.editor->imageComparisonSlider->setValue(s.editor->imageComparisonSlider->maximum());
    EXPECT_TRUE(near(s.photoPixel(), Qt::black));
    s.editor->imageComparisonSlider->setValue(0);
    EXPECT_TRUE(near(s.photoPixel(), Qt::white));

    // Left at 1, a new photo still shows, without the edit or the slider.
    s.editor->imageComparisonSlider->setValue(s.editor->imageComparisonSlider->maximum());
    ASSERT_TRUE(s.pick(photoFile("red.jpg", QSize(300, 300), Qt::red)));
    EXPECT_FALSE(s.editor->imageComparisonSlider->isVisible());
    EXPECT_FALSE(s.editor->saveButton->isEnabled());
    EXPECT_FALSE(s.editor->editedImage);
    EXPECT_TRUE(near(s.photoPixel(), Qt::red, 20));
}

TEST(BananaFaceImageEditViewController, ANewPhotoDuringAGenerationDropsTheOldEdit)
{
    EditorStage s;
    ASSERT_TRUE(s.opened);
    ASSERT_TRUE(s.pick(photoFile("a.jpg", QSize(200, 200), Qt::white)));
    // Six wheel notches towards the later rows.
    WheelPickerView* mood = s.editor->controlPickers.at("mood");
    const QPoint overMood = s.centreOf(mood);
    for (int i = 0; i < 6; ++i)
        wheel(s.editor.get(), overMood, QPoint(0, -120));
    EXPECT_EQ(s.editor->selectedOptions.at("mood"), "Dreamy");
    s.fake.script(imageAnswer(Qt::green, true, QSize(200, 200)));
    s.tap(s.editor->generateButton);
    ASSERT_TRUE(s.runUntil([&] { return s.fake.requestCount() == 1; }));
    EXPECT_NE(sentPrompts(s.fake)[0].find("- Mood: Dreamy"), std::string::npos);

    ASSERT_TRUE(s.pick(photoFile("b.jpg", QSize(200, 200), Qt::blue)));
    EXPECT_FALSE(s.editor->generateButton->isEnabled()); // the request still runs
    s.tap(s.editor->generateButton);
    EXPECT_EQ(s.fake.requestCount(), 1u);

    s.fake.release();
    ASSERT_TRUE(s.runUntil([&] { return !s.editor->isGenerating(); }));
    advance(0.5);
    EXPECT_FALSE(s.editor->editedImage);
    EXPECT_FALSE(s.editor->imageComparisonSlider->isVisible());
    EXPECT_FALSE(s.editor->saveButton->isEnabled());
    EXPECT_TRUE(s.editor->generateButton->isEnabled());
    EXPECT_TRUE(near(s.photoPixel(), Qt::blue, 20));
    EXPECT_TRUE(s.alerts.empty());
}

TEST(BananaFaceImageEditViewController, FailuresAndSavesShowTheirAlerts)
{
    EditorStage s;
    ASSERT_TRUE(s.opened);
    ASSERT_TRUE(s.pick(photoFile("w.jpg", QSize(100, 100), Qt::white)));
    s.tap(s.editor->generateButton);
    ASSERT_TRUE(s.runUntil([&] { return !s.editor->isGenerating(); }));
    ASSERT_TRUE(s.editor->editedImage);

    // A failed generation tells the client's words and keeps the edit.
    s.fake.setMode("http:500");
    s.tap(s.editor->generateButton);
    ASSERT_TRUE(s.runUntil([&] { return !s.editor->isGenerating(); }));
    ASSERT_EQ(s.alerts.size(), 1u);
    EXPECT_EQ(s.alerts[0].first, "Error");
    EXPECT_FALSE(s.alerts[0].second.isEmpty());
    ASSERT_TRUE(s.editor->alert());
    EXPECT_TRUE(s.editor->editedImage);
    EXPECT_TRUE(s.editor->saveButton->isEnabled());
    s.editor->alert()->trigger(QStringLiteral("OK"));

    using media::PhotoAuthorizationStatus;
    struct Case {
        PhotoAuthorizationStatus status;
        std::optional<QString> error;
        QString title, message;
    };
    const Case cases[] = {
        {PhotoAuthorizationStatus::authorized, std::nullopt, "Success", "Image saved successfully!"},
        {PhotoAuthorizationStatus::denied, std::nullopt, "Error", "Photo library access denied"},
        {PhotoAuthorizationStatus::authorized, QStringLiteral("No space left on device"), "Error",
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        s.alerts.clear();
        QSize kept;
        s.editor->photoLibrary.requestAuthorization = [&](auto done) { done(c.status); };
        s.editor->photoLibrary.addImage = [&](const QImage& image, const media::PhotoOrigin&,
                                              media::PhotoLibrary::AssetCompletion done) {
            kept = image.size();
            std::optional<media::PhotoLibraryError> error;
            if (c.error)
                error = media::PhotoLibraryError{media::PhotoLibraryError::storageFailed, *c.error};
            done(c.error ? std::nullopt : std::optional(media::Asset{}), error);
        };
        s.tap(s.editor->saveButton);
        ASSERT_TRUE(s.runUntil([&] { return !s.editor->isSaving(); }));
        ASSERT_EQ(s.alerts.size(), 1u);
        EXPECT_EQ(s.alerts[0], std::make_pair(c.title, c.message));
        if (c.status == PhotoAuthorizationStatus::authorized) {
            EXPECT_EQ(kept, QSize(100, 100));
        }
        ASSERT_TRUE(s.editor->alert());
        s.editor->alert()->trigger(QStringLiteral("OK"));
    }
}

// The edit saved into the library keeps when and where its photo was taken: a library asset's own
// date and place (its file picked), a file's by its metadata (southern and western hemispheres
// kept); an edit of a photo that says neither is dated when saved, with no place.
TEST(BananaFaceImageEditViewController, ASavedEditKeepsTheDateAndPlaceOfItsPhoto)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    const QDateTime taken(QDate(2019, 7, 4), QTime(18, 30, 15), QTimeZone(-4 * 3600));
    kiplo::Location place;
    place.coordinate = {-33.8568, -151.2153};
    place.verticalAccuracy = -1;
    place.timestamp = double(taken.toSecsSinceEpoch());
    auto& library = media::PhotoLibrary::shared();

    // A photo of the library, dated and placed by its asset.
    std::optional<media::Asset> asset;
    media::AssetCreationOptions options;
    options.creationDate = taken;
    options.location = place;
    QFile red(photoFile("red.jpg", QSize(120, 80), Qt::red));
    ASSERT_TRUE(red.open(QIODevice::ReadOnly));
    library.addImageData(red.readAll(), options, [&](std::optional<media::Asset> added, auto) { asset = added; });
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return asset.has_value();
    }));
    // A file that says it in its EXIF, and one that says nothing.
    const QString tagged = photoFile("tagged.jpg", QSize(120, 80), Qt::blue);
    const QString plain = photoFile("plain.jpg", QSize(120, 80), Qt::green);
    ASSERT_TRUE(media::ImageMetadata::write(tagged, media::assetProperties(taken, place)));

    const struct {
        const char* source;
        QString path;
        bool dated;
    } cases[] = {{"library asset", asset->filePath, true}, {"file", tagged, true}, {"file without metadata", plain, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EditorStage s;
        ASSERT_TRUE(s.opened);
        ASSERT_TRUE(s.pick(c.path));
        s.tap(s.editor->generateButton);
        ASSERT_TRUE(s.runUntil([&] { return !s.editor->isGenerating(); }));
        ASSERT_TRUE(s.editor->editedImage);
        const auto identifiers = [&] {
            std::set<QString> all;
            for (const media::Asset& a : library.fetchAssets({}))
                all.insert(a.localIdentifier);
            return all;
        };
        const std::set<QString> before = identifiers();
        const QDateTime pressed = QDateTime::currentDateTime().addSecs(-1);
        s.tap(s.editor->saveButton);
        ASSERT_TRUE(s.runUntil([&] { return !s.editor->isSaving() && !s.alerts.empty(); }));
        EXPECT_EQ(s.alerts.back(), std::make_pair(QString("Success"), QString("Image saved successfully!")));

        std::vector<QString> added;
        std::ranges::set_difference(identifiers(), before, std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u);
        const std::optional<media::Asset> edit = library.fetchAsset(added.front());
        ASSERT_TRUE(edit);
        // The library's file says it, as another application reads it.
        const auto read = media::ImageMetadata::read(edit->filePath);
        ASSERT_TRUE(read);
        const media::PhotoOrigin origin = media::photoOrigin(*read);
        ASSERT_TRUE(origin.creationDate);
        if (!c.dated) {
            EXPECT_GE(*origin.creationDate, pressed);
            EXPECT_FALSE(origin.location);
            EXPECT_FALSE(edit->location);
            continue;
        }
        EXPECT_EQ(edit->creationDate, taken) << edit->creationDate.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(*origin.creationDate, taken) << origin.creationDate->toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(origin.location);
        EXPECT_NEAR(origin.location->coordinate.latitude, -33.8568, 1e-4);
        EXPECT_NEAR(origin.location->coordinate.longitude, -151.2153, 1e-4);
        const media::MetadataDictionary* gps = read->dictionary(media::prop::GPSDictionary);
        ASSERT_TRUE(gps);
        EXPECT_EQ(gps->at(media::prop::GPSLatitudeRef).toString(), "S");
        EXPECT_EQ(gps->at(media::prop::GPSLongitudeRef).toString(), "W");
        EXPECT_EQ(gps->count(media::prop::GPSAltitude), 0u);
    }
}

} // namespace
} // namespace kiplo
