#include "capture/PressedShots.h"

#include "capture/PrivateFiles.h"
#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace kiplo::capture {

namespace {

constexpr const char* kShotFile = "shot.json";
constexpr EntryOwner kOwner{"PressedShots", "A pressed photo"};
// A shot's description is a few kilobytes; anything far larger is not one.
constexpr qint64 kLargestShot = 1 << 20;

DispatchQueue& writer()
{
    // Its writes end before the process does.
    static SharedInstance<DispatchQueue> queue([] {
        auto made = std::make_unique<DispatchQueue>("com.kiplo.capture.pressed");
        made->holdProcessEndForWork();
        return made;
    });
    return queue.get();
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

} // namespace

PressedShots& PressedShots::shared()
{
    static SharedInstance<PressedShots> instance;
    return instance.get();
}

QString PressedShots::defaultFolder() { return QDir(Paths::documents()).filePath("PendingShots"); }

PressedShots::PressedShots(QString folder) : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

QString PressedShots::entryOf(const QUuid& id) const { return QDir(folder_).filePath(idText(id)); }

void PressedShots::keep(const Shot& shot)
{
    {
        std::lock_guard lock(mutex_);
        thisRun_.insert(shot.id);
    }
    ++*work_;
    QElapsedTimer since;
    since.start();
    writer().async([work = work_, root = folder_, entry = entryOf(shot.id), shot, since,
                    token = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin())] {
        std::optional<QString> why = makePrivateFolder(root);
        if (!why)
            why = makePrivateFolder(entry);
        if (!why)
            why = writePrivateFile(QDir(entry).filePath(kShotFile), QByteArray::fromStdString(shot.json));
        if (why) {
            OwnFiles::removeFolder(entry);
            log("⚠️ [PressedShots] Photo " + idText(shot.id).toStdString() + " could not be kept at its press: "
                + why->toStdString());
        } else {
            log("💾 [PressedShots] Photo " + idText(shot.id).toStdString() + " kept at its press in "
                + std::to_string(since.elapsed()) + " ms");
        }
        --*work;
    });
}

void PressedShots::release(const QUuid& id)
{
    ++*work_;
    writer().async([work = work_, entry = entryOf(id)] {
        OwnFiles::removeFolder(entry);
        --*work;
    });
}

void PressedShots::leave(const QUuid& id)
{
    std::lock_guard lock(mutex_);
    thisRun_.erase(id);
}

void PressedShots::flush()
{
    writer().sync([] {});
}

std::vector<PressedShots::Shot> PressedShots::left()
{
    std::set<QString> skip;
    {
        std::lock_guard lock(mutex_);
        for (const QUuid& id : thisRun_)
            skip.insert(entryOf(id));
    }
    struct Found {
        qint64 written;
        Shot shot;
    };
    std::vector<Found> found;
    for (const QString& folder : leftEntryFolders(folder_, skip, kOwner)) {
        const QUuid id = QUuid::fromString(QDir(folder).dirName());
        const QString file = QDir(folder).filePath(kShotFile);
        if (id.isNull()) {
            setEntryAside(folder_, folder, kOwner, "its name is no photo's id");
            continue;
        }
        if (OwnFiles::kindOf(file) == OwnFiles::Kind::missing) {
            // A press cut before its description was whole: nothing of the photo is in it.
            OwnFiles::removeFolder(folder);
            continue;
        }
        auto text = OwnFiles::readFile(file, kLargestShot);
        if (!text) {
            setEntryAside(folder_, folder, kOwner, text.error().toStdString());
            continue;
        }
        found.push_back({QFileInfo(file).lastModified().toMSecsSinceEpoch(), Shot{id, text->toStdString()}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
    std::vector<Shot> shots;
    for (Found& f : found)
        shots.push_back(std::move(f.shot));
    return shots;
}

bool PressedShots::waits(const QUuid& id) const
{
    return OwnFiles::kindOf(QDir(entryOf(id)).filePath(kShotFile)) == OwnFiles::Kind::file;
}

void PressedShots::forget(const Shot& shot) { OwnFiles::removeFolder(entryOf(shot.id)); }

void PressedShots::setAside(const Shot& shot, const std::string& why) { setEntryAside(folder_, entryOf(shot.id), kOwner, why); }

} // namespace kiplo::capture
