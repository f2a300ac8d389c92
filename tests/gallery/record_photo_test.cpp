// The photo record: defaults, metadata as JSON, the original image, announcements, identity.
#include "gallery/store/ExifJson.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/store/Photo.h"
#include "gallery/store/GalleryStore.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Checks the photo record first as a free object, then as a row read through several contexts.
// Metadata can enter as a dictionary, which is written out as JSON, or as raw bytes, which are
// parsed when the dictionary is first asked for. The decoded form is kept afterwards, so the order
// of writes and reads matters in these tests. Bad metadata and missing files show up as absent
// values and log lines, which is why a LogCapture often starts only after the setup.
std::shared_ptr<Photo> newPhoto()
{
    return Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
}

Data text(const std::string& s) { return Data(s.begin(), s.end()); }

} // namespace

TEST(Photo, ANewRecordHasAFreshIdAndNoMarks)
{
    auto a = newPhoto();
    auto b = newPhoto();
    EXPECT_FALSE(a->id().isNull());
    EXPECT_NE(a->id(), b->id());
    EXPECT_FALSE(a->isFavorite());
    EXPECT_FALSE(a->isProcessing());
    EXPECT_FALSE(a->effectRecipe());
    EXPECT_FALSE(a->exifData());
    EXPECT_FALSE(a->originalFileName());
    EXPECT_FALSE(a->persistentModelID());
    // 32 hexadecimal digits and four hyphens, without the braces Qt puts around an id by default;
    // the next check asks for capitals.
    EXPECT_EQ(uuidText(a->id()).size(), 36u);
    EXPECT_EQ(QString::fromStdString(uuidText(a->id())), QString::fromStdString(uuidText(a->id())).toUpper());
}

TEST(Photo, ExifDictionaryRoundTripsThroughPrettyJson)
{
    auto photo = newPhoto();
    LogCapture log;
    EXPECT_FALSE(photo->exifDictionary());
    // A record without metadata is an ordinary case and logs nothing, unlike metadata that cannot
    // be read.
    EXPECT_TRUE(log.lines().empty());

    const Dict metadata{{"FilmRollCustomData", Dict{{"FilterClass", "KD Portra 400"}, {"EffectRecipe", "None"}}},
                        {"{Exif}", Dict{{"ISOSpeedRatings", Array{Value(100.0)}}, {"FNumber", 1.8}}}};
    photo->setExifDictionary(metadata);
    ASSERT_TRUE(photo->exifData());
    const std::string stored(photo->exifData()->begin(), photo->exifData()->end());
    // The line break and the indent of two spaces show that the JSON is written in its pretty
    // form.
    EXPECT_NE(stored.find("\n  \"FilmRollCustomData\": {\n"), std::string::npos) << stored;
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"📸 [Photo] EXIF data saved successfully: " + std::to_string(stored.size()) + " bytes"});
    EXPECT_EQ(photo->exifDictionary(), metadata);
}

TEST(Photo, ExifDictionaryIsParsedOnceAndReplacedOnlyBySetExifDictionary)
{
    auto photo = newPhoto();
    photo->setExifDictionary(Dict{{"a", 1}});
    EXPECT_EQ(photo->exifDictionary(), (Dict{{"a", 1}}));
    // Assigning the text directly keeps the decoded form.
    photo->setExifData(text("{\"b\": 2}"));
    // The bytes and the decoded form now differ: exifData() holds b while the dictionary still
    // answers a. Only setExifDictionary moves both together.
    EXPECT_EQ(photo->exifDictionary(), (Dict{{"a", 1}}));
    photo->setExifDictionary(Dict{{"c", 3}});
    EXPECT_EQ(photo->exifDictionary(), (Dict{{"c", 3}}));
}

TEST(Photo, MetadataThatIsNoJsonObjectReadsAsAbsent)
{
    struct Case {
        std::string text;
        bool logged;
    };
    // Valid JSON of another kind is passed over quietly; text that cannot be parsed, the empty
    // text included, is logged.
    const Case cases[] = {{"[1, 2]", false}, {"\"text\"", false}, {"{not json", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record per case, since a dictionary once decoded would be kept for the next.
        auto photo = newPhoto();
        photo->setExifData(text(c.text));
        LogCapture log;
        EXPECT_FALSE(photo->exifDictionary());
        EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(log.lines()[0].rfind("⚠️ [Photo] Failed to deserialize EXIF data: ", 0), 0u);
        }
    }
    // Whole numbers read back as integers, other numbers as doubles.
    auto photo = newPhoto();
    photo->setExifData(text("{\"{Exif}\": {\"FocalLenIn35mmFilm\": 26, \"FocalLength\": 26.0, \"ok\": true}}"));
    const Dict exif = *photo->exifDictionary()->at("{Exif}").asDict();
    EXPECT_TRUE(exif.at("FocalLenIn35mmFilm").isInt());
    // The number's written form decides, not its value: 26 reads as an integer and 26.0 as a
    // double.
    EXPECT_TRUE(exif.at("FocalLength").isDouble());
    EXPECT_TRUE(exif.at("ok").isBool());
}

TEST(Photo, MetadataNestingPastTheLimitLeavesOutThatEntryAndReadsTheRest)
{
    // A stored record nesting 30 000 levels once took the detail screen down with it.
    for (const int depth : {64, 30000}) {
        SCOPED_TRACE(depth);
        auto photo = newPhoto();
        // The brackets sit inside two objects, the root and FilmRollCustomData, so 64 of them
        // already pass the limit of 64 levels.
        const std::string deep = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
        photo->setExifData(text(R"({"{Exif}": {"FNumber": 1.8}, "FilmRollCustomData": {"FilterClass": )" + deep
                                + R"(}, "{TIFF}": {"Make": "Kiplo"}})"));
        LogCapture log;
        // The whole top-level entry is dropped, not just its deep part, while the entries before
        // and after it survive.
        EXPECT_EQ(photo->exifDictionary(),
                  (Dict{{"{Exif}", Dict{{"FNumber", 1.8}}}, {"{TIFF}", Dict{{"Make", "Kiplo"}}}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ [Photo] " + uuidText(photo->id())
                                                         + ": EXIF entry FilmRollCustomData nests deeper than 64 "
                                                           "levels; left out"});
    }
}

TEST(Photo, MetadataJsonCannotHoldIsNotStored)
{
    // Raw bytes, NaN and infinity have no form in JSON. In the last case C3 opens a two-byte UTF-8
    // sequence that 28 cannot continue.
    const Dict cases[] = {
        Dict{{"blob", Data{1, 2, 3}}},
        Dict{{"nan", std::nan("")}},
        Dict{{"deep", Dict{{"inf", Array{Value(INFINITY)}}}}},
        Dict{{"bad utf-8", std::string("\xC3\x28")}},
    };
    for (const auto& metadata : cases) {
        auto photo = newPhoto();
        // Stored first, so that a rejected write can be seen to leave both the bytes and the
        // decoded form as they were.
        photo->setExifDictionary(Dict{{"kept", true}});
        const auto before = photo->exifData();
        // Started after the good write, whose own success line would otherwise be counted.
        LogCapture log;
        photo->setExifDictionary(metadata);
        EXPECT_EQ(photo->exifData(), before);
        EXPECT_EQ(photo->exifDictionary(), (Dict{{"kept", true}}));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("⚠️ [Photo] Failed to serialize EXIF dictionary: ", 0), 0u) << log.lines()[0];
    }
}

TEST(Photo, OriginalImageIsReadFromTheOriginalsFolder)
{
    auto photo = newPhoto();
    LogCapture log;
    EXPECT_TRUE(photo->originalImage().isNull());
    EXPECT_TRUE(log.lines().empty());

    const std::string name = *ImageFileManager::shared().saveOriginal(kiplo::testing::testImage(32, 24), 0.9);
    photo->setOriginalFileName(name);
    EXPECT_EQ(photo->originalImage().pixelSize(), QSize(32, 24));
    // The image was already read once; the null image below shows that the file is looked up again
    // on each call.
    ImageFileManager::shared().deleteFiles(name);
    log.clear();
    EXPECT_TRUE(photo->originalImage().isNull());
    EXPECT_TRUE(log.contains("⚠️ Original file doesn't exist: " + name));
}

TEST(Photo, EveryWriteIsAnnounced)
{
    auto photo = newPhoto();
    std::vector<Photo::Property> heard;
    auto token = photo->observe([&](Photo::Property p) { heard.push_back(p); });
    photo->setIsProcessing(true);
    photo->setIsFavorite(false); // the same value is announced too
    photo->setEffectRecipe("Bloom");
    photo->setExifDictionary(Dict{});
    // Writing the dictionary is announced as exifData, the property that is stored.
    EXPECT_EQ(heard, (std::vector<Photo::Property>{Photo::Property::isProcessing, Photo::Property::isFavorite,
                                                   Photo::Property::effectRecipe, Photo::Property::exifData}));
    token.cancel();
    photo->setIsFavorite(true);
    EXPECT_EQ(heard.size(), 4u);
}

TEST(Photo, RecordsAreEqualByStoredIdentity)
{
    auto store = GalleryStore::open();
    ASSERT_TRUE(store);
    auto writer = (*store)->makeContext();
    auto a = newPhoto();
    auto b = newPhoto();
    EXPECT_EQ(*a, *a);
    // Before they are saved, neither record has a stored identity, and two such records still
    // differ.
    EXPECT_FALSE(*a == *b);
    writer->insert(a);
    writer->insert(b);
    ASSERT_TRUE(writer->save());

    // The same row read through another context is an equal record with the same hash.
    auto reader = (*store)->makeContext();
    auto again = *reader->fetch(a->id());
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), a.get());
    EXPECT_EQ(*again, *a);
    // Equal records must hash alike, or a hashed container would hold the same row twice.
    EXPECT_EQ(std::hash<Photo>()(*again), std::hash<Photo>()(*a));
    EXPECT_FALSE(*again == *b);
    // The same id on another row is another record.
    auto copy = newPhoto();
    copy->setId(a->id());
    reader->insert(copy);
    ASSERT_TRUE(reader->save());
    // Identity is the row, not the id: the store accepts a second row with the same id, and the
    // two records remain different.
    EXPECT_FALSE(*copy == *a);
}
