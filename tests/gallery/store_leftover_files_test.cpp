// Files a save cut short by a kill leaves behind: removed when the store opens in a new run, once
// old enough, while every file a record names, or a save in progress writes, stays.
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"

#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Builds a documents directory with a store and picture files, breaks the work off, ages
// everything with killAndAge and opens the store again, then compares two sets of bare file names:
// those on disk from filesOf and those the records name from namedBy. The test of a save in
// progress resets and ages by hand instead, because its files must stay held. Each scenario that
// expects removals first stores one complete photo, since an opening without records removes
// nothing. These three folders are where both the ageing and the listing look.
const QStringList kFolders = {"Images", "Thumbnails", "Originals"};

// What a kill leaves: the process's holds gone, and (an hour and more later) files as old as that.
void killAndAge(const QString& documents)
{
    // Has to run before the next opening: files written earlier in the test would otherwise still
    // count as held by a save of this run and be kept whatever their age.
    resetSharedInstances();
    // Taken from the file clock because last_write_time accepts only that clock's time points.
    // Every file in the folders gets this age, named ones included, so a named file survives by
    // its record and not by being young.
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const QString& folder : kFolders)
        for (const QFileInfo& info : QDir(documents + "/" + folder).entryInfoList(QDir::Files))
            std::filesystem::last_write_time(info.absoluteFilePath().toStdString(), then);
}

// Merges the three folders into one set without folder prefixes, so the result can be compared
// directly with namedBy. A folder that does not exist adds nothing.
std::set<std::string> filesOf(const QString& documents)
{
    std::set<std::string> out;
    for (const QString& folder : kFolders)
        for (const QString& name : QDir(documents + "/" + folder).entryList(QDir::Files))
            out.insert(name.toStdString());
    return out;
}

// A photo gives two names, or three when it has an original.
std::set<std::string> namedBy(const std::vector<std::shared_ptr<Photo>>& photos)
{
    std::set<std::string> out;
    for (const auto& p : photos) {
        out.insert(p->imageFileName());
        out.insert(p->thumbnailFileName());
        if (p->originalFileName())
            out.insert(*p->originalFileName());
    }
    return out;
}

// A failed opening is recorded as a test failure and yields null. EXPECT is used because gtest's
// ASSERT macros return without a value and so need a void function.
std::shared_ptr<GalleryStore> openStore(const QString& documents)
{
    auto store = GalleryStore::open(documents + "/Gallery.sqlite");
    EXPECT_TRUE(store) << (store ? "" : store.error().description);
    return store ? *store : nullptr;
}

// A record with its three files, stored and settled.
std::shared_ptr<Photo> storedPhoto(ImageFileManager& files, ModelContext& context)
{
    const auto image = kiplo::testing::testImage(40, 30);
    const std::string name = *files.saveImage(image, 0.9);
    const std::string thumbnail = *files.saveThumbnail(image, name);
    const std::string original = *files.saveOriginal(image, 0.9);
    auto photo = Photo::make(name, thumbnail, original, QDateTime::currentDateTimeUtc());
    context.insert(photo);
    EXPECT_TRUE(context.save());
    // Settled only after the record is saved, so that the names pass from being held by the save
    // to being named by a record with no gap between.
    ImageFileManager::settle({name, thumbnail, original});
    return photo;
}

} // namespace

TEST(LeftoverFiles, AKillBetweenAnyTwoStepsOfASaveLeavesOnlyFilesARecordNames)
{
    // Each road of the store as a list of steps, run up to a cut; a photo that stays keeps the
    // store from being empty.
    struct Road {
        const char* name;
        // Called anew for every cut, so the steps belong to that run's manager and context.
        // Whatever the function does before returning the list, such as storing a photo to work
        // on, is setup and is never cut.
        std::function<std::vector<std::function<void()>>(ImageFileManager&, ModelContext&)> steps;
    };
    const auto picture = kiplo::testing::testImage(40, 30, Qt::blue);
    const Road roads[] = {
        {"fast save",
         [&](ImageFileManager& files, ModelContext& context) {
             // Shared because the steps capture by value and run after this function has returned:
             // each copy points to the same vector, where later steps find the names earlier ones
             // pushed.
             auto names = std::make_shared<std::vector<std::optional<std::string>>>();
             return std::vector<std::function<void()>>{
                 [=, &files] { names->push_back(*files.saveImage(picture, 0.95)); },
                 [=, &files] { names->push_back(*files.saveThumbnail(picture, *names->at(0))); },
                 [=, &files] { names->push_back(*files.saveOriginal(picture, 0.99)); },
                 [=, &context] {
                     auto photo = Photo::make(*names->at(0), *names->at(1), names->at(2), QDateTime::currentDateTimeUtc());
                     // A record still marked as processing makes the next opening log that it was
                     // left so, which is the second kind of line the log check below accepts.
                     photo->setIsProcessing(true);
                     context.insert(photo);
                     ASSERT_TRUE(context.save());
                 },
             };
         }},
        {"processed image",
         [&](ImageFileManager& files, ModelContext& context) {
             auto photo = storedPhoto(files, context);
             auto names = std::make_shared<std::vector<std::optional<std::string>>>();
             // Copied now because the third step overwrites both names in the photo, while the
             // last two steps still need the old ones. After a cut at 2 the new pair is unnamed;
             // after a cut at 3 it is the old pair.
             const std::string oldImage = photo->imageFileName(), oldThumbnail = photo->thumbnailFileName();
             return std::vector<std::function<void()>>{
                 [=, &files] { names->push_back(*files.saveImage(picture, 0.99)); },
                 [=, &files] { names->push_back(*files.saveThumbnail(picture, *names->at(0))); },
                 [=, &context] {
                     photo->setImageFileName(*names->at(0));
                     photo->setThumbnailFileName(*names->at(1));
                     ASSERT_TRUE(context.save());
                 },
                 [=, &files] { files.deleteFiles(oldImage); },
                 [=, &files] { files.deleteFiles(oldThumbnail); },
             };
         }},
        {"deletion",
         [&](ImageFileManager& files, ModelContext& context) {
             auto photo = storedPhoto(files, context);
             return std::vector<std::function<void()>>{
                 [=, &context] {
                     // The record goes before its files, so a cut in between leaves unnamed files,
                     // which the opening can remove, and not a record whose files are missing. The
                     // captured pointer keeps the names readable for the later steps.
                     context.remove(photo);
                     ASSERT_TRUE(context.save());
                 },
                 [=, &files] { files.deleteFiles(photo->imageFileName()); },
                 [=, &files] { files.deleteFiles(photo->thumbnailFileName()); },
                 [=, &files] { files.deleteFiles(photo->originalFileName()); },
             };
         }},
    };
    int run = 0;
    for (const Road& road : roads) {
        // The number of steps is known only once the road is built, so the loop ends from inside.
        // Four steps give cuts 0 to 4: nothing done, each partial state, and the whole road.
        for (size_t cut = 0;; ++cut) {
            SCOPED_TRACE(std::string(road.name) + ", killed after step " + std::to_string(cut));
            // The counter runs on across the roads, so no run sees files of another; with 4, 5 and
            // 4 steps there are 16 directories.
            const QString documents = kiplo::testing::homeDir() + "/run" + QString::number(run++);
            ImageFileManager files(documents);
            std::set<std::string> kept;
            size_t steps = 0;
            {
                auto store = openStore(documents);
                auto context = store->makeContext();
                // Without this bystander the deletion road would empty the store, its leftover
                // files would stay, and the comparison below would fail.
                kept = namedBy({storedPhoto(files, *context)});
                const auto all = road.steps(files, *context);
                steps = all.size();
                for (size_t i = 0; i < cut && i < steps; ++i)
                    all[i]();
            }
            killAndAge(documents);
            // Starts after the setup, so only lines of the second opening are checked.
            LogCapture log;
            auto store = openStore(documents);
            const auto records = *store->makeContext()->fetchAll();
            const auto named = namedBy(records);
            // Equality works both ways: it fails for a leftover that stayed and for a named file
            // that was removed.
            EXPECT_EQ(filesOf(documents), named) << "every file is named by a record or gone";
            // Needed beside the equality, which would also hold if the bystander's record and
            // files had vanished together.
            for (const auto& name : kept)
                EXPECT_TRUE(named.count(name) && filesOf(documents).count(name)) << name;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; a line of any other kind fails the run.
            for (const auto& line : log.lines())
                EXPECT_TRUE(line.rfind("🧹 [GalleryStore] Removed ", 0) == 0
                            || line.find("was left processing by an earlier run") != std::string::npos)
                    << line;
            // Tested last, so the uncut road is checked too before the loop ends.
            if (cut >= steps)
                break;
        }
    }
}

TEST(LeftoverFiles, ASaveInProgressBesideTheOpeningLosesNothing)
{
    const QString documents = kiplo::testing::homeDir();
    {
        auto context = openStore(documents)->makeContext();
        storedPhoto(ImageFileManager::shared(), *context);
    }
    // Must come before the saves below: they belong to the run that opens the store, and a later
    // reset would drop their holds.
    resetSharedInstances();
    // A save of this run has written its files (as old as a slow disk might make them) and not
    // yet stored its record when the store opens.
    auto& files = ImageFileManager::shared();
    const auto picture = kiplo::testing::testImage(40, 30);
    const auto name = files.saveImage(picture, 0.9);
    const auto thumbnail = files.saveThumbnail(picture, *name);
    // Two hours old, like real leftovers, so that only the hold of the unfinished save can keep
    // these files.
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& n : {*name, *thumbnail})
        std::filesystem::last_write_time(files.pathFor(n).toStdString(), then);
    // Saves running on workers meanwhile, each with a context of its own as captures do.
    auto store = openStore(documents);
    auto context = store->makeContext();
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i)
        GalleryManager(store->makeContext()).savePhotoWithExif(picture, picture, std::nullopt, std::nullopt, [&](auto r) {
            // The count rises for a failed save too, so a failure is reported here and does not
            // leave the wait below running.
            EXPECT_TRUE(r);
            ++finished;
        });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return finished == 4; }));
    // The held files are all there; stored, they are named.
    EXPECT_TRUE(QFile::exists(files.pathFor(*name)));
    EXPECT_TRUE(QFile::exists(files.pathFor(*thumbnail)));
    auto photo = Photo::make(*name, *thumbnail, std::nullopt, QDateTime::currentDateTimeUtc());
    context->insert(photo);
    ASSERT_TRUE(context->save());
    ImageFileManager::settle({*name, *thumbnail});
    // Covers the first photo, the held one and the four from the workers: all their files are
    // present and nothing unnamed remains.
    EXPECT_EQ(filesOf(documents), namedBy(*context->fetchAll()));
}

TEST(LeftoverFiles, OnlyOldFilesOfTheStoresOwnFormsGoAndEachIsLogged)
{
    const QString documents = kiplo::testing::homeDir();
    {
        auto context = openStore(documents)->makeContext();
        storedPhoto(ImageFileManager::shared(), *context);
    }
    // Returns the relative path, so the arrays below create the files and list them at once. The
    // file is closed on return, before its time is changed.
    auto write = [&](const QString& relative) {
        QFile f(documents + "/" + relative);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return relative.toStdString();
    };
    const QString uuid = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
    const std::string gone[] = {
        write("Images/" + uuid + ".jpg"),
        write("Thumbnails/thumb_" + uuid + ".jpg"),
        write("Originals/orig_" + uuid + ".jpg"),
        write("Images/" + uuid.toLower() + ".jpg"),
        write("Images/" + uuid + ".jpg.Ab12Cd"), // a temporary file of an interrupted write
    };
    // As old as the others and named by no record, so only the form of the name or the folder
    // keeps them. The last differs from the removed temporary file just in its ending, three
    // letters where that one has six characters.
    const std::string stays[] = {
        write("Images/notes.txt"),
        write("Images/thumb_" + uuid + ".jpg"), // a thumbnail's name, but not in its folder
        write("Thumbnails/" + uuid + ".jpg"),
        write("Originals/" + uuid + ".jpg"),
        write("Images/" + uuid + ".jpg.tmp"),
    };
    killAndAge(documents);
    // Written after the ageing, which would otherwise make it old as well; its name has the
    // removable form, so age alone decides.
    write("Images/11111111-2222-4333-8444-555555555555.jpg"); // too young to be a leftover
    LogCapture log;
    auto store = openStore(documents);
    std::set<std::string> expected;
    for (const auto& relative : gone) {
        EXPECT_FALSE(QFile::exists(documents + "/" + QString::fromStdString(relative))) << relative;
        expected.insert("🧹 [GalleryStore] Removed " + relative + ", which an interrupted save left and no record names");
    }
    for (const auto& relative : stays)
        EXPECT_TRUE(QFile::exists(documents + "/" + QString::fromStdString(relative))) << relative;
    EXPECT_TRUE(QFile::exists(documents + "/Images/11111111-2222-4333-8444-555555555555.jpg"));
    const auto lines = log.lines();
    // Sets make the order of removal irrelevant, while a line about a file that stays, or a
    // missing line, still fails.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    // The named files stayed.
    const auto named = namedBy(*store->makeContext()->fetchAll());
    for (const auto& name : named)
        EXPECT_TRUE(filesOf(documents).count(name)) << name;
}

TEST(LeftoverFiles, AStoreMadeAnewOrWithoutRecordsRemovesNothing)
{
    const QString documents = kiplo::testing::homeDir();
    const QString uuid = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
    const QString lone = documents + "/Originals/orig_" + uuid + ".jpg";
    // Made before the write below, since opening a QFile does not create a missing folder.
    ImageFileManager files(documents);
    {
        QFile f(lone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a photo whose store file was lost");
    }
    // Makes the file old enough to go, so its survival comes from the store having no records.
    killAndAge(documents);
    openStore(documents); // made anew beside older files
    EXPECT_TRUE(QFile::exists(lone));
    // Resets again so that the second opening counts as a new run; this time it finds the store
    // file the first one made.
    killAndAge(documents);
    openStore(documents); // stored, without records
    EXPECT_TRUE(QFile::exists(lone));
}
