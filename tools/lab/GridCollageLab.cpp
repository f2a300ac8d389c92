// kiplo-lab grid-collage: the collage maker over the main window as the camera presents it (the
// window landscape, 844 × 390, or as --size WxH shapes it). The photos go through the picker
// protocol into slots 0, 1, …: a click on the slot, the file typed into the picker's dialog, the
// photo read off the interface thread. Then the options run in the order given, each as a person
// would do it:
//   --layout NAME       a click on the layout's tile in the panel
//   --ratio NAME        a click on the ratio's button (custom:W:H is set on the model)
//   --spacing S         the spacing slider moved to S (0 … 10 in steps of 0.5)
//   --color RRGGBB[AA]  the colour well's dialog taking the colour with OK
//   --custom W:H        the custom ratio button, the wheels turned to W and H (1 … 5), APPLY;
//                       prints "ratio: <name>"; --grab-overlay OUT.png writes the window before APPLY
//   --share             the share button; prints "shared: <path>"
//   --preview           the export preview asked for; prints "preview: <pixel size>" once shown
//   --preview-share     the preview's SHARE; prints "shared: <path>"
//   --grab OUT.png      the window written
//   --close             the close button; prints "closed"
// The command ends once its last option is done; it exits 1 when a photo was not placed or an
// option failed, 2 on bad usage.

#include "lab/GridCollageLab.h"

#include "collage/grid/CollageControlPanel.h"
#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageView.h"
#include "collage/grid/CustomRatioOverlay.h"
#include "collage/grid/GridCollage.h"
#include "collage/grid/PreviewView.h"
#include "lab/CameraPreviewLab.h"
#include "lab/CollageNames.h"
#include "lab/Lab.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/ColorWell.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/WheelPicker.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>

#include <cmath>
#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kStepTimeoutMs = 60000;
constexpr const char* kName = "grid-collage";

// The camera under the collage maker: a landscape-only root, so the window opens landscape.
class CameraStandIn : public QWidget, public LandscapeOnlyScreen {
public:
    CameraStandIn() { setStyleSheet(QStringLiteral("background: black")); }
};

struct Step {
    enum class Kind { layout, ratio, spacing, color, custom, share, preview, previewShare, grab, close };
    Kind kind;
    CollageLayout layout;
    AspectRatio ratio;
    double spacing = 0;
    QColor color;
    int width = 0, height = 0;
    QString path;
};

struct Options {
    QStringList photos;
    std::vector<Step> steps;
    std::optional<QString> grabOverlay;
};

// The value after an option; none when it is last.
std::optional<QString> valueAfter(const QStringList& args, int& i)
{
    if (i + 1 >= args.size())
        return std::nullopt;
    return args[++i];
}

// Nothing when the options are usable; else the exit code (2).
std::optional<int> parse(const QStringList& args, Options& o)
{
    const auto bad = [](const char* why, const QString& value) {
        std::fprintf(stderr, "%s: %s %s\n", kName, why, qPrintable(value));
        return usageError(kName);
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        Step step{};
        using K = Step::Kind;
        if (!arg.startsWith(QStringLiteral("--"))) {
            o.photos << arg;
            continue;
        }
        const bool takesValue = arg == "--layout" || arg == "--ratio" || arg == "--spacing" || arg == "--color"
                             || arg == "--custom" || arg == "--grab" || arg == "--grab-overlay";
        std::optional<QString> value;
        if (takesValue && !(value = valueAfter(args, i)))
            return bad("a value is missing after", arg);
        if (arg == "--layout") {
            const auto layout = layoutNamed(*value);
            if (!layout)
                return bad("no layout (horizontal2 … grid3x3):", *value);
            step = {K::layout, *layout};
        } else if (arg == "--ratio") {
            const auto ratio = ratioNamed(*value);
            if (!ratio)
                return bad("no ratio (square, portrait, landscape, instagram, wide, custom:W:H):", *value);
            step.kind = K::ratio;
            step.ratio = *ratio;
        } else if (arg == "--spacing") {
            bool ok = false;
            const double s = value->toDouble(&ok);
            if (!ok || !(s >= 0 && s <= CollageViewModel::kMaxSpacing) || std::fmod(s * 2, 1) != 0)
                return bad("the spacing is 0 … 10 in steps of 0.5, not", *value);
            step.kind = K::spacing;
            step.spacing = s;
        } else if (arg == "--color") {
            const auto color = colorNamed(*value);
            if (!color)
                return bad("the colour is RRGGBB or RRGGBBAA in hexadecimal, not", *value);
            step.kind = K::color;
            step.color = *color;
        } else if (arg == "--custom") {
            const QStringList parts = value->split(u':');
            bool okW = false, okH = false;
            const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0, h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
            const auto wheel = [](int n) { return n >= CustomRatioOverlay::kSmallest && n <= CustomRatioOverlay::kLargest; };
            if (!okW || !okH || !wheel(w) || !wheel(h))
                return bad("the custom ratio is W:H with whole numbers 1 … 5, not", *value);
            step.kind = K::custom;
            step.width = w;
            step.height = h;
        } else if (arg == "--grab") {
            step.kind = K::grab;
            step.path = *value;
        } else if (arg == "--grab-overlay") {
            o.grabOverlay = *value;
            continue;
        } else if (arg == "--share") {
            step.kind = K::share;
        } else if (arg == "--preview") {
            step.kind = K::preview;
        } else if (arg == "--preview-share") {
            step.kind = K::previewShare;
        } else if (arg == "--close") {
            step.kind = K::close;
        } else {
            return usageError(kName);
        }
        o.steps.push_back(step);
    }
    return std::nullopt;
}

void flushed(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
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
                ++shared_;
                flushed("shared: " + path);
            },
            [this, &navigator] {
                navigator.dismiss(view_.data());
                closed_ = true;
                flushed(QStringLiteral("closed"));
            });
        navigator.present(view_, QStringLiteral("CollageView"));
        waitUntil([this] { return view_->isVisible(); }, 2000);
        GridCollage& grid = *view_->content();
        settle(50);

        bool ok = true;
        for (int i = 0; i < int(options_.photos.size()); ++i)
            ok = place(grid, i, options_.photos[i]) && ok;
        for (const Step& step : options_.steps)
            ok = perform(step) && ok;
        return ok ? 0 : 1;
    }

private:
    GridCollage& grid() const { return *view_->content(); }
    CollageControlPanel& panel() const { return *grid().controlPanel(); }

    void click(QWidget& target) { clickThroughWindow(window_, target); }

    bool failed(const QString& why)
    {
        std::fprintf(stderr, "%s: %s\n", kName, qPrintable(why));
        return false;
    }

    bool perform(const Step& step)
    {
        if (!view_ && step.kind != Step::Kind::grab)
            return failed(QStringLiteral("the collage screen has closed"));
        using K = Step::Kind;
        switch (step.kind) {
        case K::layout: return layout(step.layout);
        case K::ratio: return ratio(step.ratio);
        case K::spacing: return spacing(step.spacing);
        case K::color: return color(step.color);
        case K::custom: return custom(step.width, step.height);
        case K::share: return share();
        case K::preview: return preview();
        case K::previewShare: return previewShare();
        case K::grab: return grab(step.path);
        case K::close: return close();
        }
        return false;
    }

    // A click on `slot`, `path` chosen in the picker, and the wait for the pick's end.
    bool place(GridCollage& grid, int slot, const QString& path)
    {
        const std::vector<QRectF> frames = grid.layoutView()->slotFrames();
        if (slot >= int(frames.size())) {
            std::fprintf(stderr, "%s: the layout has %d slots; %s is left out\n", kName, int(frames.size()), qPrintable(path));
            return true;
        }
        const QPointF at = grid.layoutView()->mapTo(&window_, frames[size_t(slot)].center());
        sendMouse(window_, QEvent::MouseButtonPress, at);
        sendMouse(window_, QEvent::MouseButtonRelease, at);
        QPointer<QFileDialog> dialog = grid.picker();
        if (!dialog)
            return failed(QStringLiteral("slot %1 opened no picker").arg(slot));
        // Typed into its file name field, as a person would (a field with the focus takes no
        // selection made from outside).
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).absoluteFilePath());
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog && dialog->isVisible()) {
            dialog->reject();
            return failed("the picker would not take " + path);
        }
        waitUntil([&grid] { return !grid.isLoadingPick(); }, kStepTimeoutMs);
        const auto items = grid.viewModel().collageItems.value();
        if (size_t(slot) >= items.size() || !items[size_t(slot)].image)
            return failed(QStringLiteral("%1 was not placed in slot %2").arg(path).arg(slot));
        return true;
    }

    bool layout(CollageLayout layout)
    {
        QWidget* tile = panel().layoutTile(layout);
        panel().layoutChooser()->ensureWidgetVisible(tile);
        settle(50);
        click(*tile);
        settle(400); // the slots' spring
        return grid().viewModel().selectedLayout.value() == layout
                   || failed(QStringLiteral("the tile did not select ") + QString::fromUtf8(layout.displayName()));
    }

    bool ratio(const AspectRatio& ratio)
    {
        if (ratio.isCustom())
            grid().viewModel().selectedAspectRatio = ratio;
        else
            click(*panel().ratioButton(ratio));
        settle(300);
        return grid().viewModel().selectedAspectRatio.value() == ratio || failed(QStringLiteral("the ratio was not selected"));
    }

    bool spacing(double spacing)
    {
        panel().spacingSlider()->setValue(int(std::lround(spacing / CollageControlPanel::kSpacingStep)));
        settle(50);
        return grid().viewModel().configuration.value().spacing == spacing || failed(QStringLiteral("the spacing did not change"));
    }

    bool color(const QColor& color)
    {
        click(*panel().colorWell());
        QColorDialog* dialog = panel().colorWell()->dialog();
        dialog->setCurrentColor(color);
        dialog->accept();
        settle(50);
        return grid().viewModel().configuration.value().backgroundColor == color
               || failed(QStringLiteral("the colour was not taken"));
    }

    bool custom(int width, int height)
    {
        click(*panel().customRatioButton());
        CustomRatioOverlay* overlay = grid().customRatioOverlay();
        if (!overlay)
            return failed(QStringLiteral("the custom ratio button opened no overlay"));
        overlay->widthWheel()->select(width - 1);
        overlay->heightWheel()->select(height - 1);
        settle(700); // the overlay's entry and the wheels' turns
        if (options_.grabOverlay)
            writeWindow(window_, *options_.grabOverlay);
        click(*overlay->applyButton());
        waitUntil([this] { return !grid().customRatioOverlay(); }, kStepTimeoutMs);
        const AspectRatio selected = grid().viewModel().selectedAspectRatio.value();
        flushed("ratio: " + QString::fromStdString(selected.displayName()));
        return selected == AspectRatio::custom(width, height) || failed(QStringLiteral("the custom ratio was not applied"));
    }

    bool share()
    {
        if (!grid().shareButton()->isEnabled())
            return failed(QStringLiteral("share is off (no photo in the collage)"));
        const int before = shared_;
        click(*grid().shareButton());
        CollageViewModel& model = grid().viewModel();
        waitUntil([&model] { return !model.isSharing.value(); }, kStepTimeoutMs);
        return shared_ > before || failed(QStringLiteral("nothing was shared"));
    }

    bool preview()
    {
        grid().shouldGeneratePreview = true;
        waitUntil([this] { return grid().previewView() || !grid().shouldGeneratePreview.value(); }, kStepTimeoutMs);
        PreviewView* preview = grid().previewView();
        if (!preview)
            return failed(QStringLiteral("no preview was shown"));
        settle(100);
        flushed("preview: " + preview->pixelSizeText());
        return true;
    }

    bool previewShare()
    {
        PreviewView* preview = grid().previewView();
        if (!preview)
            return failed(QStringLiteral("no preview is open"));
        const int before = shared_;
        click(*preview->shareButton());
        waitUntil([this, before] { return shared_ > before || !grid().previewView() || !grid().previewView()->isSaving(); },
                  kStepTimeoutMs);
        waitUntil([this] { return !grid().previewView(); }, 1000);
        return shared_ > before || failed(QStringLiteral("the preview shared nothing"));
    }

    bool grab(const QString& path)
    {
        bool ready = true;
        if (view_) {
            CollageLayoutView* canvas = grid().layoutView();
            ready = waitUntil([canvas] { return canvas->displayCopiesReady(); }, kStepTimeoutMs);
        }
        settle(150);
        return writeWindow(window_, path) && ready;
    }

    bool close()
    {
        click(*grid().closeButton());
        waitUntil([this] { return closed_ && !view_; }, kStepTimeoutMs);
        return closed_ || failed(QStringLiteral("the screen did not close"));
    }

    MainWindow& window_;
    const Options& options_;
    QPointer<CollageView> view_;
    int shared_ = 0;
    bool closed_ = false;
};

} // namespace

KIPLO_LAB_COMMAND(gridCollage, "grid-collage",
                  "[PHOTO…] [--size WxH] [--layout NAME] [--ratio NAME|custom:W:H] [--spacing S] [--color RRGGBB[AA]] "
                  "[--custom W:H] [--grab-overlay OUT.png] [--share] [--preview] [--preview-share] [--grab OUT.png] "
                  "[--close]",
                  "the grid collage screen over the main window as the camera presents it: photos picked into slots "
                  "0, 1, …, then the options in their order (\"shared: <path>\", \"ratio: <name>\", \"preview: <size>\", "
                  "\"closed\")")
{
    return gridCollage(args);
}

int gridCollage(const QStringList& args)
{
    QStringList rest = args;
    const std::optional<QSize> size =
        takeSizeOption(rest, QSize(MainWindow::landscapeWidth, MainWindow::landscapeHeight));
    if (!size) {
        std::fprintf(stderr, "%s: the window's size is WxH\n", kName);
        return usageError(kName);
    }
    Options options;
    if (const auto usage = parse(rest, options))
        return *usage;
    MainWindow window;
    window.setRootScreen(new CameraStandIn);
    window.resize(*size); // the person's shape for the window
    window.show();
    waitUntil([&window] { return window.isVisible(); }, 2000);
    return GridCollageRun(window, options).run();
}

} // namespace kiplo::lab
