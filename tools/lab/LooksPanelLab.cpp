// kiplo-lab looks-panel: one of the photo and video editors' slide-in panels beside a photo that
// the panel's own step renders again (on a worker, as the editors' render worker does) after each
// call the panel makes to its host; the host calls are printed. The video panels open in the
// popup column over the photo (a click beside it closes it) and drive a frame processor whose
// table, look, halation, grain and cinema pass render the photo after each change. It runs in a
// home of its own. --tap N taps item N (edit: control N; video-effect: "Preset", then tile N),
// --value V releases the ruler on the row holding V (effect: Grain); with any option the command
// ends once done: the rendered photo written to --out, the window to --grab, and the panels'
// stored settings printed.

#include "effectview/controls/FilterView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/controls/Kiplo_FilmFrame_Control.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditorEffectControlView.h"
#include "effectview/video/VideoEditorFilterView.h"
#include "effectview/video/VideoEditorPopupView.h"
#include "platform/ui/Navigator.h"
#include "engine/KiploPhotoEditViewModel.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/FittedPhotoView.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/Bundle.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace kiplo::lab {

namespace {

// Builds the one panel named on the command line and wires it to closures: step renders the photo
// with the panel's settings, tap and release stand in for a person's picks, and render puts step's
// result in the picture. Panels with a delegate reach render through Host::told; for the video
// kinds, tap and release call told themselves. After a first render the command either stays open
// for use or plays its options in a fixed order: tap, value, output files, stored settings.
constexpr QSize kWindow(760, 560);
// Leaves 760 - 260 = 500 pixels for the photo beside the panel.
constexpr int kPanelWidth = 260;

// Prints every host call and asks for a render.
struct Host : KiploEffectControlView_Delegate,
              FilterViewDelegate,
              Kiplo_CinemaEffectCellectViewDelegate,
              Kiplo_FilmFrame_Control_delegate,
              Kiplo_OverlaySelectViewDelegate,
              Kiplo_PhotoEditControlDelegate {
    // Empty until the panel is wired up, so a call that arrives while the panel is being built is
    // printed but renders nothing.
    std::function<void()> render;
    // Set for the print panel only, whose callback carries no index of its own.
    std::function<int()> printIndex;
    void told(const std::string& call)
    {
        std::printf("%s\n", call.c_str());
        // Flushed before the render, so a reader of piped output sees the call ahead of the work
        // it causes.
        std::fflush(stdout);
        if (render)
            render();
    }
    void effectChanged() override { told("effectChanged"); }
    void filterChanged() override { told("filterChanged"); }
    void cinemaEffectDidChange() override { told("cinemaEffectDidChange"); }
    void framePresetChanged() override { told("framePresetChanged " + std::to_string(printIndex ? printIndex() : 0)); }
    void overlayChanged() override { told("overlayChanged"); }
    // Goes round told, because closing a panel asks for no new render.
    void controlClosed() override { std::printf("controlClosed\n"); }
    void imageEdited() override { told("imageEdited"); }
};

} // namespace

// Returns 2 for an unknown panel and 1 for an unreadable photo or an output that could not be
// written. An option the panel has no use for is reported on stderr but leaves the status at 0.
KIPLO_LAB_COMMAND(looksPanel, "looks-panel",
                  "filter|cinema|effect|edit|edit-video|print|overlay|video-filter|video-effect [PHOTO] [--tap N] [--value V] [--out OUT.png] "
                  "[--grab OUT.png]",
                  "one of the editors' slide-in panels beside a photo its own step renders again after every change")
{
    // Each takeOption removes its option from rest, so what remains is the panel's name and at
    // most one photo.
    QStringList rest = args;
    const auto tapText = takeOption(rest, "--tap");
    const auto valueText = takeOption(rest, "--value");
    const auto outPath = takeOption(rest, "--out");
    const auto grabPath = takeOption(rest, "--grab");
    if (rest.isEmpty() || rest.size() > 2)
        return usageError("looks-panel");
    const QString kind = rest[0];
    static const QStringList kinds{"filter", "cinema", "effect", "edit", "edit-video",
                                   "print", "overlay", "video-filter", "video-effect"};
    if (!kinds.contains(kind)) {
        std::fprintf(stderr, "looks-panel: no panel \"%s\" (one of %s)\n", qPrintable(kind), qPrintable(kinds.join(", ")));
        return 2;
    }
    // Set up before any panel or saved effect is read, so their stored values come from this home.
    // It is declared before the window and therefore destroyed after it.
    TemporaryHome home;

    if (rest.size() == 2) {
        if (const auto why = unreadablePhoto(rest[1])) {
            std::fprintf(stderr, "looks-panel: %s\n", qPrintable(*why));
            return 1;
        }
    }
    QImage source = rest.size() == 2 ? QImage(rest[1]) : Bundle::image("RT_Leica.png");
    // Fits the photo in a 1200 x 1200 square, enlarging small ones too: 4000 x 3000 becomes 1200 x
    // 900, and 600 x 400 becomes 1200 x 800.
    source = source.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Each render starts again from this unedited image, so a new setting replaces the last one
    // instead of adding to it.
    const gpu::Image photo = gpu::Image::fromQImage(source, true);

    QWidget window;
    window.setWindowTitle("Kiplo — looks panel");
    window.resize(kWindow);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    auto* picture = new FittedPhotoView(&window);
    picture->setGeometry(0, 0, kWindow.width() - kPanelWidth, kWindow.height());
    const QRect frame(kWindow.width() - kPanelWidth, 0, kPanelWidth, kWindow.height());

    Host host;
    // Set by the branch of the chosen kind; it runs on a worker unless onMain is set.
    std::function<gpu::Image(const gpu::Image&)> step;
    // Stays null for the video kinds, which the popup view presents.
    SlideInPanel* panel = nullptr;
    Navigator navigator(&window);
    KiploRND_VideoProcessor processor;
    bool onMain = false; // the video panels change the processor on the interface thread
    // tap stays empty for the effect panel and release for the print panel, so both are tested
    // before they are called.
    std::function<void(int)> tap;
    std::function<void(float)> release;
    if (kind == "filter") {
        auto* p = FilterView::addToView(&window, frame);
        p->delegate.set(&host);
        step = [p](const gpu::Image& in) { return p->applyFilter(in); };
        tap = [p](int n) { p->didSelectItem(*p->pagerView(), n); };
        release = [p](float v) { p->sliderView()->scrollToValue(v); };
        panel = p;
    } else if (kind == "cinema") {
        auto* p = Kiplo_CinemaEffectCellectView::addToView(&window, frame);
        p->delegate.set(&host);
        step = [p](const gpu::Image& in) { return p->applyCinema(in); };
        tap = [p](int n) { p->didSelectItem(*p->pagerView(), n); };
        release = [p](float v) { p->sliderView()->scrollToValue(v); };
        panel = p;
    } else if (kind == "edit" || kind == "edit-video") {
        // This panel is given its host while it is added, not through a delegate set afterwards.
        // The two edit kinds differ only in the flag passed here.
        auto* p = Kiplo_EditControl::addToView(&window, &host, kind == "edit-video", frame);
        step = [p](const gpu::Image& in) { return p->editControlRender.render(in); };
        tap = [p](int n) { p->controlListView()->selectControl(n); };
        // The ruler's range depends on the selected control, so it is set before the value is
        // reported. As --tap is played before --value, the range is that of the control just
        // tapped.
        release = [p](float v) {
            if (const auto control = p->controlListView()->selectedControl)
                p->sliderView()->setSliderRange(v, control->minValue, 1, 0.05f);
            p->sliderValueChanged(v);
        };
        panel = p;
    } else if (kind == "print") {
        PrintEffectList prints;
        // Each effect is moved out of the returned list into a shared pointer, the form the
        // panel's list holds.
        for (auto& print : KiploPhotoEditViewModel::allPrintEffects())
            prints.push_back(std::shared_ptr<BasicEffectClass>(std::move(print)));
        auto* p = Kiplo_FilmFrame_Control::addToView(&window, std::move(prints), frame);
        p->delegate.set(&host);
        host.printIndex = [p] { return p->selectedIndex(); };
        // The time is taken at each render, so the image for --out may be rendered with a later
        // one than the picture on show.
        step = [p](const gpu::Image& in) { return p->applyPrint(in, QDateTime::currentDateTime()); };
        tap = [p](int n) { p->didSelectItem(*p->pagerView(), n); };
        panel = p;
    } else if (kind == "effect") {
        auto* p = KiploEffectControlView::addToView(&window, frame);
        p->delegate.set(&host);
        step = [p](const gpu::Image& in) { return p->applyEffect(in); };
        release = [p](float v) { p->slider1()->scrollToValue(v); };
        panel = p;
    } else if (kind == "video-filter" || kind == "video-effect") {
        picture->setGeometry(window.rect());
        onMain = true;
        // The order matters, as each pass works on the output of the one before: table, look,
        // halation, grain, and the cinema pass last. With no table and no effector the photo goes
        // straight to halation.
        step = [&processor](const gpu::Image& in) {
            gpu::Image out = in;
            if (processor.lutFilter.hasTable()) {
                processor.lutFilter.inputImage = in;
                out = processor.lutFilter.outputImage();
            }
            if (processor.effector)
                out = processor.effector->apply(out, 1);
            out = processor.applyGrain(processor.applyHalation(out));
            return processor.applyVintage(out);
        };
        // Done for both video kinds, so the filter panel also shows its table together with the
        // stored look.
        processor.loadSettings(VideoEditorEffectControlView::savedEffector());
        if (kind == "video-filter") {
            auto* p = new VideoEditorFilterView;
            p->targetVideoProcessor = &processor;
            // No delegate is set on the video panels, so the host is told by hand; without that
            // call nothing would be printed or rendered.
            tap = [p, &host](int n) {
                p->didSelectItem(n);
                host.told("filterChanged");
            };
            release = [p, &host](float v) {
                // As a pick on the ruler: stored under its key, then told.
                UserDefaults::standard().set(p->adjustSlider()->saveKey, Value(v));
                // Takes no argument, so the value has to be stored under saveKey by now for the
                // ruler to pick it up.
                p->adjustSlider()->loadSliderValue();
                p->sliderValueChanged(v);
                host.told("filterChanged");
            };
            VideoEditorPopupView::present(navigator, p);
        } else {
            auto* p = new VideoEditorEffectControlView;
            p->targetVideoProcessor = &processor;
            tap = [p, &host](int n) {
                p->presetButtonTapped();
                // The tiles come up after the button is tapped; the pause gives them time before
                // one is picked.
                settle(300);
                p->presetSelectView()->didSelectItem(n);
                host.told("presetChanged");
            };
            release = [p, &host](float v) {
                UserDefaults::standard().set(p->slider(1)->saveKey, Value(v));
                p->slider(1)->loadSliderValue();
                p->sliderValueChanged(v);
                host.told("effectChanged");
            };
            VideoEditorPopupView::present(navigator, p);
        }
    } else {
        // The name was checked against kinds above, so only overlay is left here.
        auto* p = Kiplo_OverlaySelectView::addToView(&window, frame);
        p->delegate.set(&host);
        step = [p](const gpu::Image& in) { return p->applyOverlay(in); };
        tap = [p](int n) { p->chooseTexture(n); };
        release = [p](float v) { p->sliderView()->scrollToValue(v); };
        panel = p;
    }

    // One render at a time on a worker; a change meanwhile renders once more after it.
    int renders = 0;
    // running is true from the start of a worker render until its result is shown; again records
    // that a change came in between.
    bool running = false, again = false;
    std::function<void()> render = [&] {
        // Rendered in place: running is never set for the video kinds, so the final wait passes at
        // once for them.
        if (onMain) {
            if (const auto shown = Kiplo_GpuContextHelper::shared().uiImage(step(photo)))
                picture->setImage(shown->uprightBitmap());
            ++renders;
            return;
        }
        if (running) {
            // Changes during a render fold into one: five calls while it runs lead to one further
            // render, not five.
            again = true;
            return;
        }
        running = true;
        runOnWorker(
            &window, [&step, &photo] { return step(photo); },
            [&](gpu::Image result) {
                if (const auto shown = Kiplo_GpuContextHelper::shared().uiImage(result))
                    picture->setImage(shown->uprightBitmap());
                ++renders;
                // Has to be cleared before render is called again, or that call would only set
                // again and start nothing.
                running = false;
                // Cleared as it is read, so a change during the next render can set it anew.
                if (std::exchange(again, false))
                    render();
            });
    };
    // The copy works on the same flags and counter, since the closure holds them by reference.
    host.render = render;
    render();
    if (panel && kind != "edit" && kind != "edit-video")
        panel->showAnimated();
    window.show();
    // Without options the window is left to a person, and the steps below, with their printing,
    // are not reached.
    if (!tapText && !valueText && !outPath && !grabPath)
        return QApplication::exec();

    settle(700); // the panel slid in, its strip or grid brought to the stored item
    // Text that is not a number reads as 0 and so taps item 0.
    if (tapText) {
        if (tap)
            tap(tapText->toInt());
        else
            std::fprintf(stderr, "the %s panel has nothing to tap\n", qPrintable(kind));
    }
    if (valueText) {
        if (release) {
            // Lets the effects of a tap on the ruler settle before a value is released on it.
            settle(400);
            release(valueText->toFloat());
        } else {
            std::fprintf(stderr, "the %s panel has no ruler\n", qPrintable(kind));
        }
    }
    // The pause comes before the wait because running is still false while a late change has yet
    // to ask for its render.
    settle(900);
    const bool done = waitUntil([&] { return !running; }, 10000);
    std::printf("%s panel: %d renders%s\n", qPrintable(kind), renders, done ? "" : " (a render still running)");
    int status = 0;
    if (outPath) {
        // Renders afresh on this thread instead of saving the picture on show, so the file holds
        // the settings as they now stand.
        const auto shown = Kiplo_GpuContextHelper::shared().uiImage(step(photo));
        const bool saved = shown && shown->uprightBitmap().save(*outPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*outPath));
        status = saved ? status : 1;
    }
    if (grabPath && !writeWindow(window, *grabPath))
        status = 1;
    // A failure here is reported without changing the status; the values in memory are still
    // listed.
    if (!UserDefaults::standard().synchronize())
        std::fprintf(stderr, "the settings could not be written\n");
    for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation())
        if (key.find("Kiplo_") != std::string::npos || key.rfind("VideoEditKey_", 0) == 0)
            std::printf("%s = %s\n", key.c_str(), value.describe().c_str());
    return status;
}

} // namespace kiplo::lab
