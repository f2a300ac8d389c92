#pragma once
// The profile-picture generator's translation keys and languages, and its debug helpers: types
// only, which no screen uses. Both enumerations go by their text raw values (equality, hashing,
// exact construction from the text, the list of all cases).

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo {

enum class Language { korean, english, japanese };

// From "ko", "en", "ja".
std::optional<Language> languageFromRaw(std::string_view raw);
const std::array<Language, 3>& allLanguages();

enum class TranslationKey {
    appTitle, appSubtitle, uploadPhoto, clickToUpload, fileFormats, uploadTip, generationOptions, gender, female, male,
    shotRange, faceFocused, upperBody, fullBody, random, styleSelection, styleMix, styleProfessional, styleCasual,
    styleHighFashion, advancedSettings, job, jobPlaceholder, jobDescription, conceptObject, conceptPlaceholder,
    conceptDescription, generateProfilePictures, generateDescription, generating, startGeneration, retryTip, usageLimit,
    followMe, retryFailed, generatingWaitMessage, gallery, generate10More, galleryEmpty, galleryEmptyInstructions,
    noMoreStyles, thinkingOfNewStyles, failedToCreateMore, failedToCreateVideo, generationFailed, apiLimitError,
    regenerate, download, close, enlargedImage, promptUsed, categoryProfessional, categoryCasual, categoryHighFashion,
    promptCopyFailed, copyPrompt, generatingVideo, createVideoWithImage, create5MoreWithStyle, videoGenerationWaitMessage,
};

inline constexpr std::size_t kTranslationKeyCount = 60;

// The case's name.
std::string_view rawValue(TranslationKey key);
std::optional<TranslationKey> translationKeyFromRaw(std::string_view raw);
const std::array<TranslationKey, kTranslationKeyCount>& allTranslationKeys();

// Hashing by the raw value.
struct RawValueHash {
    std::size_t operator()(TranslationKey value) const { return std::hash<std::string_view>()(rawValue(value)); }
};

class TranslationsManager {
public:
    Language currentLanguage = Language::korean;
    std::map<Language, std::map<TranslationKey, std::string>> translations;
};

class DebugImageSaver {};

class DebugProfileGenerator {
public:
    DebugImageSaver imageSaver;
};

} // namespace kiplo
