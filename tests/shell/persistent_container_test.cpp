// The persistent store container: created on first use, loaded from its SQLite file.
#include "shell/store/PersistentContainer.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo::app;

TEST(PersistentContainer, LoadCreatesTheStoreFileAndSavesPendingWork)
{
    // The test does not create this folder itself, yet the store file must exist in it after
    // loading.
    const std::string dir = (kiplo::testing::homeDir() + "/docs").toStdString();
    PersistentContainer container("VAKU", dir);
    EXPECT_EQ(container.storePath(), dir + "/VAKU.sqlite");
    bool called = false;
    // A null error means success. `called` is read right after the call with no event loop in
    // between, so the callback has to run before loadPersistentStores() returns.
    container.loadPersistentStores([&](const StoreError* e) {
        called = true;
        EXPECT_EQ(e, nullptr);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(container.isLoaded());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(container.storePath())));

    auto& ctx = container.viewContext();
    EXPECT_FALSE(ctx.hasChanges());
    // Saving with nothing pending succeeds too; the second save must also clear the change mark.
    EXPECT_TRUE(ctx.save());
    ctx.markChanged();
    EXPECT_TRUE(ctx.save());
    EXPECT_FALSE(ctx.hasChanges());
}

TEST(PersistentContainer, AFileThatIsNoDatabaseIsReportedAndLeftAlone)
{
    const QString path = kiplo::testing::homeDir() + "/VAKU.sqlite";
    const QByteArray junk = "this is not a database, but somebody's notes\n";
    {
        // The inner scope closes the file, so all 9000 bytes (45 times 200) are on disk before the
        // container opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk.repeated(200));
    }
    PersistentContainer container("VAKU", kiplo::testing::homeDir().toStdString());
    std::optional<StoreError> reported;
    // The error is copied out, so its description can be read after the callback has ended.
    container.loadPersistentStores([&](const StoreError* e) {
        if (e)
            reported = *e;
    });
    ASSERT_TRUE(reported);
    EXPECT_FALSE(reported->description.empty());
    EXPECT_FALSE(container.isLoaded());

    // Saving without a loaded store reports instead of pretending success.
    container.viewContext().markChanged();
    StoreError saveError;
    EXPECT_FALSE(container.viewContext().save(&saveError));
    EXPECT_FALSE(saveError.description.empty());
    // A failed save keeps the change mark, so the work still counts as pending.
    EXPECT_TRUE(container.viewContext().hasChanges());

    // Read after both the failed load and the failed save, so neither may have touched a byte.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk.repeated(200));
}
