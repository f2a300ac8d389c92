// kiplo-lab album-collage: the album photo collage maker (or with --videos the video maker) for
// the album TITLE, presented over the main window (844 x 390 unless --size). In this order:
// --add puts the files into the album TITLE (made when missing; photos and movies alike),
// --access sets the photo-library permission (authorized, limited, denied, restricted), the
// maker is presented and "album-collage: <n> items" printed after each reload of its grid,
// --video-strip puts the video strip in the photo strip's place, --slot K clicks strip slot K
// (1 to 3), --pick N clicks grid cell N (from 0) and, in the photo maker, prints
// "placed: slot K <W>x<H>" once the picture shows, --grab writes the settled window. Refused
// access shows in the video maker's own log line. With any of the last four options the
// command ends after the last one.
//
// The settings are KIPLO_HOME's when it is set, else those of a home of the command's own; the
// album is in KIPLO_PICTURES when set, else in a new folder under the temporary folder.

#include "lab/AlbumCollageLab.h"

#include "collage/album/CollectionView.h"
#include "collage/album/Kiplo_Collage_PhotoMakerView.h"
#include "collage/album/Kiplo_Collage_VideoMakerView.h"
#include "collage/album/Kiplo_Collage_VideoPreview.h"
#include "collage/album/PhotoCell.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/Permissions.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace kiplo::lab {

namespace {

constexpr int kTimeoutMs = 20000;

// Removes "--add FILE…" (every argument up to the next option) from `args`.
QStringList takeFiles(QStringList& args)
{
    QStringList files;
    const auto i = args.indexOf(QStringLiteral("--add"));
    if (i < 0)
        return files;
    args.removeAt(i);
    while (i < args.size() && !args[i].startsWith(QStringLiteral("--")))
        files.append(args.takeAt(i));
    return files;
}

bool isMovie(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"mov" || suffix == u"mp4" || suffix == u"m4v";
}

// Puts `files` into the album `title`, made when missing; false (with why) at the first failure.
bool addToAlbum(const QString& title, const QStringList& files)
{
    auto& library = media::PhotoLibrary::shared();
    std::optional<media::Album> album;
    std::optional<media::PhotoLibraryError> failure;
    bool answered = false;
    library.createAlbum(title, [&](std::optional<media::Album> made, std::optional<media::PhotoLibraryError> error) {
        album = std::move(made);
        failure = std::move(error);
        answered = true;
    });
    waitUntil([&] { return answered; }, kTimeoutMs);
    if (!album) {
        std::fprintf(stderr, "kiplo-lab: no album \"%s\": %s\n", qPrintable(title),
                     failure ? qPrintable(failure->description) : "no answer");
        return false;
    }
    for (const QString& file : files) {
        media::AssetCreationOptions options;
        options.albumIdentifier = album->localIdentifier;
        std::optional<media::Asset> added;
        answered = false;
        auto done = [&](std::optional<media::Asset> asset, std::optional<media::PhotoLibraryError> error) {
            added = std::move(asset);
            failure = std::move(error);
            answered = true;
        };
        if (isMovie(file)) {
            library.addVideoFile(QFileInfo(file).absoluteFilePath(), options, done);
        } else {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "kiplo-lab: cannot read %s\n", qPrintable(file));
                return false;
            }
            library.addImageData(in.readAll(), options, done);
        }
        waitUntil([&] { return answered; }, kTimeoutMs);
        if (!added) {
            std::fprintf(stderr, "kiplo-lab: could not add %s: %s\n", qPrintable(file),
                         failure ? qPrintable(failure->description) : "no answer");
            return false;
        }
    }
    return true;
}

std::optional<int> accessStatus(const QString& name)
{
    static const std::map<QString, int> statuses = {{"authorized", PermissionStatus::authorized},
                                                    {"limited", PermissionStatus::limited},
                                                    {"denied", PermissionStatus::denied},
                                                    {"restricted", PermissionStatus::restricted}};
    const auto it = statuses.find(name);
    return it == statuses.end() ? std::nullopt : std::optional<int>(it->second);
}

// A click through the window system at the centre of `target`.
void clickCentre(QWidget& window, QWidget* target)
{
    const QPointF at = target->mapTo(&window, QPointF(target->width() / 2.0, target->height() / 2.0));
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
    QApplication::processEvents();
}

} // namespace

int albumCollage(const QStringList& args)
{
    QStringList rest = args;
    const QStringList files = takeFiles(rest);
    const bool videos = rest.removeAll(QStringLiteral("--videos")) > 0;
    const bool videoStrip = rest.removeAll(QStringLiteral("--video-strip")) > 0;
    const auto accessText = takeOption(rest, "--access");
    const auto pickText = takeOption(rest, "--pick");
    const auto slotText = takeOption(rest, "--slot");
    const auto grabPath = takeOption(rest, "--grab");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(844, 390));
    bool ok = true;
    const int pick = pickText ? pickText->toInt(&ok) : -1;
    bool slotOk = true;
    const int slot = slotText ? slotText->toInt(&slotOk) : 0;
    const std::optional<int> access = accessText ? accessStatus(*accessText) : std::nullopt;
    if (rest.size() != 1 || rest[0].startsWith("--") || !size || !ok || pick < -1 || (pickText && pick < 0) || !slotOk
        || (slotText && (slot < 1 || slot > 3)) || (accessText && !access) || (args.contains("--add") && files.isEmpty()))
        return usageError("album-collage");
    const QString title = rest[0];

    EditorLabWindow stage("kiplo-album-collage", *size);
    MainWindow& window = stage.window;
    grantAsAfterOnboarding();
    if (!files.isEmpty() && !addToAlbum(title, files))
        return 1;
    if (access)
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, *access);

    collage::AlbumMakerScreen* screen = nullptr;
    collage::AlbumAssetGrid* grid = nullptr;
    Kiplo_Collage_PhotoPreview* strip = nullptr;
    if (videos) {
        auto* maker = Kiplo_Collage_VideoMakerView::present(window.rootScreen(), title);
        screen = maker;
        grid = maker ? maker->videoList : nullptr;
        strip = maker ? maker->collageView : nullptr;
    } else {
        auto* maker = Kiplo_Collage_PhotoMakerView::present(window.rootScreen(), title);
        screen = maker;
        grid = maker ? maker->photoList : nullptr;
        strip = maker ? maker->collageView : nullptr;
    }
    if (!screen) {
        std::fprintf(stderr, "kiplo-lab: the maker was not presented\n");
        return 1;
    }
    collage::CollectionView* collection = grid->collectionView();
    QObject::connect(collection, &collage::CollectionView::reloaded, collection, [collection] {
        std::printf("album-collage: %d items\n", collection->numberOfItems());
        std::fflush(stdout);
    });
    Kiplo_Collage_VideoPreview* videoPreview = nullptr;
    if (videoStrip) {
        videoPreview = new Kiplo_Collage_VideoPreview();
        screen->showStrip(videoPreview);
    }
    if (!pickText && !slotText && !grabPath && !videoStrip)
        return QApplication::exec();

    int status = 0;
    // The first reload (the video maker's comes once the fetch answers).
    if (!waitUntil([&] { return collection->reloadCount() > 0; }, kTimeoutMs)) {
        std::fprintf(stderr, "kiplo-lab: the grid was never loaded\n");
        status = 1;
    }
    settle(200);
    if (slotText) {
        QWidget* target = videoPreview ? videoPreview->containers()[std::size_t(slot - 1)]
                                       : static_cast<QWidget*>(strip->slotViews()[std::size_t(slot - 1)]);
        clickCentre(window, target);
    }
    if (pickText) {
        if (pick >= collection->numberOfItems()) {
            std::printf("no cell %d: the grid has %d items\n", pick, collection->numberOfItems());
            status = 1;
        } else {
            collection->scrollToItem(pick);
            QApplication::processEvents();
            gpu::ImageView* active = strip->activeImageView;
            const void* before = active->image().identity();
            const void* drawn = nullptr;
            QObject::connect(active, &gpu::ImageView::imageRendered, active, [&] { drawn = active->image().identity(); });
            const QRect cell = collection->visibleFrameOfItem(pick);
            const QPointF at = collection->mapTo(&window, QPointF(cell.center()));
            sendMouse(window, QEvent::MouseButtonPress, at);
            sendMouse(window, QEvent::MouseButtonRelease, at);
            if (!videos) {
                const auto all = strip->slotViews();
                const int slotNumber = int(std::find(all.begin(), all.end(), active) - all.begin()) + 1;
                if (waitUntil([&] { return active->image().identity() != before && drawn == active->image().identity(); },
                              kTimeoutMs)) {
                    std::printf("placed: slot %d %dx%d\n", slotNumber, int(active->image().width()),
                                int(active->image().height()));
                } else {
                    std::printf("placed: nothing (slot %d unchanged)\n", slotNumber);
                    status = 1;
                }
                std::fflush(stdout);
            }
        }
    }
    if (grabPath) {
        // The cells' pictures read and the slots drawn.
        waitUntil(
            [&] {
                for (collage::CollectionViewCell* cell : collection->visibleCells())
                    if (auto* photo = dynamic_cast<PhotoCell*>(cell); photo && photo->imageView()->image().isNull())
                        return false;
                return true;
            },
            3000);
        settle(400);
        if (!writeWindow(window, *grabPath, "album-collage"))
            status = 1;
    }
    return status;
}

KIPLO_LAB_COMMAND(albumCollage, "album-collage",
                  "TITLE [--videos] [--add FILE...] [--access STATUS] [--pick N] [--slot K] [--video-strip] "
                  "[--size WxH] [--grab OUT.png]",
                  "the album photo (or video) collage maker over the main window, clicked as asked")
{
    return albumCollage(args);
}

} // namespace kiplo::lab
