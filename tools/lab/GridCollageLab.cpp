// kiplo-lab grid-collage: the collage maker over the main window as the camera presents it (the
// window landscape, 844 × 390). The photos go through the picker protocol into slots 0, 1, …: a
// click on the slot, the file chosen in the picker's dialog, the photo read off the interface
// thread. Then, in this order: --share presses share and prints "shared: <path>"; --grab writes
// the window; --close presses close and prints "closed". The command ends once its last option is
// done; it exits 1 when a photo was not placed or an option failed, 2 on bad usage.

#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageView.h"
#include "collage/grid/GridCollage.h"
#include "lab/CameraPreviewLab.h"
#include "lab/CollageNames.h"
#include "lab/GridCollageLab.h"
#include "lab/Lab.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kStepTimeoutMs = 60000;

// The camera under the collage maker: a landscape-only root, so the window opens landscape.
class CameraStandIn : public QWidget, public LandscapeOnlyScreen {
public:
    CameraStandIn() { setStyleSheet(QStringLiteral("background: black")); }
};

struct Options {
    QStringList photos;
    std::optional<CollageLayout> layout;
    std::optional<AspectRatio> ratio;
    bool share = false;
    bool close = false;
    std::optional<QString> grab;
};

// Nothing when the options are usable; else the exit code (2).
std::optional<int> parse(QStringList rest, Options& o)
{
    if (auto v = takeOption(rest, "--layout")) {
        if (!(o.layout = layoutNamed(*v))) {
            std::fprintf(stderr, "grid-collage: no layout %s (horizontal2 … grid3x3)\n", qPrintable(*v));
            return usageError("grid-collage");
        }
    }
    if (auto v = takeOption(rest, "--ratio")) {
        if (!(o.ratio = ratioNamed(*v))) {
            std::fprintf(stderr, "grid-collage: no ratio %s (square, portrait, landscape, instagram, wide, custom:W:H)\n",
                         qPrintable(*v));
            return usageError("grid-collage");
        }
    }
    o.grab = takeOption(rest, "--grab");
    o.share = rest.removeAll(QStringLiteral("--share")) > 0;
    o.close = rest.removeAll(QStringLiteral("--close")) > 0;
    for (const QString& arg : rest)
        if (arg.startsWith("--"))
            return usageError("grid-collage");
    o.photos = rest;
    return std::nullopt;
}

class GridCollageRun {
public:
    GridCollageRun(MainWindow& window, const Options& options) : window_(window), options_(options) {}

    int run()
    {
        Navigator& navigator = window_.navigator();
        view_ = new CollageView(
            CollageType::basic,
            [this](const QString& path) {
                shared_ = path;
                std::printf("shared: %s\n", qPrintable(path));
                std::fflush(stdout);
            },
            [this, &navigator] {
                navigator.dismiss(view_.data());
                closed_ = true;
                std::printf("closed\n");
                std::fflush(stdout);
            });
        navigator.present(view_, QStringLiteral("CollageView"));
        waitUntil([this] { return view_->isVisible(); }, 2000);
        GridCollage& grid = *view_->content();
        CollageViewModel& model = grid.viewModel();
        if (options_.layout) {
            model.selectedLayout = *options_.layout;
            model.updateCollageItems();
        }
        if (options_.ratio)
            model.selectedAspectRatio = *options_.ratio;
        settle(50);

        bool ok = true;
        for (int i = 0; i < int(options_.photos.size()); ++i)
            ok = place(grid, i, options_.photos[i]) && ok;
        if (options_.share)
            ok = share(grid) && ok;
        if (options_.grab)
            ok = grab(grid) && ok;
        if (options_.close)
            ok = close(grid) && ok;
        return ok ? 0 : 1;
    }

private:
    // A click on slot `slot`, `path` chosen in the picker, and the wait for the pick's end.
    bool place(GridCollage& grid, int slot, const QString& path)
    {
        const std::vector<QRectF> frames = grid.layoutView()->slotFrames();
        if (slot >= int(frames.size())) {
            std::fprintf(stderr, "grid-collage: the layout has %d slots; %s is left out\n", int(frames.size()),
                         qPrintable(path));
            return true;
        }
        const QPointF at = grid.layoutView()->mapTo(&window_, frames[size_t(slot)].center());
        sendMouse(window_, QEvent::MouseButtonPress, at);
        sendMouse(window_, QEvent::MouseButtonRelease, at);
        QPointer<QFileDialog> dialog = grid.picker();
        if (!dialog) {
            std::fprintf(stderr, "grid-collage: slot %d opened no picker\n", slot);
            return false;
        }
        // Typed into its file name field, as a person would (a field with the focus takes no
        // selection made from outside).
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).absoluteFilePath());
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog && dialog->isVisible()) {
            std::fprintf(stderr, "grid-collage: the picker would not take %s\n", qPrintable(path));
            dialog->reject();
            return false;
        }
        waitUntil([&grid] { return !grid.isLoadingPick(); }, kStepTimeoutMs);
        const auto items = grid.viewModel().collageItems.value();
        if (size_t(slot) >= items.size() || !items[size_t(slot)].image) {
            std::fprintf(stderr, "grid-collage: %s was not placed in slot %d\n", qPrintable(path), slot);
            return false;
        }
        return true;
    }

    bool share(GridCollage& grid)
    {
        if (!grid.shareButton()->isEnabled()) {
            std::fprintf(stderr, "grid-collage: share is off (no photo in the collage)\n");
            return false;
        }
        clickThroughWindow(window_, *grid.shareButton());
        CollageViewModel& model = grid.viewModel();
        waitUntil([&model] { return !model.isSharing.value(); }, kStepTimeoutMs);
        if (!shared_)
            std::fprintf(stderr, "grid-collage: nothing was shared\n");
        return shared_.has_value();
    }

    bool grab(GridCollage& grid)
    {
        CollageLayoutView* canvas = grid.layoutView();
        const bool ready = waitUntil([canvas] { return canvas->displayCopiesReady(); }, kStepTimeoutMs);
        settle(100);
        return writeWindow(window_, *options_.grab) && ready;
    }

    bool close(GridCollage& grid)
    {
        clickThroughWindow(window_, *grid.closeButton());
        waitUntil([this] { return closed_ && !view_; }, kStepTimeoutMs);
        return closed_;
    }

    MainWindow& window_;
    const Options& options_;
    QPointer<CollageView> view_;
    std::optional<QString> shared_;
    bool closed_ = false;
};

} // namespace

KIPLO_LAB_COMMAND(gridCollage, "grid-collage",
                  "[PHOTO…] [--layout NAME] [--ratio NAME|custom:W:H] [--share] [--close] [--grab OUT.png]",
                  "the grid collage screen over the main window as the camera presents it: photos picked into slots "
                  "0, 1, …; --share prints \"shared: <path>\", --close prints \"closed\"")
{
    return gridCollage(args);
}

int gridCollage(const QStringList& args)
{
    Options options;
    if (const auto usage = parse(args, options))
        return *usage;
    MainWindow window;
    window.setRootScreen(new CameraStandIn);
    window.show();
    waitUntil([&window] { return window.isVisible(); }, 2000);
    return GridCollageRun(window, options).run();
}

} // namespace kiplo::lab
