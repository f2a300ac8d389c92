/*
 * Resource, font, string, language and folder lookups are run against files and environment
 * variables chosen so that a wrong rule gives a visibly different answer. The fixture points
 * KIPLO_BUNDLE at a folder of its own, which each of its tests fills before asking for anything.
 * The tests without the fixture use the bundle and fonts found for the test run, or change the
 * variables they need. Languages and a region can also be injected through Locale; that state
 * lives outside the test and stays until it is replaced or cleared.
 */
#include "ScopedEnv.h"
#include "TestSupport.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// A bundle of its own for the test, under the test's home folder.
class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = kt::homeDir() + "/bundle";
        QDir().mkpath(root_ + "/symbols");
        // Built here because its value needs root_; as a member it outlives the test body, so each
        // lookup in the test sees this folder.
        bundle_.emplace("KIPLO_BUNDLE", root_.toUtf8());
    }

    // A name may include a subfolder only if that folder exists already, as symbols does after
    // SetUp. The file is closed when f goes out of scope, so its bytes can be read once this
    // returns. A failed ASSERT leaves only this helper: the test goes on with the failure
    // recorded.
    void put(const QString& name, const QByteArray& bytes = "x")
    {
        QFile f(root_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The format is passed explicitly and not taken from the name, so an image can be stored under
    // a name with no extension.
    void putImage(const QString& name, QColor c, const char* format)
    {
        QImage img(4, 2, QImage::Format_ARGB32);
        img.fill(c);
        ASSERT_TRUE(img.save(root_ + "/" + name, format));
    }

    QString root_;
    std::optional<kt::ScopedEnv> bundle_;
};

} // namespace

TEST_F(BundleFixture, NamesThatCouldLeaveTheBundleAreRefusedAsMissing)
{
    put("ok.png");
    // The file really exists one level above the bundle, so a lookup that followed "../secret.txt"
    // would find it: a miss here comes from the refusal of the name.
    QFile secret(kt::homeDir() + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("s");
    secret.close();

    // "sub/ok.png" would stay inside the bundle and is refused all the same: a separator is
    // enough, with or without "..". The backslash counts as one too.
    const char* unsafe[] = {"../secret.txt", "..", ".", "", "/etc/passwd", "symbols/../../secret.txt",
                            "sub/ok.png",     "..\\secret.txt", "a/..", "ok.png/.."};
    for (const char* name : unsafe) {
        EXPECT_FALSE(Bundle::isSafeName(name)) << name;
        EXPECT_FALSE(Bundle::path(name)) << name;
        EXPECT_FALSE(Bundle::imagePath(name)) << name;
    }
    // Name and extension are each checked: in the second call the harmless "txt" would complete
    // the path to the existing secret file.
    EXPECT_FALSE(Bundle::path("secret", "../txt"));
    EXPECT_FALSE(Bundle::path("../secret", "txt"));
    // A plain name still resolves, so the misses above are not the result of a bundle that can't
    // be read.
    EXPECT_EQ(Bundle::path("ok.png"), root_ + "/ok.png");
}

TEST_F(BundleFixture, NameAndExtensionLookupsAreByteExact)
{
    put("8mmOverlay.mp4");
    put("Male_Black_&_White.JPG");
    put("Kodak E100G_photo.jpg");
    EXPECT_EQ(Bundle::path("8mmOverlay", "mp4"), root_ + "/8mmOverlay.mp4");
    // The extension may come with or without its dot; both calls give the same path.
    EXPECT_EQ(Bundle::path("8mmOverlay", ".mp4"), root_ + "/8mmOverlay.mp4");
    EXPECT_EQ(Bundle::path("Male_Black_&_White.JPG"), root_ + "/Male_Black_&_White.JPG");
    EXPECT_FALSE(Bundle::path("Male_Black_&_White.jpg")); // no case folding
    EXPECT_TRUE(Bundle::path("Kodak E100G_photo.jpg"));
    EXPECT_FALSE(Bundle::path("missing.png"));
    QDir().mkpath(root_ + "/folder.png");
    EXPECT_FALSE(Bundle::path("folder.png")); // folders are not resources
}

TEST_F(BundleFixture, BareImageNamesTryExactThenPngThenJpg)
{
    // Two colours under one base name show which file was loaded, not just which path was
    // returned.
    putImage("focusImg.png", Qt::red, "PNG");
    putImage("focusImg.jpg", Qt::blue, "JPG");
    putImage("only.jpg", Qt::green, "JPG");
    putImage("style_origin", Qt::white, "PNG"); // stored without extension
    putImage("style_origin.png", Qt::black, "PNG");

    EXPECT_EQ(Bundle::imagePath("focusImg"), root_ + "/focusImg.png");
    EXPECT_EQ(Bundle::imagePath("only"), root_ + "/only.jpg");
    // The file without an extension wins over style_origin.png because the exact name is tried
    // first.
    EXPECT_EQ(Bundle::imagePath("style_origin"), root_ + "/style_origin");
    EXPECT_EQ(Bundle::imagePath("focusImg.jpg"), root_ + "/focusImg.jpg");
    EXPECT_FALSE(Bundle::imagePath("nothing"));

    const QImage img = Bundle::image("focusImg");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(4, 2));
    // Red can only come from the PNG, which is lossless, so the comparison can be exact; the JPG
    // of the same name is blue.
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::red));
    EXPECT_TRUE(Bundle::image("nothing").isNull());
}

TEST_F(BundleFixture, SymbolsRenderAsTintedTemplates)
{
    // Only the left half of the 20 x 10 drawing is filled, so one image shows both the tint and
    // the untouched background.
    put("symbols/dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
<rect x="0" y="0" width="10" height="10" fill="black"/></svg>)");
    ASSERT_TRUE(Bundle::hasSymbol("dot"));
    // 20 points at scale 2 give 40 pixels of height, and the 2:1 view box makes the width 80. The
    // filled half then covers x from 0 to 40: the sample at x = 10 lies inside it, the one at x =
    // 70 outside.
    const QImage img = Bundle::symbol("dot", 20, QColor(255, 0, 0), 2.0);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(80, 40)); // height = point size x scale, width keeps the aspect
    EXPECT_DOUBLE_EQ(img.devicePixelRatio(), 2.0);
    const QColor inside = img.pixelColor(10, 20);
    // The drawing is black in the file, so its own colour is replaced by the tint and only its
    // coverage is kept.
    EXPECT_EQ(inside.red(), 255);
    EXPECT_EQ(inside.green(), 0);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_EQ(img.pixelColor(70, 20).alpha(), 0); // outside the drawing stays clear

    EXPECT_FALSE(Bundle::hasSymbol("missing"));
    EXPECT_TRUE(Bundle::symbol("missing", 20, Qt::white).isNull());
    // From the symbols folder this path leads back to the existing dot.svg, so the null image
    // shows that the name was refused.
    EXPECT_TRUE(Bundle::symbol("../symbols/dot", 20, Qt::white).isNull());
}

TEST(BundleBuilt, EverySymbolOfTheSetLoads)
{
    // The build copies the symbol set into the bundle the tests run against.
    const QDir dir(Bundle::root() + "/symbols");
    const QStringList svgs = dir.entryList({"*.svg"}, QDir::Files);
    // Without this the loop below would pass over an empty list without checking a single symbol.
    if (svgs.isEmpty())
        GTEST_SKIP() << "no symbol set in " << dir.path().toStdString();
    for (const QString& f : svgs) {
        // Drops the four characters of ".svg" and keeps inner dots: "camera.fill.svg" becomes
        // "camera.fill".
        const QString name = f.chopped(4);
        EXPECT_FALSE(Bundle::symbol(name, 24, Qt::white).isNull()) << name.toStdString();
    }
    // The loop above can't notice a symbol that is absent from the folder, so a few are asked for
    // by name.
    for (const char* name : {"camera.fill", "xmark", "chevron.left"})
        EXPECT_TRUE(Bundle::hasSymbol(name)) << name;
}

TEST(BundleFonts, BothSpellingsOfTheInterfaceFontAreOneFont)
{
    // Checked first, since two failed lookups would give equal empty strings and pass the
    // comparison below.
    EXPECT_FALSE(Bundle::fontFile("NN1050").isEmpty());
    EXPECT_EQ(Bundle::fontFile("NN1050"), Bundle::fontFile("nn1050"));
    const QFont a = Bundle::font("NN1050", 16);
    const QFont b = Bundle::font("nn1050", 16);
    EXPECT_EQ(a.family(), b.family());
    // QFont holds the family asked for, QFontInfo the one the system matched; both have to agree
    // for the two spellings.
    EXPECT_EQ(QFontInfo(a).family(), QFontInfo(b).family());
    // Not resolved by case-insensitive matching: other spellings are unknown.
    EXPECT_FALSE(Bundle::fontIfAvailable("Nn1050", 16));
}

TEST(BundleFonts, EveryAliasResolvesToAnInstalledFile)
{
    const char* names[] = {"NN1050", "nn1050", "DINAlternate-Bold", "HelveticaNeue-Light", "AmericanTypewriter",
                           "Nexa Bold", "KumbhSans-Light", "KumbhSans-Regular", "KumbhSans-Bold", "KumbhSans-Thin",
                           "DS-Digital-Italic", "DS-Digital-Bold", "Typewriter_Condensed-Bold", "VCROSDMono",
                           "DotsAllForNowJL", "RepetitionScrolling", "NanumGarMaesGeur", "NanumJeomGgorCe",
                           "NanumHimNaeRaNeunMarBoDan"};
    for (const char* n : names) {
        const QString file = Bundle::fontFile(n);
        EXPECT_TRUE(QFileInfo::exists(file)) << n;
        auto f = Bundle::fontIfAvailable(n, 14);
        // ASSERT and not EXPECT, as the next line dereferences the optional.
        ASSERT_TRUE(f) << n;
        EXPECT_NEAR(QFontInfo(*f).pixelSize(), 14, 1) << n; // one point is one logical pixel
    }
    EXPECT_TRUE(Bundle::font("DINAlternate-Bold", 14).bold());
}

TEST(BundleFonts, MissingFontsFallBackExceptWhereAResolutionIsRequired)
{
    // Nothing here creates this folder, so fonts have to be resolved without any file from it.
    const kt::ScopedEnv fonts("KIPLO_FONT_DIR", (kt::homeDir() + "/no-fonts").toUtf8());
    EXPECT_FALSE(Bundle::fontIfAvailable("AmericanTypewriter", 12)); // callers report "Font not found"
    EXPECT_FALSE(Bundle::fontIfAvailable("Unknown-Font", 12));
    EXPECT_TRUE(Bundle::fontIfAvailable("DINAlternate-Bold", 14));   // must always resolve
    EXPECT_TRUE(Bundle::fontIfAvailable("HelveticaNeue-Light", 80));
    // Unlike fontIfAvailable, font() has no way to report a miss: it returns a substitute, which
    // must still keep the requested size.
    const QFont fallback = Bundle::font("Unknown-Font", 20);
    EXPECT_NEAR(QFontInfo(fallback).pixelSize(), 20, 1);
}

TEST(BundleStrings, KoreanTableOnlyForKoreanAndKeyOtherwise)
{
    Locale::setPreferredLanguagesForTesting({"en-US"});
    EXPECT_EQ(Bundle::localizedString("Saving..."), "Saving...");
    // A key without a translation comes back as it is, in English here and with the Korean table
    // below.
    EXPECT_EQ(Bundle::localizedString("No such key"), "No such key");
    Locale::setPreferredLanguagesForTesting({"ko-KR", "en-US"});
    // The skip comes after the English checks, which need no table, so these run in any build.
    if (!QFile::exists(Bundle::root() + "/translations/kiplo_ko.qm"))
        GTEST_SKIP() << "string tables not built";
    EXPECT_EQ(Bundle::localizedString("Saving..."), QString::fromUtf8("저장 중..."));
    EXPECT_EQ(Bundle::localizedString("No such key"), "No such key");
}

TEST(Locale, PreferredLanguageFromTheEnvironmentOrInjected)
{
    struct Case {
        const char* kiploLanguages;
        const char* language;
        const char* lang;
        const char* first;
        bool korean;
        const char* region;
    };
    // In "ko_KR:en" the first entry counts and its underscore turns into a hyphen: "ko-KR", region
    // "KR". The encoding after the dot is dropped. A bare "ko" has no region and does not count as
    // Korean, and the C locale falls back to "en-US".
    const Case cases[] = {
        {"ko-KR,en-US", "", "", "ko-KR", true, "KR"},
        {"", "ko_KR:en", "", "ko-KR", true, "KR"},
        {"", "", "ko_KR.UTF-8", "ko-KR", true, "KR"},
        {"", "", "ko.UTF-8", "ko", false, ""},
        {"", "", "en_GB.UTF-8", "en-GB", false, "GB"},
        {"", "", "C.UTF-8", "en-US", false, "US"},
        {"", "", "", "en-US", false, "US"},
    };
    // All six are unset first, so the settings of the machine running the tests can't decide a
    // row. LC_ALL and LC_MESSAGES stay unset throughout, as they would take precedence over LANG.
    kt::ScopedEnv kiploLanguages("KIPLO_LANGUAGES", nullptr), language("LANGUAGE", nullptr), all("LC_ALL", nullptr),
        messages("LC_MESSAGES", nullptr), lang("LANG", nullptr), region("KIPLO_REGION", nullptr);
    // A zero-length value removes the variable instead of setting it to nothing.
    auto setOrRemove = [](kt::ScopedEnv& variable, const char* value) { variable.set(*value ? value : nullptr); };
    for (auto& c : cases) {
        setOrRemove(kiploLanguages, c.kiploLanguages);
        setOrRemove(language, c.language);
        setOrRemove(lang, c.lang);
        EXPECT_EQ(Locale::preferredLanguage(), c.first) << c.lang << c.language;
        EXPECT_EQ(Locale::isKorean(), c.korean) << c.first;
        EXPECT_EQ(Locale::regionCode(), c.region) << c.first;
    }
    Locale::setPreferredLanguagesForTesting({"ko-KR"});
    EXPECT_TRUE(Locale::isKorean());
    EXPECT_EQ(Locale::languageCode(), "ko");
    // The locale's region may differ from the language's: KIPLO_REGION, or one a test sets.
    region.set("us");
    EXPECT_EQ(Locale::regionCode(), "US");
    EXPECT_TRUE(Locale::isKorean());
    // KIPLO_REGION still holds "us" here, so "GB" shows that the injected region goes before the
    // variable. Once both are cleared, the region comes from "ko-KR" again.
    Locale::setRegionCodeForTesting("GB");
    EXPECT_EQ(Locale::regionCode(), "GB");
    Locale::setRegionCodeForTesting({});
    region.set(nullptr);
    EXPECT_EQ(Locale::regionCode(), "KR");
    // Clears the injected list, which would otherwise stay in force after this test.
    Locale::setPreferredLanguagesForTesting({});
}

TEST(Paths, HomeOverridesAndPrivateTemporaryFolder)
{
    EXPECT_EQ(Paths::documents(), kt::homeDir());
    EXPECT_EQ(Paths::preferences(), kt::homeDir() + "/Preferences");
    EXPECT_EQ(Paths::caches(), kt::homeDir() + "/Caches");
    const QString tmp = Paths::temporary();
    EXPECT_TRUE(QFileInfo(tmp).isDir());
    // Masks out the owner's bits and requires the rest to be zero: neither group nor others may
    // read, write or enter the folder.
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    {
        // KIPLO_HOME has to go first, or it would decide the folder before XDG_DATA_HOME is looked
        // at. The block limits both changes to these checks.
        const kt::ScopedEnv home("KIPLO_HOME", nullptr);
        kt::ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
        EXPECT_EQ(Paths::documents(), "/data/xdg/Kiplo");
        // A relative XDG_DATA_HOME is treated as if it were not set, which leads to the default
        // under the user's home.
        xdg.set("relative/ignored");
        EXPECT_EQ(Paths::documents(), QDir::homePath() + "/.local/share/Kiplo");
    }

    kt::ScopedEnv bundle("KIPLO_BUNDLE", "/opt/kiplo/bundle/");
    // The trailing slash is removed, so callers can append "/name" without doubling it.
    EXPECT_EQ(Paths::bundle(), "/opt/kiplo/bundle");
    bundle.set(nullptr);
    EXPECT_EQ(Paths::bundle(), QCoreApplication::applicationDirPath() + "/bundle");
}

TEST_F(BundleFixture, StartUpCheckNamesEveryBadTableAndAnEmptyOrMissingFolder)
{
    // Encodes in memory, so the tests below can cut the bytes before they reach the disk.
    auto encoded = [](QSize size, const char* format) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(120, 80, 40));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, format);
        return bytes;
    };
    const QByteArray jpeg = encoded({512, 512}, "JPG");
    const QByteArray png = encoded({512, 512}, "PNG");
    put("Good.jpg", jpeg);
    put("Good.png", png);
    // Half the file loses the end marker that closes a JPEG.
    put("Cut.jpg", jpeg.left(jpeg.size() / 2));
    // The closing chunk of a PNG takes 12 bytes, so cutting 20 removes it and 8 bytes of the chunk
    // before it.
    put("Cut.png", png.left(png.size() - 20));
    // Ends in the JPEG end marker, so it gets past the cut-short check and fails only when it is
    // decoded.
    put("Noise.jpg", QByteArray(2000, 'x') + QByteArray("\xFF\xD9", 2));
    put("Small.jpg", encoded({64, 64}, "JPG"));
    // Problems come back in the order of the names, and sound files add nothing: seven names give
    // five entries.
    const auto problems = Bundle::check({"Good.jpg", "Good.png", "Cut.jpg", "Cut.png", "Noise.jpg", "Small.jpg", "Gone.jpg"});
    const std::vector<QString> expected = {
        "the lookup table " + root_ + "/Cut.jpg does not decode: the file is cut short (no end of image)",
        "the lookup table " + root_ + "/Cut.png does not decode: the file is cut short (no end chunk)",
        "the lookup table " + root_ + "/Noise.jpg does not decode: not a readable image",
        "the lookup table " + root_ + "/Small.jpg does not decode: 64 × 64 instead of 512 × 512",
        "the lookup table " + root_ + "/Gone.jpg is missing",
    };
    EXPECT_EQ(problems, expected);

    // Last in the test, because it deletes the files used above. An empty or missing folder gives
    // one problem for the folder, not one for each name.
    QDir(root_).removeRecursively();
    QDir().mkpath(root_);
    EXPECT_EQ(Bundle::check({"Good.jpg"}), std::vector<QString>{"the bundle folder " + root_ + " is empty"});
    QDir(root_).removeRecursively();
    EXPECT_EQ(Bundle::check({"Good.jpg"}), std::vector<QString>{"the bundle folder " + root_ + " is missing"});
}
