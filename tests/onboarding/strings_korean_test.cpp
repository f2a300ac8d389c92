// The Korean string table: every text key the onboarding, ad and control screens look up has a
// Korean entry, and the screens show it when Korean is the preferred language.
#include "onboarding/PermissionStates.h"
#include "onboarding/PermissionsPageView.h"
#include "platform/Bundle.h"
#include "ui/controls/VideoSelectorDefault.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

const char* const kMoviesFilter = "Movies (*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.3gp)";

bool hasHangul(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

class KoreanStrings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(korean_.load("kiplo_ko", Bundle::root() + "/translations"))
            << "no compiled Korean table in " << Bundle::root().toStdString();
    }
    QString korean(const QString& key, const char* context = "Localizable") const
    {
        return korean_.translate(context, key.toUtf8().constData());
    }

    QTranslator korean_;
};

// The keys passed to Bundle::localizedString in a screen folder, read from its sources: adjacent
// literals join into one key, literals separated by anything else ("a ? "X" : "Y"") are keys
// of their own.
std::set<QString> lookedUpKeys(const QString& folder)
{
    std::set<QString> keys;
    QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    static const QRegularExpression call(R"(localizedString\s*\()");
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString src = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(src); m.hasNext();) {
            qsizetype i = m.next().capturedEnd();
            int depth = 1;
            QString key;
            bool inKey = false; // only whitespace since the last literal
            while (i < src.size() && depth > 0) {
                const QChar c = src[i];
                if (c == '"') {
                    QString literal;
                    for (++i; i < src.size() && src[i] != '"'; ++i) {
                        if (src[i] == '\\' && i + 1 < src.size())
                            ++i;
                        literal += src[i];
                    }
                    key = inKey ? key + literal : literal;
                    inKey = true;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    --depth;
                } else if (!c.isSpace() && inKey) {
                    keys.insert(key);
                    inKey = false;
                }
                ++i;
            }
            if (inKey)
                keys.insert(key);
        }
    }
    return keys;
}

} // namespace

TEST_F(KoreanStrings, EveryKeyTheScreensLookUpHasAKoreanEntry)
{
    std::set<QString> keys;
    for (const char* folder : {"onboarding", "ads", "ui/controls"}) {
        const auto found = lookedUpKeys(kiplo::testing::sourcePath(QStringLiteral("src/") + folder));
        keys.insert(found.begin(), found.end());
    }
    // The scan must see the page's keys, or it proves nothing.
    for (const char* known : {"OPEN SETTINGS", "SETTINGS", "CONTINUE", "35MM FILM CAMERA", "KIPLO"}) {
        EXPECT_TRUE(keys.count(known)) << known << " not found in the sources";
    }
    // Texts the shared screens pass through the table.
    for (const char* shared : {"Saving...", "Saved successfully", "Cancel", "Done"})
        keys.insert(shared);

    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QString text = korean(key);
        ASSERT_FALSE(text.isEmpty()) << "no Korean entry";
        if (key != "KIPLO") { // the brand name stays as it is
            EXPECT_TRUE(hasHangul(text)) << text.toStdString();
        }

        Locale::setPreferredLanguagesForTesting({"ko-KR", "en-US"});
        EXPECT_EQ(Bundle::localizedString(key), text);
        Locale::setPreferredLanguagesForTesting({"en-US"});
        EXPECT_EQ(Bundle::localizedString(key), key) << "the English table is the key itself";
    }
}

TEST_F(KoreanStrings, PermissionsPageShowsKoreanButKeepsTitlesVerbatim)
{
    useManualScheduler();
    Locale::setPreferredLanguagesForTesting({"ko-KR"});
    // One refused, one not asked, one granted: every button label and the settings note show.
    setPermissionStates(PermissionStatus::denied, PermissionStatus::notDetermined, PermissionStatus::authorized);
    PermissionsPageView page([] {});
    page.setVerticalSizeClass(SizeClass::regular);
    showAtPhoneSize(&page);

    // Permission titles and reasons are handed to the views as values and shown as they are.
    const std::set<QString> verbatim = {"KIPLO", "Camera", "Microphone", "Photo Library", "To capture photos",
                                        "To record videos with sound", "To save your captures", "CAMERA",
                                        "MICROPHONE", "PHOTOS"};
    std::set<QString> shown;
    for (auto* label : page.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            shown.insert(label->text());
    }
    for (auto* button : page.findChildren<QPushButton*>())
        shown.insert(button->text());
    for (const QString& text : shown)
        EXPECT_TRUE(hasHangul(text) || verbatim.count(text)) << "shown untranslated: " << text.toStdString();

    EXPECT_EQ(page.settingsButton()->text(), QString::fromUtf8("설정 열기"));
    EXPECT_TRUE(shown.count(QString::fromUtf8("설정")));
    EXPECT_TRUE(shown.count(QString::fromUtf8("계속")));
    EXPECT_TRUE(shown.count(QString::fromUtf8("35MM 필름 카메라")));
    EXPECT_TRUE(hasHangul(page.settingsNote()->text()));
}

TEST_F(KoreanStrings, MoviePickerFilterIsTranslatedAndKeepsItsPatterns)
{
    const QString text = korean(kMoviesFilter, "kiplo::VideoSelectorDefault");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(hasHangul(text));
    // The dialog filters by the part in brackets: a translation must not touch it.
    const QString patterns = QString(kMoviesFilter).section('(', 1);
    EXPECT_TRUE(text.endsWith("(" + patterns)) << text.toStdString();

    // The picker shows the translated filter once the Korean table is installed.
    QCoreApplication::installTranslator(&korean_);
    VideoSelectorDefault selector;
    QCoreApplication::removeTranslator(&korean_);
    auto* dialog = selector.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_EQ(dialog->nameFilters().front(), text);
}
