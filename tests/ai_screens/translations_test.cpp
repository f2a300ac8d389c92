// The translation keys and languages go by their exact raw values, in their declared order.
#include "ai/screens/translations/Translations.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kiplo {
namespace {

// Checks that raw strings map to languages and translation keys by exact match only, and that both
// lists keep their declared order. Fixed positions are sampled first, then a loop ties each key's
// index, enum value and raw string together. The end stores and reads back one translation.
TEST(Translations, LanguagesAndKeysAreMadeOnlyFromTheirExactRawValues)
{
    EXPECT_EQ(languageFromRaw("ja"), Language::japanese);
    EXPECT_EQ(languageFromRaw("ko"), Language::korean);
    EXPECT_EQ(languageFromRaw("en"), Language::english);
    // Near misses in case, trailing space and spelling, and the empty string, must give no
    // language.
    for (const char* other : {"JA", "ja ", "", "jp", "Ko"})
        EXPECT_FALSE(languageFromRaw(other)) << other;
    EXPECT_EQ(allLanguages(), (std::array<Language, 3>{Language::korean, Language::english, Language::japanese}));

    const auto& keys = allTranslationKeys();
    ASSERT_EQ(keys.size(), 60u);
    EXPECT_EQ(rawValue(keys.front()), "appTitle");
    EXPECT_EQ(rawValue(keys[14]), "random");
    EXPECT_EQ(rawValue(keys[48]), "close");
    EXPECT_EQ(rawValue(keys.back()), "videoGenerationWaitMessage");
    const auto fifthFromEnd = translationKeyFromRaw("create5MoreWithStyle");
    ASSERT_TRUE(fifthFromEnd);
    EXPECT_EQ(std::size_t(*fifthFromEnd), 58u) << "the 59th case";
    for (const char* other : {"create5MoreWithStyle ", "AppTitle", "", "generate10more"})
        EXPECT_FALSE(translationKeyFromRaw(other)) << other;
    std::unordered_set<TranslationKey, RawValueHash> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(std::size_t(keys[i]), i);
        // The round trip also rules out two keys sharing a raw value: the lookup could return just
        // one of them, and the other would fail here.
        EXPECT_EQ(translationKeyFromRaw(rawValue(keys[i])), keys[i]);
        seen.insert(keys[i]);
    }
    EXPECT_EQ(seen.size(), 60u) << "sixty distinct raw values";

    TranslationsManager manager;
    manager.translations[Language::english][TranslationKey::close] = "Close";
    EXPECT_EQ(manager.translations.at(Language::english).at(TranslationKey::close), "Close");
    DebugProfileGenerator generator;
    (void)generator.imageSaver;
}

} // namespace
} // namespace kiplo
