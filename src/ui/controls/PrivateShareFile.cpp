/*
 * Writes encoded data to a file in a new folder of its own, offers it in a share sheet and removes
 * the folder afterwards. Encoding and writing run on a background queue, and the result goes to
 * the main queue, where the sheet is presented and the callbacks run. A shared Written record
 * carries the outcome, folder and path between these steps. Once the folder exists, every way out,
 * whether a failed write, a lost owner, no sheet or a closed sheet, tries to remove it.
 */
#include "ui/controls/PrivateShareFile.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "ui/util/ViewUtils.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiplo {

namespace {
constexpr int kFolderAttempts = 4;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

// Makes a folder with a random name that only its user can enter. Only a name clash is worth
// another try; a different error, such as a missing parent, ends the loop at once. After the last
// clash the caller gets the text for that error.
Expected<PrivateShareFolder, QString> PrivateShareFolder::create(const QString& prefix)
{
    const QDir temporary(Paths::temporary());
    int error = 0;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const QString path = temporary.filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        // Made here with its mode, never taken over: a name already there is tried no further.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return PrivateShareFolder(path);
        error = errno;
        if (error != EEXIST)
            break;
    }
    return unexpected(systemReason(error));
}

Expected<QString, QString> PrivateShareFolder::createFile(const QString& name, const QByteArray& data) const
{
    // The name must be a single path component, so the file lands directly in this folder.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return unexpected(QStringLiteral("Not a file name: ") + name);
    const QString path = QDir(path_).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes an existing name an error instead of overwriting it, and mode 0600 limits the
    // file to its user.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(systemReason(errno));
    const char* at = data.constData();
    qint64 left = data.size();
    // A write may take only part of the data: if 6 of 10 bytes go out, the next round starts at
    // byte 6 with 4 left. Empty data skips the loop and leaves an empty file.
    while (left > 0) {
        const ssize_t written = ::write(fd, at, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // The error is saved first, as close() and unlink() may change errno. A write of zero
            // bytes sets no error, so it is reported as a full disk instead of looping on.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            return unexpected(systemReason(error));
        }
        at += written;
        left -= written;
    }
    // Some file systems report a failed write only on close, so the file counts as written only
    // after this succeeds.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        return unexpected(systemReason(error));
    }
    return path;
}

bool PrivateShareFolder::remove() const { return OwnFiles::removeFolder(path_); }

QWidget* sharePresenter() { return topMostViewController(keyWindowRootViewController()); }

// The encode function runs on the background queue, so it must not touch widgets; presenter,
// opened and closed run on the main queue. With a live owner, opened is called with the outcome,
// and closed follows only if a sheet was presented.
void sharePrivateFile(OwnerGuard owner, PrivateShareOptions options,
                      std::function<void(PrivateShareOutcome, ShareSheet*, const QString&)> opened,
                      ShareSheet::Completion closed)
{
    struct Written {
        PrivateShareOutcome outcome = PrivateShareOutcome::notEncoded;
        std::optional<PrivateShareFolder> folder;
        QString path;
        QString reason;
    };
    DispatchQueue::global(QoS::userInitiated)
        .async([owner, options = std::move(options), opened = std::move(opened), closed = std::move(closed)]() mutable {
            // Shared because the sheet's completion needs the folder long after this task has
            // returned.
            auto written = std::make_shared<Written>();
            const QByteArray data = options.encode ? options.encode() : QByteArray();
            // No encoder or empty data leaves the outcome at notEncoded, and no folder is made.
            if (!data.isEmpty()) {
                auto folder = PrivateShareFolder::create(options.folderPrefix);
                if (!folder) {
                    written->outcome = PrivateShareOutcome::notWritten;
                    written->reason = folder.error();
                } else if (auto path = folder->createFile(options.fileName, data); !path) {
                    written->outcome = PrivateShareOutcome::notWritten;
                    written->reason = path.error();
                    folder->remove();
                } else {
                    // Provisional: it still becomes noPresenter if no sheet can be opened.
                    written->outcome = PrivateShareOutcome::presented;
                    written->folder = *folder;
                    written->path = *path;
                }
            }
            MainQueue::async([owner, written, presenter = std::move(options.presenter), opened = std::move(opened),
                              closed = std::move(closed)]() mutable {
                // Does nothing when no folder was recorded. It holds the record itself, so it can
                // still run from the sheet's completion.
                const auto removeFolder = [written] {
                    if (written->folder && !written->folder->remove())
                        log("⚠️ The share folder could not be removed: " + written->folder->path().toStdString());
                };
                // With the owner gone neither callback is called; only the folder is cleared away.
                if (!owner.alive()) {
                    removeFolder();
                    return;
                }
                ShareSheet* sheet = nullptr;
                if (written->outcome == PrivateShareOutcome::presented) {
                    QWidget* parent = presenter ? presenter() : nullptr;
                    if (parent)
                        sheet = ShareSheet::present(parent, ShareItem::file(written->path),
                                                    [removeFolder, closed](ShareSheet::Outcome outcome, const QString& saved) {
                                                        // The folder goes before the caller is told, so
                                                        // closed cannot count on the shared file still being
                                                        // there.
                                                        removeFolder();
                                                        if (closed)
                                                            closed(outcome, saved);
                                                    });
                    // Covers both a missing parent widget and a sheet that could not be presented.
                    if (!sheet) {
                        removeFolder();
                        written->outcome = PrivateShareOutcome::noPresenter;
                    }
                }
                // The sheet is null unless the outcome is presented, and the reason has text only
                // for notWritten.
                if (opened)
                    opened(written->outcome, sheet, written->reason);
            });
        });
}

} // namespace kiplo
