// The folders the environment names, made absolute once at the start.
#include "platform/Paths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

TEST(PathsAnchorFolders, RelativeFoldersBecomeAbsoluteInTheWorkingFolderOthersStayAsGiven)
{
    const QString here = QDir::currentPath();
    // The test's home comes back afterwards: the shared stores flush into it.
    const QByteArray home = qgetenv("KIPLO_HOME"), pictures = qgetenv("KIPLO_PICTURES");
    struct Case {
        const char* variable;
        QString given, anchored; // anchored empty: the variable stays unset
    };
    const Case cases[] = {
        {"KIPLO_HOME", "h/home", here + "/h/home"},
        {"KIPLO_PICTURES", "./h/../h/pics/", here + "/h/pics"},
        {"KIPLO_BUNDLE", "/opt/kiplo/bundle", "/opt/kiplo/bundle"},
        {"KIPLO_FONT_DIR", "../fonts", QDir::cleanPath(here + "/../fonts")},
        {"KIPLO_HAARCASCADES", "", ""},
    };
    for (const Case& c : cases) {
        if (c.given.isEmpty())
            qunsetenv(c.variable);
        else
            qputenv(c.variable, c.given.toUtf8());
    }
    Paths::anchorFolders();
    Paths::anchorFolders(); // once more: nothing changes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(qEnvironmentVariable(c.variable), c.anchored);
        EXPECT_EQ(qEnvironmentVariableIsSet(c.variable), !c.anchored.isEmpty());
    }
    EXPECT_EQ(Paths::documents(), here + "/h/home");
    EXPECT_EQ(Paths::caches(), here + "/h/home/Caches");
    for (const Case& c : cases)
        qunsetenv(c.variable);
    qputenv("KIPLO_HOME", home);
    qputenv("KIPLO_PICTURES", pictures);
}

} // namespace
} // namespace kiplo
