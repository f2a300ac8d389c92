// The EXIF sheet's widgets: the empty state, the sections with their rows, the map and closing.
#include "gallery/exif/ExifDataView.h"

#include "gallery/store/Photo.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

std::shared_ptr<Photo> photoWith(std::optional<Dict> metadata)
{
    auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt,
                             QDateTime(QDate(2024, 5, 17), QTime(5, 3, 21), QTimeZone::utc()));
    if (metadata)
        photo->setExifDictionary(*metadata);
    return photo;
}

QStringList texts(const QWidget& w)
{
    QStringList out;
    for (auto* label : w.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    return out;
}

} // namespace

TEST(ExifDataView, WithoutMetadataOnlyTheEmptyStateAndTheCloseButton)
{
    for (auto metadata : {std::optional<Data>(), std::optional<Data>(Data{'x'}), std::optional<Data>(Data{'[', ']'})}) {
        auto photo = photoWith(std::nullopt);
        photo->setExifData(metadata);
        ExifDataView sheet(photo);
        kiplo::testing::showAtPhoneSize(&sheet);
        EXPECT_FALSE(sheet.content().hasMetadata);
        EXPECT_TRUE(sheet.findChild<QWidget*>("exifEmptyState"));
        EXPECT_FALSE(sheet.findChild<QScrollArea*>());
        EXPECT_TRUE(texts(sheet).join("|").contains("No EXIF Data Available"));
        EXPECT_TRUE(texts(sheet).join("|").contains("EXIF data is captured when photos"));
        EXPECT_FALSE(texts(sheet).join("|").contains("PHOTO EXIF"));
        EXPECT_TRUE(sheet.closeButton()->isVisible());
        EXPECT_TRUE(sheet.findChildren<MapView*>().isEmpty());
    }
}

TEST(ExifDataView, AnEmptyDictionaryShowsTheTitleAndTheFixedSections)
{
    ExifDataView sheet(photoWith(Dict{}));
    sheet.setTimeZone(QTimeZone("Asia/Seoul"));
    kiplo::testing::showAtPhoneSize(&sheet, QSize(1000, 700));
    QStringList titles;
    for (auto* s : sheet.findChildren<WideExifSection*>())
        titles << s->title();
    EXPECT_EQ(titles, (QStringList{"CAMERA", "CAPTURE", "CAPTURED"}));
    const QStringList shown = texts(sheet);
    EXPECT_TRUE(shown.contains("PHOTO EXIF"));
    EXPECT_TRUE(shown.contains("Date & Time"));
    EXPECT_TRUE(shown.contains("2024-05-17 14:03:21"));
    EXPECT_EQ(sheet.findChildren<WideExifRow*>().size(), 1);
    EXPECT_TRUE(sheet.findChildren<MapView*>().isEmpty());
}

TEST(ExifDataView, FullMetadataWithAMapOfThePosition)
{
    Dict metadata{
        {"FilmRollCustomData", Dict{{"FilterClass", "KD Portra 400.jpg"}, {"EffectRecipe", "Bloom"}}},
        {"{TIFF}", Dict{{"Make", "Apple"}, {"Model", "iPhone"}, {"Software", "Kiplo"}}},
        {"{Exif}", Dict{{"FNumber", 1.8}, {"ExposureTime", 0.008}, {"ISOSpeedRatings", Array{Value(100)}},
                        {"LensModel", "A very long lens description that has to wrap onto a second line of the sheet"}}},
        {"{GPS}", Dict{{"Latitude", 33.8688}, {"LatitudeRef", "S"}, {"Longitude", 151.2093}, {"LongitudeRef", "E"},
                       {"Altitude", 12.3}, {"AltitudeRef", 1}}},
    };
    ExifDataView sheet(photoWith(metadata));
    kiplo::testing::showAtPhoneSize(&sheet, QSize(1100, 900));
    QStringList titles;
    for (auto* s : sheet.findChildren<WideExifSection*>())
        titles << s->title();
    EXPECT_EQ(titles, (QStringList{"EFFECTS", "CAMERA", "CAPTURE", "CAPTURED", "LOCATION"}));
    const QStringList shown = texts(sheet);
    for (const char* t : {"KD Portra 400", "Bloom", "f/1.8", "1/125s", "ISO 100", "33°52'7.68\"S", "151°12'33.48\"E",
                          "-12.3m", "LATITUDE", "ALTITUDE"})
        EXPECT_TRUE(shown.contains(t)) << t;

    auto maps = sheet.findChildren<MapView*>();
    ASSERT_EQ(maps.size(), 1);
    MapView* map = maps[0];
    EXPECT_EQ(map->height(), 300);
    EXPECT_FALSE(map->isEnabled());
    EXPECT_DOUBLE_EQ(map->region().center.latitude, -33.8688);
    EXPECT_DOUBLE_EQ(map->region().latitudeDelta, 0.01);
    const auto first = map->annotations();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].id, map->annotations()[0].id);
    EXPECT_EQ(map->pointFor(first[0].coordinate), QPointF(map->width() / 2.0, 150));
    // The pin is red at the middle of the map.
    const QImage drawn = map->grab().toImage();
    const QColor pin = drawn.pixelColor(drawn.width() / 2, int(drawn.height() / 2 - 24 * drawn.devicePixelRatio()));
    EXPECT_GT(pin.red(), 180);
    EXPECT_LT(pin.green(), 100);

    // Long values wrap.
    int wrapped = 0;
    for (auto* row : sheet.findChildren<WideExifRow*>())
        if (row->labelView()->text() == "Lens" && row->valueView()->text().startsWith("A very")) {
            EXPECT_TRUE(row->valueView()->wordWrap());
            EXPECT_GT(row->valueView()->height(), 2 * row->labelView()->height() - 4);
            ++wrapped;
        }
    EXPECT_EQ(wrapped, 1);
}

TEST(ExifDataView, TextsUseTheThemeFontAtTheirSizesAndOpacities)
{
    Dict metadata{{"{TIFF}", Dict{{"Make", "Apple"}}},
                  {"{GPS}", Dict{{"Latitude", 1.0}, {"LatitudeRef", "N"}, {"Longitude", 2.0}, {"LongitudeRef", "E"},
                                 {"Speed", 3}}}};
    ExifDataView sheet(photoWith(metadata));
    kiplo::testing::showAtPhoneSize(&sheet, QSize(1000, 900));
    ExifDataView empty(photoWith(std::nullopt));
    struct Case {
        const ExifDataView* sheet;
        QString text;
        int size;
        double alpha;
        double tracking;
    };
    const Case cases[] = {
        {&sheet, "PHOTO EXIF", 20, 1.0, 2},  {&sheet, "CAMERA", 11, 0.4, 2},   {&sheet, "Make", 13, 0.35, 0},
        {&sheet, "Apple", 13, 0.85, 0},      {&sheet, "LATITUDE", 10, 0.4, 1.5}, {&sheet, "1°0'0.00\"N", 14, 0.9, 0},
        {&sheet, "3.0 km/h", 14, 0.9, 0},    {&empty, "No EXIF Data Available", 20, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QLabel* found = nullptr;
        for (auto* label : c.sheet->findChildren<QLabel*>())
            if (label->text() == c.text)
                found = label;
        ASSERT_TRUE(found);
        EXPECT_EQ(found->font().pixelSize(), c.size);
        EXPECT_NEAR(found->palette().color(QPalette::WindowText).alphaF(), c.alpha, 0.01);
        EXPECT_NEAR(found->font().letterSpacing(), c.tracking, 1e-9);
        EXPECT_EQ(found->palette().color(QPalette::WindowText).red(), 255);
    }
    // The note under the empty state: 14 points at 0.3.
    QLabel* note = nullptr;
    for (auto* label : empty.findChildren<QLabel*>())
        if (label->text().contains("EXIF data is captured"))
            note = label;
    ASSERT_TRUE(note);
    EXPECT_EQ(note->font().pixelSize(), 14);
    EXPECT_NEAR(note->palette().color(QPalette::WindowText).alphaF(), 0.3, 0.01);
}

TEST(ExifDataView, TheCloseButtonCallsTheDismissAction)
{
    ExifDataView sheet(photoWith(Dict{}));
    kiplo::testing::showAtPhoneSize(&sheet);
    int dismissed = 0;
    sheet.dismiss = [&] { ++dismissed; };
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    // At the top right, 30 points in.
    const QRect r = sheet.closeButton()->geometry();
    EXPECT_NEAR(sheet.width() - r.right(), 30, 4);
    EXPECT_NEAR(r.top(), 30, 4);
}

TEST(ExifDataView, TheSheetFollowsItsRecord)
{
    auto photo = photoWith(std::nullopt);
    ExifDataView sheet(photo);
    EXPECT_FALSE(sheet.content().hasMetadata);
    photo->setExifDictionary(Dict{{"FilmRollCustomData", Dict{{"FilterClass", "Nature.png"}}}});
    ASSERT_TRUE(sheet.content().hasMetadata);
    EXPECT_EQ(sheet.content().leftColumn[0].title, "EFFECTS");
}

// From a phone held upright to a wide window, every label and value of the sheet is whole on
// screen, and the wheel (or a drag) brings the last row into view.
TEST(ExifDataView, EveryTextIsWholeAtEveryWidthAndThePageScrollsToItsLastRow)
{
    using namespace kiplo::testing;
    Dict metadata{
        {"FilmRollCustomData", Dict{{"FilterClass", "KD Portra 400.jpg"}, {"EffectRecipe", "Bloom"}}},
        {"{TIFF}", Dict{{"Make", "KiploCam"}, {"Model", "Synthetic 1 with a rather long model name"}, {"Software", "Kiplo"}}},
        {"{Exif}", Dict{{"FNumber", 1.8}, {"ExposureTime", 0.004}, {"ISOSpeedRatings", Array{Value(200)}},
                        {"FocalLength", 5.96}, {"FocalLenIn35mmFilm", 26}, {"ExposureBiasValue", -0.7},
                        {"WhiteBalance", 0}, {"Flash", 7},
                        {"LensModel", "Synthetic wide lens 26mm f/1.8 with a name long enough to wrap twice"}}},
        {"{GPS}", Dict{{"Latitude", 33.8688}, {"LatitudeRef", "S"}, {"Longitude", 151.2093}, {"LongitudeRef", "E"},
                       {"Altitude", 123.4}, {"Speed", 3}, {"ImgDirection", 271.6}}},
    };
    // The gap between the columns: 80 where the page has room, less (down to 24) where it has
    // not; below that the right column goes under the left one, 36 below.
    struct Case {
        int width;
        int gap; // 0: stacked
    };
    const Case cases[] = {{390, 0}, {600, 0}, {720, 44}, {844, 68}, {899, 79}, {900, 80}, {1100, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ExifDataView sheet(photoWith(metadata));
        ASSERT_TRUE(showWindow(&sheet, QSize(c.width, 350)));
        EXPECT_EQ(sheet.stacksColumns(), c.gap == 0);
        auto* page = sheet.findChild<QScrollArea*>();
        ASSERT_TRUE(page);
        const auto* row = page->widget()->findChild<QWidget*>("exifColumns");
        ASSERT_TRUE(row);
        const auto holders = row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(holders.size(), 2);
        const QRect left = holders[0]->geometry(), right = holders[1]->geometry();
        if (c.gap == 0) {
            EXPECT_EQ(right.top(), left.bottom() + 1 + 36);
            EXPECT_EQ(right.width(), c.width - 100);
        } else {
            EXPECT_EQ(right.left() - left.right() - 1, c.gap);
            EXPECT_EQ(left.width(), std::lround(0.4 * c.width));
            EXPECT_NEAR(left.left(), row->width() - right.right() - 1, 1) << "centred";
        }
        for (auto* label : page->widget()->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisibleTo(&sheet))
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect r(label->mapTo(page->widget(), QPoint(0, 0)), label->size());
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), c.width - 1);
            // Its text fits the rectangle it was given: no letter cut off, no line lost.
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->width(), 100000), Qt::TextWordWrap | Qt::AlignLeft, label->text());
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height(), label->height()) << label->width() << " hfw " << label->heightForWidth(label->width()) << " parent " << label->parentWidget()->height() << " phfw " << label->parentWidget()->heightForWidth(label->parentWidget()->width()) << " pw " << label->parentWidget()->width();
        }
        // The last figure of the location is reached with the wheel and painted.
        QLabel* last = nullptr;
        for (auto* label : page->widget()->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8("272°"))
                last = label;
        ASSERT_TRUE(last);
        for (int turn = 0; turn < 10 && page->verticalScrollBar()->value() < page->verticalScrollBar()->maximum(); ++turn)
            wheel(&sheet, QPoint(c.width / 2, 200), QPoint(0, -1200)); // ten notches
        EXPECT_EQ(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
        const QRect shown(last->mapTo(&sheet, QPoint(0, 0)), last->size());
        ASSERT_TRUE(sheet.rect().contains(shown)) << "the last row is in view";
        const QImage painted = paintedWindow(&sheet);
        double brightest = 0;
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                brightest = std::max(brightest, double(qGray(painted.pixel(x, y))));
        EXPECT_GT(brightest, 150) << "its text is on screen";
        // A drag down brings the top back.
        const int before = page->verticalScrollBar()->value();
        drag(&sheet, QPoint(c.width / 2, 100), QPoint(c.width / 2, 300), 4, 2);
        EXPECT_EQ(page->verticalScrollBar()->value(), std::max(0, before - 200));
    }
}
