#pragma once
// Resources of the bundle folder, looked up by file name. Names come from code and from the
// user-editable settings file, so a name holding a path separator, "..", or an absolute path
// is refused and treated as missing.

#include <QString>
#include <optional>
#include <vector>

class QColor;
class QFont;
class QImage;

namespace kiplo {

class Bundle {
public:
    // The bundle folder (Paths::bundle()).
    static QString root();

    // "8mmOverlay.jpg" or ("8mmOverlay", "mp4"): the file's path when it exists in the bundle.
    static std::optional<QString> path(const QString& name);
    static std::optional<QString> path(const QString& name, const QString& ext);
    // Image names: the exact name, then name + ".png", then name + ".jpg".
    static std::optional<QString> imagePath(const QString& name);
    // The decoded image (null image when missing or undecodable).
    static QImage image(const QString& name);
    // Safe resource names: no separator, no "..", not absolute, not empty.
    static bool isSafeName(const QString& name);

    // The start-up check: a missing or empty bundle folder, or among `tables` (colour lookup
    // tables, by name) one that is missing, cut short, undecodable or not 512 × 512; one line
    // each, naming the path. Empty when all is well. Decodes every table: call it off the main
    // thread.
    static std::vector<QString> check(const std::vector<QString>& tables);

    // Fonts by the names the code uses, through one alias table onto installed free fonts.
    // Sizes are interface points: one point is one logical pixel on screen and one pixel in
    // an image, so the font is set by (whole) pixel size.
    // font(): falls back to the system font of that size. fontIfAvailable(): empty when
    // neither the font nor (for names that must always resolve) a stand-in can be loaded.
    static QFont font(const QString& name, double pointSize);
    static std::optional<QFont> fontIfAvailable(const QString& name, double pointSize);
    // The file the alias table maps `name` to (empty when unknown).
    static QString fontFile(const QString& name);

    // Symbol images: bundle/symbols/<name>.svg rendered at `pointSize` (height) in `colour`,
    // scaled by `devicePixelRatio`. Null image when the symbol is missing.
    static QImage symbol(const QString& name, double pointSize, const QColor& colour, double devicePixelRatio = 1.0);
    static bool hasSymbol(const QString& name);

    // The localised text of `key` (English text as the key); the key itself when the
    // string table has no entry. Korean when the preferred language is Korean.
    static QString localizedString(const QString& key);
    // Installs the string table for the current language into the application (start-up).
    static void installTranslations();
};

// The user's preferred languages ("ko-KR", "en-US", ...), from the environment
// (KIPLO_LANGUAGES, LANGUAGE, LC_ALL, LC_MESSAGES, LANG); tests inject their own.
class Locale {
public:
    static QString preferredLanguage(); // the first preferred language, e.g. "ko-KR"
    static QStringList preferredLanguages();
    static bool isKorean();             // first preferred language is exactly "ko-KR"
    static QString languageCode();      // "ko", "en", ... (empty when unknown)
    // The region of the user's locale ("KR", "US", ...; empty when unknown): KIPLO_REGION when
    // set, else the region of the first preferred language. It may differ from the language's,
    // as a phone's region setting may.
    static QString regionCode();
    static void setPreferredLanguagesForTesting(const QStringList& languages); // empty restores
    static void setRegionCodeForTesting(const QString& region);                // empty restores
};

} // namespace kiplo
