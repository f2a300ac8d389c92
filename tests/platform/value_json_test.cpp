// The one value ↔ JSON converter of the stores: the plain form of the gallery's metadata and the
// tagged form of the settings files, written and read back.
#include "platform/ValueJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

using namespace kiplo;
using nlohmann::json;

namespace {

// The value of JSON text that must read.
Value read(const std::string& text, JsonForm form)
{
    auto reading = readJson(text, form);
    EXPECT_TRUE(reading) << text;
    return reading ? reading->value : Value();
}

// `levels` arrays around 1, as text.
std::string nestedText(int levels) { return std::string(size_t(levels), '[') + "1" + std::string(size_t(levels), ']'); }

Value nestedValue(int levels)
{
    Value v(1);
    for (int i = 0; i < levels; ++i)
        v = Value(Array{v});
    return v;
}

} // namespace

TEST(ValueJson, BothFormsWriteAndReadTheirValues)
{
    struct Case {
        const char* what;
        Value value;
        const char* plain;  // the plain form's text, or "" when it cannot hold the value
        const char* tagged; // the tagged form's text
        bool roundTrips;    // read back in the tagged form, the value itself
    };
    const Case cases[] = {
        {"null", Value(), "null", "null", true},
        {"bool", Value(true), "true", "true", true},
        {"int", Value(-7), "-7", "-7", true},
        {"double", Value(0.4), "0.4", "0.4", true},
        {"whole double", Value(2.0), "2.0", "2.0", true},
        {"text", Value("é"), "\"é\"", "\"é\"", true},
        {"data", Value(Data{0, 1, 255}), "", R"({"$data":"AAH/"})", true},
        {"nan", Value(std::nan("")), "", R"({"$double":"nan"})", false},
        {"-inf", Value(-INFINITY), "", R"({"$double":"-inf"})", true},
        {"array", Value(Array{1, "a"}), R"([1,"a"])", R"([1,"a"])", true},
        {"dictionary with a $ key", Value(Dict{{"$k", 1}, {"b", 2}}), R"({"$k":1,"b":2})",
         R"({"$dict":{"$k":1,"b":2}})", true},
        {"data inside", Value(Dict{{"d", Value(Data{1})}}), "", R"({"d":{"$data":"AQ=="}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plain = toJson(c.value, JsonForm::Plain);
        if (*c.plain) {
            ASSERT_TRUE(plain);
            EXPECT_EQ(plain->dump(), c.plain);
            EXPECT_EQ(read(plain->dump(), JsonForm::Plain), c.value);
        } else {
            EXPECT_FALSE(plain);
        }
        const auto tagged = toJson(c.value, JsonForm::Tagged);
        ASSERT_TRUE(tagged);
        EXPECT_EQ(tagged->dump(), c.tagged);
        const Value back = read(tagged->dump(), JsonForm::Tagged);
        if (c.roundTrips)
            EXPECT_EQ(back, c.value);
        else
            EXPECT_TRUE(back.asDouble() && std::isnan(*back.asDouble()));
    }
}

TEST(ValueJson, PlainWritesNameWhatTheyCannotHold)
{
    EXPECT_EQ(toJson(Value(Dict{{"a", Value(Data{1})}}), JsonForm::Plain).error(), "Invalid type in JSON write (Data)");
    EXPECT_EQ(toJson(Value(INFINITY), JsonForm::Plain).error(), "Invalid number value (infinite) in JSON write");
    EXPECT_EQ(toJson(Value(Array{Value(std::nan(""))}), JsonForm::Plain).error(),
              "Invalid number value (NaN) in JSON write");
}

TEST(ValueJson, OnlyTheTaggedFormReadsTagsAndNumbersKeepTheirKind)
{
    // A metadata dictionary that happens to look like a tag stays a dictionary in the plain form.
    const std::string tag = R"({"$data":"AQ=="})";
    EXPECT_EQ(read(tag, JsonForm::Plain), Value(Dict{{"$data", "AQ=="}}));
    EXPECT_EQ(read(tag, JsonForm::Tagged), Value(Data{1}));
    // A tag with more members, or of the wrong kind, is a dictionary in either form.
    EXPECT_TRUE(read(R"({"$data":"AQ==","x":1})", JsonForm::Tagged).isDict());
    EXPECT_TRUE(read(R"({"$double":1})", JsonForm::Tagged).isDict());
    // A wrapped dictionary keeps a member that looks like a tag, and reads tags inside it.
    EXPECT_EQ(read(R"({"$dict":{"$data":{"$data":"AQ=="}}})", JsonForm::Tagged), Value(Dict{{"$data", Value(Data{1})}}));
    EXPECT_EQ(read(R"({"$dict":{"$dict":{"a":1}}})", JsonForm::Tagged),
              Value(Dict{{"$dict", Value(Dict{{"a", 1}})}}));

    for (const JsonForm form : {JsonForm::Plain, JsonForm::Tagged}) {
        EXPECT_EQ(read("9223372036854775807", form), Value(std::numeric_limits<int64_t>::max()));
        const Value above = read("9223372036854775808", form);
        ASSERT_TRUE(above.isDouble());
        EXPECT_EQ(*above.asDouble(), 9223372036854775808.0);
        EXPECT_EQ(read("-9223372036854775808", form), Value(std::numeric_limits<int64_t>::min()));
        EXPECT_TRUE(read("1.0", form).isDouble());
        EXPECT_TRUE(read("1", form).isInt());
        // A repeated key keeps its last value, as JSON readers do.
        EXPECT_EQ(read(R"({"a":1,"a":2})", form), Value(Dict{{"a", 2}}));
    }
}

TEST(ValueJson, TextThatIsNotJsonFailsWithTheParsersMessage)
{
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\\u12\"", "[1] 2"}) {
        const auto reading = readJson(text, JsonForm::Plain);
        ASSERT_FALSE(reading) << text;
        EXPECT_NE(reading.error().find("parse error"), std::string::npos) << reading.error();
    }
}

TEST(ValueJson, MembersNestingPastTheLimitAreLeftOutAndTheRestIsRead)
{
    struct Case {
        const char* what;
        std::string text;
        Value value;
        std::vector<std::string> refused;
    };
    const std::string deep = nestedText(kJsonNestingLimit); // with its dictionary one level too many
    const Case cases[] = {
        {"a dictionary at the limit", "{\"a\":" + nestedText(kJsonNestingLimit - 1) + "}",
         Value(Dict{{"a", nestedValue(kJsonNestingLimit - 1)}}), {}},
        {"one level over it", R"({"a":1,"deep":)" + deep + R"(,"z":[2]})", Value(Dict{{"a", 1}, {"z", Value(Array{2})}}),
         {"deep"}},
        {"objects too", R"({"deep":{"x":)" + deep + R"(},"b":true})", Value(Dict{{"b", true}}), {"deep"}},
        {"array elements by index", "[0," + deep + ",2," + deep + "]", Value(Array{0, 2}), {"[1]", "[3]"}},
        {"a hostile depth", R"({"deep":)" + nestedText(100000) + R"(,"b":1})", Value(Dict{{"b", 1}}), {"deep"}},
        {"a repeated key refused last", R"({"k":1,"k":)" + deep + "}", Value(Dict{{"k", 1}}), {"k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const JsonForm form : {JsonForm::Plain, JsonForm::Tagged}) {
            const auto reading = readJson(c.text, form);
            ASSERT_TRUE(reading);
            EXPECT_EQ(reading->value, c.value);
            EXPECT_EQ(reading->refused, c.refused);
        }
    }
    // Tags are levels of the text: data whose value would sit at the limit is one level too many.
    const auto tagged = readJson(R"({"d":)" + std::string(kJsonNestingLimit - 1, '[') + R"({"$data":"AQ=="})"
                                     + std::string(kJsonNestingLimit - 1, ']') + "}",
                                 JsonForm::Tagged);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->refused, std::vector<std::string>{"d"});
    // A hostile depth outside any member fails as broken text would, without touching the stack.
    EXPECT_FALSE(readJson(nestedText(1000000).substr(1), JsonForm::Plain));
    EXPECT_TRUE(readJson(nestedText(1000000), JsonForm::Plain));
}
