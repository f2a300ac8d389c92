// The road of a photo as data: every kind of press (and what its delivery brought) against the
// road it takes.
#include "capture/PhotoRoad.h"

#include <gtest/gtest.h>

#include <string>

using namespace kiplo::capture;

// Feeds a table of presses to choosePhotoRoad and compares the road it picks with the expected
// one. Both roads go through describe and are compared as std::string, so a failure prints two
// readable names together with the press that caused it.
TEST(PhotoRoadTest, EachKindOfPressTakesItsRoad)
{
    using S = ShotFacts::Source;
    using R = PhotoRoad;
    struct Case {
        const char* press;
        ShotFacts facts;
        PhotoRoad road;
    };
    // Rows that set several facts at once pin the precedence. A frame with 2, true and 0 still
    // gives R::frame; a shutter press with 2 beats the depth flag, and the depth flag beats output
    // mode 0.
    const Case cases[] = {
        {"plain, no output mode", {S::shutter, 0, false, std::nullopt}, R::queue},
        {"plain, photo", {S::shutter, 0, false, 1}, R::queue},
        {"plain, midsize", {S::shutter, 1, false, 2}, R::queue},
        {"plain, delivered without an original", {S::shutter, 0, false, 1, /*original*/ false}, R::inPlace},
        {"RAW", {S::shutter, 0, false, 0}, R::raw},
        {"RAW, delivered without an original", {S::shutter, 0, false, 0, false}, R::raw},
        {"an output mode that takes nothing", {S::shutter, 0, false, 5}, R::none},
        {"a negative output mode", {S::shutter, 0, false, -1}, R::none},
        {"long exposure", {S::shutter, 2, false, 1}, R::longExposure},
        {"long exposure wins over depth and RAW", {S::shutter, 2, true, 0}, R::longExposure},
        {"portrait", {S::shutter, 0, true, 1}, R::portrait},
        {"portrait wins over RAW", {S::shutter, 1, true, 0}, R::portrait},
        {"portrait delivered without a matte", {S::shutter, 0, true, 1, true, /*matte*/ false}, R::inPlace},
        {"frame", {S::frame, 0, false, 1}, R::frame},
        {"frame in any mode", {S::frame, 2, true, 0, false, false}, R::frame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(describe(choosePhotoRoad(c.facts))), describe(c.road)) << c.press;
}
