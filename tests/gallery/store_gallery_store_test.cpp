// The gallery store: its file, contexts, saving, rollback, fetches, merging of other contexts'
// commits into the main context and live queries.
#include "gallery/store/GalleryStore.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstance.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <thread>

#include "ReadOnlyFolder.h"
#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Runs the gallery store on real SQLite files in the test's home. Changes stay pending in the
// context that made them until save() commits them, so most tests write through one context and
// check through another. The main context learns of other contexts' commits through the event
// loop, and tests pump events until they arrive. newRun() makes the next opening count as the
// first of a new run, which matters for what the store does only then. Several tests reach past
// the store with a connection of their own, to inspect the file or to make writes fail.
std::shared_ptr<Photo> newPhoto(int secondsAgo = 0, const std::string& name = "A")
{
    return Photo::make(name + ".jpg", "thumb_" + name + ".jpg", std::nullopt,
                       QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. On failure the
// reason is printed and the caller gets null.
std::shared_ptr<GalleryStore> openStore(const QString& path = GalleryStore::defaultPath())
{
    auto store = GalleryStore::open(path);
    EXPECT_TRUE(store) << (store ? "" : store.error().description);
    return store ? *store : nullptr;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<Photo>>& photos)
{
    std::vector<std::string> out;
    for (const auto& p : photos)
        out.push_back(p->imageFileName());
    return out;
}

// Starts a new run of the application as far as the store is concerned.
void newRun() { resetSharedInstances(); }

} // namespace

TEST(GalleryStore, CreatesItsFileWithTheSchemaInTheDocumentsFolder)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(QString::fromStdString(store->path()), kiplo::testing::homeDir() + "/Gallery.sqlite");
    // A connection separate from the store's: both the schema version and the WAL mode are kept in
    // the file, so it sees them too.
    SQLite::Database db(store->path());
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), GalleryStore::kSchemaVersion);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    std::vector<std::string> columns;
    SQLite::Statement info(db, "PRAGMA table_info(Photo)");
    while (info.executeStep())
        columns.push_back(info.getColumn(1).getString());
    // table_info lists columns in the order they were declared, so this check fixes the order as
    // well as the names.
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "imageFileName", "thumbnailFileName", "originalFileName",
                                                 "createdDate", "effectRecipe", "isFavorite", "isProcessing", "exifData"}));
}

TEST(GalleryStore, AForeignFileIsReportedAndLeftUntouched)
{
    const QString path = kiplo::testing::homeDir() + "/Gallery.sqlite";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"notes", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Some 3,300 bytes, well over SQLite's header of 100, so the file is judged by its
             // content and not as a short one.
             f.write(QByteArray("somebody's notes, not a database\n").repeated(100));
         }},
        {"another database", [&] {
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             // A valid database whose user_version is still 0, as in a new file; the version alone
             // cannot tell it from an empty store.
             db.exec("CREATE TABLE accounts (name TEXT)");
         }},
        {"a newer gallery store", [&] {
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             // The table name matches, so here the version number is what gives the file away.
             db.exec("CREATE TABLE Photo (id TEXT); PRAGMA user_version = 7");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        c.make();
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // Compared byte for byte after the attempt. Merely switching a database to WAL mode would
        // already change its header.
        const QByteArray bytes = before.readAll();
        before.close();
        auto store = GalleryStore::open(path);
        ASSERT_FALSE(store);
        EXPECT_FALSE(store.error().description.empty());
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
        // The refusal must come before any write that would start a WAL file beside the foreign
        // one.
        EXPECT_FALSE(QFile::exists(path + "-wal"));
    }
}

TEST(GalleryStore, AnUnwritableFolderIsAStoreError)
{
    kiplo::testing::breakFolder("Blocked");
    auto store = GalleryStore::open(kiplo::testing::homeDir() + "/Blocked/Gallery.sqlite");
    ASSERT_FALSE(store);
    EXPECT_FALSE(store.error().description.empty());
}

TEST(GalleryStore, SaveWritesEveryPropertyAndFetchesReadThemBack)
{
    auto store = openStore();
    auto writer = store->makeContext();
    // The 456 milliseconds at the end would be lost if dates were stored in whole seconds.
    auto photo = Photo::make("B.jpg", "thumb_B.jpg", std::string("orig_B.jpg"),
                             QDateTime::fromMSecsSinceEpoch(1715954601456, QTimeZone::utc()));
    photo->setEffectRecipe("Bloom");
    photo->setIsFavorite(true);
    photo->setIsProcessing(true);
    photo->setExifDictionary(Dict{{"k", "v"}});
    writer->insert(photo);
    EXPECT_TRUE(writer->hasChanges());
    ASSERT_TRUE(writer->save());
    EXPECT_FALSE(writer->hasChanges());
    // The row identity exists only once the record has been saved.
    ASSERT_TRUE(photo->persistentModelID());

    auto reader = store->makeContext();
    auto read = *reader->fetch(photo->id());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id(), photo->id());
    EXPECT_EQ(read->imageFileName(), "B.jpg");
    EXPECT_EQ(read->thumbnailFileName(), "thumb_B.jpg");
    EXPECT_EQ(read->originalFileName(), "orig_B.jpg");
    EXPECT_EQ(read->createdDate(), photo->createdDate());
    EXPECT_EQ(read->effectRecipe(), "Bloom");
    EXPECT_TRUE(read->isFavorite());
    EXPECT_TRUE(read->isProcessing());
    EXPECT_EQ(read->exifData(), photo->exifData());
    EXPECT_EQ(read->modelContext(), reader);
    // One object per row and context.
    EXPECT_EQ(reader->fetch(photo->id())->get(), read.get());
    // A row that does not exist is a successful fetch of a null pointer, not an error; the outer
    // result and the pointer have to be checked separately.
    EXPECT_FALSE(*reader->fetch(QUuid::createUuid()));
}

TEST(GalleryStore, FetchAllIsNewestFirstWithPendingWork)
{
    auto store = openStore();
    auto context = store->makeContext();
    // Ages of 30, 20 and 10 seconds, inserted as mid, old, young, so that neither insertion order
    // nor its reverse gives the expected list.
    auto old = newPhoto(30, "old"), mid = newPhoto(20, "mid"), young = newPhoto(10, "young");
    for (auto& p : {mid, old, young})
        context->insert(p);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(names(*context->fetchAll()), (std::vector<std::string>{"young.jpg", "mid.jpg", "old.jpg"}));
    auto newest = newPhoto(0, "newest");
    context->insert(newest);
    context->remove(mid);
    // Unsaved work already counts within its own context: the pending insertion is listed and the
    // pending removal is not, so the count is 3 + 1 − 1 = 3.
    EXPECT_EQ(names(*context->fetchAll()), (std::vector<std::string>{"newest.jpg", "young.jpg", "old.jpg"}));
    EXPECT_EQ(*context->fetchCount(), 3);
    ASSERT_TRUE(context->save());
    EXPECT_TRUE(mid->isDeleted());
    EXPECT_EQ(*context->fetchCount(), 3);
    // A new context has no pending work of its own, so this list is what the file holds.
    EXPECT_EQ(names(*store->makeContext()->fetchAll()), (std::vector<std::string>{"newest.jpg", "young.jpg", "old.jpg"}));
}

TEST(GalleryStore, RollbackRestoresStoredValuesAndDropsPendingWork)
{
    auto store = openStore();
    auto context = store->makeContext();
    auto photo = newPhoto();
    context->insert(photo);
    ASSERT_TRUE(context->save());

    // All three kinds of pending work are set up together: edits to a stored record, an insertion,
    // and the removal of the edited record.
    photo->setIsFavorite(true);
    photo->setEffectRecipe("Cross");
    auto extra = newPhoto(0, "extra");
    context->insert(extra);
    context->remove(photo);
    // Observed only after the edits, so that just the announcements of the rollback are heard.
    std::vector<Photo::Property> heard;
    auto token = photo->observe([&](Photo::Property p) { heard.push_back(p); });
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(photo->isFavorite());
    EXPECT_FALSE(photo->effectRecipe());
    // Only the two restored properties are announced, in the order of the columns and not of the
    // edits, which set the favourite mark first.
    EXPECT_EQ(heard, (std::vector<Photo::Property>{Photo::Property::effectRecipe, Photo::Property::isFavorite}));
    // The record that was never saved is let go by its context, while the removed one is back in
    // the list.
    EXPECT_FALSE(extra->modelContext());
    EXPECT_EQ(names(*context->fetchAll()), std::vector<std::string>{"A.jpg"});
}

TEST(GalleryStore, AFailedSaveWritesNothingAndKeepsTheChangesPending)
{
    auto store = openStore();
    auto context = store->makeContext();
    auto kept = newPhoto(5, "kept");
    context->insert(kept);
    ASSERT_TRUE(context->save());
    {
        SQLite::Database db(store->path(), SQLite::OPEN_READWRITE);
        // The trigger rejects insertions only; the update of the kept record would pass by itself.
        // The save must therefore be one transaction for that update to be undone as well.
        db.exec("CREATE TRIGGER full BEFORE INSERT ON Photo BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    kept->setIsFavorite(true);
    auto added = newPhoto(0, "added");
    context->insert(added);
    auto saved = context->save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().description.find("disk is full"), std::string::npos);
    EXPECT_TRUE(context->hasChanges());
    // The failed insertion must not leave an identity behind, as there is no row for it.
    EXPECT_FALSE(added->persistentModelID());
    auto fresh = store->makeContext();
    EXPECT_FALSE((*fresh->fetch(kept->id()))->isFavorite());
    EXPECT_EQ(*fresh->fetchCount(), 1);
    {
        SQLite::Database db(store->path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER full");
    }
    // Nothing is inserted or edited again: the changes were still pending and go through as soon
    // as the cause is gone.
    ASSERT_TRUE(context->save());
    EXPECT_EQ(*fresh->fetchCount(), 2);
    // This context has read the row before, when the mark was not set; fetching again brings the
    // committed value.
    EXPECT_TRUE((*fresh->fetch(kept->id()))->isFavorite());
}

TEST(GalleryStore, AnUpdateWritesOnlyTheChangedColumns)
{
    auto store = openStore();
    auto first = store->makeContext();
    auto photo = newPhoto();
    first->insert(photo);
    ASSERT_TRUE(first->save());
    auto second = store->makeContext();
    auto same = *second->fetch(photo->id());
    // Each context now holds a value the other does not know. Were the whole row written, the
    // later save of the first context would put back its old favourite mark.
    same->setIsFavorite(true);
    photo->setIsProcessing(true);
    ASSERT_TRUE(second->save());
    ASSERT_TRUE(first->save());
    auto check = *store->makeContext()->fetch(photo->id());
    EXPECT_TRUE(check->isFavorite());
    EXPECT_TRUE(check->isProcessing());
}

TEST(GalleryStore, AWorkerCommitReachesTheMainContextAndItsLiveQuery)
{
    auto store = openStore();
    auto main = store->mainContext();
    EXPECT_EQ(main->affinity(), ModelContext::Affinity::mainThread);
    EXPECT_EQ(store->mainContext(), main);
    auto query = main->makePhotoQuery();
    EXPECT_TRUE(query->photos().empty());
    int queryChanges = 0;
    auto queryToken = query->onChange([&] { ++queryChanges; });

    // The capture road: a container and a context per call, on a worker.
    QUuid id;
    std::thread([&] {
        // The worker opens the store for itself and does not borrow the one above, so the commit
        // has to find its way to that store's main context.
        auto own = openStore();
        auto context = own->makeContext();
        auto photo = newPhoto();
        photo->setIsProcessing(true);
        context->insert(photo);
        ASSERT_TRUE(context->save());
        // Set on the worker and read here only after join(), so it needs no lock.
        id = photo->id();
    }).join();
    // The commit is merged on the main thread by its event loop; without pumping, the query would
    // stay empty.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return query->photos().size() == 1; }));
    EXPECT_EQ(queryChanges, 1);
    auto shown = query->photos()[0];
    EXPECT_TRUE(shown->isProcessing());

    std::vector<Photo::Property> heard;
    auto token = shown->observe([&](Photo::Property p) { heard.push_back(p); });
    std::thread([&] {
        auto context = openStore()->makeContext();
        auto photo = *context->fetch(id);
        photo->setIsProcessing(false);
        photo->setImageFileName("processed.jpg");
        ASSERT_TRUE(context->save());
    }).join();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !shown->isProcessing(); }));
    EXPECT_EQ(shown->imageFileName(), "processed.jpg");
    // The worker set the processing mark first, yet the merge announces in column order, and only
    // the properties that changed.
    EXPECT_EQ(heard, (std::vector<Photo::Property>{Photo::Property::imageFileName, Photo::Property::isProcessing}));
    EXPECT_EQ(query->photos()[0], shown);
    // The list changed neither its members nor its order, so the query stays silent. Views of a
    // single record have to observe the record itself.
    EXPECT_EQ(queryChanges, 1);

    // A deletion elsewhere leaves the list.
    std::thread([&] {
        auto context = openStore()->makeContext();
        context->remove(*context->fetch(id));
        ASSERT_TRUE(context->save());
    }).join();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return query->photos().empty(); }));
    // The deleted record is still held here, and it is told that its row is gone.
    EXPECT_TRUE(shown->isDeleted());
}

TEST(GalleryStore, TheMainContextSavesItsOwnChangesAutomatically)
{
    auto store = openStore();
    auto main = store->mainContext();
    EXPECT_TRUE(main->autosaveEnabled());
    auto query = main->makePhotoQuery();
    auto photo = newPhoto();
    main->insert(photo);
    // The live query shows the pending insertion at once.
    EXPECT_EQ(query->photos().size(), 1u);
    // Nobody calls save(): the event loop has to run for the automatic saving to happen.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !main->hasChanges(); }));
    auto reader = store->makeContext();
    EXPECT_TRUE(*reader->fetch(photo->id()));
    photo->setIsFavorite(true);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !main->hasChanges(); }));
    // A later edit of a record already saved sets off the automatic saving again.
    EXPECT_TRUE((*reader->fetch(photo->id()))->isFavorite());
}

TEST(GalleryStore, LocalChangesSurviveARefreshFromAnotherContext)
{
    auto store = openStore();
    auto main = store->mainContext();
    // Otherwise the pumping below could save the local recipe, and there would be no pending
    // change left to protect.
    main->setAutosaveEnabled(false);
    auto photo = newPhoto();
    main->insert(photo);
    ASSERT_TRUE(main->save());
    photo->setEffectRecipe("mine");
    auto other = store->makeContext();
    auto same = *other->fetch(photo->id());
    same->setEffectRecipe("theirs");
    same->setIsFavorite(true);
    ASSERT_TRUE(other->save());
    // The favourite mark has no local change, so it is taken from the other context; its arrival
    // shows that the merge has run.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return photo->isFavorite(); }));
    // The pending local value wins over the committed one, property by property and not for the
    // record as a whole.
    EXPECT_EQ(photo->effectRecipe(), "mine");
}

TEST(GalleryStore, StaleProcessingMarksAreClearedAtTheFirstOpeningOfARun)
{
    QUuid stale, finished;
    {
        auto context = openStore()->makeContext();
        auto a = newPhoto(10, "a");
        a->setIsProcessing(true);
        // The control case: a record without the mark must not be touched or logged at the next
        // opening.
        auto b = newPhoto(5, "b");
        context->insert(a);
        context->insert(b);
        ASSERT_TRUE(context->save());
        stale = a->id();
        finished = b->id();
    }
    // Within the same run a processing record keeps its mark (its capture is still running).
    {
        LogCapture log;
        EXPECT_TRUE((*openStore()->makeContext()->fetch(stale))->isProcessing());
        // The store is opened again here, but in the same run, so nothing is cleared and nothing
        // is logged.
        EXPECT_TRUE(log.lines().empty());
    }
    newRun();
    // Capturing starts before the store is opened, as the opening itself clears the mark and logs
    // it.
    LogCapture log;
    auto context = openStore()->makeContext();
    EXPECT_FALSE((*context->fetch(stale))->isProcessing());
    EXPECT_FALSE((*context->fetch(finished))->isProcessing());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ [GalleryStore] Photo " + uuidText(stale)
                                                    + " was left processing by an earlier run; its mark is cleared"});
}

TEST(GalleryStore, AStoreThatCannotBeOpenedSaysTheSystemsReason)
{
    const QString home = kiplo::testing::homeDir();
    {
        QFile file(home + "/a-file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder in the very place of the store file, so SQLite finds something there that it cannot
    // open.
    ASSERT_TRUE(QDir().mkpath(home + "/folder.sqlite"));
    struct Case {
        QString path;
        std::string description;
    };
    // Each text has to carry the system's reason, not just SQLite's general message. In the last
    // case 300 letters and the suffix make a name of 307 characters, past the 255 that common file
    // systems allow.
    std::vector<Case> cases = {
        {home + "/a-file/Gallery.sqlite", "Cannot make the folder of the gallery store: cannot create " + home.toStdString()
                                              + "/a-file: " + home.toStdString() + "/a-file is not a folder"},
        {home + "/folder.sqlite", "unable to open database file: Is a directory"},
        // No store file can be made there (as in a read-only home): why, not only that SQLite
        // could not open it.
        {home + "/" + QString(300, u'x') + ".sqlite", "unable to open database file: File name too long"},
    };
    // The device exists only on some systems, so its case is added only where it can be used.
    if (QFileInfo("/dev/full").isWritable()) // every write fails for want of space
        cases.push_back({"/dev/full", "database or disk is full: No space left on device"});
    for (const Case& c : cases) {
        const auto store = GalleryStore::open(c.path);
        ASSERT_FALSE(store) << c.path.toStdString();
        EXPECT_EQ(store.error().description, c.description);
    }
}

// A home an earlier run filled, on a disk that is read-only now: the store says so, not that a
// file is missing (SQLite's last system error is that of its read-only retry of its journal).
TEST(GalleryStore, AStoreOnAReadOnlyDiskSaysSoNotThatAFileIsMissing)
{
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        auto context = store->makeContext();
        context->insert(newPhoto());
        ASSERT_TRUE(context->save());
    }
    // The opening below then starts afresh, as in a later launch, instead of drawing on what the
    // first opening left in memory.
    newRun();
    const kiplo::testing::ReadOnlyFolder readOnly(kiplo::testing::homeDir());
    // Not every machine lets a test make a folder read-only; the test is then skipped with the
    // reason, not failed.
    if (!readOnly.active())
        GTEST_SKIP() << readOnly.problem();
    const auto store = GalleryStore::open();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().description, "unable to open database file: Read-only file system");
}
