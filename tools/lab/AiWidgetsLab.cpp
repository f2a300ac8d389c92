// kiplo-lab ai-widgets: the AI screens' shared widgets on one page, or one of them alone, live or
// on a manual clock (--at SECONDS past the page's appearance), optionally grabbed.

#include "lab/AiWidgetsLab.h"

#include "ai/screens/frame/AiFeatureScreen.h"
#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "ai/screens/widgets/AiEditImagePreview.h"
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ShareActivity.h"
#include "ai/screens/widgets/ToastModifier.h"
#include "lab/CameraPreviewLab.h"
#include "lab/Lab.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "resources/LensTestImageNames.h"
#include "ui/controls/BoundSheet.h"

#include <QApplication>
#include <QPalette>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace kiplo::lab {

namespace {

// Every picture made here is 1200x900, so the before and after pictures differ in colour alone and
// line up exactly when compared.
gpu::PlatformImage solid(const QColor& colour)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(colour);
    return gpu::PlatformImage(image);
}

// Shared by the failure view on the full page, whose height follows from how this text wraps, and
// by the failure sheet.
QString longFailure()
{
    return QStringLiteral("The service could not finish the conversion: the request timed out after 120 seconds "
                          "while the image was being processed. Check the connection and try again; if it keeps "
                          "failing, try a smaller photo.");
}

std::optional<gpu::PlatformImage> wellPhoto()
{
    const QImage image = Bundle::image(QString::fromUtf8(resources::kLensTestImageNames[0].data()));
    // A bundled image that cannot be loaded comes back null; the blue after picture then stands
    // in, so the second well is filled either way.
    return image.isNull() ? std::optional(afterPicture()) : std::optional(gpu::PlatformImage(image));
}

Binding<std::optional<gpu::PlatformImage>> bind(Published<std::optional<gpu::PlatformImage>>& p)
{
    return Binding<std::optional<gpu::PlatformImage>>::of(p);
}

// The two wells differ only in the photo they are bound to. Both drive the same showImagePicker
// flag, so the page cannot tell which of them was clicked.
void addWells(AiWidgetsPage& page, QWidget* window, QPoint at)
{
    auto* empty = new AiEditImagePreview(bind(page.emptyWell), std::nullopt, Binding<bool>::of(page.showImagePicker), window);
    empty->move(at);
    auto* full = new AiEditImagePreview(bind(page.photoWell), std::nullopt, Binding<bool>::of(page.showImagePicker), window);
    full->move(at + QPoint(0, 170));
}

void addButtons(QWidget* window, QPoint at)
{
    // The inner lambda keeps the pointer and not the text, so only string literals or other text
    // that outlives the buttons may be passed.
    auto say = [](const char* what) { return [what] { std::printf("ai-widgets: %s\n", what); }; };
    auto* enabled = new ResultViewButtonGroup(say("save"), say("share"), false, nullptr, false, window);
    enabled->move(at);
    auto* disabled = new ResultViewButtonGroup(say("save"), say("share"), false, nullptr, true, window);
    disabled->move(at + QPoint(0, 102));
    auto* back = new BackButton(say("back"), false, window);
    back->move(at + QPoint(0, 204));
}

} // namespace

// There is no name for the full page: it is what the command shows when --show is left out. An
// unknown name gives nothing, which becomes a usage error.
std::optional<AiWidget> aiWidgetNamed(const QString& name)
{
    if (name == "toast")
        return AiWidget::toast;
    if (name == "well")
        return AiWidget::well;
    if (name == "buttons")
        return AiWidget::buttons;
    if (name == "failure")
        return AiWidget::failure;
    if (name == "before-after")
        return AiWidget::beforeAfter;
    if (name == "share")
        return AiWidget::share;
    return std::nullopt;
}

gpu::PlatformImage beforePicture() { return solid(QColor(200, 40, 40)); }
gpu::PlatformImage afterPicture() { return solid(QColor(40, 60, 200)); }

// Builds the page without showing it. The toast, the failure sheet and the share sheet are raised
// later by appeared(), once the window is up. Callbacks hold the page by raw pointer, which stays
// valid when the unique_ptr is handed to the caller but not after the page is destroyed.
std::unique_ptr<AiWidgetsPage> makeAiWidgetsPage(AiWidget show)
{
    auto page = std::make_unique<AiWidgetsPage>();
    page->photoWell = wellPhoto();
    page->window = std::make_unique<QWidget>();
    QWidget* window = page->window.get();
    window->setWindowTitle(QStringLiteral("ai-widgets"));
    window->setAutoFillBackground(true);
    window->setPalette(QPalette(QColor(128, 128, 128)));
    window->resize(kAiWidgetsPage);
    // Attached whatever is shown, since both the TOAST button on the full page and the toast page
    // only set the flag it is bound to.
    page->toast = ToastModifier::attach(window, Binding<bool>::of(page->showToast), Bundle::localizedString("Saved"),
                                        QStringLiteral("checkmark.circle.fill"), 2.0);
    switch (show) {
    case AiWidget::all: {
        addWells(*page, window, {20, 20});
        addButtons(window, {190, 20});
        auto* toastButton = new ResultButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("TOAST"), Qt::white,
                                             [p = page.get()] { p->showToast = true; }, false, window);
        toastButton->move(190, 300);
        auto* failure = new ConversionFailureView(longFailure(), window);
        // The height is asked for at the same width of 220 that the view is given, so the wrapped
        // text fits.
        failure->setGeometry(350, 20, 220, failure->heightForWidth(220));
        page->beforeAfter = new AiEdit_BeforeAfterView(beforePicture(), afterPicture(), window);
        page->beforeAfter->setGeometry(590, 20, 234, 176);
        break;
    }
    case AiWidget::well:
        addWells(*page, window, {352, 20});
        break;
    case AiWidget::buttons:
        addButtons(window, {352, 40});
        break;
    case AiWidget::beforeAfter:
        page->beforeAfter = new AiEdit_BeforeAfterView(beforePicture(), afterPicture(), window);
        // On the 844x390 page this leaves 804x350, a margin of 20 on every side.
        page->beforeAfter->setGeometry(QRect(QPoint(0, 0), kAiWidgetsPage).adjusted(20, 20, -20, -20));
        break;
    case AiWidget::share: {
        auto* share = new ShareButton([p = page.get()] { p->showShare = true; }, false, window);
        share->move((kAiWidgetsPage.width() - share->width()) / 2, 40);
        break;
    }
    // These two have nothing to lay out; the page stays plain grey until appeared() raises them.
    case AiWidget::toast:
    case AiWidget::failure:
        break;
    }
    page->subscriptions.push_back(page->showShare.subscribeDropFirst([p = page.get()](bool open) {
        // Closing sets the flag to false and comes through here as well. While a sheet is up, a
        // further request is ignored, so there is one sheet at a time.
        if (!open || p->shareSheet)
            return;
        p->shareSheet = ai::presentShareSheet(p->window.get(), {afterPicture()}, [p](ShareSheet::Outcome, const QString&) {
            // The pointer is cleared before the flag, so that by the time showShare changes the
            // page is ready for another sheet. A pointer left set would block every later opening.
            p->shareSheet = nullptr;
            p->showShare = false;
        });
    }));
    return page;
}

// Must run after the window is shown, as its moment is the zero that --at counts from. The
// remaining widgets are already on the page and need no start.
void appeared(AiWidgetsPage& page, AiWidget show)
{
    switch (show) {
    case AiWidget::toast:
        page.showToast = true;
        break;
    case AiWidget::failure:
        page.failureSheet = BoundSheet::present(page.window.get(), Binding<bool>::of(page.showFailure),
                                                new ConversionFailureView(longFailure()));
        break;
    case AiWidget::share:
        // Sets the same flag as the SHARE button, so the sheet opens through the subscription made
        // in makeAiWidgetsPage().
        page.showShare = true;
        break;
    default:
        break;
    }
}

KIPLO_LAB_COMMAND(aiWidgets, "ai-widgets", "[--show toast|well|buttons|failure|before-after|share] [--at SECONDS] [--grab OUT.png]",
                  "the AI screens' shared widgets on an 844 x 390 grey page (or one alone); --at runs a manual clock that "
                  "many seconds past the page's appearance; --grab writes the window and exits")
{
    QStringList rest = args;
    const auto showName = takeOption(rest, "--show");
    const auto atText = takeOption(rest, "--at");
    const auto grabPath = takeOption(rest, "--grab");
    if (!rest.isEmpty())
        return usageError("ai-widgets");
    AiWidget show = AiWidget::all;
    if (showName) {
        const auto named = aiWidgetNamed(*showName);
        if (!named)
            return usageError("ai-widgets");
        show = *named;
    }
    std::optional<double> at;
    if (atText) {
        bool ok = false;
        at = atText->toDouble(&ok);
        // Text such as "inf" or "nan" converts without an error, so finiteness is tested
        // separately. Zero is allowed and shows the very moment of appearance.
        if (!ok || !std::isfinite(*at) || *at < 0)
            return usageError("ai-widgets");
    }
    std::shared_ptr<ManualScheduler> clock;
    if (at) {
        clock = std::make_shared<ManualScheduler>();
        // Installed before the page is built, so nothing on the page is scheduled on the live
        // clock first.
        MainQueue::setScheduler(clock);
    }

    auto page = makeAiWidgetsPage(show);
    page->window->show();
    // Waits for the window to be exposed before the widgets are started. Running out of time is
    // not an error; the command goes on.
    waitUntil([&] { return page->window->windowHandle() && page->window->windowHandle()->isExposed(); }, 5000);
    appeared(*page, show);
    // Advanced only after appeared(), so the seconds count from there: --at 1 stops halfway
    // through the 2.0 seconds given to the toast.
    if (clock)
        clock->advance(*at);
    int code = 0;
    if (grabPath) {
        // On the live clock the widgets need real time to settle. The manual clock already stands
        // at the wanted moment, and waiting would add nothing.
        if (!clock)
            settle(600);
        code = writeWindow(*page->window, *grabPath, "ai-widgets") ? 0 : 1;
    } else {
        code = QApplication::exec();
    }
    // The page goes while the manual clock is still installed, so its widgets are torn down under
    // the scheduler they were built with.
    page.reset();
    if (clock)
        MainQueue::setScheduler(nullptr);
    return code;
}

QWidget* openFeatureScreenThroughTile(QWidget& window, AiEdit_NavigateView& hub, const std::string& viewType,
                                      int timeoutMs)
{
    // The first tile with this view type is clicked. If none has it, nothing is clicked, and the
    // checks below report the failure unless a feature is already open.
    for (FeatureButtonCompact* tile : hub.tiles())
        if (tile->feature().viewType == viewType) {
            clickThroughWindow(window, *tile);
            break;
        }
    QWidget* screen = hub.featureScreen();
    // The screen exists before it is fully faded in, so callers get it only at full opacity, when
    // its controls can be clicked.
    if (!screen || !waitUntil([&] { return hub.featureOpacity() >= 1.0; }, timeoutMs)) {
        std::fprintf(stderr, "kiplo-lab: the feature did not open\n");
        return nullptr;
    }
    return screen;
}

ai::AiFeatureScreen* openFeatureThroughTile(QWidget& window, AiEdit_NavigateView& hub, const std::string& viewType,
                                            int timeoutMs)
{
    auto* screen = qobject_cast<ai::AiFeatureScreen*>(openFeatureScreenThroughTile(window, hub, viewType, timeoutMs));
    // A screen of another type gives null here. The action button may be created after the screen
    // opens, so it is waited for; callers can then use actionButton() without a null test at the
    // start.
    if (!screen || !waitUntil([&] { return screen->actionButton() != nullptr; }, timeoutMs)) {
        std::fprintf(stderr, "kiplo-lab: the feature did not open\n");
        return nullptr;
    }
    return screen;
}

} // namespace kiplo::lab
