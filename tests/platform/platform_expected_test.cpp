/*
 * Checks a result type that holds either a value or an error: its bool test, access to each side,
 * the value_or fallback, a move-only value and a result with no value. The small parser supplies
 * one success and both kinds of failure for the table of cases.
 */
#include "platform/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kiplo {
namespace {

enum class LoadError { missing, corrupt };

Expected<int, LoadError> parse(const std::string& text)
{
    // Empty text has to be caught first: it contains no non-digit, so the next check would let it
    // through to std::stoi, which throws.
    if (text.empty())
        return unexpected(LoadError::missing);
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return unexpected(LoadError::corrupt);
    return std::stoi(text);
}

TEST(Expected, CarriesEitherTheValueOrTheError)
{
    const struct {
        std::string text;
        bool ok;
        int value;
        LoadError error;
    } cases[] = {{"42", true, 42, {}}, {"", false, 0, LoadError::missing}, {"4x", false, 0, LoadError::corrupt}};
    for (const auto& c : cases) {
        const auto r = parse(c.text);
        EXPECT_EQ(bool(r), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(*r, c.value);
        else
            EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(r.value_or(-1), c.ok ? c.value : -1);
    }
}

TEST(Expected, MovesOnlyValuesAndVoidResults)
{
    Expected<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    // unique_ptr cannot be copied, so the holder is turned into an rvalue for value() to give the
    // pointer up.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);

    const Expected<std::unique_ptr<int>> failed = unexpected(Error{"disk full", 28});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (Error{"disk full", 28}));

    const Expected<void> done;
    EXPECT_TRUE(done);
    const Expected<void> refused = unexpected(Error{"no access"});
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no access");
}

} // namespace
} // namespace kiplo
