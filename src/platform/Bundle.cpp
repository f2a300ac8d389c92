/*
 * Resolves names to resources and decodes them: files, images, symbols and translations below the
 * bundle root, fonts through an alias table into a separate font folder. File and symbol lookups
 * first pass the name through isSafeName, then join it to the root. Translations depend on Locale,
 * which works out the language from injected values or the environment at each call, so a language
 * change takes effect at the next lookup. Fonts, translations and locale each have their own
 * mutex; the translation lock is held while the locale lock is taken, so code holding the locale
 * lock must not look up strings.
 */
#include "platform/Bundle.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>
#include <QSvgRenderer>
#include <QTranslator>
#include <map>
#include <mutex>

namespace kiplo {

// ---- files

QString Bundle::root() { return Paths::bundle(); }

// Accepts a single path component only, so that joining it to a folder cannot lead out of that
// folder.
bool Bundle::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (name.contains('/') || name.contains('\\') || name.contains(QChar(0)))
        return false;
    // Stricter than the check for ".." alone: a name such as "a..b.png" is refused too.
    if (name.contains(".."))
        return false;
    return !QDir::isAbsolutePath(name);
}

std::optional<QString> Bundle::path(const QString& name)
{
    if (!isSafeName(name))
        return std::nullopt;
    const QString p = root() + "/" + name;
    QFileInfo info(p);
    // A folder of that name counts as not found.
    if (!info.isFile())
        return std::nullopt;
    return p;
}

std::optional<QString> Bundle::path(const QString& name, const QString& ext)
{
    if (ext.isEmpty())
        return path(name);
    // "png" and ".png" both give "name.png". Only one dot is dropped: "..png" becomes ".png", and
    // the joined "name..png" is then refused by isSafeName.
    QString e = ext.startsWith('.') ? ext.mid(1) : ext;
    if (!isSafeName(e))
        return std::nullopt;
    return path(name + "." + e);
}

// The exact name wins over the added extensions: "logo" tries "logo", "logo.png", then "logo.jpg".
std::optional<QString> Bundle::imagePath(const QString& name)
{
    if (auto p = path(name))
        return p;
    if (auto p = path(name + ".png"))
        return p;
    return path(name + ".jpg");
}

QImage Bundle::image(const QString& name)
{
    auto p = imagePath(name);
    if (!p)
        return {};
    QImageReader reader(*p);
    // Pixels come back as stored; orientation metadata in the file is not applied. A failed decode
    // gives a null image, the same result as a missing file.
    reader.setAutoTransform(false);
    return reader.read();
}

// ---- fonts

namespace {

// How a requested font name is met by an installed file, with the adjustments that bring the
// substitute closer to it.
struct FontAlias {
    const char* name;
    // Paths relative to fontsRoot(). The first one that loads is used.
    std::vector<const char*> files; // tried in order
    bool embolden = false;
    int stretch = 100;            // percent of normal width
    double letterSpacing = 100;   // percent
    // When no file loads, true makes fontIfAvailable return a system face, false makes it return
    // nothing.
    bool mustResolve = false;     // falls back to a system face instead of failing
};

const std::vector<FontAlias>& aliasTable()
{
    static const std::vector<FontAlias> table = {
        {"NN1050", {"truetype/dejavu/DejaVuSansCondensed.ttf", "opentype/b612/B612-Regular.otf"}},
        {"nn1050", {"truetype/dejavu/DejaVuSansCondensed.ttf", "opentype/b612/B612-Regular.otf"}},
        {"DINAlternate-Bold", {"truetype/opendin/OSP-DIN.ttf", "truetype/dejavu/DejaVuSansCondensed-Bold.ttf"}, true, 100, 100, true},
        {"HelveticaNeue-Light", {"opentype/inter/Inter-Light.otf"}, false, 100, 100, true},
        {"AmericanTypewriter", {"truetype/gnutypewriter/GNUTypewriter.ttf"}},
        {"Nexa Bold", {"opentype/league-spartan/LeagueSpartan-Bold.otf"}},
        {"KumbhSans-Light", {"opentype/league-spartan/LeagueSpartan-Light.otf", "opentype/inter/Inter-Light.otf"}},
        {"KumbhSans-Regular", {"opentype/league-spartan/LeagueSpartan-Regular.otf"}},
        {"KumbhSans-Bold", {"opentype/league-spartan/LeagueSpartan-Bold.otf"}},
        {"KumbhSans-Thin", {"opentype/league-spartan/LeagueSpartan-ExtraLight.otf", "opentype/inter/Inter-Thin.otf"}},
        {"DS-Digital-Italic", {"truetype/dseg/DSEG14Classic-Italic.ttf", "truetype/dseg/DSEG7Classic-Italic.ttf"}},
        {"DS-Digital-Bold", {"truetype/dseg/DSEG14Classic-Bold.ttf"}},
        {"Typewriter_Condensed-Bold", {"truetype/gnutypewriter/GNUTypewriter.ttf"}, true, 80},
        {"VCROSDMono", {"truetype/dotgothic16/DotGothic16-Regular.ttf"}},
        {"DotsAllForNowJL", {"truetype/dotgothic16/DotGothic16-Regular.ttf"}},
        {"RepetitionScrolling", {"truetype/dotgothic16/DotGothic16-Regular.ttf"}, false, 100, 125},
        {"NanumGarMaesGeur", {"truetype/nanum/NanumPen.ttf"}},
        {"NanumJeomGgorCe", {"truetype/nanum/NanumBrush.ttf"}},
        {"NanumHimNaeRaNeunMarBoDan", {"truetype/nanum/NanumBarunpenR.ttf"}},
    };
    return table;
}

// The match is case-sensitive, which is why "NN1050" and "nn1050" are separate rows. The pointer
// stays valid because the table is static and const.
const FontAlias* findAlias(const QString& name)
{
    for (auto& a : aliasTable())
        if (name == QLatin1String(a.name))
            return &a;
    return nullptr;
}

QString fontsRoot()
{
    // Read at each call. Faces are cached by full path, so another folder gets entries of its own.
    const QString env = qEnvironmentVariable("KIPLO_FONT_DIR");
    return env.isEmpty() ? QStringLiteral("/usr/share/fonts") : env;
}

struct LoadedFace {
    QString family;
    QString style;
    bool ok = false;
};

std::mutex& fontMutex()
{
    static std::mutex m;
    return m;
}

// Registers a font file once; the face is addressed by the family and style read from the
// file itself, so the alias never depends on the name the file gives itself elsewhere.
LoadedFace loadFile(const QString& file)
{
    static std::map<QString, LoadedFace> cache;
    // Held through the whole load, so two threads asking for the same file cannot both register
    // it.
    std::lock_guard lock(fontMutex());
    auto it = cache.find(file);
    if (it != cache.end())
        return it->second;
    LoadedFace face;
    // The font database needs an application object; without one the face is left not ok.
    if (QFileInfo::exists(file) && QCoreApplication::instance()) {
        // Returns -1 when the file cannot be registered, which leaves the family list empty.
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty()) {
            face.family = families.first();
            // Opened only to read the style name; the size 12 has no effect on the font returned
            // later.
            QRawFont raw(file, 12);
            if (raw.isValid())
                face.style = raw.styleName();
            face.ok = true;
        }
    }
    // Failures are cached as well as successes, so a path is tried once.
    cache.emplace(file, face);
    return face;
}

// One interface point is one logical pixel, on screen and in images alike, so sizes are
// pixel sizes (whole pixels).
void setSize(QFont& f, double size)
{
    // QFont rejects pixel sizes below 1, hence the floor: 0.3 rounds to 0 and becomes 1, while
    // 12.5 becomes 13.
    f.setPixelSize(std::max(1, int(std::lround(size))));
}

QFont systemFont(double pointSize, bool bold)
{
    QFont f = QCoreApplication::instance() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont();
    setSize(f, pointSize > 0 ? pointSize : 12);
    f.setBold(bold);
    return f;
}

} // namespace

// Reports the first candidate that exists, without loading it. fontIfAvailable goes further and
// skips files that fail to load, so the two can settle on different files.
QString Bundle::fontFile(const QString& name)
{
    const FontAlias* a = findAlias(name);
    if (!a)
        return {};
    for (const char* rel : a->files) {
        const QString file = fontsRoot() + "/" + rel;
        if (QFileInfo::exists(file))
            return file;
    }
    return {};
}

// Nothing comes back for a name outside the alias table, or when no candidate loads and the alias
// does not insist on a result.
std::optional<QFont> Bundle::fontIfAvailable(const QString& name, double pointSize)
{
    const FontAlias* a = findAlias(name);
    if (!a)
        return std::nullopt;
    const double size = pointSize > 0 ? pointSize : 12;
    for (const char* rel : a->files) {
        const LoadedFace face = loadFile(fontsRoot() + "/" + rel);
        if (!face.ok)
            continue;
        QFont f(face.family);
        if (!face.style.isEmpty())
            f.setStyleName(face.style);
        setSize(f, size);
        if (a->embolden) {
            // A style name takes precedence over the weight in font matching, so it is cleared for
            // the bold setting to count.
            f.setStyleName(QString());
            f.setBold(true);
        }
        if (a->stretch != 100)
            f.setStretch(a->stretch);
        if (a->letterSpacing != 100)
            f.setLetterSpacing(QFont::PercentageSpacing, a->letterSpacing);
        return f;
    }
    // "DINAlternate-Bold" gets a bold system face here and "HelveticaNeue-Light" a regular one.
    if (a->mustResolve)
        return systemFont(size, a->embolden);
    return std::nullopt;
}

// Always yields a font: what fontIfAvailable finds, otherwise the regular system face at the
// requested size.
QFont Bundle::font(const QString& name, double pointSize)
{
    if (auto f = fontIfAvailable(name, pointSize))
        return *f;
    return systemFont(pointSize, false);
}

// ---- symbols

bool Bundle::hasSymbol(const QString& name) { return isSafeName(name) && QFileInfo(root() + "/symbols/" + name + ".svg").isFile(); }

// pointSize is the height; the width follows the drawing's proportions. An unknown name, a size of
// zero or less or an invalid SVG gives a null image.
QImage Bundle::symbol(const QString& name, double pointSize, const QColor& colour, double devicePixelRatio)
{
    if (!hasSymbol(name) || pointSize <= 0)
        return {};
    QSvgRenderer svg(root() + "/symbols/" + name + ".svg");
    if (!svg.isValid())
        return {};
    // A drawing without a usable size is treated as square, which also avoids dividing by zero
    // below.
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(1, 1) : QSizeF(svg.defaultSize());
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int h = std::max(1, int(std::lround(pointSize * dpr)));
    // For 20 points at ratio 2, a 30 × 20 drawing gives h = 40 and w = 20 * 2 * 30 / 20 = 60
    // pixels.
    const int w = std::max(1, int(std::lround(pointSize * dpr * natural.width() / natural.height())));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, w, h));
        // Template image: the drawing's coverage tinted with the caller's colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), colour);
    }
    // Set only after painting: on an image with a ratio the painter works in logical units, and
    // the w × h rectangle above would be scaled up once more.
    img.setDevicePixelRatio(dpr);
    return img;
}

// ---- strings

namespace {
struct Translations {
    std::mutex mutex;
    QString loadedFor; // "<bundle>|<language>"
    // Null when the catalogue for loadedFor could not be loaded.
    std::unique_ptr<QTranslator> translator;
};
Translations& translations()
{
    static Translations t;
    return t;
}

// The caller must hold t.mutex for as long as it uses the result: a later call under another
// language or bundle root destroys the translator.
QTranslator* translatorLocked(Translations& t)
{
    // Every language other than Korean uses the English catalogue, so "fr" loads "kiplo_en".
    const QString lang = Locale::languageCode() == "ko" ? "ko" : "en";
    const QString key = Bundle::root() + "|" + lang;
    if (t.loadedFor != key) {
        // Stored before loading, so a catalogue that fails to load is not tried again at each
        // lookup, only once the root or language changes.
        t.loadedFor = key;
        t.translator = std::make_unique<QTranslator>();
        if (!t.translator->load("kiplo_" + lang, Bundle::root() + "/translations"))
            t.translator.reset();
    }
    return t.translator.get();
}
} // namespace

// Falls back to the key itself when there is no catalogue or it has no text for the key.
QString Bundle::localizedString(const QString& key)
{
    auto& t = translations();
    std::lock_guard lock(t.mutex);
    if (auto* tr = translatorLocked(t)) {
        const QByteArray k = key.toUtf8();
        const QString s = tr->translate("Localizable", k.constData());
        if (!s.isEmpty())
            return s;
    }
    return key;
}

void Bundle::installTranslations()
{
    auto& t = translations();
    std::lock_guard lock(t.mutex);
    // The application does not own the translator. When a language change replaces it, its
    // destructor removes it from the application, so this has to be called again to install the
    // new one.
    if (auto* tr = translatorLocked(t); tr && QCoreApplication::instance())
        QCoreApplication::installTranslator(tr);
}

// ---- locale

namespace {
QStringList& injectedLanguages()
{
    static QStringList l;
    return l;
}
QString& injectedRegion()
{
    static QString r;
    return r;
}
std::mutex& localeMutex()
{
    static std::mutex m;
    return m;
}

// Reduces a POSIX locale name to a language tag: "ko_KR.UTF-8" becomes "ko-KR" and "de_DE@euro"
// becomes "de-DE". "C.UTF-8" is cut to "C", which names no language and gives an empty string.
QString normalise(QString tag)
{
    tag = tag.trimmed();
    const int dot = tag.indexOf('.');
    if (dot >= 0)
        tag = tag.left(dot);
    const int at = tag.indexOf('@');
    if (at >= 0)
        tag = tag.left(at);
    tag.replace('_', '-');
    if (tag.isEmpty() || tag == "C" || tag == "POSIX")
        return {};
    return tag;
}
} // namespace

QStringList Locale::preferredLanguages()
{
    {
        std::lock_guard lock(localeMutex());
        // An empty injected list means none was injected. Injected tags are returned as given,
        // without normalising.
        if (!injectedLanguages().isEmpty())
            return injectedLanguages();
    }
    QStringList out;
    // Keeps the order of the source and drops unusable tags and repeats: "ko_KR:ko_KR:en" gives
    // "ko-KR", "en".
    auto add = [&](const QString& raw, QChar sep) {
        for (const QString& part : raw.split(sep, Qt::SkipEmptyParts)) {
            const QString n = normalise(part);
            if (!n.isEmpty() && !out.contains(n))
                out << n;
        }
    };
    add(qEnvironmentVariable("KIPLO_LANGUAGES"), ',');
    if (out.isEmpty())
        add(qEnvironmentVariable("LANGUAGE"), ':');
    // The first variable that yields a usable tag ends the search; one set to "C" yields none, so
    // the next is tried.
    if (out.isEmpty())
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            add(qEnvironmentVariable(var), ':');
            if (!out.isEmpty())
                break;
        }
    // Guarantees at least one entry, so preferredLanguage() has a first element to take.
    if (out.isEmpty())
        out << "en-US";
    return out;
}

QString Locale::preferredLanguage() { return preferredLanguages().value(0); }

// Compares the full tag: "ko" alone is false here, although languageCode() still selects the
// Korean catalogue for it.
bool Locale::isKorean() { return preferredLanguage() == QLatin1String("ko-KR"); }

QString Locale::languageCode() { return preferredLanguage().section('-', 0, 0); }

// An injected region comes first, then KIPLO_REGION, then the region part of the preferred
// language; empty when none of them has one.
QString Locale::regionCode()
{
    {
        std::lock_guard lock(localeMutex());
        if (!injectedRegion().isEmpty())
            return injectedRegion();
    }
    if (const QString region = qEnvironmentVariable("KIPLO_REGION").trimmed(); !region.isEmpty())
        return region.toUpper();
    const QStringList parts = preferredLanguage().split('-');
    // Searches from the end and stops before index 0, the language itself. "zh-Hans-CN" gives
    // "CN"; "ko" gives nothing. Only parts already in upper case count, so "en-us" has no region
    // here, while digits such as "419" pass.
    for (int i = parts.size() - 1; i >= 1; --i)
        if (parts[i].size() == 2 || parts[i].size() == 3)
            if (parts[i].toUpper() == parts[i])
                return parts[i];
    return {};
}

// An empty list brings back the environment's languages.
void Locale::setPreferredLanguagesForTesting(const QStringList& languages)
{
    std::lock_guard lock(localeMutex());
    injectedLanguages() = languages;
}

void Locale::setRegionCodeForTesting(const QString& region)
{
    std::lock_guard lock(localeMutex());
    injectedRegion() = region;
}

namespace {

// Why a lookup table does not decode (empty when it does): a file cut short, an image that does
// not decode, or one of another size than the 512 × 512 layout of every table. The end of the
// file is looked at first, so a cut-off file is named without the decoder's own complaints.
QString tableProblem(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QByteArray bytes = f.readAll();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool jpeg = suffix == u"jpg" || suffix == u"jpeg";
    // A complete JPEG ends with the two-byte end-of-image marker FF D9.
    if (jpeg && !bytes.endsWith(QByteArray("\xFF\xD9", 2)))
        return QStringLiteral("the file is cut short (no end of image)");
    // PNG's closing chunk takes 12 bytes: length, the type "IEND" and a checksum, four each. Other
    // suffixes skip both end checks and go straight to the decoder.
    if (suffix == u"png" && !bytes.right(12).contains("IEND"))
        return QStringLiteral("the file is cut short (no end chunk)");
    QImage image;
    if (!image.loadFromData(bytes))
        return QStringLiteral("not a readable image");
    if (image.size() != QSize(512, 512))
        return QStringLiteral("%1 × %2 instead of 512 × 512").arg(image.width()).arg(image.height());
    return {};
}

} // namespace

// Returns one message per problem, in the order of `tables`; an empty result means every table is
// present and decodes at the expected size.
std::vector<QString> Bundle::check(const std::vector<QString>& tables)
{
    const QString folder = root();
    const QDir dir(folder);
    if (!dir.exists())
        return {"the bundle folder " + folder + " is missing"};
    // A missing or empty folder is reported once instead of once for each table.
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        return {"the bundle folder " + folder + " is empty"};
    std::vector<QString> problems;
    for (const QString& name : tables) {
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isFile())
            problems.push_back("the lookup table " + path + " is missing");
        else if (const QString why = tableProblem(path); !why.isEmpty())
            problems.push_back("the lookup table " + path + " does not decode: " + why);
    }
    return problems;
}

} // namespace kiplo
