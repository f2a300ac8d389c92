// Metadata made safe for JSON: which kinds stay, which convert, which disappear.
#include "gallery/store/ExifJson.h"
#include "gallery/store/GalleryManager.h"

#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;

namespace {

// Chosen with an offset and milliseconds to test both conversions: 14:03:21.456 at nine hours
// ahead of UTC comes out as 05:03:21Z, moved to UTC and with the fraction dropped.
const QDateTime kDate(QDate(2024, 5, 17), QTime(14, 3, 21, 456), QTimeZone(9 * 3600));

// Fills the buffer with multiples of 7, reduced to a byte. Three bytes are 0, 7 and 14, which is
// "AAcO" in Base64.
Data bytes(size_t n)
{
    Data d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = std::uint8_t(i * 7);
    return d;
}

} // namespace

TEST(MakeJSONSafe, TopLevelValuesKeepOrConvertTheirKind)
{
    struct Case {
        const char* what;
        AnyValue in;
        std::optional<Value> out; // none: left out
    };
    // Integers of word size stay integers, while the sized kinds become doubles, so even the
    // largest UInt64 gets through, though rounded to the nearest double. A float is widened as it
    // is, so 1.8f shows its true value. Data is kept as Base64 up to 9,999 bytes and left out from
    // 10,000.
    const Case cases[] = {
        {"text", "Kiplo", Value("Kiplo")},
        {"Bool", true, Value(true)},
        {"word-size integer", 100, Value(100)},
        {"double", 1.8, Value(1.8)},
        {"float", 1.8f, Value(1.7999999523162842)},
        {"Int32", AnyValue::sized(std::int32_t(-7)), Value(-7.0)},
        {"UInt8", AnyValue::sized(std::uint8_t(255)), Value(255.0)},
        {"UInt64 beyond Int64", AnyValue::sized(std::uint64_t(18446744073709551615ull)), Value(18446744073709551615.0)},
        {"date", kDate, Value("2024-05-17T05:03:21Z")},
        {"20 bytes", bytes(20), Value(QByteArray(reinterpret_cast<const char*>(bytes(20).data()), 20).toBase64().toStdString())},
        {"9 999 bytes", bytes(9999), Value(QByteArray(reinterpret_cast<const char*>(bytes(9999).data()), 9999).toBase64().toStdString())},
        {"10 000 bytes", bytes(10000), std::nullopt},
        {"described", AnyValue::Described{"portrait"}, Value("portrait")},
        {"opaque", AnyValue::Opaque{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Dict out = GalleryManager::makeJSONSafe(AnyDictionary{{"k", c.in}});
        if (!c.out) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out.at("k"), *c.out);
    }
    // Twenty bytes make seven groups of three, the last one padded, and four characters each give
    // 28: no line breaks are added.
    EXPECT_EQ(GalleryManager::makeJSONSafe(AnyDictionary{{"k", bytes(20)}}).at("k").asString()->size(), 28u);
}

TEST(MakeJSONSafe, ArrayElementsFollowTheirOwnRules)
{
    struct Case {
        const char* what;
        AnyArray in;
        Array out;
    };
    // Arrays differ from the top level in three ways: word-size integers become doubles, large
    // data leaves a short description instead of vanishing, and nested arrays turn into text. A
    // dictionary inside an array goes back to the top-level rules, so its 3 stays an integer.
    // Opaque values are removed, which shortens the array and shifts later elements.
    const Case cases[] = {
        {"integers become doubles", {AnyValue(1), AnyValue(2)}, {Value(1.0), Value(2.0)}},
        {"Bools stay", {AnyValue(true), AnyValue(1.5f)}, {Value(true), Value(1.5)}},
        {"dates become text", {AnyValue(kDate)}, {Value("2024-05-17T05:03:21Z")}},
        {"small data Base64, large data described", {AnyValue(bytes(3)), AnyValue(bytes(10000))},
         {Value("AAcO"), Value("10000 bytes")}},
        {"nested arrays described", {AnyValue(AnyArray{AnyValue(1), AnyValue("a")})}, {Value("[1, a]")}},
        {"dictionaries converted", {AnyValue(AnyDictionary{{"d", kDate}, {"n", 3}})},
         {Value(Dict{{"d", Value("2024-05-17T05:03:21Z")}, {"n", Value(3)}})}},
        {"opaque values dropped", {AnyValue(AnyValue::Opaque{}), AnyValue("x")}, {Value("x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Dict out = GalleryManager::makeJSONSafe(AnyDictionary{{"a", c.in}});
        EXPECT_EQ(out.at("a"), Value(c.out));
    }
}

TEST(MakeJSONSafe, NestedDictionariesAreConvertedThroughout)
{
    // The oversized blob sits two levels down, so it disappears only if the rules are applied at
    // each depth; the dictionary around it stays.
    const AnyDictionary in{{"outer", AnyDictionary{{"inner", AnyDictionary{{"when", kDate}, {"blob", bytes(10000)}}}}}};
    const Dict out = GalleryManager::makeJSONSafe(in);
    EXPECT_EQ(out, (Dict{{"outer", Dict{{"inner", Dict{{"when", "2024-05-17T05:03:21Z"}}}}}}));
    // Everything that comes out can be written as JSON.
    EXPECT_TRUE(gallery::writeJson(GalleryManager::makeJSONSafe(kiplo::testing::captureMetadataFixture()), true));
}

TEST(MakeJSONSafe, TheCaptureMetadataFixtureIsItsDocumentedJson)
{
    QFile f(kiplo::testing::sourcePath("tests/gallery/fixtures/capture_metadata.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    auto fixture = gallery::parseJson(Data(text.begin(), text.end()));
    ASSERT_TRUE(fixture);
    // Compares parsed values, so the layout of the JSON file does not matter. A change to the
    // fixture or to a conversion rule it touches needs the same change in that file.
    EXPECT_EQ(Value(GalleryManager::makeJSONSafe(kiplo::testing::captureMetadataFixture())), fixture->value);
}
