#include "ui/controls/ImagePicker.h"

#include "ui/controls/KiploUI_PhotoPicker.h"
#include "gpu/PhotoReader.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace kiplo {

QFileDialog* ImagePicker::present(QWidget* parent, Selection selection)
{
    return KiploUI_PhotoPicker::presentForFile(parent, [selection](const QString& path) { load(path, selection); });
}

void ImagePicker::load(const QString& path, Selection selection)
{
    DispatchQueue::global(QoS::userInitiated).async([path, selection] {
        auto photo = gpu::readPhoto(path);
        MainQueue::async([path, selection, photo] {
            if (!photo) {
                print("ImagePicker could not read an image from", path.toStdString() + ":", describe(photo.error()));
                selection.set(std::nullopt);
                return;
            }
            selection.set(*photo);
        });
    });
}

} // namespace kiplo
