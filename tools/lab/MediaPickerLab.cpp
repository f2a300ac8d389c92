// kiplo-lab media-picker: the media picker's "Select Media" button over the list it fills, at
// most --max items (5 by default). Each item appended prints a line ("appended: image WxH",
// "appended: video PATH"), each failed one "error". With --pick the button is clicked and the
// given files are typed into the picker and opened, as a person would; --grab then writes the
// window once the loads have landed and the command ends.

#include "editor/pickers/MediaPickerView.h"
#include "lab/Lab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace kiplo::lab {

KIPLO_LAB_COMMAND(mediaPicker, "media-picker", "[--max N] [--pick FILE[,FILE...]] [--grab OUT.png]",
                  "the media picker's button and the list it fills; --pick opens the given files through it")
{
    QStringList rest = args;
    const auto maxText = takeOption(rest, "--max");
    const auto pickText = takeOption(rest, "--pick");
    const auto grabPath = takeOption(rest, "--grab");
    bool maxOk = true;
    const int maxCount = maxText ? maxText->toInt(&maxOk) : 5;
    if (!rest.isEmpty() || !maxOk || maxCount < 1)
        return usageError("media-picker");

    QWidget window;
    window.setWindowTitle("kiplo-lab media-picker");
    window.resize(390, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget(&window);
    list->setIconSize({96, 96});
    auto media = Binding<MediaPickerManager::MediaList>::state({});
    int errors = 0;
    auto* picker = new MediaPickerView(media, maxCount, [&errors] {
        ++errors;
        std::printf("error\n");
    });
    layout->addWidget(picker);
    layout->addWidget(list);
    Cancellable shown = media.observe([list](const MediaPickerManager::MediaList& items) {
        list->clear();
        for (const AlbumMediaItem& item : items) {
            if (item.kind() == AlbumMediaItem::Kind::image) {
                const QSize size = item.imageValue().pixelSize();
                const QPixmap icon = QPixmap::fromImage(item.imageValue().uprightBitmap().scaled(
                    96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                const QString text = QStringLiteral("image %1 x %2").arg(size.width()).arg(size.height());
                list->addItem(new QListWidgetItem(icon, text));
            } else {
                list->addItem(new QListWidgetItem(QStringLiteral("video %1").arg(item.videoLocation().toLocalFile())));
            }
        }
        if (items.empty())
            return;
        const AlbumMediaItem& last = items.back();
        if (last.kind() == AlbumMediaItem::Kind::image)
            std::printf("appended: image %dx%d\n", last.imageValue().pixelSize().width(),
                        last.imageValue().pixelSize().height());
        else
            std::printf("appended: video %s\n", qPrintable(last.videoLocation().toLocalFile()));
        std::fflush(stdout);
    });
    window.show();
    if (!pickText)
        return QApplication::exec();

    QStringList files;
    for (const QString& file : pickText->split(',', Qt::SkipEmptyParts))
        files << QStringLiteral("\"%1\"").arg(QFileInfo(file).absoluteFilePath());
    picker->button()->click();
    QFileDialog* dialog = picker->findChild<QFileDialog*>();
    QLineEdit* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name) {
        std::fprintf(stderr, "media-picker: the picker did not open\n");
        return 1;
    }
    name->setText(files.join(' '));
    static_cast<QDialog*>(dialog)->accept();
    // The loads land in the order they finish; wait until the count is reached or all settled.
    QElapsedTimer quiet;
    quiet.start();
    size_t seen = 0;
    int seenErrors = 0;
    waitUntil(
        [&] {
            if (media.get().size() != seen || errors != seenErrors) {
                seen = media.get().size();
                seenErrors = errors;
                quiet.restart();
            }
            return quiet.elapsed() > 1500;
        },
        60000);
    std::printf("list: %zu item(s), %d error(s)\n", media.get().size(), errors);
    if (!grabPath)
        return 0;
    QApplication::processEvents();
    if (!grabWindow(window).save(*grabPath)) {
        std::fprintf(stderr, "media-picker: could not write %s\n", qPrintable(*grabPath));
        return 1;
    }
    return 0;
}

} // namespace kiplo::lab
