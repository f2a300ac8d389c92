/*
 * Turns a file choice into a photo in a binding in three hops: the dialog's close on the interface
 * thread, reading and preparing on a background queue, then delivery on the main queue. The worker
 * returns a variant with either the image or the failure, so delivery branches on one value. The
 * binding is written only in that last hop, and only on success.
 */
#include "ui/controls/ImagePicker.h"

#include "ui/controls/KiploUI_PhotoPicker.h"
#include "gpu/PhotoReader.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QFileDialog>

#include <memory>
#include <variant>

namespace kiplo {

namespace {

// What the worker hands back: the photo, or why there is none.
using Loaded = std::variant<gpu::PlatformImage, ImagePickFailure>;

// Runs on the worker, so callbacks.prepare is called there too.
Loaded readChosen(const QString& path, const ImagePickCallbacks& callbacks)
{
    gpu::PhotoReader reader = gpu::PhotoReader::fromFile(path);
    // The header is asked for first because its error tells a file that is no picture from a
    // damaged one; a later failure of read() is reported as loadFailed.
    if (auto header = reader.header(); !header) {
        // A file that does not even start as a picture is no image at all; the rest failed to load.
        const bool notAnImage = header.error().problem == gpu::PhotoProblem::notAPicture;
        return ImagePickFailure{notAnImage ? ImagePickFailure::Kind::notAnImage : ImagePickFailure::Kind::loadFailed,
                                path, describe(header.error())};
    }
    auto photo = reader.read();
    if (!photo)
        return ImagePickFailure{ImagePickFailure::Kind::loadFailed, path, describe(photo.error())};
    if (!callbacks.prepare)
        return *photo;
    gpu::PlatformImage prepared = callbacks.prepare(*photo);
    if (prepared.isNull())
        return ImagePickFailure{ImagePickFailure::Kind::notPrepared, path, {}};
    return prepared;
}

} // namespace

QFileDialog* ImagePicker::present(QWidget* parent, Selection selection, ImagePickCallbacks callbacks)
{
    // The dialog tells the choice before it closes: the load waits for the close.
    auto chosen = std::make_shared<std::optional<QString>>();
    QFileDialog* dialog = KiploUI_PhotoPicker::presentForFile(parent, [chosen](const QString& path) { *chosen = path; });
    // The exchange takes the path out and leaves the store empty. With a path, load() reports
    // completion at its end; without one the pick was cancelled and completion is reported here,
    // so the two never both fire for one close. The shared pointer keeps the store alive after
    // present() has returned.
    QObject::connect(dialog, &QDialog::finished, [chosen, selection, callbacks] {
        if (auto path = std::exchange(*chosen, std::nullopt))
            load(*path, selection, callbacks);
        else if (callbacks.onSelectionCompleted)
            callbacks.onSelectionCompleted();
    });
    return dialog;
}

void ImagePicker::load(const QString& path, Selection selection, ImagePickCallbacks callbacks)
{
    if (callbacks.onSelectionStarted)
        callbacks.onSelectionStarted();
    DispatchQueue::global(QoS::userInitiated).async([path, selection, callbacks] {
        Loaded loaded = readChosen(path, callbacks);
        media::PhotoOrigin origin;
        // The origin is looked up only if someone asked for it and there is a photo to describe;
        // otherwise it stays default and is not reported.
        if (callbacks.origin && std::holds_alternative<gpu::PlatformImage>(loaded))
            origin = media::photoOriginOfFile(path, media::PhotoLibrary::shared());
        MainQueue::async([selection, callbacks, loaded = std::move(loaded), origin = std::move(origin)] {
            if (const auto* failure = std::get_if<ImagePickFailure>(&loaded)) {
                // The photo already chosen stays: a failed pick loses nothing.
                if (callbacks.failed)
                    callbacks.failed(*failure);
                else
                    print("ImagePicker could not read an image from", failure->path.toStdString() + ":",
                          failure->reason.empty() ? std::string("no picture") : failure->reason);
            } else {
                if (callbacks.origin)
                    callbacks.origin(origin);
                // Set after the origin has been told, so code reacting to the new photo can
                // already rely on its origin.
                selection.set(std::get<gpu::PlatformImage>(loaded));
            }
            if (callbacks.onSelectionCompleted)
                callbacks.onSelectionCompleted();
        });
    });
}

} // namespace kiplo
