// kiplo-lab layer-collage PHOTO…: the layer collage maker (or with --code-built its code-built
// twin) presented over the main window (844 x 390 unless --window WxH), the photos as its
// picker's answer. Then, in this order: --layout N selects the N-th layout that fits (from 0),
// --size N presses the size button until preset N (0 1:1, 1 4:3, 2 3:4, 3 16:9, 4 9:16), --gap G
// moves the gap control to ratio G, --color #rrggbb takes that colour as the colour dialog
// would, --overlay N selects overlay N (not in the code-built screen), --shuffle shuffles,
// --share OUT.jpg writes the shared bytes and prints "shared: <W>x<H>", --close closes the screen
// and prints "location request" / "camera reset" for what it asked of the camera (a stand-in
// camera whose capture is stopped, location tagging on), --grab writes the window. With any
// option but --window the command ends after the last one (exit 1 when one fails); without, the
// screen stays open.

#include "lab/LayerCollageLab.h"

#include "collage/album/AlbumMakerScreen.h"
#include "collage/layer/CollageMakeViewController.h"
#include "collage/layer/Kiplo_CollageMakeViewController.h"
#include "gpu/ImageView.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "lab/SettingsStandIns.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ShareSheet.h"
#include "ui/theme/HexColor.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <optional>

namespace kiplo::lab {

namespace {

constexpr int kTimeoutMs = 30000;

struct Options {
    std::vector<QString> photos;
    std::optional<int> layout, size, overlay;
    std::optional<double> gap;
    std::optional<QColor> color;
    bool shuffle = false, codeBuilt = false, close = false;
    std::optional<QString> share, grab;
    QSize window;
};

std::optional<Options> parse(const QStringList& args)
{
    QStringList rest = args;
    Options o;
    bool ok = true;
    auto number = [&](const char* name) -> std::optional<int> {
        const auto text = takeOption(rest, name);
        if (!text)
            return std::nullopt;
        bool good = false;
        const int n = text->toInt(&good);
        ok = ok && good && n >= 0;
        return n;
    };
    const std::optional<QSize> window = takeSizeOption(rest, QSize(844, 390), QStringLiteral("--window"));
    if (!window)
        return std::nullopt;
    o.window = *window;
    o.layout = number("--layout");
    o.size = number("--size");
    o.overlay = number("--overlay");
    if (const auto gap = takeOption(rest, "--gap")) {
        bool good = false;
        o.gap = gap->toDouble(&good);
        ok = ok && good;
    }
    if (const auto color = takeOption(rest, "--color")) {
        ok = ok && color->startsWith('#') && color->size() == 7;
        o.color = colorHexValue(color->toStdString(), 1.0);
    }
    o.share = takeOption(rest, "--share");
    o.grab = takeOption(rest, "--grab");
    o.shuffle = rest.removeAll(QStringLiteral("--shuffle")) > 0;
    o.codeBuilt = rest.removeAll(QStringLiteral("--code-built")) > 0;
    o.close = rest.removeAll(QStringLiteral("--close")) > 0;
    for (const QString& a : rest) {
        if (a.startsWith("--"))
            return std::nullopt;
        o.photos.push_back(a);
    }
    if (!ok || o.photos.empty() || (o.size && *o.size > 4) || (o.overlay && (*o.overlay >= 30 || o.codeBuilt)))
        return std::nullopt;
    return o;
}

void clickAndSettle(QWidget& window, QWidget* target)
{
    const QPointF at = target->mapTo(&window, QPointF(target->width() / 2.0, target->height() / 2.0));
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
    QApplication::processEvents();
}

// Brings item `index` of `carousel` to the middle and selects it, as a drag settling there does.
bool selectItem(collage::CollageCarousel& carousel, int index)
{
    PagerView* pager = carousel.pagerView();
    if (!pager || index >= pager->numberOfItems())
        return false;
    pager->scrollToItem(index, true);
    carousel.select(index);
    return true;
}

} // namespace

int layerCollage(const QStringList& args)
{
    const std::optional<Options> parsed = parse(args);
    if (!parsed)
        return usageError("layer-collage");
    const Options& o = *parsed;
    for (const QString& photo : o.photos)
        if (const auto why = unreadablePhoto(photo))
            std::fprintf(stderr, "kiplo-lab: %s (skipped by the screen)\n", qPrintable(*why));

    EditorLabWindow stage("kiplo-layer-collage", o.window);
    MainWindow& window = stage.window;
    const auto heard = printWhatTheCameraHears();

    collage::LayerCollageScreen* screen = nullptr;
    CollageMakeViewController* maker = nullptr;
    Kiplo_CollageMakeViewController* codeBuilt = nullptr;
    Kiplo_CollageMakeViewController_Delegate cameraStandIn;
    if (o.codeBuilt) {
        codeBuilt = new Kiplo_CollageMakeViewController();
        codeBuilt->delegate = &cameraStandIn;
        screen = codeBuilt;
    } else {
        maker = new CollageMakeViewController();
        screen = maker;
    }
    screen->setPhotoPicker([photos = o.photos](QWidget*, std::function<void(std::vector<QString>)> answer) {
        answer(photos);
    });
    collage::navigatorPresentingOver(window.rootScreen())->present(screen, QStringLiteral("CollageMakeViewController"));
    const bool anyOption = o.layout || o.size || o.gap || o.color || o.overlay || o.shuffle || o.share || o.close || o.grab;
    if (!anyOption)
        return QApplication::exec();

    int status = 0;
    QPointer<collage::LayerCollageScreen> live(screen);
    if (!waitUntil([&] { return live && !live->imgList.empty() && live->collageTypeView->pagerView(); }, kTimeoutMs)) {
        std::fprintf(stderr, "kiplo-lab: no photo of the pick could be used\n");
        return 1;
    }
    settle(300);
    if (o.layout && !selectItem(*screen->collageTypeView, *o.layout)) {
        std::printf("no layout %d: %d fit\n", *o.layout, int(screen->collageTypeView->collageTypeList().size()));
        status = 1;
    }
    if (o.size) {
        for (int presses = 0; screen->sizeIndex != *o.size && presses < 5; ++presses)
            clickAndSettle(window, screen->sizeBtn);
        std::printf("size: %dx%d\n", int(screen->collageSize.width), int(screen->collageSize.height));
    }
    if (o.gap) {
        if (maker)
            maker->setGap(*o.gap);
        else
            codeBuilt->verticalSlider->selectValue(float(*o.gap / Kiplo_CollageMakeViewController::kGapPerValue));
    }
    if (o.color) {
        if (maker)
            maker->colorPickerDidFinish(*o.color);
        else
            codeBuilt->colorPickerDidSelect(*o.color);
    }
    if (o.overlay && !selectItem(*maker->overlayListView, *o.overlay))
        status = 1;
    if (o.shuffle)
        screen->touch_shuffle();
    if (o.share) {
        bool done = false;
        screen->setShareHandler([&](QWidget*, const ShareItem& item) {
            QBuffer buffer(const_cast<QByteArray*>(&item.bytes()));
            const QSize size = QImageReader(&buffer).size();
            QFile out(*o.share);
            if (out.open(QIODevice::WriteOnly) && out.write(item.bytes()) == item.bytes().size()) {
                std::printf("shared: %dx%d\n", size.width(), size.height());
            } else {
                std::printf("could not write %s\n", qPrintable(*o.share));
                status = 1;
            }
        });
        QObject::connect(screen, &collage::LayerCollageScreen::shared, screen, [&] { done = true; });
        screen->saveAndShare();
        if (!waitUntil([&] { return done; }, kTimeoutMs)) {
            std::printf("shared: nothing\n");
            status = 1;
        }
    }
    if (o.grab) {
        // The preview of the last change drawn.
        gpu::ImageView* view = screen->resultImageView;
        waitUntil([&] { return !view->image().isEmpty() && !view->displayedImage().isNull(); }, kTimeoutMs);
        const int before = view->renderedCount();
        view->redraw();
        waitUntil([&] { return view->renderedCount() > before; }, kTimeoutMs);
        settle(500);
        if (!writeWindow(window, *o.grab, "layer-collage"))
            status = 1;
    }
    if (o.close) {
        screen->closeCollage();
        std::fflush(stdout);
    }
    std::fflush(stdout);
    return status;
}

KIPLO_LAB_COMMAND(layerCollage, "layer-collage",
                  "PHOTO... [--layout N] [--size N] [--gap G] [--color #rrggbb] [--overlay N] [--shuffle] "
                  "[--share OUT.jpg] [--code-built] [--close] [--window WxH] [--grab OUT.png]",
                  "the layer collage maker over the main window with the photos picked, set as asked")
{
    return layerCollage(args);
}

} // namespace kiplo::lab
