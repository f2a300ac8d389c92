/*
 * Opens the shared photo dialog for a single image and hands on either its path or the decoded
 * photo. The decoding form is built on the path form, with load() as the step between. Reading and
 * conversion run on a background queue and the result returns through the main queue, so the
 * receiver may touch the interface.
 */
#include "ui/controls/KiploUI_PhotoPicker.h"

#include "gpu/Image.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "media/library/PhotoPickerDialog.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"


namespace kiplo {

QFileDialog* KiploUI_PhotoPicker::present(QWidget* parent, Picked picked)
{
    return presentForFile(parent, [picked = std::move(picked)](const QString& path) { load(path, picked); });
}

QFileDialog* KiploUI_PhotoPicker::presentForFile(QWidget* parent, std::function<void(const QString& path)> chosen)
{
    media::PickerConfiguration configuration;
    configuration.filter = media::PickerFilter::images;
    configuration.selectionLimit = 1;
    return media::PhotoPickerDialog::present(parent, configuration,
                                             [chosen = std::move(chosen)](std::vector<media::PickerResult> results) {
                                                 // An empty result list means that no photo was
                                                 // chosen, and then the receiver is not called.
                                                 if (!results.empty())
                                                     chosen(results.front().filePath);
                                             });
}

void KiploUI_PhotoPicker::load(const QString& path, Picked picked)
{
    DispatchQueue::global(QoS::userInitiated).async([path, picked = std::move(picked)] {
        const auto photo = gpu::readPhoto(path);
        // Converted here on the worker too; an empty image stands for failure, so the main-queue
        // step tests only the image.
        const gpu::Image image = photo ? gpu::imageFromPlatformImage(*photo, true) : gpu::Image();
        const std::string error = photo ? std::string() : describe(photo.error());
        MainQueue::async([image, path, error, picked] {
            if (image.isEmpty()) {
                print("KiploUI_PhotoPicker could not read", path, ":", error);
                return;
            }
            if (picked)
                picked(image);
        });
    });
}

} // namespace kiplo
