// kiplo-lab editor-controls: one of each shared editor control in a window, in a home of its
// own, each report printed as "report <control> <value>". --orientation N lets the device rest in
// orientation N (0–6; the desktop rests in landscape left, 3); --rows prints the rows of the
// rulers and the picker and exits; --grab writes the window once it has settled.

#include "lab/EditorControls.h"

#include "effects/classic/RecipeInfoListView.h"
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/controls/Kiplo_PhotoEdit_Slider.h"
#include "gpu/Filters.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"
#include "platform/UserDefaults.h"
#include "ui/controls/CommonButton.h"
#include "ui/controls/CustomPicker.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/controls/FilmRoll_ScrollView.h"
#include "ui/controls/FilterOpacitySlider.h"
#include "ui/controls/PresetImagePreview.h"
#include "ui/controls/RulerValues.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

namespace kiplo {

namespace {

// Shows the shared editor controls in one window and prints what they report, so that their
// behaviour can be followed from the terminal. The window builds its widgets as Qt children and
// keeps their delegates, together with plain pointers to the widgets, in one heap-allocated State.
// A user action goes from a control to its delegate, handler or signal and from there to a printed
// line; the picker's delegate also drives the gauge cell. The recipe list finds its sample photo
// through a page registered globally for the window's lifetime. The command prepares a temporary
// home and the device orientation before it builds any control.
void report(const std::string& control, const std::string& value) { print("report", control, value); }

// The separator goes before each value except the first, so three values give two commas and an
// empty list gives an empty string.
std::string joined(const std::vector<float>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + toText(values[i]);
    return text;
}

// Implements two delegate interfaces with one override, so the same type serves the common rulers
// and the photo edit slider. The name tells their otherwise identical reports apart.
struct RulerReport : Kiplo_AdjustCommonSliderDelegate, Kiplo_PhotoEdit_Slider_Delegate {
    explicit RulerReport(std::string name) : name(std::move(name)) {}
    void sliderValueChanged(float value) override { report(name, toText(value)); }
    std::string name;
};

// Links the picker to the gauge cell. The cell is borrowed and stays null until the window's
// constructor sets it, hence the checks.
struct PickerReport : CustomPickerDelegte {
    ImageEffectCell* cell = nullptr;
    void valueChanged(CustomPicker& picker, float value) override
    {
        // A chosen value is printed and also gives the gauge the picker's current range.
        report("picker", toText(value));
        if (cell)
            cell->updateGauge(picker.min, picker.max, value);
    }
    void scrolling(float value) override
    {
        // Movement only updates the gauge and prints nothing. This callback receives no picker, so
        // the range comes from the cell itself.
        if (cell)
            cell->updateGauge(cell->min, cell->max, value);
    }
};

// Only values are printed; the start and end of a scroll have empty bodies because the interface
// is implemented in full.
struct DialReport : FilmRoll_ScrollView_Delegate {
    void valueChanged(float value) override { report("dial", toText(value)); }
    void scrollWillBegin() override {}
    void scrollDidEnd() override {}
};

// The before/after preview whose split is reported.
class RatioPreview : public PresetImagePreview {
public:
    using PresetImagePreview::PresetImagePreview;
    void sliderPositionDidChange(double ratio) override
    {
        // The base class handles the new position first, so the report is added to the preview's
        // own behaviour instead of replacing it.
        PresetImagePreview::sliderPositionDidChange(ratio);
        report("ratio", toText(ratio));
    }
};

// A stand-in for the film-process settings page: its sample photo, its recipe list, and the
// rendered result in a small view.
class DemoFilmProcessPage : public FilmProcessPage {
public:
    // The sample is held by value, while the list and the result view are borrowed from the
    // window, which owns them as children.
    gpu::Image sample;
    RecipeInfoListView* list = nullptr;
    gpu::ImageView* after = nullptr;
    std::optional<gpu::Image> sampleRenderImage() const override { return sample; }
    RecipeInfoListView* editView() const override { return list; }
    void showAfterImage(const gpu::Image& image) override
    {
        // The line below is printed for each result, even while no view is set to show it.
        if (after)
            after->setImage(image);
        report("recipe", "rendered");
    }
};

QLabel* caption(QWidget* parent, const QString& text, QRect frame)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KiploViewTheme::font(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(150, 150, 150));
    label->setPalette(palette);
    label->setGeometry(frame);
    return label;
}

} // namespace

// Holds the delegates and the page by value, because the controls and the global page registration
// keep their addresses. Being on the heap, those addresses stay fixed. The widget pointers do not
// own anything; the window deletes its children.
struct EditorControlsWindow::State {
    RulerReport rulerReport{"ruler"};
    RulerReport speedReport{"speed"};
    RulerReport cinematicReport{"cinematic"};
    RulerReport toneReport{"tone"};
    RulerReport adjustmentReport{"adjustment"};
    DialReport dialReport;
    PickerReport pickerReport;
    DemoFilmProcessPage page;
    Kiplo_EditMenuView* menu = nullptr;
    Kiplo_AdjustCommonSlider* ruler = nullptr;
    Kiplo_ToneSlider* tone = nullptr;
    Kiplo_PhotoEdit_Slider* adjustment = nullptr;
    Kiplo_AdjustSpeedSlider* speed = nullptr;
    Kiplo_AdjustCustomSlider* cinematic = nullptr;
    FilmRoll_ScrollView* dial = nullptr;
    CustomPicker* picker = nullptr;
    ImageEffectCell* cell = nullptr;
    PresetImagePreview* preview = nullptr;
    FilterOpacitySlider* opacity = nullptr;
    CustomSlider* slider = nullptr;
    CustomSliderFocus* focus = nullptr;
};

// Reads the rows from short-lived controls that have no parent and are never shown. They are still
// widgets, so the application object must exist. The ranges are written out here a second time: a
// range changed in the window's constructor must be changed here too if the printed rows are to
// match.
std::vector<std::string> editorControlRows()
{
    std::vector<std::string> lines;
    Kiplo_AdjustCommonSlider ruler(SliderOrientation::vertical);
    lines.push_back("rows ruler: " + joined(ruler.sliderValues()));
    Kiplo_AdjustSpeedSlider speed(SliderOrientation::horizontal);
    speed.setRange(0.5f, 4, 0.5f);
    lines.push_back("rows speed: " + joined(speed.sliderValues()));
    Kiplo_AdjustCustomSlider cinematic(SliderOrientation::horizontal);
    cinematic.setRange(-1, 1, 0.1f);
    lines.push_back("rows cinematic: " + joined(cinematic.sliderValues()));
    Kiplo_ToneSlider tone(SliderOrientation::vertical);
    tone.setRange(-1, 1, 0.1f);
    lines.push_back("rows tone: " + joined(tone.sliderValues()));
    Kiplo_PhotoEdit_Slider adjustment(SliderOrientation::vertical);
    // These are the same arguments as for the window's adjustment ruler, so both work from the
    // same list.
    adjustment.setSliderRange(0, -1, 1, 0.05f);
    lines.push_back("rows adjustment: " + joined(adjustment.sliderValues()));
    CustomPicker picker;
    // The picker is listed over 0 … 1 here, whereas the one in the window runs over −1 … 1.
    picker.setRange(0, 1);
    lines.push_back("rows picker: " + joined(picker.data));
    return lines;
}

// Places everything by fixed coordinates in a window of 1180 x 780, without layouts, so a new
// control needs a free rectangle of its own. Controls take the window as parent and are connected
// to the delegates in state_. The film-process page is registered at the very end, when its
// members are filled.
EditorControlsWindow::EditorControlsWindow(QWidget* parent) : QWidget(parent), state_(std::make_unique<State>())
{
    State& s = *state_;
    QWidget& window = *this;
    window.setWindowTitle("Kiplo — editor controls");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 10, 10));
    window.setPalette(palette);
    window.resize(1180, 780);

    // The photo effect editor's menu: eight tiles, Effect with its dot.
    caption(&window, "Kiplo_EditMenuView", {20, 12, 220, 14});
    auto* menu = s.menu = new Kiplo_EditMenuView(&window);
    menu->setGeometry(20, 30, 220, 400);
    const std::pair<const char*, const char*> entries[] = {
        {"Filter", "camera.filters"}, {"Cinema", "film"},    {"Effect", "sparkles"},      {"Print", "printer"},
        {"Edit", "slider.horizontal.3"}, {"Frame", "photo.artframe"}, {"Overlay", "square.2.layers.3d"},
        {"Save", "square.and.arrow.down"}};
    for (const auto& [title, symbol] : entries) {
        auto item = std::make_shared<Kiplo_EditMenuView_MenuItem>();
        item->title = title;
        item->icon = BundlePicture::symbol(symbol, 20);
        // The title is a plain character pointer; wrapping it in a string compares the text, where
        // == on two pointers would compare addresses.
        item->hasEffect = std::string(title) == "Effect";
        // The handler keeps its own copy of the title, so it does not depend on the loop variable
        // after the constructor ends.
        item->actionHandler = [name = std::string(title)] { report("menu", name); };
        menu->addMenuItem(item);
    }

    // Rulers.
    caption(&window, "ruler", {270, 12, 60, 14});
    auto* ruler = s.ruler = new Kiplo_AdjustCommonSlider(SliderOrientation::vertical, &window);
    ruler->reversedUI = true;
    // This key differs from the tone ruler's, so the two do not share one.
    ruler->saveKey = "editorControls_ruler";
    ruler->valueTextAlignCenter = true;
    ruler->delegate = &s.rulerReport;
    ruler->setGeometry(270, 40, 60, 320);

    caption(&window, "tone", {350, 12, 60, 14});
    auto* tone = s.tone = new Kiplo_ToneSlider(SliderOrientation::vertical, &window);
    tone->setRange(-1, 1, 0.1f);
    tone->saveKey = "editorControls_tone";
    tone->valueTextAlignCenter = true;
    tone->delegate = &s.toneReport;
    tone->setGeometry(350, 40, 60, 320);

    caption(&window, "adjustment", {430, 12, 80, 14});
    auto* adjustment = s.adjustment = new Kiplo_PhotoEdit_Slider(SliderOrientation::vertical, &window);
    adjustment->valueTextAlignCenter = true;
    adjustment->delegate = &s.adjustmentReport;
    adjustment->setGeometry(430, 40, 60, 320);
    adjustment->setSliderRange(0, -1, 1, 0.05f);
    adjustment->setText(QStringLiteral("Bright"));

    caption(&window, "speed, cinematic", {530, 12, 300, 14});
    auto* speed = s.speed = new Kiplo_AdjustSpeedSlider(SliderOrientation::horizontal, &window);
    speed->setRange(0.5f, 4, 0.5f);
    // Both horizontal rulers switch this off; the three vertical ones leave it at its default.
    speed->autoRotateUI = false;
    speed->delegate = &s.speedReport;
    speed->setPrefix(QStringLiteral("Speed"));
    // Starts the ruler at the lower end of its range, 0.5.
    speed->scrollToValue(0.5f);
    speed->setGeometry(530, 40, 300, 90);
    auto* cinematic = s.cinematic = new Kiplo_AdjustCustomSlider(SliderOrientation::horizontal, &window);
    cinematic->setRange(-1, 1, 0.1f);
    cinematic->autoRotateUI = false;
    cinematic->delegate = &s.cinematicReport;
    cinematic->setPrefix(QStringLiteral("Cinematic"));
    // As the effect panel does: the middle once the wheel is there.
    runOnMainAfter(cinematic, 0.3, [cinematic] { cinematic->scrollToValue(0); });
    // The delayed scroll above runs from the event loop after this constructor has returned, so
    // the wheel already has this geometry by then.
    cinematic->setGeometry(530, 140, 300, 90);

    // The snapping tick dial over 0 … 1 by 0.05.
    caption(&window, "FilmRoll_ScrollView", {530, 245, 300, 14});
    auto* dial = s.dial = new FilmRoll_ScrollView(&window);
    dial->setGeometry(530, 262, 300, 60);
    // Half of 1, the middle of the range given two lines below.
    dial->defaultValue = 0.5f;
    dial->delegate = &s.dialReport;
    dial->setSliderValues(rulerRows(0, 1, 0.05f));

    // The value picker beside its gauge cell.
    caption(&window, "CustomPicker, ImageEffectCell", {530, 335, 300, 14});
    auto* cell = s.cell = new ImageEffectCell(&window);
    cell->setGeometry(560, 400, 60, 60);
    cell->imageView()->setPicture(BundlePicture::symbol(QStringLiteral("sun.min"), 24));
    setAlpha(cell->contentView(), 1);
    auto* picker = s.picker = new CustomPicker(&window);
    picker->setGeometry(650, 355, 60, 150);
    picker->title = "Bright";
    picker->value = 0;
    picker->slider_delegate = &s.pickerReport;
    // Set before the range, so that a callback made while the range is applied would already find
    // its cell.
    s.pickerReport.cell = cell;
    picker->setRange(-1, 1);
    // Gives the gauge the picker's range and starting value directly, without depending on a first
    // report from the picker.
    cell->updateGauge(-1, 1, 0);

    // The ratio slider over a photo.
    caption(&window, "RatioSliderView over PresetImagePreview (hold: before)", {860, 12, 320, 14});
    // The aspect ratio is kept, so a 1280 x 640 picture becomes 640 x 320. The recipe page further
    // down scales its smaller sample from this same image.
    const QImage source = Bundle::image("RT_Leica.png").scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const gpu::Image photo = gpu::Image::fromQImage(source, true);
    // Written before the preview is created, so that a stored "hidden" setting cannot keep the
    // slider out of view.
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    auto* preview = new RatioPreview(&window);
    s.preview = preview;
    preview->setGeometry(860, 30, 300, 300);
    preview->setBeforeImage(photo);
    // The after picture is the same photo at saturation 0, so the split shows as the border
    // between colour and grey.
    preview->afterImageView()->setImage(gpu::saturation(photo, 0));

    // Plain sliders.
    caption(&window, "FilterOpacitySlider, CustomSlider, CustomSliderFocus", {860, 345, 320, 14});
    auto* opacity = s.opacity = new FilterOpacitySlider(&window);
    opacity->setGeometry(870, 380, 280, 30);
    opacity->setTitle(QStringLiteral("OPACITY"));
    opacity->setValue(0.7f, false);
    opacity->valueChangedAction = [](FilterOpacitySlider& o) { report("opacity", toText(o.value())); };
    auto* custom = s.slider = new CustomSlider(&window);
    custom->setGeometry(870, 430, 280, 30);
    custom->setValue(0.4f);
    QObject::connect(custom, &CustomSlider::valueChanged, [](float v) { report("slider", toText(v)); });
    auto* focus = s.focus = new CustomSliderFocus(&window);
    focus->setGeometry(870, 475, 280, 30);
    focus->setValue(0.6f);
    // The focus slider reports through the signal it inherits from CustomSlider.
    QObject::connect(focus, &CustomSlider::valueChanged, [](float v) { report("focus", toText(v)); });

    // Buttons.
    caption(&window, "buttons", {20, 450, 220, 14});
    // Reparenting hands the new button to the window, which then deletes it. The name is captured
    // as a pointer, so callers must pass a string that outlives the button, as the literals below
    // do.
    auto button = [&](StyledButton* b, QRect frame, const char* name) {
        b->setParent(&window);
        b->setGeometry(frame);
        QObject::connect(b, &QAbstractButton::clicked, [name] { report(name, "tap"); });
    };
    button(new CommonButton(QStringLiteral("Common")), {20, 470, 100, 34}, "CommonButton");
    button(new CommonButton_bold(QStringLiteral("Bold")), {130, 470, 100, 34}, "CommonButton_bold");
    button(new CommonButton_NN1050(QStringLiteral("NN1050")), {20, 512, 100, 34}, "CommonButton_NN1050");
    button(new ImageButton(BundlePicture::symbol(QStringLiteral("gearshape"), 20)), {130, 512, 44, 44}, "ImageButton");
    button(new ImageButton(), {186, 512, 44, 44}, "ImageButton_empty");
    auto* menuButton = new EditMenuButton(QStringLiteral("TEXTURE"));
    menuButton->setBorder(QColor::fromRgbF(1, 1, 1, 0.3f), 0.5);
    button(menuButton, {20, 566, 100, 30}, "EditMenuButton");
    auto* tabOn = new EditMenuButton2(QStringLiteral("FILM"));
    // The two tabs show the selected and the unselected style side by side. Their click handlers
    // only report; nothing here swaps the styles.
    tabOn->applySelectedStyle(true);
    button(tabOn, {130, 566, 48, 30}, "EditMenuButton2_selected");
    auto* tabOff = new EditMenuButton2(QStringLiteral("EFFECT"));
    tabOff->applySelectedStyle(false);
    button(tabOff, {182, 566, 58, 30}, "EditMenuButton2");

    // The recipe list on a stand-in film-process page.
    caption(&window, "RecipeInfoListView (film-process page stand-in)", {270, 530, 560, 14});
    s.page.sample = gpu::Image::fromQImage(source.scaled(240, 240, Qt::KeepAspectRatio), true);
    s.page.list = new RecipeInfoListView(&window);
    s.page.list->setGeometry(270, 550, 420, 220);
    // The reset button is taken out of the list to sit beside it. Qt hides a widget when its
    // parent changes, so the show() below is needed for it to appear.
    s.page.list->resetbutton()->setParent(&window);
    s.page.list->resetbutton()->setGeometry(700, 550, 80, 30);
    s.page.list->resetbutton()->show();
    s.page.after = new gpu::ImageView(&window);
    // The view gets the shared GPU context before its first image is set.
    s.page.after->setContext(Kiplo_GpuContextHelper::shared().context());
    s.page.after->setContentMode(gpu::ContentMode::AspectFit);
    s.page.after->setGeometry(700, 590, 150, 150);
    s.page.after->setImage(s.page.sample);
    // Registered last, because whoever asks the page from now on gets its sample and its list.
    setFilmProcessPageInstance(&s.page);
}

// The destructor body runs before state_ is destroyed, so the global pointer is cleared while the
// page still exists.
EditorControlsWindow::~EditorControlsWindow() { setFilmProcessPageInstance(nullptr); }

// The accessors return borrowed pointers, set once in the constructor and valid as long as the
// window lives.
Kiplo_EditMenuView* EditorControlsWindow::menu() const { return state_->menu; }
Kiplo_AdjustCommonSlider* EditorControlsWindow::ruler() const { return state_->ruler; }
Kiplo_ToneSlider* EditorControlsWindow::tone() const { return state_->tone; }
Kiplo_PhotoEdit_Slider* EditorControlsWindow::adjustment() const { return state_->adjustment; }
Kiplo_AdjustSpeedSlider* EditorControlsWindow::speed() const { return state_->speed; }
Kiplo_AdjustCustomSlider* EditorControlsWindow::cinematic() const { return state_->cinematic; }
FilmRoll_ScrollView* EditorControlsWindow::dial() const { return state_->dial; }
CustomPicker* EditorControlsWindow::picker() const { return state_->picker; }
ImageEffectCell* EditorControlsWindow::gaugeCell() const { return state_->cell; }
PresetImagePreview* EditorControlsWindow::preview() const { return state_->preview; }
FilterOpacitySlider* EditorControlsWindow::opacity() const { return state_->opacity; }
CustomSlider* EditorControlsWindow::slider() const { return state_->slider; }
CustomSliderFocus* EditorControlsWindow::focus() const { return state_->focus; }
RecipeInfoListView* EditorControlsWindow::recipeList() const { return state_->page.list; }

} // namespace kiplo

// Recognised options are removed from the argument list one by one, so whatever is left over is an
// error. The home and the orientation are set up before the window, and the exit code with --grab
// says whether the picture was written.
KIPLO_LAB_COMMAND(editorControls, "editor-controls", "[--orientation N] [--rows] [--grab OUT.png]",
                  "one of each shared editor control (menu, rulers, tick dial, value picker and gauge, ratio slider "
                  "over a photo, plain sliders, buttons, recipe list), each report printed; --rows the ruler and "
                  "picker rows")
{
    using namespace kiplo::lab;
    QStringList rest = args;
    const bool rows = rest.removeAll(QStringLiteral("--rows")) > 0;
    const auto orientationText = takeOption(rest, "--orientation");
    const auto grabPath = takeOption(rest, "--grab");
    bool ok = true;
    // Without the option ok stays true and 3 applies. Text that is no number clears ok, and 7 or
    // −1 fails the range check below.
    const int orientation = orientationText ? orientationText->toInt(&ok) : 3;
    if (!rest.isEmpty() || !ok || orientation < 0 || orientation > 6)
        return usageError("editor-controls");
    // Declared before the window, so it is destroyed after it and lasts for as long as the
    // controls do.
    TemporaryHome home;
    if (!home.isValid()) {
        std::fprintf(stderr, "editor-controls: no temporary home\n");
        return 1;
    }
    // Row printing ends the command before a window exists, so --grab has no effect alongside
    // --rows.
    if (rows) {
        for (const std::string& line : kiplo::editorControlRows())
            std::printf("%s\n", line.c_str());
        return 0;
    }
    // The editors are laid out for a device resting in landscape left.
    kiplo::MotionProvider::shared().setRestingOrientation(kiplo::DeviceOrientation::landscapeLeft);
    // Set before the window is built, so the controls meet the requested orientation from the
    // start. The resting orientation above is landscape left whatever N says.
    kiplo::MotionProvider::shared().setDeviceOrientation(kiplo::DeviceOrientation(orientation));
    kiplo::EditorControlsWindow window;
    window.show();
    if (grabPath) {
        // The wait also covers the cinematic ruler's scroll to the middle, which starts only after
        // 0.3 s.
        settle(1200);
        return writeWindow(window, *grabPath) ? 0 : 1;
    }
    return QApplication::exec();
}
