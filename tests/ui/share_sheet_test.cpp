// The desktop share sheet: "Save As…" through a save dialog proposing a free name in the Pictures
// folder, "Copy" to the clipboard, failures shown in the sheet, the completion told once on close.

#include "TestSupport.h"

#include "media/library/PhotoLibrary.h"
#include "ui/controls/ShareSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::pumpUntil;

QString pictures() { return media::PhotoLibrary::defaultPicturesFolder(); }

// The side bar offers the Pictures folder first, then only folders by a meaningful name: not the
// home folder (a private or throwaway one in tests and sandboxes), not the file system's root,
// nothing under the temporary folders.
void expectOnlyNamedPlaces(QFileDialog* dialog)
{
    // The first place is checked by its position and left out of the loop, because the Pictures
    // folder of a test run may itself lie in a place the loop forbids.
    const QList<QUrl> places = dialog->sidebarUrls();
    ASSERT_FALSE(places.isEmpty());
    EXPECT_EQ(QDir(places.front().toLocalFile()).absolutePath(), QDir(pictures()).absolutePath());
    const QString home = QDir(QDir::homePath()).canonicalPath();
    const QString temporary = QDir(QDir::tempPath()).canonicalPath();
    for (const QUrl& place : places.mid(1)) {
        // canonicalPath() resolves links, so two spellings of one folder compare equal. It is
        // empty for a folder that does not exist, which the next check rejects.
        const QString path = QDir(place.toLocalFile()).canonicalPath();
        EXPECT_FALSE(path.isEmpty()) << place.toString().toStdString();
        EXPECT_NE(path, home) << "the home folder";
        // The added slash limits the match to real children: with "/tmp" as the temporary folder,
        // "/tmp/a" matches but "/tmpfiles" does not.
        EXPECT_FALSE(path.startsWith(temporary + "/")) << path.toStdString();
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first. A failed assertion ends this helper but not the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Red grows with x and green with y, so a turned or mirrored picture would not compare equal. In a
// 40 × 30 image the pixel (20, 15) gets 127 for both.
QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// Finds the button by its caption and gives nullptr when there is none, so callers assert on the
// result before they use it.
QPushButton* copyButton(ShareSheet* sheet)
{
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text().contains("Copy"))
            return button;
    return nullptr;
}

// Keeps each call with its path, so a completion told twice shows up as a second entry. The
// completion captures this, so a Told has to outlive its sheet.
struct Told {
    std::vector<std::pair<ShareSheet::Outcome, QString>> calls;
    ShareSheet::Completion completion()
    {
        return [this](ShareSheet::Outcome outcome, const QString& path) { calls.emplace_back(outcome, path); };
    }
};

TEST(ShareSheet, ProposesAFreeNameInThePicturesFolder)
{
    EXPECT_EQ(ShareSheet::proposedPath("Print.jpg"), pictures() + "/Print.jpg");
    writeFile(pictures() + "/Print.jpg", "a");
    // Numbering starts at 2 and goes on to the first free name, so "Print.jpg" and "Print 2.jpg"
    // lead to "Print 3.jpg".
    EXPECT_EQ(ShareSheet::proposedPath("Print.jpg"), pictures() + "/Print 2.jpg");
    writeFile(pictures() + "/Print 2.jpg", "b");
    EXPECT_EQ(ShareSheet::proposedPath("Print.jpg"), pictures() + "/Print 3.jpg");
    EXPECT_EQ(ShareSheet::proposedPath("notes"), pictures() + "/notes");
    writeFile(pictures() + "/archive.tar.gz", "c");
    // The number goes before the last suffix only, so "archive.tar.gz" becomes "archive.tar 2.gz".
    EXPECT_EQ(ShareSheet::proposedPath("archive.tar.gz"), pictures() + "/archive.tar 2.gz");
}

TEST(ShareSheet, SaveAsWritesEachKindOfItemAndClosesSaved)
{
    const QImage image = gradient(40, 30);
    const QByteArray jpeg = encoded(image, "JPG");
    const QString source = testing::homeDir() + "/tmp/Kiplo_1.jpg";
    writeFile(source, jpeg);

    struct Case {
        const char* name;
        ShareItem item;
        QString proposedName;
        QString chosenName;
    };
    // The order of the cases matters. The third saves "Depth.jpg", so the fourth, which suggests
    // the same name, is offered "Depth 2.jpg".
    const Case cases[] = {
        {"data as it is", ShareItem::data(jpeg, "Print.jpg"), "Print.jpg", "Print.jpg"},
        {"a file copied", ShareItem::file(source), "Kiplo_1.jpg", "Copy.jpg"},
        {"an image as JPEG", ShareItem::image(gpu::PlatformImage(image), "Depth.jpg"), "Depth.jpg", "Depth.jpg"},
        {"an image as PNG by the chosen name", ShareItem::image(gpu::PlatformImage(image), "Depth.jpg"), "Depth 2.jpg",
         "Depth.png"},
    };
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Told told;
        // Held in a QPointer because the sheet deletes itself after closing, and the test waits
        // for that.
        QPointer<ShareSheet> sheet = ShareSheet::present(&parent, c.item, told.completion());
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        QFileDialog* dialog = sheet->saveAs();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(pictures()).absolutePath());
        // value(0) gives an empty string for an empty list, so a dialog without a suggestion fails
        // the comparison instead of crashing.
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), c.proposedName);
        expectOnlyNamedPlaces(dialog);

        const QString chosen = pictures() + "/" + c.chosenName;
        // Emitting the signal stands in for the user's choice, so a name other than the proposed
        // one can be picked without driving the dialog.
        emit dialog->fileSelected(chosen);
        ASSERT_TRUE(pumpUntil([&] { return !told.calls.empty(); }));
        // Compares the whole list, so the outcome, the path and the single call are checked at
        // once.
        EXPECT_EQ(told.calls, (std::vector<std::pair<ShareSheet::Outcome, QString>>{{ShareSheet::Outcome::saved, chosen}}));
        EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); })) << "the sheet closes and deletes itself";

        const QByteArray written = readAll(chosen);
        // Images are encoded on saving, so they are checked by decoding the result. Data and files
        // have to arrive byte for byte.
        if (c.item.kind() == ShareItem::Kind::image) {
            QImage back;
            ASSERT_TRUE(back.loadFromData(written));
            EXPECT_EQ(back.size(), image.size());
            const bool png = c.chosenName.endsWith(".png");
            // The PNG signature has to be present exactly when the chosen name ends in ".png",
            // even though the item itself was named "Depth.jpg".
            EXPECT_EQ(written.startsWith("\x89PNG"), png);
            // PNG is lossless, so its pixels can be compared exactly once the formats agree. For
            // JPEG only the size is compared.
            if (png) {
                EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
            }
        } else {
            EXPECT_EQ(written, jpeg);
        }
    }
    EXPECT_EQ(readAll(source), jpeg) << "the shared file stays where it was";
}

TEST(ShareSheet, AFailedSaveIsShownTheSheetStaysAndTheOldFileIsKept)
{
    QWidget parent;
    Told told;
    writeFile(pictures() + "/kept.jpg", "old");
    ShareSheet* sheet = ShareSheet::present(&parent, ShareItem::data("new", "kept.jpg"), told.completion());
    ASSERT_TRUE(sheet);

    // The parent folder does not exist, so the write has to fail.
    sheet->saveTo(pictures() + "/missing/folder/kept.jpg");
    // The save is still under way when saveTo() returns, so the message can be read only after the
    // sheet stops being busy.
    EXPECT_TRUE(sheet->isBusy());
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->message().isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    // A failed save is not an outcome: the completion waits until the sheet is really closed.
    EXPECT_TRUE(told.calls.empty());
    EXPECT_EQ(readAll(pictures() + "/kept.jpg"), "old");

    // A missing source file fails the same way.
    ShareSheet* fileSheet = ShareSheet::present(&parent, ShareItem::file(pictures() + "/gone.jpg"), {});
    fileSheet->saveTo(pictures() + "/copy.jpg");
    ASSERT_TRUE(pumpUntil([&] { return !fileSheet->isBusy(); }));
    EXPECT_FALSE(fileSheet->message().isEmpty());
    // A failed copy must not leave an empty or partial file at the target.
    EXPECT_FALSE(QFile::exists(pictures() + "/copy.jpg"));
    fileSheet->reject();

    // Cancelling afterwards tells "cancelled", once, with nothing written.
    sheet->reject();
    ASSERT_TRUE(pumpUntil([&] { return !told.calls.empty(); }));
    // Gives a second, unwanted completion the time to arrive before the list is compared with
    // exactly one call.
    testing::pumpEvents();
    EXPECT_EQ(told.calls, (std::vector<std::pair<ShareSheet::Outcome, QString>>{{ShareSheet::Outcome::cancelled, {}}}));
}

TEST(ShareSheet, CopyPutsTheImageOnTheClipboard)
{
    const QImage image = gradient(24, 16);
    const QString source = testing::homeDir() + "/photo.png";
    writeFile(source, encoded(image, "PNG"));
    // rotate(90) turns clockwise on screen, so the 24 × 16 picture becomes 16 × 24, as the 'right'
    // orientation asks for.
    QImage rotated = image.transformed(QTransform().rotate(90));

    struct Case {
        const char* name;
        ShareItem item;
        QImage expected;
    };
    const Case cases[] = {
        {"PNG data", ShareItem::data(encoded(image, "PNG"), "Print.png"), image},
        {"a file", ShareItem::file(source), image},
        {"an image, upright", ShareItem::image(gpu::PlatformImage(image, 1.0, gpu::ImageOrientation::right), "x.jpg"),
         rotated},
    };
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the picture left by the previous case could satisfy the comparison even if
        // copying did nothing.
        QApplication::clipboard()->clear();
        Told told;
        QPointer<ShareSheet> sheet = ShareSheet::present(&parent, c.item, told.completion());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(copyButton(sheet));
        EXPECT_TRUE(copyButton(sheet)->isEnabled());
        sheet->copy();
        ASSERT_TRUE(pumpUntil([&] { return !told.calls.empty(); }));
        EXPECT_EQ(told.calls.front().first, ShareSheet::Outcome::copied);
        // The clipboard may return another pixel format, and images are compared in RGB32 because
        // the expected ones are stored that way.
        EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), c.expected);
        EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    }
}

TEST(ShareSheet, ItemsWithoutAnImageCannotBeCopied)
{
    QWidget parent;
    ShareSheet* text = ShareSheet::present(&parent, ShareItem::data("plain", "notes.txt"), {});
    ASSERT_TRUE(text);
    ASSERT_TRUE(copyButton(text));
    EXPECT_FALSE(copyButton(text)->isEnabled());
    text->reject();

    // A name that promises an image over bytes that hold none: the sheet says so and stays.
    Told told;
    // The bytes are looked at when copying, so a failure is reported in the sheet while the
    // completion stays untold until the sheet is closed.
    ShareSheet* broken = ShareSheet::present(&parent, ShareItem::data("not a picture", "Print.jpg"), told.completion());
    broken->copy();
    ASSERT_TRUE(pumpUntil([&] { return !broken->isBusy(); }));
    EXPECT_FALSE(broken->message().isEmpty());
    EXPECT_TRUE(broken->isVisible());
    EXPECT_TRUE(told.calls.empty());
    broken->reject();
    ASSERT_TRUE(pumpUntil([&] { return !told.calls.empty(); }));
    EXPECT_EQ(told.calls.front().first, ShareSheet::Outcome::cancelled);

    // A sheet needs a parent widget: without one, present() returns a null pointer.
    EXPECT_EQ(ShareSheet::present(nullptr, ShareItem::data("x", "x.jpg"), told.completion()), nullptr);
}

} // namespace
} // namespace kiplo

namespace kiplo {
namespace {

TEST(ShareSheet, SeveralFilesAreSavedIntoAChosenFolderAndCannotBeCopied)
{
    const QString source = QDir(testing::homeDir()).filePath("share");
    writeFile(source + "/Kiplo_1.jpg", "one");
    writeFile(source + "/Kiplo_3.jpg", "three");
    const QString target = pictures() + "/Picked";
    // Takes the name of the first shared file in advance, so saving into this folder has to deal
    // with a clash.
    writeFile(target + "/Kiplo_1.jpg", "already there");
    QWidget parent;
    Told told;
    QPointer<ShareSheet> sheet = ShareSheet::present(
        &parent, {ShareItem::file(source + "/Kiplo_1.jpg"), ShareItem::file(source + "/Kiplo_3.jpg")}, told.completion());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->items().size(), 2u);
    EXPECT_FALSE(copyButton(sheet)->isEnabled());
    // Called directly, past the disabled button, to show that the method does nothing for several
    // files: no work begins and nothing is told.
    sheet->copy();
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(told.calls.empty());

    QFileDialog* dialog = sheet->saveAs();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    expectOnlyNamedPlaces(dialog);
    // Dismissing the folder dialog leaves the sheet open, so a folder can still be given to it
    // afterwards.
    dialog->reject();
    sheet->saveIntoFolder(target);
    ASSERT_TRUE(pumpUntil([&] { return !told.calls.empty(); }));
    // For several files the path told is the chosen folder, not one of the files written into it.
    EXPECT_EQ(told.calls.front(), std::make_pair(ShareSheet::Outcome::saved, target));
    // Nothing is overwritten: the first file takes a free name.
    EXPECT_EQ(readAll(target + "/Kiplo_1.jpg"), "already there");
    // The clash is settled as in proposedPath(), with a 2 before the suffix, while "Kiplo_3.jpg"
    // keeps its name because it was free.
    EXPECT_EQ(readAll(target + "/Kiplo_1 2.jpg"), "one");
    EXPECT_EQ(readAll(target + "/Kiplo_3.jpg"), "three");
}

} // namespace
} // namespace kiplo
