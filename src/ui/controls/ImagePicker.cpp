#include "ui/controls/ImagePicker.h"

#include "ui/controls/KiploUI_PhotoPicker.h"
#include "gpu/PhotoReader.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QFileDialog>

#include <memory>

namespace kiplo {

QFileDialog* ImagePicker::present(QWidget* parent, Selection selection)
{
    // The dialog tells the choice before it closes: the load waits for the close.
    auto chosen = std::make_shared<std::optional<QString>>();
    QFileDialog* dialog = KiploUI_PhotoPicker::presentForFile(parent, [chosen](const QString& path) { *chosen = path; });
    QObject::connect(dialog, &QDialog::finished, [chosen, selection] {
        if (auto path = std::exchange(*chosen, std::nullopt))
            load(*path, selection);
    });
    return dialog;
}

void ImagePicker::load(const QString& path, Selection selection)
{
    DispatchQueue::global(QoS::userInitiated).async([path, selection] {
        auto photo = gpu::readPhoto(path);
        MainQueue::async([path, selection, photo] {
            if (!photo) {
                // The photo already chosen stays: a failed pick loses nothing.
                print("ImagePicker could not read an image from", path.toStdString() + ":", describe(photo.error()));
                return;
            }
            selection.set(*photo);
        });
    });
}

} // namespace kiplo
