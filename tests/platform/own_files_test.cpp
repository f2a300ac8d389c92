// Kiplo's own files looked at as recovery and clean-up sweeps must: links never followed, only
// regular files read or removed, entries set aside rather than deleted; writes that report the
// system's reason; folders and files of the documents folder private to the user.
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ValueJson.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSizeLimit.h"
#include "HostileFiles.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;
using Kind = OwnFiles::Kind;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) { return kiplo::testing::writeBytes(path, bytes); }

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The mode of a folder made with the process's file mode mask.
int openFolderMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0777 & ~mask);
}

} // namespace

TEST(OwnFiles, KindsAreTheEntriesThemselvesNotWhatLinksPointTo)
{
    const QString home = kiplo::testing::homeDir();
    kiplo::testing::OutsideFolder outside;
    ASSERT_TRUE(writeFile(home + "/file", "x"));
    ASSERT_TRUE(QDir().mkpath(home + "/folder"));
    ASSERT_TRUE(QFile::link(outside.folder, home + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(outside.file, home + "/link-to-file"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/pipe").constData(), 0600), 0);
    EXPECT_EQ(OwnFiles::kindOf(home + "/file"), Kind::file);
    EXPECT_EQ(OwnFiles::kindOf(home + "/folder"), Kind::folder);
    EXPECT_EQ(OwnFiles::kindOf(home + "/link-to-folder"), Kind::other);
    EXPECT_EQ(OwnFiles::kindOf(home + "/link-to-file"), Kind::other);
    EXPECT_EQ(OwnFiles::kindOf(home + "/pipe"), Kind::other);
    EXPECT_EQ(OwnFiles::kindOf(home + "/none"), Kind::missing);
    EXPECT_TRUE(OwnFiles::entries(home + "/link-to-folder").isEmpty()) << "a linked folder is not listed";
    EXPECT_TRUE(OwnFiles::entries(home).contains("link-to-folder"));

    // Reading: regular files only, never through a link, never blocking on a pipe.
    EXPECT_EQ(OwnFiles::readFile(home + "/file", 10).value_or("?"), "x");
    for (const char* refused : {"/link-to-file", "/pipe", "/folder", "/none"})
        EXPECT_FALSE(OwnFiles::readFile(home + refused, 10)) << refused;
    ASSERT_TRUE(writeFile(home + "/large", QByteArray(11, 'a')));
    EXPECT_FALSE(OwnFiles::readFile(home + "/large", 10));
    EXPECT_TRUE(outside.intact());
}

TEST(OwnFiles, RemovingAFolderRemovesItsOwnFilesAndNothingALinkLeadsTo)
{
    const QString entry = kiplo::testing::homeDir() + "/Pending/entry";
    kiplo::testing::OutsideFolder outside;
    ASSERT_TRUE(QDir().mkpath(entry + "/inner"));
    ASSERT_TRUE(writeFile(entry + "/photo.jpg", "bytes"));
    ASSERT_TRUE(writeFile(entry + "/inner/note", ""));
    EXPECT_TRUE(OwnFiles::removeFolder(entry));
    EXPECT_EQ(OwnFiles::kindOf(entry), Kind::missing);

    // A link in place of the folder: the folder it leads to keeps its files, the link stays.
    const QString linked = kiplo::testing::homeDir() + "/Pending/linked";
    ASSERT_TRUE(QFile::link(outside.folder, linked));
    EXPECT_FALSE(OwnFiles::removeFolder(linked));
    EXPECT_TRUE(outside.intact());
    EXPECT_EQ(OwnFiles::kindOf(linked), Kind::other);

    // Links inside a folder: the folder keeps them (and so stays), what they lead to is untouched.
    ASSERT_TRUE(QDir().mkpath(entry));
    ASSERT_TRUE(writeFile(entry + "/photo.jpg", "bytes"));
    ASSERT_TRUE(QFile::link(outside.folder, entry + "/folder-link"));
    ASSERT_TRUE(QFile::link(outside.file, entry + "/file-link"));
    EXPECT_FALSE(OwnFiles::removeFolder(entry));
    EXPECT_EQ(OwnFiles::entries(entry), QStringList({"file-link", "folder-link"}));
    EXPECT_TRUE(outside.intact());

    // Removing a file: a link is left, not what it leads to.
    EXPECT_TRUE(OwnFiles::removeFile(entry + "/file-link"));
    EXPECT_EQ(OwnFiles::kindOf(entry + "/file-link"), Kind::other);
    EXPECT_TRUE(outside.intact());
}

TEST(OwnFiles, MovingAsideKeepsEveryEntryAndNeverReplacesOne)
{
    const QString root = kiplo::testing::homeDir() + "/Pending";
    const QString aside = root + "/Unreadable";
    kiplo::testing::OutsideFolder outside;
    ASSERT_TRUE(QDir().mkpath(root + "/entry"));
    ASSERT_TRUE(writeFile(root + "/entry/record.json", "first"));
    auto moved = OwnFiles::moveAside(root + "/entry", aside);
    ASSERT_TRUE(moved) << moved.error().toStdString();
    EXPECT_EQ(*moved, aside + "/entry");
    EXPECT_EQ(modeOf(aside), 0700);

    // The same name again gets a number; a link moves as a link.
    ASSERT_TRUE(QDir().mkpath(root + "/entry"));
    ASSERT_TRUE(writeFile(root + "/entry/record.json", "second"));
    EXPECT_EQ(OwnFiles::moveAside(root + "/entry", aside).value_or(""), aside + "/entry 2");
    ASSERT_TRUE(QFile::link(outside.folder, root + "/link"));
    EXPECT_EQ(OwnFiles::moveAside(root + "/link", aside).value_or(""), aside + "/link");
    EXPECT_EQ(contentOf(aside + "/entry/record.json"), "first");
    EXPECT_EQ(contentOf(aside + "/entry 2/record.json"), "second");
    EXPECT_EQ(OwnFiles::kindOf(aside + "/link"), Kind::other);
    EXPECT_TRUE(outside.intact());

    EXPECT_EQ(OwnFiles::renameUnlessTaken(aside + "/entry 2/record.json", aside + "/entry/record.json").value_or(true),
              false);
    EXPECT_EQ(contentOf(aside + "/entry/record.json"), "first");
}

TEST(OwnFiles, WritesReportTheSystemsReason)
{
    // A device that is always full: a write that stops part way says why.
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const auto why = OwnFiles::writeAll(full, QByteArray(1 << 16, 'x'));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->toStdString(), "No space left on device");

    // A save file that stops part way (a file size limit, as a full disk stops it): the system's
    // reason, not "Unknown error", and nothing is left.
    const QString home = kiplo::testing::homeDir();
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto stopped = OwnFiles::saveFile(home + "/large", QByteArray(1 << 20, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->toStdString(), "File too large");
        EXPECT_TRUE(OwnFiles::entries(home).isEmpty()) << OwnFiles::entries(home).join(", ").toStdString();
    }
    // Bytes few enough to wait in the file's buffer meet the full disk only when the save ends:
    // the file there stays as it was, not emptied.
    ASSERT_TRUE(writeFile(home + "/kept", "old"));
    {
        kiplo::testing::FileSizeLimit full(0);
        const auto stopped = OwnFiles::saveFile(home + "/kept", QByteArray(700, 'x'));
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->toStdString(), "File too large");
    }
    EXPECT_EQ(contentOf(home + "/kept"), "old");
    EXPECT_EQ(OwnFiles::entries(home), QStringList{"kept"});
    ASSERT_TRUE(OwnFiles::removeFile(home + "/kept"));

    // A folder that is a file: the save fails with a reason, and nothing is left.
    ASSERT_TRUE(writeFile(home + "/not-a-folder", ""));
    EXPECT_TRUE(OwnFiles::saveFile(home + "/not-a-folder/file", "x"));

    // A new file is the user's alone; a file already there keeps its mode.
    EXPECT_FALSE(OwnFiles::saveFile(home + "/new", "x"));
    EXPECT_EQ(modeOf(home + "/new"), 0600);
    ASSERT_TRUE(writeFile(home + "/shared", "x"));
    ASSERT_TRUE(QFile::setPermissions(home + "/shared", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_FALSE(OwnFiles::saveFile(home + "/shared", "y"));
    EXPECT_EQ(modeOf(home + "/shared"), 0604);
    EXPECT_EQ(contentOf(home + "/shared"), "y");

    EXPECT_EQ(OwnFiles::makePrivateFile(home + "/store.sqlite"), std::nullopt);
    EXPECT_EQ(modeOf(home + "/store.sqlite"), 0600);
    EXPECT_EQ(OwnFiles::makePrivateFile(home + "/shared"), std::nullopt) << "a file already there";
    EXPECT_EQ(contentOf(home + "/shared"), "y") << "a file already there is left alone";
    // No file there and none can be made: the system's reason, which the store's library would
    // only give as "unable to open database file".
    EXPECT_EQ(OwnFiles::makePrivateFile(home + "/not-a-folder/store.sqlite").value_or("made"), "Not a directory");
}

TEST(Paths, FoldersMadeForTheDocumentsAreTheUsersAloneAndOpenOnesAreReportedOnce)
{
    const QString home = kiplo::testing::homeDir();
    // A documents folder still to be made, below a parent that is not Kiplo's.
    const QByteArray previous = qgetenv("KIPLO_HOME");
    qputenv("KIPLO_HOME", (home + "/parent/Kiplo").toUtf8());
    EXPECT_EQ(Paths::createFolder(Paths::documents() + "/Images"), QString());
    EXPECT_EQ(modeOf(home + "/parent"), openFolderMode());
    EXPECT_EQ(modeOf(Paths::documents()), 0700);
    EXPECT_EQ(modeOf(Paths::documents() + "/Images"), 0700);
    EXPECT_EQ(Paths::createFolder(Paths::caches() + "/tmp"), QString());
    EXPECT_EQ(modeOf(Paths::caches()), 0700);
    {
        kiplo::testing::LogCapture log;
        Paths::reportOpenDocuments();
        EXPECT_TRUE(log.lines().empty());
    }
    // An open documents folder (an earlier version's) is left as it is, with one line.
    ASSERT_TRUE(QFile::setPermissions(Paths::documents(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                              | QFile::ExeOther));
    EXPECT_EQ(Paths::createFolder(Paths::documents() + "/Originals"), QString());
    kiplo::testing::LogCapture log;
    Paths::reportOpenDocuments();
    EXPECT_EQ(modeOf(Paths::documents()), 0755);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ [Paths] The documents folder " + Paths::documents().toStdString()
                                                    + " is open to other users (mode 0755); it is left as it is"});
    qputenv("KIPLO_HOME", previous);
}

// Every folder Kiplo makes inside its documents or caches folder is the folder itself: a link
// in its place (to a folder elsewhere, to nothing, to a file) is set aside beside it with one
// line, never followed, emptied or removed, and a new private folder takes its place; nothing
// is written where the link leads.
TEST(Paths, AFolderOfKiplosIsNeverALinkAndWhatALinkLeadsToIsLeftAlone)
{
    const QString home = kiplo::testing::homeDir();
    struct Maker {
        const char* name;
        QString linked; // the folder a link stands in for
        std::function<QString()> make; // makes it (and writes there); the folder written to
    };
    const Maker makers[] = {
        {"a folder of the documents", home + "/Images",
         [&] { return Paths::createFolder(home + "/Images").isEmpty() ? home + "/Images" : QString(); }},
        {"a private folder", home + "/PendingCaptures",
         [&] { return Paths::makePrivateFolder(home + "/PendingCaptures").isEmpty() ? home + "/PendingCaptures" : QString(); }},
        {"an entry in a private folder", home + "/PendingShots",
         [&] { return Paths::makePrivateFolder(home + "/PendingShots/entry").isEmpty() ? home + "/PendingShots/entry" : QString(); }},
        {"the private temporary folder", home + "/Caches/tmp", [] { return Paths::temporary(); }},
        {"the preferences", home + "/Preferences",
         [&] {
             UserDefaults::standard().set("linkedPreferences", Value(true));
             return UserDefaults::standard().synchronize() ? home + "/Preferences" : QString();
         }},
    };
    enum class To { folder, nothing, file };
    for (const Maker& maker : makers)
        for (const To to : {To::folder, To::nothing, To::file}) {
            SCOPED_TRACE(std::string(maker.name) + (to == To::folder ? ", to a folder" : to == To::nothing ? ", to nothing" : ", to a file"));
            kiplo::testing::OutsideFolder outside;
            const QString missing = outside.folder + "/missing";
            const QString target = to == To::folder ? outside.folder : to == To::nothing ? missing : outside.file;
            QDir().mkpath(QFileInfo(maker.linked).absolutePath());
            ASSERT_TRUE(QFile::link(target, maker.linked));
            kiplo::testing::LogCapture log;
            const QString made = maker.make();
            EXPECT_FALSE(made.isEmpty());
            EXPECT_EQ(OwnFiles::kindOf(maker.linked), Kind::folder);
            EXPECT_EQ(modeOf(maker.linked), 0700);
            EXPECT_EQ(OwnFiles::kindOf(made), Kind::folder);
            EXPECT_EQ(QFileInfo(maker.linked + " (link)").symLinkTarget(), QFileInfo(target).absoluteFilePath())
                << "the link is set aside as it was";
            EXPECT_TRUE(outside.intact()) << "nothing written, emptied or removed where it led";
            EXPECT_FALSE(QFileInfo::exists(missing));
            const auto lines = log.lines();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("was a link to") != std::string::npos; }),
                      1);
            EXPECT_TRUE(log.contains("⚠️ [Paths] " + maker.linked.toStdString() + " was a link to "
                                     + QFileInfo(target).absoluteFilePath().toStdString()))
                << (lines.empty() ? "" : lines.front());
            // Made again: the folder is there, nothing more is said.
            log.clear();
            EXPECT_EQ(maker.make(), made);
            EXPECT_FALSE(log.contains("was a link to"));
            UserDefaults::resetStandard();
            QDir(home).removeRecursively();
            QDir().mkpath(home);
        }
}

// The documents and caches folders themselves may be links, with KIPLO_HOME or without: that is
// where the person keeps Kiplo's files (caches on another disk, say). The folders Kiplo makes
// in them never are, the private temporary folder among them.
TEST(Paths, TheDocumentsAndCachesFoldersMayBeLinksTheFoldersInThemNever)
{
    const QString home = kiplo::testing::homeDir();
    struct Layout {
        const char* name;
        const char* kiploHome; // under the test's home; null: unset, the XDG folders under it
        const char* root;      // the documents or caches folder, a link
        std::function<QString()> path;
        const char* inside; // a private folder made in it
    };
    const Layout layouts[] = {
        {"the documents, KIPLO_HOME", "/linked-home", "/linked-home", [] { return Paths::documents(); }, "/PendingCaptures/entry"},
        {"the documents, XDG_DATA_HOME", nullptr, "/data/Kiplo", [] { return Paths::documents(); }, "/PendingCaptures/entry"},
        {"the caches, KIPLO_HOME", "", "/Caches", [] { return Paths::caches(); }, "/tmp"},
        {"the caches, XDG_CACHE_HOME", nullptr, "/cache/Kiplo", [] { return Paths::caches(); }, "/tmp"},
    };
    const kiplo::testing::ScopedEnv data("XDG_DATA_HOME", (home + "/data").toUtf8());
    const kiplo::testing::ScopedEnv cache("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const kiplo::testing::ScopedEnv kiploHome("KIPLO_HOME", layout.kiploHome ? (home + layout.kiploHome).toUtf8() : QByteArray());
        const QString root = home + layout.root;
        ASSERT_EQ(layout.path(), root);
        kiplo::testing::OutsideFolder elsewhere;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root).absolutePath()));
        ASSERT_TRUE(QFile::link(elsewhere.folder, root));
        {
            kiplo::testing::LogCapture log;
            EXPECT_EQ(Paths::makePrivateFolder(root + layout.inside), QString());
            EXPECT_EQ(OwnFiles::kindOf(root), Kind::other) << "the link stays";
            EXPECT_EQ(OwnFiles::kindOf(elsewhere.folder + layout.inside), Kind::folder);
            EXPECT_EQ(modeOf(elsewhere.folder + layout.inside), 0700);
            EXPECT_FALSE(log.contains("was a link to"));
        }
        // A link in the place of the folder made in it is set aside.
        const QString made = elsewhere.folder + "/" + QString(layout.inside).section(u'/', 1, 1);
        ASSERT_TRUE(QDir(made).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhere.folder + "/missing", made));
        {
            kiplo::testing::LogCapture log;
            EXPECT_EQ(Paths::makePrivateFolder(root + layout.inside), QString());
            EXPECT_EQ(OwnFiles::kindOf(made), Kind::folder);
            EXPECT_EQ(OwnFiles::kindOf(made + " (link)"), Kind::other);
            EXPECT_EQ(log.lines().size(), 1u);
            EXPECT_FALSE(QFileInfo::exists(elsewhere.folder + "/missing"));
        }
        QFile::remove(root);
    }
}

TEST(ValueJson, AJsonDocumentFromOutsideIsReadWholeOrNotAtAll)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const auto refused = readJsonDocument(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The JSON nests deeper than 64 levels");
    EXPECT_FALSE(readJsonDocument("{\"a\": [1, 2"));
    const std::string nested = std::string(63, '[') + "1" + std::string(63, ']');
    EXPECT_TRUE(readJsonDocument("{\"a\": " + nested + "}"));
    EXPECT_FALSE(readJsonDocument("{\"a\": [" + nested + "]}"));
    const auto read = readJsonDocument(R"({"id": "x", "n": 3, "f": 1.5, "list": [true, null]})");
    ASSERT_TRUE(read);
    EXPECT_TRUE((*read)["n"].is_number_integer());
    EXPECT_EQ((*read)["f"].get<double>(), 1.5);
    EXPECT_EQ(read->dump(), R"({"f":1.5,"id":"x","list":[true,null],"n":3})");
}
