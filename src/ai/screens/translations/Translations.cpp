/*
 * Maps languages and translation keys to and from their texts by position: an enumerator's number
 * is its index in a table of raw texts. Reverse lookups scan the table for an exact,
 * case-sensitive match and give nullopt when there is none, while the lists of cases are built at
 * compile time from the same numbering. All of it rests on the tables following the order of the
 * enumerations.
 */
#include "ai/screens/translations/Translations.h"

namespace kiplo {

namespace {

constexpr std::array<std::string_view, 3> kLanguageRaw = {"ko", "en", "ja"};

// Same order as TranslationKey. A surplus entry does not compile, but a missing one leaves an
// empty text at the end, and a swapped pair compiles and gives both keys the wrong name.
constexpr std::array<std::string_view, kTranslationKeyCount> kKeyRaw = {
    "appTitle", "appSubtitle", "uploadPhoto", "clickToUpload", "fileFormats", "uploadTip", "generationOptions", "gender",
    "female", "male", "shotRange", "faceFocused", "upperBody", "fullBody", "random", "styleSelection", "styleMix",
    "styleProfessional", "styleCasual", "styleHighFashion", "advancedSettings", "job", "jobPlaceholder",
    "jobDescription", "conceptObject", "conceptPlaceholder", "conceptDescription", "generateProfilePictures",
    "generateDescription", "generating", "startGeneration", "retryTip", "usageLimit", "followMe", "retryFailed",
    "generatingWaitMessage", "gallery", "generate10More", "galleryEmpty", "galleryEmptyInstructions", "noMoreStyles",
    "thinkingOfNewStyles", "failedToCreateMore", "failedToCreateVideo", "generationFailed", "apiLimitError",
    "regenerate", "download", "close", "enlargedImage", "promptUsed", "categoryProfessional", "categoryCasual",
    "categoryHighFashion", "promptCopyFailed", "copyPrompt", "generatingVideo", "createVideoWithImage",
    "create5MoreWithStyle", "videoGenerationWaitMessage",
};

// Casts 0 to N - 1 to E, so E has to number its cases from 0 without gaps.
template <class E, std::size_t N>
constexpr std::array<E, N> enumerated()
{
    std::array<E, N> all{};
    for (std::size_t i = 0; i < N; ++i)
        all[i] = E(i);
    return all;
}

} // namespace

std::optional<Language> languageFromRaw(std::string_view raw)
{
    for (std::size_t i = 0; i < kLanguageRaw.size(); ++i)
        if (kLanguageRaw[i] == raw)
            return Language(i);
    return std::nullopt;
}

const std::array<Language, 3>& allLanguages()
{
    static constexpr auto all = enumerated<Language, 3>();
    return all;
}

// No range check: `key` must be a declared case.
std::string_view rawValue(TranslationKey key) { return kKeyRaw[std::size_t(key)]; }

std::optional<TranslationKey> translationKeyFromRaw(std::string_view raw)
{
    for (std::size_t i = 0; i < kKeyRaw.size(); ++i)
        if (kKeyRaw[i] == raw)
            return TranslationKey(i);
    return std::nullopt;
}

const std::array<TranslationKey, kTranslationKeyCount>& allTranslationKeys()
{
    static constexpr auto all = enumerated<TranslationKey, kTranslationKeyCount>();
    return all;
}

} // namespace kiplo
