#pragma once
// A file handed to the share sheet from a private folder of its own: each share makes a new
// folder (0700) under Paths::temporary(), creates its file there exclusively (0600, never through
// a link, never over anything), and removes both when the sheet closes, or at once when no sheet
// can open. Nothing of a share is left behind and nothing already in the temporary folder is
// touched. (A screen sharing several files makes its folder with PrivateShareFolder itself.)

#include "platform/Expected.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/ShareSheet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kiplo {

class PrivateShareFolder {
public:
    // A new folder "<prefix><random>" under Paths::temporary(), the user's alone; the system's
    // reason when it cannot be made. Blocking: worker threads. (Folders named "KiploShare_…" that
    // a run leaves behind are removed at the next start.)
    static Expected<PrivateShareFolder, QString> create(const QString& prefix);

    const QString& path() const { return path_; }
    // Writes `data` as the new file `name` in the folder; its path, or the reason (a name with a
    // separator, something already there, the disk full). A half-written file is removed.
    Expected<QString, QString> createFile(const QString& name, const QByteArray& data) const;
    // Removes the folder with what it holds; true when it is gone.
    bool remove() const;

private:
    explicit PrivateShareFolder(QString path) : path_(std::move(path)) {}
    QString path_;
};

// The screen to present a share sheet from: the key window's root screen followed to the screen
// it presents, repeatedly; nullptr when there is no key window.
QWidget* sharePresenter();

struct PrivateShareOptions {
    QString folderPrefix = QStringLiteral("KiploShare_");
    QString fileName;
    // Runs on a worker: the file's bytes. Empty: nothing is shared (the outcome `notEncoded`).
    std::function<QByteArray()> encode;
    // Asked on the main thread once the file is written; nullptr: no sheet opens.
    std::function<QWidget*()> presenter = sharePresenter;
};

enum class PrivateShareOutcome { presented, notEncoded, notWritten, noPresenter };

// Encodes and writes on a worker, then opens the share sheet with ShareItem::file over the
// presenter. `opened` is told once on the main thread (with the sheet when presented, the reason
// when not written); `closed` when the sheet closes, after the folder is removed. Nothing is told
// once `owner` is gone, and the folder is removed all the same.
void sharePrivateFile(OwnerGuard owner, PrivateShareOptions options,
                      std::function<void(PrivateShareOutcome, ShareSheet* sheet, const QString& reason)> opened,
                      ShareSheet::Completion closed = {});

} // namespace kiplo
