#pragma once
// The desktop's share sheet: one item handed over for sharing (a photo as JPEG data, a file, a
// rendered image) with two actions. "Save As…" opens a save dialog proposing a free file of the
// item's name in the user's Pictures folder and writes the item there (data as it is, a file
// copied, an image encoded by the chosen suffix); "Copy" puts the item's image on the clipboard.
// Reading, encoding and writing run off the interface thread; a file is written through a
// temporary file, so a failed write leaves nothing half written and an existing file untouched.
// A failure is shown in the sheet, which stays open. The completion is told once, when the sheet
// closes, with what the user did.

#include "gpu/PlatformImage.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QLabel;
class QPushButton;

namespace kiplo {

class ShareItem {
public:
    enum class Kind { data, file, image };

    // Bytes saved as they are, under the proposed `fileName` (e.g. "Print.jpg").
    static ShareItem data(QByteArray bytes, QString fileName);
    // A file on disk: saving copies it, its own name is proposed.
    static ShareItem file(QString path);
    // An image: saved as PNG under a ".png" name, otherwise as JPEG at quality 0.95.
    static ShareItem image(gpu::PlatformImage image, QString fileName);

    Kind kind() const { return kind_; }
    const QString& fileName() const { return fileName_; }
    const QByteArray& bytes() const { return bytes_; }
    const QString& path() const { return path_; }
    const gpu::PlatformImage& platformImage() const { return image_; }
    // Whether "Copy" can put an image on the clipboard (an image, or data and files whose name
    // says a readable image format).
    bool mayHoldImage() const;

    // Blocking; worker threads. Writes the item to `path` as one step; false with the reason in
    // `error` on failure.
    bool writeTo(const QString& path, QString* error = nullptr) const;
    // Blocking; worker threads. The item's image upright (null when it holds none).
    QImage loadImage() const;

private:
    Kind kind_ = Kind::data;
    QString fileName_;
    QByteArray bytes_;
    QString path_;
    gpu::PlatformImage image_;
};

class ShareSheet : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { saved, copied, cancelled };
    // Told once, on the main thread, when the sheet closes: the written path for `saved`.
    using Completion = std::function<void(Outcome outcome, const QString& savedPath)>;

    // Opens the sheet window-modal over `parent` and returns at once; it deletes itself when
    // closed. Without a parent nothing opens and nullptr comes back (the caller reports it).
    static ShareSheet* present(QWidget* parent, ShareItem item, Completion completion = {});
    // Several items: "Save As…" asks for a folder and writes each item into it under a free
    // name; "Copy" is offered only for a single item (the clipboard holds one image).
    static ShareSheet* present(QWidget* parent, std::vector<ShareItem> items, Completion completion = {});

    // <Pictures>/<fileName>; when that file exists, " 2", " 3", … before the extension.
    static QString proposedPath(const QString& fileName);
    // The same in `folder`.
    static QString freePath(const QString& folder, const QString& fileName);

    const ShareItem& item() const { return items_.front(); }
    const std::vector<ShareItem>& items() const { return items_; }
    // "Save As…": opens the save dialog (returned, child of the sheet, deleted when closed).
    QFileDialog* saveAs();
    // What the save dialog does once a path is chosen: writes off the interface thread, then
    // closes the sheet (saved) or shows the failure.
    void saveTo(const QString& path);
    // For several items: writes each into `folder` off the interface thread, then closes the
    // sheet (saved, with the folder) or shows the first failure.
    void saveIntoFolder(const QString& folder);
    // "Copy": the item's image to the clipboard, then the sheet closes (copied); an item without
    // an image shows so and the sheet stays.
    void copy();
    // The failure shown in the sheet (empty when none).
    QString message() const;
    bool isBusy() const { return busy_; }

    ~ShareSheet() override;

private:
    ShareSheet(QWidget* parent, std::vector<ShareItem> items, Completion completion);
    bool canCopy() const;
    void setBusy(bool busy);
    void showFailure(const QString& text);
    void finishWith(Outcome outcome, const QString& savedPath);
    struct Written {
        bool saved = false;
        QString error;
    };
    void finishSaving(const Written& written, const QString& target);

    std::vector<ShareItem> items_; // at least one
    Completion completion_;
    Outcome outcome_ = Outcome::cancelled;
    QString savedPath_;
    bool busy_ = false;
    bool told_ = false;
    QLabel* messageLabel_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace kiplo
