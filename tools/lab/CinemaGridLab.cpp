// kiplo-lab cinema-grid: the grid of cinema looks on PHOTO over the main window (landscape 844 x
// 390 unless --size), its host printing each call ("photoCinemaViewDidSave N WxH",
// "photoCinemaViewDidClose"). Once the tiles are placed and their thumbnails have come ("thumbnails
// 17 of 17 in T ms"), in this order: --layout 0|1 taps that segment of the layout switch, --save N
// turns the grid's own sharing off, taps tile N's save control and writes the picture the host
// gets to OUT.jpg (JPEG 0.99), --open N taps tile N (its picture full screen, over the grid),
// --grab writes the window. With any option it ends after the last one. The layout choice is kept in KIPLO_HOME's
// settings when that is set, else in a home of the command's own.

#include "effectview/photo/Delegate_Kiplo_PhotoCinemaView.h"
#include "effectview/photo/Kiplo_PhotoCinemaView.h"
#include "effectview/photo/PhotoCinemaViewPresenter.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PaintedButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>

namespace kiplo::lab {

namespace {

// Applies to each wait separately: the set-up, the thumbnails and the picture handed to the host.
constexpr int kTimeoutMs = 120000;

// Keeps the last picture handed over, so that the save step can wait for `saved` to stop being
// null and then write it. Each line is flushed at once, so a reader on a pipe sees the calls as
// they happen.
struct PrintingHost : Delegate_Kiplo_PhotoCinemaView {
    gpu::PlatformImage saved;
    void photoCinemaViewDidSave(const gpu::PlatformImage& image, int index) override
    {
        saved = image;
        std::printf("photoCinemaViewDidSave %d %dx%d\n", index, image.pixelSize().width(), image.pixelSize().height());
        std::fflush(stdout);
    }
    void photoCinemaViewDidClose() override
    {
        std::printf("photoCinemaViewDidClose\n");
        std::fflush(stdout);
    }
};

// `local` is in the target's own coordinates; it is rounded to whole pixels and mapped to the
// window, which gets both the press and the release.
void tap(MainWindow& window, QWidget* target, QPointF local)
{
    const QPointF at = target->mapTo(&window, local.toPoint());
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}

// A missing option gives nullopt and leaves `bad` alone. A malformed or negative one sets `bad`
// but still returns a number (0 for text such as "x"), so the caller has to look at `bad` before
// using the result.
std::optional<int> indexOption(QStringList& args, const QString& name, bool* bad)
{
    const auto text = takeOption(args, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int n = text->toInt(&ok);
    if (!ok || n < 0)
        *bad = true;
    return n;
}

} // namespace

KIPLO_LAB_COMMAND(cinemaGrid, "cinema-grid", "PHOTO [--layout 0|1] [--open N] [--save N OUT.jpg] [--grab OUT.png] [--size WxH]",
                  "the grid of cinema looks on PHOTO over the main window with a printing host: --layout switches, "
                  "--open taps a tile, --save hands a tile's look to the host and writes it, --grab")
{
    QStringList rest = args;
    bool bad = false;
    const std::optional<int> layout = indexOption(rest, "--layout", &bad);
    const std::optional<int> open = indexOption(rest, "--open", &bad);
    std::optional<int> save;
    QString savePath;
    // --save has two values, so it is taken out by hand. In "P --save 3 out.jpg" it stands at
    // index 1, the values at 2 and 3, and removing three entries leaves only P.
    if (const int at = int(rest.indexOf("--save")); at >= 0) {
        if (at + 2 >= rest.size())
            return usageError("cinema-grid");
        bool ok = false;
        save = rest[at + 1].toInt(&ok);
        savePath = rest[at + 2];
        // A path beginning with "--" means the file name was left out and the next option was
        // taken for it.
        if (!ok || *save < 0 || savePath.startsWith("--"))
            return usageError("cinema-grid");
        rest.remove(at, 3);
    }
    const auto grabPath = takeOption(rest, "--grab");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(MainWindow::landscapeWidth, MainWindow::landscapeHeight));
    // With the options taken out, exactly one argument, the photo, may remain; an unknown option
    // shows up here as a surplus or as a name with "--".
    if (bad || !size || rest.size() != 1 || rest[0].startsWith("--") || (layout && *layout > 1))
        return usageError("cinema-grid");
    if (const auto why = unreadablePhoto(rest[0])) {
        std::fprintf(stderr, "kiplo-lab: %s\n", qPrintable(*why));
        return 1;
    }
    const gpu::PlatformImage picture = gpu::PlatformImage::fromFile(rest[0]).upright();
    const gpu::Image original = makeRenderImage(picture);

    // Declared before the window so that it is destroyed after it: the home stays in place for as
    // long as the window lives.
    std::unique_ptr<TemporaryHome> home;
    if (!qEnvironmentVariableIsSet("KIPLO_HOME"))
        home = std::make_unique<TemporaryHome>();
    MainWindow window;
    auto* camera = new QWidget();
    camera->setStyleSheet("background: #202020");
    window.setRootScreen(camera);
    window.resize(*size);
    window.show();
    window.activateWindow();
    // The result is not looked at: after 3 s the run goes on even if the window did not become
    // active.
    waitUntil([&] { return window.isActiveWindow(); }, 3000);

    auto host = std::make_shared<PrintingHost>();
    QElapsedTimer clock;
    // Started before the grid is presented, so the time printed for the thumbnails includes the
    // grid's set-up.
    clock.start();
    Kiplo_PhotoCinemaView* grid = presentPhotoCinemaView(original, host, !save, {}, &window.navigator());
    if (!grid) {
        std::fprintf(stderr, "kiplo-lab: the grid was not presented\n");
        return 1;
    }
    // Without an option that acts on the grid the window stays open for use by hand until the
    // application quits; --size alone does not count as one.
    if (!layout && !open && !save && !grabPath)
        return QApplication::exec();

    int status = 0;
    waitUntil([&] { return grid->isSetUp() && grid->layoutSegmentedControl(); }, kTimeoutMs);
    std::printf("tiles %d of %dx%d\n", grid->numberOfItems(), int(grid->sizeForItem().width()),
                int(grid->sizeForItem().height()));
    // A failed thumbnail counts as settled, so the wait need not run to its limit: 15 that came
    // and 2 that failed make up 17 tiles.
    const bool all = waitUntil(
        [&] { return grid->thumbnailCount() + int(grid->failedThumbnails().size()) == grid->numberOfItems(); }, kTimeoutMs);
    std::printf("thumbnails %d of %d in %lld ms%s\n", grid->thumbnailCount(), grid->numberOfItems(),
                static_cast<long long>(clock.elapsed()), all ? "" : " (timed out)");
    std::fflush(stdout);
    // Here failures do count: 15 of 17 makes the exit status 1, yet the steps asked for are still
    // carried out.
    if (grid->thumbnailCount() != grid->numberOfItems())
        status = 1;

    if (layout) {
        SymbolSegmentedControl* control = grid->layoutSegmentedControl();
        tap(window, control, QRectF(control->segmentFrame(*layout)).center());
        settle(300);
        // Prints what the control has selected, not what was asked for, so a tap that had no
        // effect shows in the output.
        std::printf("layout %d\n", control->selectedSegmentIndex());
    }
    // Scrolls to the tile before asking for its cell, and lets the grid settle for 100 ms in
    // between. A number past the end gives null, which both callers turn into status 1; negative
    // numbers were refused with the arguments.
    const auto tileAt = [&](int n) -> Kiplo_PhotoCinemaView_Cell* {
        if (n >= grid->numberOfItems()) {
            std::fprintf(stderr, "kiplo-lab: there is no tile %d (0 … %d)\n", n, grid->numberOfItems() - 1);
            return nullptr;
        }
        grid->scrollToItem(n);
        settle(100);
        return grid->cell(n);
    };
    // Saving comes before opening because the opened picture lies over the grid and its save
    // controls.
    if (save) {
        if (Kiplo_PhotoCinemaView_Cell* tile = tileAt(*save)) {
            PaintedButton* control = tile->saveControl();
            tap(window, control, QRectF(control->rect()).center());
            if (!waitUntil([&] { return !host->saved.isNull(); }, kTimeoutMs)) {
                std::printf("save: nothing handed over\n");
                status = 1;
            } else {
                QFile out(savePath);
                const QByteArray jpeg = host->saved.jpegData(0.99);
                // An encoding that yields no bytes and a write that stops short both count as
                // failures, like a file that cannot be opened.
                if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size()) {
                    std::printf("could not write %s\n", qPrintable(savePath));
                    status = 1;
                } else {
                    std::printf("wrote %s\n", qPrintable(savePath));
                }
            }
        } else {
            status = 1;
        }
    }
    if (open) {
        if (Kiplo_PhotoCinemaView_Cell* tile = tileAt(*open)) {
            // On a tile of 200 x 100 this is the point (100, 60).
            tap(window, tile, QPointF(tile->width() / 2.0, tile->height() * 0.6));
            settle(400);
            std::printf("open %d: %s\n", *open, qPrintable(window.navigator().nameOf(window.navigator().topScreen())));
        } else {
            status = 1;
        }
    }
    // Last, so that the picture shows the window as the layout, save and open steps left it.
    if (grabPath) {
        settle(300);
        if (!writeWindow(window, *grabPath))
            status = 1;
    }
    std::fflush(stdout);
    return status;
}

} // namespace kiplo::lab
