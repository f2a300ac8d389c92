// Gradient and blur backgrounds, and the screen from which to present.
#include "platform/Bundle.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/util/UtilClass.h"
#include "ui/util/ViewUtils.h"

#include <QFontDatabase>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

TEST(ApplyGradient, TwiceLeavesOneLayerBehindEverything)
{
    QWidget panel;
    panel.resize(200, 80);
    panel.setProperty("cornerRadius", 12.0);
    auto* content = new QLabel("content", &panel);

    // The second call uses other colours, so the checks below can tell an updated layer from a
    // stale one.
    applyGradient(&panel, {QColor(23, 23, 23), Qt::black}, {0, 0.5}, {1, 0.5});
    applyGradient(&panel, {Qt::red, Qt::black}, {0, 0.5}, {1, 0.5});

    int layers = 0;
    // children() lists direct children only, and each match adds 1 to the count.
    for (QObject* child : panel.children())
        layers += child->objectName() == "GradientLayer";
    EXPECT_EQ(layers, 1);
    QWidget* layer = gradientLayerOf(&panel);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(panel.children().first(), layer) << "the gradient is at index 0, behind the content";
    EXPECT_EQ(panel.children().last(), content);
    EXPECT_EQ(layer->geometry(), panel.rect());

    // The left end shows the first colour.
    const QImage pixels = panel.grab().toImage();
    // Row 40 is half way down, clear of the 12 px corners. Three of 200 px along, red has faded by
    // about 1.5 %, to roughly 251; the first call's colour would give about 23 here.
    EXPECT_GT(QColor(pixels.pixel(3, 40)).red(), 200);
}

// The panel is shown before it is resized because Qt puts off the resize event of a hidden widget,
// and the blur could then not have followed yet.
TEST(AddBlurBackground, CoversTheViewAndFollowsItsSize)
{
    QWidget panel;
    panel.resize(100, 50);
    panel.show();
    auto* blur = UtilClass::shared().addBlurBackground(&panel, BlurStyle::dark);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->parentWidget(), &panel);
    EXPECT_EQ(blur->geometry(), panel.rect());
    panel.resize(300, 120);
    EXPECT_EQ(blur->geometry(), QRect(0, 0, 300, 120));
}

TEST(TopMostViewController, FollowsContainersAndPresentedScreens)
{
    EXPECT_EQ(topMostViewController(nullptr), nullptr);

    QLabel plain("plain");
    EXPECT_EQ(topMostViewController(&plain), &plain);

    QStackedWidget stack;
    // An empty stack has no current widget, and the result is null rather than the stack itself.
    EXPECT_EQ(topMostViewController(&stack), nullptr) << "a stack without a visible page";
    auto* page = new QLabel("page");
    stack.addWidget(new QLabel("below"));
    stack.addWidget(page);
    // The first page added becomes current by itself. Selecting the second one shows that the
    // current page is followed and not the first.
    stack.setCurrentWidget(page);
    EXPECT_EQ(topMostViewController(&stack), page);

    QTabWidget tabs;
    auto* tab = new QLabel("tab");
    tabs.addTab(new QLabel("first"), "first");
    tabs.addTab(tab, "second");
    tabs.setCurrentWidget(tab);
    EXPECT_EQ(topMostViewController(&tabs), tab);

    // Containers are followed through more than one level: the stack leads to its tabs and these
    // to their page. Both pages are current without a call, being the first ones added.
    QStackedWidget outer;
    auto* innerTabs = new QTabWidget;
    auto* deep = new QLabel("deep");
    innerTabs->addTab(deep, "deep");
    outer.addWidget(innerTabs);
    EXPECT_EQ(topMostViewController(&outer), deep);
}

// The tab widget stays empty, so it has no current page to follow and the lookup has to go by what
// is presented over it.
TEST(TopMostViewController, TabsWithoutSelectionFollowTheScreenTheyPresent)
{
    MainWindow window;
    auto* tabs = new QTabWidget;
    window.setRootScreen(tabs);
    auto* sheet = new QLabel("sheet");
    window.navigator().present(sheet, "Sheet");
    kiplo::testing::pumpEvents();
    EXPECT_EQ(topMostViewController(tabs), sheet);

    auto* second = new QLabel("second");
    window.navigator().present(second, "Second");
    kiplo::testing::pumpEvents();
    // With two screens presented, the lookup goes to the end of the chain, whether it starts at
    // the tabs or at the first sheet.
    EXPECT_EQ(topMostViewController(tabs), second);
    EXPECT_EQ(topMostViewController(sheet), second);
    EXPECT_EQ(UtilClass::shared().topViewController(), second);

    window.navigator().dismissAll();
    kiplo::testing::pumpEvents();
    // With both sheets gone and no page selected, the tab widget itself is the answer.
    EXPECT_EQ(UtilClass::shared().topViewController(), tabs);
}

TEST(UtilClass, LanguageCheckNamesTheLanguage)
{
    struct Case {
        QStringList languages;
        bool expected;
        const char* line;
    };
    // The English row logs "en" for "en-US", so the region is dropped. The last row expects true
    // although its line says that the language could not be determined: an unknown language is
    // treated like Korean or Japanese.
    const Case cases[] = {
        {{"ko-KR"}, true, "사용자의 언어 설정은 한국어입니다."},
        {{"ja-JP"}, true, "사용자의 언어 설정은 일본어입니다."},
        {{"en-US"}, false, "사용자의 언어 설정은 한국어나 일본어가 아닙니다. 현재 설정된 언어: en"},
        {{""}, true, "사용자의 언어 설정을 확인할 수 없습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Locale::setPreferredLanguagesForTesting(c.languages);
        // Begins after the languages are set, so it holds just what the check itself logs, which
        // must be one line.
        kiplo::testing::LogCapture log;
        EXPECT_EQ(UtilClass::shared().usesKoreanOrJapanese(), c.expected);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
    // Empties the list again, so that the last row's setting does not carry over into later tests.
    Locale::setPreferredLanguagesForTesting({});
}

TEST(UtilClass, FontListingLogsOneSortedLinePerFamilyInFamilyOrder)
{
    kiplo::testing::LogCapture log;
    UtilClass::shared().printInstalledFontNames();
    const auto lines = log.lines();
    QStringList families = QFontDatabase::families();
    // Without a family the loop below would check nothing and the test would pass for no reason.
    ASSERT_FALSE(families.isEmpty());
    ASSERT_EQ(lines.size(), size_t(families.size()));
    // The log is expected in sorted family order, so sorting here lets line i be compared with
    // family i.
    std::sort(families.begin(), families.end());
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString family = families[int(i)];
        SCOPED_TRACE(family.toStdString());
        const QString line = QString::fromStdString(lines[i]);
        ASSERT_TRUE(line.startsWith("[\"") && line.endsWith("\"]")) << lines[i];
        // Cuts the two characters at either end and splits at the quoted commas. For ["Foo-Bold"],
        // 12 characters long, mid(2, 8) leaves Foo-Bold.
        const QStringList names = line.mid(2, line.size() - 4).split("\", \"");
        EXPECT_EQ(names.size(), QFontDatabase::styles(family).size());
        for (const QString& name : names)
            EXPECT_TRUE(name.startsWith(family + "-")) << name.toStdString();
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // Joined into one string, so that a failure prints both whole lists.
        EXPECT_EQ(names.join(" | ").toStdString(), sorted.join(" | ").toStdString());
    }
}

TEST(KeyWindowRootViewController, FirstKeyWindowInListOrderGivesItsRoot)
{
    QWidget first, second, third;
    struct Case {
        const char* what;
        std::vector<ApplicationWindow> windows;
        QWidget* expected;
    };
    // Each window is given as its key flag and its root. In the last row the first key window has
    // no root: the result is null, and the search does not go on to the next key window.
    const Case cases[] = {
        {"no windows", {}, nullptr},
        {"no key window", {{false, &first}, {false, &second}}, nullptr},
        {"the second of two is key", {{false, &first}, {true, &second}}, &second},
        {"the first key window wins", {{false, &first}, {true, &second}, {true, &third}}, &second},
        {"the key window has no root", {{true, nullptr}, {true, &second}}, nullptr},
    };
    for (const Case& c : cases) {
        // The lambda refers to this row only, so it must be replaced before the row goes away; the
        // next round or the reset after the loop does that.
        setApplicationWindowList([&c] { return c.windows; });
        EXPECT_EQ(keyWindowRootViewController(), c.expected) << c.what;
    }
    // Takes the list provider out again; the test of the default lookup below depends on it.
    setApplicationWindowList(nullptr);
}

TEST(KeyWindowRootViewController, ReadsQtWindowsByDefault)
{
    // Nothing shown: no window is active.
    EXPECT_EQ(keyWindowRootViewController(), nullptr);

    MainWindow window;
    auto* root = new QLabel("camera");
    window.setRootScreen(root);
    window.show();
    window.activateWindow();
    // The window system activates a window in its own time, so the test waits for it before it
    // asks for the key window.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return window.isActiveWindow(); }));
    // For a main window the answer is the screen set as its root and not the window.
    EXPECT_EQ(keyWindowRootViewController(), root);

    // An active plain window is its own root.
    QWidget dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return dialog.isActiveWindow(); }));
    EXPECT_EQ(keyWindowRootViewController(), &dialog);
}
