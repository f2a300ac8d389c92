// The one value ↔ JSON converter of the stores: the plain form of the gallery's metadata and the
// tagged form of the settings files, written and read back.
#include "platform/ValueJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace kiplo;
using nlohmann::json;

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
            EXPECT_EQ(fromJson(*plain, JsonForm::Plain), c.value);
        } else {
            EXPECT_FALSE(plain);
        }
        const auto tagged = toJson(c.value, JsonForm::Tagged);
        ASSERT_TRUE(tagged);
        EXPECT_EQ(tagged->dump(), c.tagged);
        const Value back = fromJson(*tagged, JsonForm::Tagged);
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
    const json tag = json::parse(R"({"$data":"AQ=="})");
    EXPECT_EQ(fromJson(tag, JsonForm::Plain), Value(Dict{{"$data", "AQ=="}}));
    EXPECT_EQ(fromJson(tag, JsonForm::Tagged), Value(Data{1}));
    // A tag with more members, or of the wrong kind, is a dictionary in either form.
    const json notTag = json::parse(R"({"$data":"AQ==","x":1})");
    EXPECT_TRUE(fromJson(notTag, JsonForm::Tagged).isDict());
    EXPECT_TRUE(fromJson(json::parse(R"({"$double":1})"), JsonForm::Tagged).isDict());

    for (const JsonForm form : {JsonForm::Plain, JsonForm::Tagged}) {
        EXPECT_EQ(fromJson(json::parse("9223372036854775807"), form), Value(std::numeric_limits<int64_t>::max()));
        const Value above = fromJson(json::parse("9223372036854775808"), form);
        ASSERT_TRUE(above.isDouble());
        EXPECT_EQ(*above.asDouble(), 9223372036854775808.0);
        EXPECT_TRUE(fromJson(json::parse("1.0"), form).isDouble());
        EXPECT_TRUE(fromJson(json::parse("1"), form).isInt());
    }
}
