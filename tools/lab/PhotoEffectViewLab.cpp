// kiplo-lab photo-effect-view: the photo effect editor over the main window with a host that
// prints each call it gets ("photoEffectViewDidRender WxH", "saveImage WxH ID",
// "photoEffectViewDidCrop WxH", "photoEffectViewDidClose"). PHOTO is its first photo (without
// one the editor opens its photo selector). Then, in this order: --prints gives the Print panel
// the "DATE", "FILM 1" and "POLAROID" prints, --open taps a menu tile by its title, --tap and
// --value act in that panel as in looks-panel, --crop cuts the box X,Y,W,H (pixels of the photo)
// through the crop screen, --save hands the full-size result to the host (useDefaultSave off) and
// writes it as JPEG 0.99, --grab writes the window, --close closes the editor. With any option
// the command ends after the last one. A window wider than tall is a phone held sideways.

#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/photo/Kiplo_Photo_EffectView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/MotionProvider.h"
#include "simulation/print/PrintEffectLists.h"
#include "ui/controls/ImageCropView.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace kiplo::lab {

namespace {

// The limit for each single wait, not for the whole command.
constexpr int kWaitMs = 60000;

// Besides printing, the host keeps what the command waits on: `renders` ends the wait for the
// first render, and `saved` holds the picture that --save encodes after the call has returned.
struct Host : Delegate_Kiplo_Photo_EffectView {
    std::optional<gpu::PlatformImage> saved;
    int renders = 0;
    void saveImage(const gpu::PlatformImage& image, const std::string& editViewId) override
    {
        const QSize size = image.bitmap().size();
        std::printf("saveImage %dx%d %s\n", size.width(), size.height(), editViewId.c_str());
        std::fflush(stdout);
        saved = image;
    }
    void photoEffectViewDidClose() override { std::printf("photoEffectViewDidClose\n"); }
    void photoEffectViewDidCrop(const gpu::Image& image) override
    {
        std::printf("photoEffectViewDidCrop %dx%d\n", int(image.width()), int(image.height()));
    }
    void photoEffectViewDidRender(const gpu::Image& image) override
    {
        ++renders;
        std::printf("photoEffectViewDidRender %dx%d\n", int(image.width()), int(image.height()));
        std::fflush(stdout);
    }
};

// Acts in the panel opened by `entry`: tap item `n` or release its ruler at `value`.
bool actInPanel(Kiplo_Photo_EffectView& editor, const QString& entry, std::optional<int> tap, std::optional<float> value)
{
    // A tap goes before the value, so the ruler moves for the item just chosen. The result says
    // whether the panel exists; Print passes no slider, so only a tap acts there.
    const auto onStrip = [&](StripPanel* panel, Kiplo_AdjustCommonSlider* slider) {
        if (tap && panel)
            panel->didSelectItem(*panel->pagerView(), *tap);
        if (value && slider)
            slider->scrollToValue(*value);
        return panel != nullptr;
    };
    // Both arguments are evaluated before onStrip can test the panel, so the slider needs its own
    // null check here.
    if (entry == "Filter")
        return onStrip(editor.filterView(), editor.filterView() ? editor.filterView()->sliderView() : nullptr);
    if (entry == "Cinema")
        return onStrip(editor.cinemaView(), editor.cinemaView() ? editor.cinemaView()->sliderView() : nullptr);
    if (entry == "Print")
        return onStrip(editor.filmFrameControl(), nullptr);
    // A panel that is not there fails this condition and falls through to the last return, which
    // reports false if a tap or a value was asked for. Effect and Edit below work the same way.
    if (entry == "Overlay" && editor.overlayView()) {
        if (tap)
            editor.overlayView()->chooseTexture(*tap);
        if (value)
            editor.overlayView()->sliderView()->scrollToValue(*value);
        return true;
    }
    if (entry == "Effect" && editor.effectView()) {
        if (value)
            editor.effectView()->slider1()->scrollToValue(*value);
        return true;
    }
    if (entry == "Edit" && editor.editControl()) {
        Kiplo_EditControl* edit = editor.editControl();
        if (tap)
            edit->controlListView()->selectControl(*tap);
        // The ruler's range starts at the minimum of the control selected at this moment, which is
        // why a tap in the same command is made first. The value is then handed to the panel
        // through sliderValueChanged.
        if (value) {
            if (const auto control = edit->controlListView()->selectedControl)
                edit->sliderView()->setSliderRange(*value, control->minValue, 1, 0.05f);
            edit->sliderValueChanged(*value);
        }
        return true;
    }
    // An entry with no case above counts as handled only when nothing was to be done in it.
    return !tap && !value;
}

bool waitForRenders(Kiplo_Photo_EffectView& editor)
{
    // A render that has not begun yet looks the same as a finished one, so both callers settle()
    // first to let it start.
    return waitUntil([&] { return !editor.isRendering() && !editor.isSaving(); }, kWaitMs);
}

} // namespace

KIPLO_LAB_COMMAND(photoEffectView, "photo-effect-view",
                  "[PHOTO] [--prints] [--open ENTRY] [--tap N] [--value V] [--crop X,Y,W,H] [--save OUT.jpg] [--close] "
                  "[--grab OUT.png] [--size WxH]",
                  "the photo effect editor over the main window with a host printing each call (844 x 390 unless "
                  "--size); --open taps a menu tile, --tap / --value act in its panel, --crop, --save, --close")
{
    QStringList rest = args;
    const bool prints = rest.removeAll(QStringLiteral("--prints")) > 0;
    const bool close = rest.removeAll(QStringLiteral("--close")) > 0;
    const auto entry = takeOption(rest, "--open");
    const auto tapText = takeOption(rest, "--tap");
    const auto valueText = takeOption(rest, "--value");
    const auto cropText = takeOption(rest, "--crop");
    const auto savePath = takeOption(rest, "--save");
    const auto grabPath = takeOption(rest, "--grab");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(844, 390));
    // Once the options are taken out, at most one word may remain, the photo. A remaining word
    // with leading dashes is an option nobody took. An empty `size` means that --size could not be
    // read.
    if (!size || rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith("--")))
        return usageError("photo-effect-view");
    std::optional<QRectF> cropBox;
    if (cropText) {
        const QStringList parts = cropText->split(',');
        if (parts.size() != 4)
            return usageError("photo-effect-view");
        // "10,20,300,200" becomes a box with its corner at x 10, y 20, 300 wide and 200 high.
        cropBox = QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
    }

    // Stays empty without PHOTO, and the wait for the first render below then asks for no render.
    std::optional<gpu::Image> photo;
    if (rest.size() == 1) {
        // Checked before the window is made, so an unreadable path ends with its reason and exit
        // code 1.
        if (const auto why = unreadablePhoto(rest[0])) {
            std::fprintf(stderr, "photo-effect-view: %s\n", qPrintable(*why));
            return 1;
        }
        gpu::PhotoReader reader = gpu::PhotoReader::fromFile(rest[0]);
        reader.setLargestPixels(gpu::kLargestPhotoPixels);
        const auto read = reader.read();
        if (!read) {
            std::fprintf(stderr, "photo-effect-view: the photo could not be read\n");
            return 1;
        }
        // The upright bitmap is what the editor gets, so the --crop box is counted on the photo as
        // it is seen, not as the camera stored it.
        photo = makeRenderImage(gpu::PlatformImage(read->uprightBitmap()));
    }

    EditorLabWindow stage("kiplo-photo-effect-view", *size);
    if (size->width() > size->height())
        MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
    Host host;
    // The photo, the host and the prints are set in the callback and not on the returned pointer,
    // so they are in place when the delayed start makes the panels and renders.
    Kiplo_Photo_EffectView* editor = Kiplo_Photo_EffectView::present([&](Kiplo_Photo_EffectView& screen) {
        screen.originalImage = photo;
        screen.delegate = &host;
        screen.editViewId = "lab";
        if (prints) {
            const DatePrintEffectList dates;
            const FilmOverlayEffectList films;
            const PolaroidEffectList polaroids;
            // The three lists have different types, and a braced list in a range-for needs one
            // element type, hence the casts to the common base. The prints are appended in this
            // order: dates, films, polaroids.
            for (const FrameEffectClassList* list : {static_cast<const FrameEffectClassList*>(&dates),
                                                     static_cast<const FrameEffectClassList*>(&films),
                                                     static_cast<const FrameEffectClassList*>(&polaroids)})
                for (auto& print : list->effects())
                    screen.effectList.push_back(print);
        }
    });
    if (!editor) {
        std::fprintf(stderr, "photo-effect-view: no main window to present on\n");
        return 1;
    }
    // --prints and --size only set the stage and are not counted: with nothing but these, the
    // window stays open for use by hand.
    const bool acts = entry || tapText || valueText || cropBox || savePath || close || grabPath;
    if (!acts)
        return QApplication::exec();

    int status = 0;
    // The delayed start: the panels made and the first render landed.
    if (!waitUntil([&] { return editor->filmFrameControl() && (!photo || host.renders > 0); }, kWaitMs)) {
        std::fprintf(stderr, "photo-effect-view: no first render within %d s\n", kWaitMs / 1000);
        return 1;
    }
    settle(400);
    if (entry) {
        // -1 stands for no match. Case is ignored, so "filter" finds "Filter"; should two tiles
        // share a title, the later one is taken.
        int index = -1;
        const auto& items = editor->menuView()->menuItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->title.compare(*entry, Qt::CaseInsensitive) == 0)
                index = int(i);
        if (index < 0) {
            std::fprintf(stderr, "photo-effect-view: no menu entry \"%s\"\n", qPrintable(*entry));
            return 2;
        }
        editor->menuView()->selectItem(index);
        // Filter, Cinema and Print were made hidden by the start: the tap shows them.
        settle(700);
        const std::optional<int> tap = tapText ? std::optional<int>(tapText->toInt()) : std::nullopt;
        const std::optional<float> value = valueText ? std::optional<float>(valueText->toFloat()) : std::nullopt;
        // The tile's own title is passed, not the word typed, because actInPanel compares
        // case-sensitively: "filter" would match no panel there.
        if (!actInPanel(*editor, items[size_t(index)]->title, tap, value))
            std::fprintf(stderr, "photo-effect-view: the %s panel takes no --tap or --value\n", qPrintable(*entry));
        settle(400);
        waitForRenders(*editor);
    }
    if (cropBox) {
        editor->cropBtnTapped();
        // The crop screen need not exist when cropBtnTapped returns, so its appearance is awaited.
        // Without it the command notes the failure and goes on to the remaining options.
        if (!waitUntil([&] { return editor->cropViewController() != nullptr; }, kWaitMs)) {
            std::fprintf(stderr, "photo-effect-view: no crop screen (no photo?)\n");
            status = 1;
        } else {
            ImageCropView* crop = editor->cropViewController();
            settle(300);
            crop->setCropBox(*cropBox);
            crop->done();
            // The pointer going null marks the end of the crop screen, so `crop` must not be used
            // past this point. The render that follows the cut is awaited next, so that --save and
            // --grab see the cropped photo.
            waitUntil([&] { return editor->cropViewController() == nullptr; }, kWaitMs);
            settle(300);
            waitForRenders(*editor);
        }
    }
    if (savePath) {
        editor->useDefaultSave = false;
        editor->saveButtonTapped();
        // The wait also ends when the editor stops saving without having called the host, so a
        // refused save does not use up the whole limit. The second test then tells the two
        // outcomes apart.
        if (!waitUntil([&] { return host.saved.has_value() || !editor->isSaving(); }, kWaitMs) || !host.saved) {
            std::fprintf(stderr, "photo-effect-view: nothing was saved\n");
            status = 1;
        } else {
            QFile out(*savePath);
            const QByteArray jpeg = host.saved->jpegData(Kiplo_Photo_EffectView::kJpegQuality);
            // An empty encoding stops the chain before the file is opened, which would truncate an
            // existing one. A short write counts as failure.
            const bool written = !jpeg.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(jpeg) == jpeg.size();
            std::printf("%s %s\n", written ? "wrote" : "could not write", qPrintable(*savePath));
            // A good write keeps the earlier status: a 1 from a missing crop screen survives.
            status = written ? status : 1;
        }
        settle(300);
    }
    // Done before --close, while the editor is still on the window.
    if (grabPath && !writeWindow(stage.window, *grabPath))
        status = 1;
    if (close) {
        editor->closeButtonTapped();
        settle(300);
    }
    // Brings out the lines the host prints without flushing, those for a crop and for the close.
    std::fflush(stdout);
    return status;
}

} // namespace kiplo::lab
