#pragma once
// The application's persistent store container: one SQLite file per container name in a folder
// (the documents folder for the application's "VAKU" container). The file is created when the
// stores are loaded; the container defines no tables of its own.

#include <functional>
#include <memory>
#include <string>

namespace kiplo::app {

// A load or save failure: a description and its details (the "user info").
struct StoreError {
    std::string description;
    std::string userInfo;
};

class PersistentContainer;

// The container's main context. It collects changes; save() writes them in one transaction.
class ManagedObjectContext {
public:
    bool hasChanges() const { return hasChanges_; }
    // Marks the context as holding unsaved work.
    void markChanged() { hasChanges_ = true; }
    // Commits the pending work. On failure the error is returned and the changes stay pending.
    bool save(StoreError* error = nullptr);

private:
    friend class PersistentContainer;
    explicit ManagedObjectContext(PersistentContainer& owner) : owner_(owner) {}
    PersistentContainer& owner_;
    bool hasChanges_ = false;
};

class PersistentContainer {
public:
    // `name` is the store's name; its file is "<directory>/<name>.sqlite".
    PersistentContainer(std::string name, std::string directory);
    ~PersistentContainer();
    PersistentContainer(const PersistentContainer&) = delete;
    PersistentContainer& operator=(const PersistentContainer&) = delete;

    const std::string& name() const { return name_; }
    std::string storePath() const;

    // Opens (creating when absent) the store file and checks that it is a database. The
    // completion is called once, with an error when the store could not be loaded; an existing
    // file that is not a database is reported and left untouched.
    void loadPersistentStores(const std::function<void(const StoreError*)>& completion);
    bool isLoaded() const;

    ManagedObjectContext& viewContext() { return context_; }

private:
    friend class ManagedObjectContext;
    struct Store;
    std::string name_;
    std::string directory_;
    std::unique_ptr<Store> store_;
    ManagedObjectContext context_;
};

} // namespace kiplo::app
