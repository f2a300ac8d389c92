// kiplo-lab gallery-import / gallery-list / gallery-add / location-once / studio-album / photo-detail /
// gallery: photos
// saved into the gallery store the way captures and prints are, the store's records listed, one
// location fix, and the studio album grid.
#include "effects/FilmProcessing.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/GalleryModel.h"
#include "gallery/album/Kiplo_Studio_AlbumView.h"
#include "gallery/detail/PhotoDetailView.h"
#include "gallery/grid/GalleryView.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "lab/GalleryImport.h"
#include "lab/Lab.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <future>

namespace kiplo::lab {

namespace {

// The first reading that fits wins, so the order matters: string, integer, double, then array. An
// array is converted element by element through this same function, to whatever depth it nests. A
// value that fits none of the four comes out as an empty array, so its key is kept.
AnyValue anyFrom(const media::MetadataValue& value)
{
    if (auto s = value.toString())
        return *s;
    // isInt is asked as well as toInt, so a number held as a double goes on to the next branch and
    // keeps its fraction even where toInt would give a whole number.
    if (auto i = value.toInt(); i && value.isInt())
        return AnyValue(static_cast<long long>(*i));
    if (auto d = value.toDouble())
        return *d;
    AnyArray out;
    if (const auto* array = value.array())
        for (const auto& e : *array)
            out.push_back(anyFrom(e));
    return out;
}

// Metadata that describes `upright`, the pixels the store keeps: they are turned upright when
// saved, so a source's turn (orientation 6, its sideways size) no longer holds for them.
void describeUprightPixels(media::ImageProperties& properties, QSize upright)
{
    namespace prop = media::prop;
    // Changes a key that is already there and adds none, so a photo does not gain entries its file
    // never had.
    auto replace = [](media::MetadataDictionary& dictionary, const char* key, std::int64_t value) {
        if (auto it = dictionary.find(key); it != dictionary.end())
            it->second = value;
    };
    // A source stored sideways as 4000 × 3000 with orientation 6 is shown as 3000 × 4000, and
    // leaves here with orientation 1, width 3000 and height 4000. If the 6 stayed, a viewer would
    // turn the upright pixels once more. The TIFF and Exif dictionaries can repeat these facts, so
    // they are brought into line with the root.
    replace(properties.root, prop::Orientation, 1);
    replace(properties.root, prop::PixelWidth, upright.width());
    replace(properties.root, prop::PixelHeight, upright.height());
    if (auto tiff = properties.dictionaries.find(prop::TIFFDictionary); tiff != properties.dictionaries.end())
        replace(tiff->second, prop::TIFFOrientation, 1);
    if (auto exif = properties.dictionaries.find(prop::ExifDictionary); exif != properties.dictionaries.end()) {
        replace(exif->second, "PixelXDimension", upright.width());
        replace(exif->second, "PixelYDimension", upright.height());
    }
}

// Turns a call that answers through a completion into a blocking one. The completion must be
// called exactly once: without a call get() has no result to return, and a second set_value
// throws. The calling thread is held meanwhile, so the completion must not depend on that thread
// to run.
template <class T>
GalleryManager::Result<T> wait(const std::function<void(GalleryManager::Completion<T>)>& start)
{
    // Shared because a std::promise can only be moved, while the completion that holds it may be
    // copied and may outlive the call to start.
    auto promise = std::make_shared<std::promise<GalleryManager::Result<T>>>();
    auto future = promise->get_future();
    start([promise](GalleryManager::Result<T> r) { promise->set_value(std::move(r)); });
    return future.get();
}

// Null means the reason has already gone to stderr, so a caller only has to return its exit code.
std::shared_ptr<GalleryStore> openStoreOrReport()
{
    auto store = GalleryStore::open();
    if (!store) {
        std::fprintf(stderr, "kiplo-lab: cannot open the gallery store: %s\n", store.error().description.c_str());
        return nullptr;
    }
    return *store;
}

} // namespace

// Metadata that cannot be read is not an error here: the result then holds the film entry alone.
// Root values go in first and emplace keeps what is there, so a root value wins over a dictionary
// of the same name.
AnyDictionary galleryImportMetadata(const QString& path, const gpu::PlatformImage& image)
{
    AnyDictionary out;
    if (auto properties = media::ImageMetadata::read(path)) {
        describeUprightPixels(*properties, image.pixelSize()); // the size as shown: upright
        for (const auto& [key, value] : properties->root)
            out.emplace(key, anyFrom(value));
        for (const auto& [name, dict] : properties->dictionaries) {
            AnyDictionary d;
            for (const auto& [key, value] : dict)
                d.emplace(key, anyFrom(value));
            out.emplace(name, std::move(d));
        }
    }
    // Assigned, not emplaced, so it replaces an entry of this name that came with the file. The
    // film named here is the one gallery-import applies, so the two have to change together.
    out["FilmRollCustomData"] = AnyDictionary{{"FilterClass", "KD Ektar 100"}, {"EffectRecipe", "None"}};
    return out;
}

// Each photo is saved twice: the original with its metadata, then the filmed picture into the same
// record. A photo that fails is reported and counted and the next one still runs, but a store that
// cannot be opened ends the command at once. Nothing here removes the first save when a later step
// fails, so that record stays without the film look.
KIPLO_LAB_COMMAND(galleryImport, "gallery-import", "PHOTO...",
                  "saves photos into the gallery store as captures: fast save, then the KD Ektar 100 look at 0.7")
{
    if (args.isEmpty())
        return usageError("gallery-import");
    int failures = 0;
    for (const QString& path : args) {
        const auto read = gpu::readPhoto(path);
        if (!read) {
            std::fprintf(stderr, "kiplo-lab: %s: %s\n", qPrintable(path), describe(read.error()).c_str());
            ++failures;
            continue;
        }
        const gpu::PlatformImage& image = *read;
        // Like the capture road: a store and a context of its own for each step.
        auto store = openStoreOrReport();
        if (!store)
            return 1;
        // The lambda can capture by reference because wait does not return before the completion
        // has run.
        auto saved = wait<std::shared_ptr<Photo>>([&](auto done) {
            GalleryManager(store->makeContext()).saveOriginalFast(image, std::string("None"), galleryImportMetadata(path, image), done);
        });
        if (!saved) {
            std::fprintf(stderr, "kiplo-lab: %s: %s\n", qPrintable(path), describe(saved.error()).c_str());
            ++failures;
            continue;
        }
        const gpu::Image filmed = FilmProcessing::applyFilm("KD Ektar 100.jpg", gpu::imageFromPlatformImage(image, true),
                                                            0, 0.7f, 0);
        auto processed = Kiplo_GpuContextHelper::shared().uiImage(filmed);
        if (!processed) {
            std::fprintf(stderr, "kiplo-lab: %s: the film look could not be rendered\n", qPrintable(path));
            ++failures;
            continue;
        }
        auto context = store->makeContext();
        // The photo from the first save came through another context, so only its id is carried
        // over and the record is fetched again in the context that will update it.
        auto record = context->fetch((*saved)->id());
        // Two cases share one message: the fetch itself failed, or it worked and found no record.
        if (!record || !*record) {
            std::fprintf(stderr, "kiplo-lab: %s: %s\n", qPrintable(path), describe(GalleryError::photoNotFound).c_str());
            ++failures;
            continue;
        }
        auto updated = wait<void>([&](auto done) {
            GalleryManager(context).updateWithProcessedImage(*record, *processed, done);
        });
        if (!updated) {
            std::fprintf(stderr, "kiplo-lab: %s: %s\n", qPrintable(path), describe(updated.error()).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

KIPLO_LAB_COMMAND(galleryList, "gallery-list", "", "lists the gallery store's records, newest first")
{
    auto store = openStoreOrReport();
    if (!store)
        return 1;
    // Nothing is sorted here, so the newest-first order is the one fetchAll gives. An empty store
    // prints nothing and exits 0.
    auto photos = store->makeContext()->fetchAll();
    if (!photos) {
        std::fprintf(stderr, "kiplo-lab: %s\n", photos.error().description.c_str());
        return 1;
    }
    for (const auto& p : *photos)
        std::printf("%s image=%s thumb=%s orig=%s processing=%d favorite=%d\n", uuidText(p->id()).c_str(),
                    p->imageFileName().c_str(), p->thumbnailFileName().c_str(),
                    p->originalFileName().value_or("-").c_str(), int(p->isProcessing()), int(p->isFavorite()));
    return 0;
}

KIPLO_LAB_COMMAND(galleryAdd, "gallery-add", "PHOTO",
                  "keeps a photo through the gallery model at quality 0.9: a gallery record and a photo-library copy")
{
    if (args.size() != 1)
        return usageError("gallery-add");
    const auto read = gpu::readPhoto(args[0]);
    if (!read) {
        std::fprintf(stderr, "kiplo-lab: %s: %s\n", qPrintable(args[0]), describe(read.error()).c_str());
        return 1;
    }
    const gpu::PlatformImage& image = *read;
    // Comes before addPhoto, so that the shared model is bound to the application's store when the
    // photo reaches it.
    bindGalleryModelToApplicationStore();
    // Stays 1 until the callback reports success, so a loop that ends for another reason counts as
    // a failure.
    int status = 1;
    // The callback writes to status by reference and then quits. quit() acts only on a running
    // loop, so the answer has to arrive while exec() below is running.
    GalleryModel::shared().addPhoto(image, std::nullopt, 0.9, [&](Expected<void, GalleryFailure> result) {
        if (result) {
            std::printf("kept %s in the gallery\n", qPrintable(args[0]));
            status = 0;
        } else {
            std::fprintf(stderr, "kiplo-lab: %s\n", describe(result.error()).c_str());
        }
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}

// Three things can end the wait: a new location, the manager's failure line in the log, or the 5
// second timer.
KIPLO_LAB_COMMAND(locationOnce, "location-once", "",
                  "makes the photo metadata manager, asks for one location fix and waits for it (at most 5 s)")
{
    auto& manager = PhotoMetadataManager::shared();
    // The desktop's answer to the location prompt: granted.
    LocationProvider::shared().requestWhenInUseAuthorization();
    // The value held at the time of subscribing is passed over, so the wait ends on a later
    // location and not on one from before.
    auto fixed = manager.currentLocation.subscribeDropFirst([](const std::optional<Location>& location) {
        if (location)
            MainQueue::async([] { QApplication::quit(); });
    });
    // The old sink is known only once setLogSink has returned it, and the new sink needs it to
    // pass lines on. That is why the sink is set twice.
    auto previousSink = setLogSink(nullptr);
    setLogSink([previousSink](const std::string& line) {
        if (previousSink)
            previousSink(line);
        // rfind from position 0 makes this a prefix test. The text must match what the manager
        // logs, or a failed request waits out the full 5 seconds.
        if (line.rfind("❌ [LocationManager] Failed to get location: ", 0) == 0)
            MainQueue::async([] { QApplication::quit(); });
    });
    // Queued, not called directly, so that the request starts from the event loop and even an
    // immediate answer finds a loop to quit.
    MainQueue::async([&manager] { manager.requestSingleLocationUpdate(); });
    QTimer::singleShot(5000, [] { QApplication::quit(); });
    QApplication::exec();
    setLogSink(previousSink);
    // Judged by the value held at the end, whichever way the wait ended, so a location already
    // known before the request also gives 0.
    return manager.currentLocation.value() ? 0 : 1;
}

KIPLO_LAB_COMMAND(studioAlbum, "studio-album", "[TITLE] [--grab OUT.png]",
                  "the studio album grid of a photo-library album (\"KIPLO\": the product album)")
{
    QStringList rest = args;
    QString grabPath;
    // The option and its value are taken out together so that only the title is left: KIPLO --grab
    // a.png has i = 1, and removing two items leaves KIPLO. A --grab in last place has no value
    // and is a usage error.
    if (const auto i = rest.indexOf("--grab"); i >= 0) {
        if (i + 1 >= rest.size())
            return usageError("studio-album");
        grabPath = rest[i + 1];
        rest.remove(i, 2);
    }
    if (rest.size() > 1)
        return usageError("studio-album");
    // Both branches create the widget directly in view. This matters because a QWidget can be
    // neither copied nor moved.
    Kiplo_Studio_AlbumView view = rest.isEmpty() ? Kiplo_Studio_AlbumView() : Kiplo_Studio_AlbumView(rest[0]);
    view.setWindowTitle(QStringLiteral("Studio album"));
    view.resize(390, 844);
    view.show();
    if (grabPath.isEmpty())
        return QApplication::exec();
    // Headless: wait for the album and its pictures, then write what the window shows.
    QTimer::singleShot(2500, [&] {
        // view is still alive when the timer fires, since exec() below runs in the same function.
        // The code passed to exit() is what exec() returns, and so the command's own.
        const bool saved = view.grab().save(grabPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(grabPath));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

// The options are taken out first, so what is left can only be the ID. A failed fetch, an empty
// store and an ID without a record all leave photo null and end in the same message.
KIPLO_LAB_COMMAND(photoDetail, "photo-detail", "[ID] [--exif] [--size WxH] [--grab OUT.png]",
                  "the photo detail screen of a gallery record, optionally with its EXIF sheet (default: the newest record)")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const auto sizeText = takeOption(rest, "--size");
    const bool exif = rest.removeAll("--exif") > 0;
    if (rest.size() > 1)
        return usageError("photo-detail");
    auto store = applicationGalleryStore();
    if (!store) {
        std::fprintf(stderr, "kiplo-lab: cannot open the gallery store: %s\n", store.error().description.c_str());
        return 1;
    }
    auto context = (*store)->mainContext();
    std::shared_ptr<Photo> photo;
    if (rest.isEmpty()) {
        // Takes the first record, so the default of the newest one rests on the order fetchAll
        // gives.
        if (auto all = context->fetchAll(); all && !all->empty())
            photo = all->front();
    } else if (auto found = context->fetch(QUuid::fromString(rest[0])); found) {
        photo = *found;
    }
    if (!photo) {
        std::fprintf(stderr, "kiplo-lab: no such record in the gallery\n");
        return 1;
    }
    QSize size(390, 844);
    if (sizeText) {
        const auto parts = sizeText->split('x');
        // 800x600 splits into two parts and is used; 800 alone gives one part, and the default
        // size stays.
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Opened on its own, without the pager: no position row, and closing ends the window.
    PhotoDetailView window(photo, std::nullopt, std::nullopt, Binding<bool>::state(true), {}, {});
    window.setWindowTitle(QStringLiteral("Photo detail"));
    window.resize(size);
    window.show();
    if (exif)
        window.showExifData();
    if (!grabPath)
        return QApplication::exec();
    QTimer::singleShot(1500, [&] {
        const bool saved = window.grab().save(*grabPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}


// The steps run in a fixed order, whatever the order of the options: filter, selection, opening,
// grab. Selection and opening both index the list the filter leaves, so --favorites --open 0 opens
// the first favourite.
KIPLO_LAB_COMMAND(galleryScreen, "gallery", "[--size WxH] [--favorites] [--select N] [--open N] [--grab OUT.png]",
                  "the gallery screen over the main window, as the camera's gallery button opens it")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const auto sizeText = takeOption(rest, "--size");
    const auto select = takeOption(rest, "--select");
    const auto openAt = takeOption(rest, "--open");
    const bool favorites = rest.removeAll("--favorites") > 0;
    if (!rest.isEmpty())
        return usageError("gallery");
    MainWindow window;
    if (sizeText) {
        const auto parts = sizeText->split('x');
        if (parts.size() == 2)
            window.resize(parts[0].toInt(), parts[1].toInt());
    }
    window.show();
    GalleryView* gallery = galleryButtonTapped(window.navigator(), [] { std::printf("camera preview paused\n"); });
    if (!gallery)
        return 1;
    // Closing the gallery ends the demo, as returning to the camera would.
    auto closed = NotificationCenter::defaultCenter().addObserver(GalleryView::kDidDisappearNotification, [](const Notification&) {
        // Quitting waits for the next turn of the loop, so the gallery's closing and the other
        // observers finish first.
        QTimer::singleShot(0, [] { QApplication::quit(); });
    });
    if (favorites)
        gallery->toggleFavoritesFilter();
    if (select) {
        const auto shown = gallery->filteredPhotos();
        // N is held to what is shown: 5 with three photos selects three. Zero, a negative number
        // or text that is not a number selects nothing.
        const int n = std::min<int>(select->toInt(), int(shown.size()));
        // The first photo starts the selection and the others are toggled into it. shown is a
        // copy, so the indexes hold while the gallery changes.
        for (int i = 0; i < n; ++i)
            i == 0 ? gallery->beginSelection(shown[std::size_t(i)]) : gallery->toggleSelection(shown[std::size_t(i)]);
    }
    if (openAt) {
        const auto shown = gallery->filteredPhotos();
        // Counts from 0. An index outside the list is ignored and the grid stays, while text that
        // is not a number reads as 0 and opens the first photo.
        if (const int i = openAt->toInt(); i >= 0 && i < int(shown.size()))
            gallery->openPhoto(shown[std::size_t(i)]);
    }
    if (!grabPath)
        return QApplication::exec();
    QTimer::singleShot(2000, [&] {
        const bool saved = window.grab().save(*grabPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

} // namespace kiplo::lab
