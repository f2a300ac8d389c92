// Files shared from a private folder of their own: the folder the user's alone, the file made
// there and nowhere else, nothing already in the temporary folder followed or changed, and
// nothing of a share left once its sheet closes, when no sheet can open, or when its owner is gone.

#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "ui/controls/PrivateShareFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kiplo {
namespace {

// The worker's writing done and its hand-over run on the (manual) main queue.
void settleShare()
{
    // The order matters. The worker must finish first so that its hand-over is already queued;
    // running the main queue earlier could find it empty. The tests need the manual scheduler in
    // place before they call this.
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    testing::runMainQueue();
}

QStringList temporaryEntries() { return OwnFiles::entries(Paths::temporary()); }

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with contents that are not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat so that a symbolic link would report its own mode and not that of its target. The
// mask keeps the nine permission bits, and a path that cannot be examined gives 0, which matches
// neither 0700 nor 0600.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(PrivateShareFolder, MakesAPrivateFolderAndNewFilesOnlyInsideIt)
{
    auto folder = PrivateShareFolder::create("KiploShare_");
    ASSERT_TRUE(folder) << folder.error().toStdString();
    // absolutePath() of a folder's QFileInfo is its parent, so this checks that the folder sits
    // directly in the temporary folder.
    EXPECT_EQ(QFileInfo(folder->path()).absolutePath(), QFileInfo(Paths::temporary()).absoluteFilePath());
    EXPECT_EQ(modeOf(folder->path()), 0700u);
    // The same prefix is used twice on purpose: the two folders must still get different paths.
    auto other = PrivateShareFolder::create("KiploShare_");
    ASSERT_TRUE(other);
    EXPECT_NE(other->path(), folder->path()) << "each share its own folder";

    const auto path = folder->createFile("Female_Black_&_White.jpg", "jpeg bytes");
    ASSERT_TRUE(path) << path.error().toStdString();
    EXPECT_EQ(readAll(*path), "jpeg bytes");
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_FALSE(folder->createFile("Female_Black_&_White.jpg", "again")) << "never over a file";
    EXPECT_EQ(readAll(*path), "jpeg bytes");
    // Names that are empty, climb out of the folder, contain a separator or stand for a directory
    // are refused.
    for (const char* bad : {"", "../escape.jpg", "a/b.jpg", "..", "."})
        EXPECT_FALSE(folder->createFile(bad, "x")) << bad;
    // The folder lies one level below the temporary folder, so this is where "../escape.jpg" would
    // have landed had it been followed.
    EXPECT_FALSE(QFile::exists(Paths::temporary() + "/escape.jpg"));

    // The folder still holds the JPEG at this point, so remove() has to delete the contents as
    // well for the temporary folder to end up empty.
    EXPECT_TRUE(folder->remove());
    EXPECT_TRUE(other->remove());
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST(PrivateShareFolder, AFileOrLinkPlantedInTheTemporaryFolderIsNeitherFollowedNorChanged)
{
    const QString tmp = Paths::temporary();
    const QString outside = testing::homeDir() + "/outside.jpg";
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("outside");
    }
    {
        QFile f(tmp + "/Planted.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("planted");
    }
    // The link in the temporary folder points at outside.jpg, so a write that followed it would
    // change a file elsewhere in the home folder.
    ASSERT_TRUE(QFile::link(outside, tmp + "/Linked.jpg"));

    const auto scheduler = testing::useManualScheduler();
    QWidget presenter;
    for (const char* name : {"Planted.jpg", "Linked.jpg"}) {
        SCOPED_TRACE(name);
        ShareSheet* sheet = nullptr;
        PrivateShareOptions options;
        // The share asks for exactly the name already taken in the temporary folder, so writing
        // there directly would hit the planted file or the link.
        options.fileName = name;
        options.encode = [] { return QByteArray("new portrait"); };
        options.presenter = [&presenter] { return &presenter; };
        bool closed = false;
        sharePrivateFile(OwnerGuard(&presenter), options,
                         [&](PrivateShareOutcome outcome, ShareSheet* opened, const QString&) {
                             EXPECT_EQ(outcome, PrivateShareOutcome::presented);
                             sheet = opened;
                         },
                         [&](ShareSheet::Outcome, const QString&) { closed = true; });
        // The callback that sets sheet runs in here. If it never ran, the assertion below would
        // find a null pointer.
        settleShare();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->item().kind(), ShareItem::Kind::file);
        EXPECT_EQ(sheet->item().fileName(), name);
        EXPECT_NE(QFileInfo(sheet->item().path()).absolutePath(), QFileInfo(tmp).absoluteFilePath());
        EXPECT_EQ(readAll(sheet->item().path()), "new portrait");
        // Closing the sheet is what ends the share. The main queue is run afterwards so that work
        // queued by the close is done before closed is checked.
        sheet->reject();
        testing::runMainQueue();
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(readAll(tmp + "/Planted.jpg"), "planted");
    EXPECT_EQ(readAll(outside), "outside");
    EXPECT_TRUE(QFileInfo(tmp + "/Linked.jpg").isSymLink());
    // Only the two planted entries are left, so both share folders were removed along with their
    // files.
    EXPECT_EQ(temporaryEntries(), (QStringList{"Linked.jpg", "Planted.jpg"})) << "the share folders are gone";
}

TEST(PrivateShareFile, NothingIsLeftWhenNoSheetOpensTheOwnerGoesOrNothingIsEncoded)
{
    struct Case {
        const char* what;
        bool presenter;
        bool ownerGoes;
        QByteArray data;
        // No value means that the callback must not be called at all, as when the owner has gone.
        std::optional<PrivateShareOutcome> told;
    };
    const Case cases[] = {
        {"no presenter", false, false, "bytes", PrivateShareOutcome::noPresenter},
        {"owner gone", true, true, "bytes", std::nullopt},
        {"nothing encoded", true, false, QByteArray(), PrivateShareOutcome::notEncoded},
    };
    const auto scheduler = testing::useManualScheduler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget presenter;
        // Separate from the presenter, so the owner can be destroyed while a widget able to show
        // the sheet still exists.
        auto owner = std::make_unique<QObject>();
        std::optional<PrivateShareOutcome> told;
        PrivateShareOptions options;
        options.fileName = "Female_profile.jpg";
        options.encode = [data = c.data] { return data; };
        options.presenter = [&]() -> QWidget* { return c.presenter ? &presenter : nullptr; };
        sharePrivateFile(OwnerGuard(owner.get()), options,
                         [&](PrivateShareOutcome outcome, ShareSheet*, const QString&) { told = outcome; });
        // Destroyed after the share has begun but before the main queue runs, so the hand-over is
        // still pending when the owner goes.
        if (c.ownerGoes)
            owner.reset();
        settleShare();
        // told starts without a value in each round, so this also catches a callback made for an
        // owner that no longer exists.
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(temporaryEntries().isEmpty()) << temporaryEntries().join(",").toStdString();
        EXPECT_TRUE(presenter.findChildren<ShareSheet*>().isEmpty());
    }
}

TEST(PrivateShareFile, AFolderThatCannotBeMadeIsReportedNotWritten)
{
    // The temporary folder's place taken by a file.
    const QString tmp = Paths::caches() + "/tmp";
    // Whatever earlier tests left here must go first, since a plain file cannot be opened for
    // writing where a directory stands.
    QDir(tmp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Paths::caches()));
    {
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto scheduler = testing::useManualScheduler();
    QWidget presenter;
    std::optional<PrivateShareOutcome> told;
    QString reason;
    PrivateShareOptions options;
    options.fileName = "Male_ID_Photo.jpg";
    options.encode = [] { return QByteArray("bytes"); };
    options.presenter = [&presenter] { return &presenter; };
    sharePrivateFile(OwnerGuard(&presenter), options, [&](PrivateShareOutcome outcome, ShareSheet*, const QString& why) {
        told = outcome;
        reason = why;
    });
    settleShare();
    EXPECT_EQ(told, PrivateShareOutcome::notWritten);
    // The outcome comes with a text saying why the file could not be written.
    EXPECT_FALSE(reason.isEmpty());
    // Frees the place again so that later tests in the same process can have their temporary
    // folder.
    QFile::remove(tmp);
}

} // namespace
} // namespace kiplo
