// The private folders the pipeline keeps photos in, with a link planted in the place of one: a
// photo is kept in a new folder of Kiplo's own, with one line, and nothing is written, read,
// emptied or removed where the link leads, at a press or at the start.
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PressedShots.h"
#include "platform/HomeLock.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "HostileFiles.h"
#include "capture_test_support.h"

using namespace kiplo;
using Kind = OwnFiles::Kind;
namespace kt = kiplo::testing;

namespace {

std::shared_ptr<kt::ScriptedDepth> loadedDepth()
{
    // Already loaded, so no capture in these tests has to wait for a model.
    auto depth = std::make_shared<kt::ScriptedDepth>();
    depth->state = kt::ScriptedDepth::State::loaded;
    return depth;
}

CaptureEffectProcessor::Parts processorParts()
{
    CaptureEffectProcessor::Parts parts;
    parts.depthModel = loadedDepth();
    return parts;
}

CaptureSettings record() { return CaptureSettings(capture::CaptureChoices{}, std::nullopt, std::nullopt); }

QImage picture(int seed) { return kt::testPicture(96, 72, seed); }

// Returns the number of lines and not just whether there is one, so that a test can insist that a
// warning came exactly once.
int linesSaying(const kt::LogCapture& log, const std::string& fragment)
{
    const auto lines = log.lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
}

// A folder of the pipeline and what keeps a photo there.
struct Road {
    const char* name;
    QString folder;
    // Keeps one photo; true once it is held (in the gallery, the album, or its entry).
    std::function<bool()> keepAPhoto;
};

} // namespace

TEST(LinkedPrivateFolders, APhotoIsKeptInAFolderOfItsOwnAndNothingWhereTheLinkLeads)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    // The in-place lane is given only a bare pointer to this processor, so it is created first and
    // outlives each lane made below.
    auto processor = std::make_unique<CaptureEffectProcessor>(processorParts());
    const Road roads[] = {
        {"the post-capture queue", CaptureProcessingQueue::defaultRecoveryFolder(),
         [] {
             // The gallery keeps what earlier passes saved, so each pass looks for one record more
             // than before and not for a fixed number.
             const std::size_t before = kt::galleryRecords().size();
             CaptureProcessingQueue::Parts parts;
             parts.depthModel = loadedDepth();
             CaptureProcessingQueue queue(parts);
             bool kept = false;
             const QImage p = picture(1);
             queue.enqueue(gpu::Image::fromQImage(p, true), gpu::PlatformImage(p), record(), {},
                           capture::PhotoHandoff{{}, [&] { kept = true; }});
             // The handoff callback alone is not enough. The queue and the library writer must
             // also be idle, so that the record is there to be counted and no entry is left in the
             // folder, which the next pass expects to be empty.
             return kt::pumpUntil([&] { return kept && queue.isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); },
                                       kt::kWorkWait)
                 && kt::galleryRecords().size() == before + 1;
         }},
        {"the in-place lane", capture::InPlaceLane::defaultRecoveryFolder(),
         [&] {
             const std::size_t before = kt::galleryRecords().size();
             capture::InPlaceLane lane(capture::InPlaceLane::Parts{processor.get()});
             bool kept = false;
             capture::InPlaceLane::Hooks hooks;
             hooks.kept = [&] { kept = true; };
             // The hooks are moved into the lane, and the kept callback sets a local flag, so the
             // wait below must be over before this function returns.
             lane.enqueueSave(gpu::PlatformImage(picture(2)), std::nullopt, record(), true, std::move(hooks));
             return kt::pumpUntil([&] { return kept && lane.isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); },
                                       kt::kWorkWait)
                 && kt::galleryRecords().size() == before + 1;
         }},
        {"the library writer", capture::PhotoLibraryWriter::defaultPendingFolder(),
         [] {
             const std::size_t before = kt::libraryCopies();
             // Three states: no answer yet, failed and saved. The wait ends on any answer, and
             // only then is the value read.
             std::optional<bool> saved;
             capture::PhotoLibraryWriter::shared().save(kt::jpegBytes(picture(3)), std::nullopt,
                                                        [&](capture::PhotoLibraryWriter::Result r) { saved = bool(r); });
             return kt::pumpUntil([&] { return saved.has_value(); }, kt::kWorkWait) && *saved
                 && kt::libraryCopies() == before + 1;
         }},
        {"the pressed shots", capture::PressedShots::defaultFolder(),
         [] {
             const QUuid id = QUuid::createUuid();
             capture::PressedShots::shared().keep({id, "{}"});
             // The check below looks at the disk, so what keep() was given has to be written out
             // first.
             capture::PressedShots::shared().flush();
             // These shots do not reach the gallery here; the proof is a real file under the
             // shot's own id. The entry stays behind, and the clean-up at the end of the pass
             // removes it with the folder.
             return OwnFiles::kindOf(capture::PressedShots::defaultFolder() + "/" + id.toString(QUuid::WithoutBraces) + "/shot.json")
                 == Kind::file;
         }},
    };
    // A link can lead to a real folder, to a path where nothing exists or to a plain file. The
    // second looks absent to a check that follows links, though its name is taken.
    enum class To { folder, nothing, file };
    for (const Road& road : roads)
        for (const To to : {To::folder, To::nothing, To::file}) {
            SCOPED_TRACE(std::string(road.name) + (to == To::folder ? ", to a folder" : to == To::nothing ? ", to nothing" : ", to a file"));
            kt::OutsideFolder outside;
            const QString missing = outside.folder + "/missing";
            const QString target = to == To::folder ? outside.folder : to == To::nothing ? missing : outside.file;
            // Whatever an earlier road made there (it holds nothing now) gives way to the link.
            ASSERT_TRUE(OwnFiles::entries(road.folder).isEmpty());
            // QFile::link does not replace something that exists, so the folder has to be gone
            // before the link can take its name.
            QDir(road.folder).removeRecursively();
            ASSERT_TRUE(QFile::link(target, road.folder));
            {
                kt::LogCapture log;
                EXPECT_TRUE(road.keepAPhoto());
                // A link is reported as a kind of its own, even when it leads to a folder, so this
                // holds only for a real folder in the link's old place.
                EXPECT_EQ(OwnFiles::kindOf(road.folder), Kind::folder) << "a folder of its own";
                // The link is renamed and not deleted: it still exists beside the new folder with
                // " (link)" added to its name, and it still points at the same target.
                EXPECT_EQ(QFileInfo(road.folder + " (link)").symLinkTarget(), QFileInfo(target).absoluteFilePath());
                EXPECT_TRUE(outside.intact()) << "nothing written where the link leads";
                // When the link leads to nothing, creating the folder through it would have made
                // this path.
                EXPECT_FALSE(QFileInfo::exists(missing));
                // One line for the whole road, however often it uses the folder while it keeps the
                // photo.
                EXPECT_EQ(linesSaying(log, "was a link to"), 1);
            }
            // Removing a link takes away the link alone and leaves its target. It must go because
            // the next pass sets another link aside under the same name.
            QFile::remove(road.folder + " (link)");
            QDir(road.folder).removeRecursively();
        }
}

// At the start, what earlier runs left is looked for without following a link in the place of
// a folder: the link is set aside with its line and a new folder made, and what it leads to
// (entries of the same shape included) is neither taken up nor removed.
TEST(LinkedPrivateFolders, AtTheStartALinkedFolderIsSetAsideAndNothingWhereItLeadsIsTakenUp)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    // Taken before any recovery is called and held to the end of the test; the assertion stops the
    // test here if this process did not get it.
    HomeLock lock;
    ASSERT_TRUE(HomeLock::heldByThisProcess());
    auto processor = std::make_unique<CaptureEffectProcessor>(processorParts());
    CaptureProcessingQueue::Parts queueParts;
    queueParts.depthModel = loadedDepth();
    // The queue and the lane are built before any link is planted, so only the recover call in the
    // loop can be what meets the link.
    CaptureProcessingQueue queue(queueParts);
    capture::InPlaceLane lane(capture::InPlaceLane::Parts{processor.get()});
    struct Start {
        const char* name;
        QString folder;
        // The library writer's entries are files ending in .data, while the other three keep a
        // folder for each entry. The loop plants one or the other by that ending.
        QString entry; // an entry of the folder's shape, planted where the link leads
        std::function<void()> recover;
    };
    const Start starts[] = {
        {"the post-capture queue", CaptureProcessingQueue::defaultRecoveryFolder(), "000000000000001-000000-left",
         [&] { queue.recoverPendingTasks(); }},
        {"the in-place lane", capture::InPlaceLane::defaultRecoveryFolder(), "000000000000001-000000-left",
         [&] { lane.recoverPendingJobs(); }},
        {"the library writer", capture::PhotoLibraryWriter::defaultPendingFolder(), "000000000000001-000000-left.data",
         [] { capture::PhotoLibraryWriter::shared().retryPending(); }},
        {"the pressed shots", capture::PressedShots::defaultFolder(), QUuid::createUuid().toString(QUuid::WithoutBraces),
         [] { capture::PressedShots::shared().left(); }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        // Lies beside the test's home folder and carries the process id, so test processes running
        // at the same time do not share it.
        const QString elsewhere = kt::homeDir() + "/../elsewhere-" + QString::number(::getpid());
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString planted = QDir(elsewhere).filePath(start.entry);
        if (start.entry.endsWith(".data"))
            ASSERT_TRUE(kt::writeBytes(planted, kt::jpegBytes(picture(4))));
        else
            ASSERT_TRUE(QDir().mkpath(planted));
        // Nothing is cleared away first, so this also requires that the folder has not been made
        // by anything earlier in the test.
        ASSERT_TRUE(QFile::link(elsewhere, start.folder));
        kt::LogCapture log;
        start.recover();
        // The result is not checked. The wait gives anything wrongly taken up the time to be
        // processed, so that it would show in the checks below.
        kt::pumpUntil([&] { return queue.isIdle() && lane.isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); },
                           kt::kWorkWait);
        EXPECT_EQ(OwnFiles::kindOf(start.folder), Kind::folder);
        // The name now belongs to the link itself, which counts as other although it leads to a
        // folder.
        EXPECT_EQ(OwnFiles::kindOf(start.folder + " (link)"), Kind::other);
        EXPECT_EQ(linesSaying(log, "was a link to"), 1);
        EXPECT_TRUE(QFileInfo::exists(planted)) << "what the link leads to stays where it is";
        // The planted entry is the only one there, so nothing was added beside it either.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{start.entry});
        // An absolute zero works here because this test saves no photo of its own.
        EXPECT_EQ(kt::libraryCopies(), 0u) << "nothing taken up from there";
        // The next start uses the same path and expects to find only its own entry in it.
        QDir(elsewhere).removeRecursively();
    }
}
