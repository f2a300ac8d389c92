/*
 * Opens one SQLite file per container and lets the container's context commit against it. Loading
 * prepares the folder and file, opens the database, and keeps the connection only once a first
 * read has worked. The context holds a reference back to its container and uses that connection
 * for saving, so a save with pending changes fails until loading has succeeded.
 */
#include "shell/store/PersistentContainer.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <filesystem>

namespace kiplo::app {

struct PersistentContainer::Store {
    explicit Store(const std::string& path)
        : db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
    }
    SQLite::Database db;
};

PersistentContainer::PersistentContainer(std::string name, std::string directory)
    : name_(std::move(name)), directory_(std::move(directory)), context_(*this)
{
}

// Defined here because unique_ptr needs the complete Store type to delete it.
PersistentContainer::~PersistentContainer() = default;

std::string PersistentContainer::storePath() const
{
    return (std::filesystem::path(directory_) / (name_ + ".sqlite")).string();
}

bool PersistentContainer::isLoaded() const { return store_ != nullptr; }

void PersistentContainer::loadPersistentStores(const std::function<void(const StoreError*)>& completion)
{
    StoreError error;
    bool failed = false;
    if (!store_) {
        // SQLite can create a missing file but not a missing folder, so the folder comes first.
        Paths::createFolder(QString::fromStdString(directory_));
        OwnFiles::makePrivateFile(QString::fromStdString(storePath()));
        try {
            auto store = std::make_unique<Store>(storePath());
            // Reading the schema fails on a file that is not a database; SQLite leaves it as is.
            store->db.exec("PRAGMA schema_version");
            // Assigned last: after a failure store_ stays null and a later call tries again.
            store_ = std::move(store);
        } catch (const SQLite::Exception& e) {
            failed = true;
            error.description = e.what();
            error.userInfo = "{path: " + storePath() + ", code: " + std::to_string(e.getErrorCode()) + "}";
        }
    }
    // The error is a local, so its pointer is valid only during the completion.
    if (completion)
        completion(failed ? &error : nullptr);
}

bool ManagedObjectContext::save(StoreError* error)
{
    if (!hasChanges_)
        return true;
    auto fail = [&](std::string what) {
        if (error)
            *error = {std::move(what), "{name: " + owner_.name_ + "}"};
        return false;
    };
    if (!owner_.store_)
        return fail("The persistent store is not loaded.");
    try {
        SQLite::Transaction tx(owner_.store_->db);
        tx.commit();
    } catch (const SQLite::Exception& e) {
        return fail(e.what());
    }
    // Reached only after the commit; any failure leaves the flag set, so the next save tries
    // again.
    hasChanges_ = false;
    return true;
}

} // namespace kiplo::app
