/*
 * Drives the camera simulator screen by reacting to published values instead of wiring its parts
 * to each other. A new lens index or a chosen test photo selects a picture, and after a short
 * delay the camera model renders it; the finished image comes back through processedRenderImage
 * and goes to the preview. The Focus lens takes a longer path, since its blur is held back until
 * the depth model has loaded or failed, and two cards follow that progress. build() must run
 * before the constructor subscribes, because the reactions use the child widgets. Delayed work
 * goes through later(), which drops it once the screen is gone.
 */
#include "simulation/simulator/CameraSimulator.h"

#include "gpu/ImageView.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensSimulatorModel.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/FilmSimulatorView.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "simulation/simulator/LensSelector.h"
#include "simulation/simulator/PrintSimulatorView.h"
#include "simulation/simulator/RealtimeLensPreViewer.h"
#include "simulation/simulator/TestImageManager.h"
#include "simulation/simulator/TestImageSelector.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace kiplo {

namespace {

// The menu's width is the sum of its parts: panel 160, a gap of 8, tab column 60 and trailing
// margin 12 make 240. Changing one part means changing kMenuWidth too, or the gap between panel
// and column shifts.
constexpr double kMenuWidth = 240;
constexpr double kPanelWidth = 160;
constexpr double kTabColumnWidth = 60;
constexpr double kTabColumnTrailing = 12;
constexpr double kLeading = 24;
constexpr double kRowSpacing = 8;

// In the order of RightMenuType, since build() indexes this array by the tab's number. The names
// also serve as the buttons' accessible names.
const char* const kTabIcons[] = {"lensEffectIcon_effect", "lensEffectIcon_grain", "lensEffectIcon_overlay"};

// The black veil at 70 % and a black card at 90 % with corners of 20, a white spinner at 1.5 and
// the caption in "NN1050" at 16 points.
ProgressOverlay* loadingOverlay(const QString& caption, QWidget* parent)
{
    ProgressOverlayStyle style;
    style.veil = QColor(0, 0, 0, 179);
    style.spinnerScale = 1.5;
    style.font = KiploViewTheme::font(16);
    style.cardFill = QColor(0, 0, 0, 230);
    style.cornerRadius = 20;
    style.outline = Qt::transparent;
    style.outlineWidth = 0;
    style.padding = 32;
    style.spacing = 16;
    auto* overlay = new ProgressOverlay(caption, style, parent);
    // Starts hidden; from then on updateCards() alone decides when a card shows.
    overlay->hide();
    return overlay;
}

// The tab column's gradient, leading to trailing.
void paintTabColumn(QPainter& p, const QRectF& r)
{
    QLinearGradient gradient(r.topLeft(), r.topRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.03f, 0.05f, 0.05f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.05f, 0.05f, 0.05f));
    gradient.setColorAt(1, QColor::fromRgbF(0.03f, 0.03f, 0.03f));
    p.fillRect(r, gradient);
}

class TabColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintTabColumn(p, QRectF(rect()));
    }
};

} // namespace

// Wraps the process-wide model in plain functions, so that the second constructor can be given
// another depth model with the same three operations. Each call looks the shared model up again
// and holds no reference to it.
CameraSimulator::DepthModel CameraSimulator::DepthModel::shared()
{
    DepthModel model;
    model.state = [] { return DepthAnythingV2Model::shared().depthAnything.modelLoadingState(); };
    model.loadModel = [] { DepthAnythingV2Model::shared().depthAnything.loadModel(); };
    model.observe = [](std::function<void(State)> observer) {
        return DepthAnythingV2Model::shared().depthAnything.observeModelLoadingState(std::move(observer));
    };
    return model;
}

const std::map<std::string, int>& CameraSimulator::lensTestImageTable()
{
    // The numbers are positions in TestImageManager's testImages. Two spellings of a lens may
    // share a photo, as "TiltShift" and "Tilt" both give 8. The list may be shorter than the table
    // expects, so read it through testImageIndex(), which clamps.
    static const std::map<std::string, int> table = {
        {"None", 0},      {"ND", 0},      {"Cross", 1},    {"Focus", 2},      {"Bloom", 3},
        {"Screw", 4},     {"Prizm", 5},   {"Barrel", 5},   {"Fisheye", 7},    {"Fish", 7},
        {"TiltShift", 8}, {"Tilt", 8},    {"Vignette", 9}, {"Halation", 6},
    };
    return table;
}

std::string CameraSimulator::typeName(const LensEffectModel* effect)
{
    // typeid on a dereferenced null pointer throws, so a missing effect is answered first.
    if (!effect)
        return "nil";
    const char* mangled = typeid(*effect).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The text is copied into the string
    // before the buffer, which __cxa_demangle allocates with malloc, is freed.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Cuts at the last "::", so "kiplo::LensEffectModel_Cross" becomes "LensEffectModel_Cross"; a
    // name without a namespace stays whole.
    if (const auto colon = name.rfind("::"); colon != std::string::npos)
        name = name.substr(colon + 2);
    return name;
}

CameraSimulator::CameraSimulator(RightMenuType initialTab, QWidget* parent)
    : CameraSimulator(CameraSimulatorModel::shared(), DepthModel::shared(), initialTab, parent)
{
}

CameraSimulator::CameraSimulator(CameraSimulatorModel& cameraModel, DepthModel depthModel, RightMenuType initialTab,
                                 QWidget* parent)
    : QWidget(parent), cameraModel(cameraModel), depthModel_(std::move(depthModel))
{
    setObjectName(QStringLiteral("CameraSimulator"));
    // Tells Qt not to clear the background first; this holds only as long as paintEvent() fills
    // the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    build(initialTab);

    // The lens button posts the tab for a simulator it has just presented; this screen opens on
    // that tab itself and follows the notifications until it closes.
    auto& center = NotificationCenter::defaultCenter();
    tabObservers_.push_back(center.addObserverOnMain("SwitchToFilmTab", [this](const Notification&) {
        rightMenuType = RightMenuType::film;
    }));
    tabObservers_.push_back(center.addObserverOnMain("SwitchToPrintTab", [this](const Notification&) {
        rightMenuType = RightMenuType::print;
    }));

    // A new original reaches the preview only while the "before" picture is showing; otherwise the
    // preview waits for the processed image.
    modelReactions_.push_back(cameraModel.originalRenderImage.subscribeDropFirst([this](const auto& image) {
        if (showingBeforeImage.value() && image)
            previewView_->setImage(*image);
    }));
    // Any new result ends the "before" view, even an empty one, but an empty one leaves the last
    // picture standing.
    modelReactions_.push_back(cameraModel.processedRenderImage.subscribeDropFirst([this](const auto& image) {
        showingBeforeImage = false;
        if (image)
            previewView_->setImage(*image);
    }));
    modelReactions_.push_back(
        cameraModel.lensModel.effectIndex.subscribeDropFirst([this](const int64_t& index) { onLensIndexChanged(index); }));
    modelReactions_.push_back(cameraModel.lensModel.selectedEffect.subscribeDropFirst([this](const auto&) { updateCards(); }));
    modelReactions_.push_back(rightMenuType.subscribeDropFirst([this](const RightMenuType&) { updateTabs(); }));
    modelReactions_.push_back(isLoadingDepthModel.subscribeDropFirst([this](const bool&) { updateCards(); }));
    modelReactions_.push_back(isProcessingDepthEffect.subscribeDropFirst([this](const bool&) { updateCards(); }));
    modelReactions_.push_back(showingTestImages.subscribeDropFirst([this](const bool&) { updateTestImageSelector(); }));
    // The observer is optional. Without it depthStateChanged() never runs, and the cards follow
    // the lens selection and the two depth notifications alone.
    if (depthModel_.observe)
        modelReactions_.push_back(depthModel_.observe([this](DepthModel::State state) { depthStateChanged(state); }));
}

CameraSimulator::~CameraSimulator() = default;

void CameraSimulator::build(RightMenuType initialTab)
{
    // Set before the constructor subscribes to rightMenuType, so no reaction runs for it; the
    // updateTabs() at the end of build() applies it.
    rightMenuType = initialTab;

    previewView_ = new gpu::ImageView;
    previewer_ = new RealtimeLensPreViewer(cameraModel, previewView_, Binding<bool>::of(showingBeforeImage), this);

    testImageButton_ = new RoundSymbolButton(RoundSymbolButtonStyle::overlay(QStringLiteral("photo.on.rectangle"), 16, {40, 40}), this);
    testImageButton_->setAccessibleName(QStringLiteral("Test photos"));
    connect(testImageButton_, &QAbstractButton::clicked, this, [this] { showingTestImages = !showingTestImages.value(); });

    menu_ = new QWidget(this);
    // The panels must be added in the order lens, film, print: menuPanel() and updateTabs() use
    // the RightMenuType value as the index.
    panels_.push_back(new LensSelector(cameraModel, cameraModel.lensModel, menu_));
    panels_.push_back(new FilmSimulatorView(cameraModel.filmSimulatorModel, [this] { cameraModel.applyCurrentEffect(); }, menu_));
    panels_.push_back(new PrintSimulatorView(cameraModel, cameraModel.printSimulatorModel, menu_));

    tabColumn_ = new TabColumn(this);
    for (int i = 0; i < 3; ++i) {
        const RightMenuType tab = RightMenuType(i);
        QImage icon = Bundle::image(QString::fromLatin1(kTabIcons[i]));
        // The painter reads rightMenuType each time it draws, so a button needs only a repaint to
        // change its look. The icon is captured by value and lives as long as the button.
        auto* button = new PaintedButton(QSize(44, 44), [this, tab, icon](QPainter& p, const QRectF& r) {
            if (rightMenuType.value() == tab) {
                p.fillRect(r, QColor(0, 0, 0, 153));
                p.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
                // The inset of 0.25 is half the pen's width of 0.5, which keeps the whole stroke
                // inside the button.
                p.drawRect(r.adjusted(0.25, 0.25, -0.25, -0.25));
            }
            // A missing picture leaves a grey square, so the tab can still be seen and clicked.
            if (icon.isNull()) {
                p.fillRect(r, KiploTheme::systemGrey());
                return;
            }
            // Fits the icon inside the button without distortion: one of 100 × 50 in 44 × 44 is
            // drawn at 44 × 22, with 11 free above and below.
            QSizeF size = icon.size();
            size.scale(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size), icon);
        }, tabColumn_);
        button->setAccessibleName(QString::fromLatin1(kTabIcons[i]));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { rightMenuType = tab; });
        tabs_.push_back(button);
    }
    RoundSymbolButtonStyle close;
    close.symbol = QStringLiteral("xmark");
    close.symbolSize = 14;
    close.outline = QColor(255, 255, 255, 26);
    close.outlineWidth = 0.5;
    close.size = QSize(36, 36);
    closeButton_ = new RoundSymbolButton(close, tabColumn_);
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { dismiss(); });

    loadingCard_ = loadingOverlay(QStringLiteral("Loading Effect"), this);
    processingCard_ = loadingOverlay(QStringLiteral("Processing Effect..."), this);
    updateTabs();
}

QWidget* CameraSimulator::menuPanel(RightMenuType tab) const { return panels_[size_t(tab)]; }
PaintedButton* CameraSimulator::tabButton(RightMenuType tab) const { return tabs_[size_t(tab)]; }

void CameraSimulator::updateTabs()
{
    const RightMenuType current = rightMenuType.value();
    for (size_t i = 0; i < panels_.size(); ++i)
        panels_[i]->setVisible(RightMenuType(i) == current);
    for (size_t i = 0; i < tabs_.size(); ++i) {
        const bool selected = RightMenuType(i) == current;
        if (selected) {
            // A new shadow is made on each call because setGraphicsEffect() takes ownership and
            // deletes the effect it replaces; one shadow kept and moved between the tabs would be
            // destroyed on the way.
            auto* shadow = new QGraphicsDropShadowEffect(tabs_[i]);
            shadow->setColor(Qt::black);
            shadow->setBlurRadius(50);
            shadow->setOffset(0, 8);
            tabs_[i]->setGraphicsEffect(shadow);
        } else {
            tabs_[i]->setGraphicsEffect(nullptr);
        }
        tabs_[i]->update();
    }
}

// Brings the chooser in line with showingTestImages. It exists only while open, so the list of
// photos it gets is the one current at opening. Calling this again in the same state does nothing.
void CameraSimulator::updateTestImageSelector()
{
    if (showingTestImages.value() && !selector_) {
        TestImageManager& images = cameraModel.imageManager;
        selector_ = new TestImageSelector(images.testImages.value(), Binding<int64_t>::of(images.selectedTestImageIndex),
                                          [this](int index) { onTestImageSelected(index); },
                                          [this] { showingTestImages = false; }, this);
        selector_->setGeometry(rect());
        selector_->show();
        // The chooser was just added on top of its siblings, so the cards are lifted back above
        // it.
        loadingCard_->raise();
        processingCard_->raise();
    } else if (!showingTestImages.value() && selector_) {
        // Deleted later, not at once, because the chooser's own close callback can lead here and
        // its code is then still running. Hiding it makes it vanish immediately, and clearing
        // selector_ lets a new one open.
        selector_->deleteLater();
        selector_->hide();
        selector_ = nullptr;
    }
}

// Focus is recognised by its class and not by its name or index; a null effect gives false.
bool CameraSimulator::isFocus(const std::shared_ptr<LensEffectModel>& effect) const
{
    return dynamic_cast<LensEffectModel_DepthBlur*>(effect.get()) != nullptr;
}

// Null for an index outside the list. The returned pointer shares ownership, so delayed work can
// hold the effect even if the list changes.
std::shared_ptr<LensEffectModel> CameraSimulator::effectAt(int64_t index) const
{
    const auto effects = cameraModel.lensModel.availableEffects.value();
    return index >= 0 && index < int64_t(effects.size()) ? effects[size_t(index)] : nullptr;
}

bool CameraSimulator::depthReady() const
{
    // A failed model counts as ready: the Focus lens then answers at once with the photo.
    const DepthModel::State state = depthModel_.state();
    return state == DepthModel::State::loaded || state == DepthModel::State::failed;
}

// Sets both cards from the current state and may be called at any time. With Focus selected and
// the model loading, the loading card shows; with another lens it shows only while
// isLoadingDepthModel is set; once the model has loaded or failed it is hidden whatever that flag
// says.
void CameraSimulator::updateCards()
{
    const DepthModel::State state = depthModel_.state();
    const bool stillLoading = state == DepthModel::State::notLoaded || state == DepthModel::State::loading;
    const bool focusSelected = isFocus(cameraModel.lensModel.selectedEffect.value());
    // The card shows only while the model may still come: a failed load lets the user go on.
    const bool loading = stillLoading && (isLoadingDepthModel.value() || focusSelected);
    if (loading && state == DepthModel::State::notLoaded && focusSelected)
        depthModel_.loadModel(); // nothing else would start it, and the card would never go
    loadingCard_->setVisible(loading);
    processingCard_->setVisible(isProcessingDepthEffect.value());
    if (loading)
        loadingCard_->raise();
    // Raised after the loading card, so it lies on top when both are shown.
    if (isProcessingDepthEffect.value())
        processingCard_->raise();
}

// isHidden() tells whether the card itself was hidden, so the answer holds even while the screen
// is not on display, where isVisible() would be false.
bool CameraSimulator::loadingCardShown() const { return !loadingCard_->isHidden(); }
bool CameraSimulator::processingCardShown() const { return !processingCard_->isHidden(); }

int CameraSimulator::testImageIndex(const std::string& lensName) const
{
    const auto& table = lensTestImageTable();
    const auto found = table.find(lensName);
    const int index = found == table.end() ? 0 : found->second;
    const int last = int(cameraModel.imageManager.testImages.value().size()) - 1;
    // The upper limit is applied first and 0 last. With 5 photos "Tilt" (8) gives 4; with none,
    // last is -1 and the result is still 0, so callers check for an empty list before selecting.
    return std::max(0, std::min(index, last));
}

void CameraSimulator::later(double seconds, std::function<void()> work)
{
    // The closure carries a raw `this` inside `work`, so it runs only while alive_ exists, which
    // ends with the screen. Hiding the screen does not cancel it.
    MainQueue::asyncAfter(seconds, [alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

// Clears the waiting flag first, so that a later failure of the model does not start the same blur
// again. The 0.1 s returns to the event loop, which lets the processing card be painted before the
// work begins.
void CameraSimulator::startDepthBlur()
{
    focusWaitsForModel_ = false;
    isProcessingDepthEffect = true;
    later(0.1, [this] { applyDepthBlurEffect(); });
}

void CameraSimulator::applyDepthBlurEffect()
{
    log("🔵 [CameraSimulator] applyDepthBlurEffect called");
    cameraModel.applyCurrentEffect();
    // Timed from the call and not from the blur's end: the blurred picture arrives on its own
    // through processedRenderImage.
    later(0.5, [this] { isProcessingDepthEffect = false; });
}

// Applies the lens now, except for Focus with a photo while the model is pending. That request is
// only noted: depthModelLoaded() or depthStateChanged() picks it up. Loading is not started here;
// onLensIndexChanged() and updateCards() see to that.
void CameraSimulator::applySelectedLensEffect(const std::shared_ptr<LensEffectModel>& effect)
{
    if (isFocus(effect) && cameraModel.originalImage.value()) {
        if (depthReady())
            startDepthBlur();
        else
            focusWaitsForModel_ = true;
        return;
    }
    cameraModel.applyCurrentEffect();
}

// Renders again for a screen shown with a photo already chosen. Unlike applySelectedLensEffect(),
// it starts the loading of the depth model itself and hands the picture to the preview directly.
void CameraSimulator::refreshForLensEffect(const std::shared_ptr<LensEffectModel>& effect)
{
    if (isFocus(effect)) {
        if (!cameraModel.originalImage.value())
            return;
        if (depthReady()) {
            startDepthBlur();
        } else {
            // Noted before loading starts, so that a load that fails straight away still finds the
            // request.
            focusWaitsForModel_ = true;
            depthModel_.loadModel();
        }
        return;
    }
    const auto original = cameraModel.originalRenderImage.value();
    if (!original)
        return;
    cameraModel.applyCurrentEffect();
    // For lenses other than Focus the result is already published when applyCurrentEffect()
    // returns, so it can be read here; the original stands in when there is none.
    const auto processed = cameraModel.processedRenderImage.value();
    previewView_->setImage(processed ? *processed : *original);
}

// The order matters: the depth model starts loading early, then the photo that suits the lens is
// chosen, and the lens is applied to it 0.3 s later. Quick changes each leave their own delayed
// call, and each renders with the index current at that time.
void CameraSimulator::onLensIndexChanged(int64_t index)
{
    const auto effect = effectAt(index);
    if (!effect)
        return;
    // A failed model is asked to load again each time Focus is chosen.
    if (isFocus(effect) && depthModel_.state() != DepthModel::State::loaded)
        depthModel_.loadModel();
    if (!cameraModel.imageManager.testImages.value().empty())
        cameraModel.imageManager.selectImage(testImageIndex(effect->name()));
    later(0.3, [this, effect] { applySelectedLensEffect(effect); });
    updateCards();
}

void CameraSimulator::onTestImageSelected(int index)
{
    cameraModel.imageManager.selectImage(index);
    // The lens is read when the delay ends, so a change made in between is respected.
    later(0.1, [this] { applySelectedLensEffect(cameraModel.lensModel.selectedEffect.value()); });
}

void CameraSimulator::depthModelLoading()
{
    log("🟡 [CameraSimulator] DepthModelLoading notification received");
    isLoadingDepthModel = true;
}

void CameraSimulator::depthModelLoaded()
{
    log("🟢 [CameraSimulator] DepthModelLoaded notification received");
    isLoadingDepthModel = false;
    LensSimulatorModel& lens = cameraModel.lensModel;
    const auto selected = lens.selectedEffect.value();
    const bool hasPhoto = cameraModel.originalImage.value().has_value();
    const int64_t index = lens.effectIndex.value();
    log("🟢 [CameraSimulator] selectedEffect type: " + typeName(selected.get()));
    log(std::string("🟢 [CameraSimulator] originalImage exists: ") + (hasPhoto ? "true" : "false"));
    log("🟢 [CameraSimulator] effectIndex: " + std::to_string(index));
    if (const auto entry = effectAt(index))
        log("🟢 [CameraSimulator] availableEffects[" + std::to_string(index) + "] type: " + typeName(entry.get()));
    // Asks for the selected lens and photo instead of focusWaitsForModel_, so Focus is blurred
    // after a load even if no request was noted; startDepthBlur() then clears the flag.
    if (isFocus(selected) && hasPhoto) {
        log("🟢 [CameraSimulator] DepthBlur effect selected, applying effect...");
        later(0.5, [this] { startDepthBlur(); });
    }
}

void CameraSimulator::depthStateChanged(DepthModel::State state)
{
    updateCards();
    // A failed load posts nothing: the Focus lens held back for the model is applied as it is
    // (the photo unblurred).
    if (state != DepthModel::State::failed)
        return;
    isLoadingDepthModel = false;
    // The exchange comes first so that the flag is cleared even when the user has moved to another
    // lens, which then gets no blur.
    if (std::exchange(focusWaitsForModel_, false) && isFocus(cameraModel.lensModel.selectedEffect.value()) &&
        cameraModel.originalImage.value())
        startDepthBlur();
}

void CameraSimulator::appear()
{
    // Stored film and print settings are loaded before anything renders, so the first picture
    // already uses them.
    cameraModel.filmSimulatorModel.loadSettings();
    cameraModel.printSimulatorModel.loadSettings();
    LensSimulatorModel& lens = cameraModel.lensModel;
    // Without a photo, the one suited to the current lens is chosen and the lens follows 0.1 s
    // later; with one, the photo is kept and rendered again. Neither starts while a depth effect
    // is being processed.
    if (!cameraModel.originalImage.value() && !cameraModel.imageManager.testImages.value().empty()) {
        const int64_t index = lens.effectIndex.value();
        const auto effect = effectAt(index);
        cameraModel.imageManager.selectImage(testImageIndex(effect ? effect->name() : "None"));
        if (!isProcessingDepthEffect.value() && effect)
            later(0.1, [this, effect] { applySelectedLensEffect(effect); });
    } else if (cameraModel.originalImage.value() && !isProcessingDepthEffect.value()) {
        refreshForLensEffect(lens.selectedEffect.value());
    }
    updateCards();
}

void CameraSimulator::dismiss()
{
    // Dropped before the screen goes, so that tab notifications posted from now on no longer
    // change it.
    tabObservers_.clear();
    depthObservers_.clear();
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(this))
        navigator->dismiss(this);
    else
        close();
}

void CameraSimulator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The screen was not newly opened then, so settings and photo stay as they are.
    if (event->spontaneous())
        return;
    auto& center = NotificationCenter::defaultCenter();
    // Old observers are removed first, so a second show without a hide does not handle each
    // notification twice.
    depthObservers_.clear();
    depthObservers_.push_back(center.addObserver("DepthModelLoading", [this](const Notification&) { depthModelLoading(); }));
    depthObservers_.push_back(center.addObserver("DepthModelLoaded", [this](const Notification&) { depthModelLoaded(); }));
    appear();
}

void CameraSimulator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        depthObservers_.clear();
}

void CameraSimulator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Must use the same widths as the side-by-side branch of layoutChildren(). At 1280 × 800 the
// picture would be 1280 - 240 - 8 - 24 = 1008 wide, so the menu stays beside it; at 1000 × 800 it
// would be 728, less than 800, so it goes below.
bool CameraSimulator::isStacked() const { return width() - kMenuWidth - kRowSpacing - kLeading < height(); }

void CameraSimulator::layoutChildren()
{
    const int w = width(), h = height();
    // Stacked: the picture over the lower half, where the menu and the tab column lie side by
    // side as they do at the right edge, centred across the screen.
    const bool stacked = isStacked();
    // An odd height gives the spare pixel to the picture: 801 puts the menu at 401 with a band of
    // 400.
    const int top = stacked ? h - h / 2 : 0;
    const int menuX = stacked ? int((w - kMenuWidth) / 2) : int(w - kMenuWidth);
    if (stacked)
        previewer_->setGeometry(int(kLeading), 0, std::max(0, int(w - 2 * kLeading)), std::max(0, top - int(kRowSpacing)));
    else
        previewer_->setGeometry(int(kLeading), 0, std::max(0, int(menuX - kRowSpacing - kLeading)), h);
    testImageButton_->move(int(kLeading) + 8, 24);
    testImageButton_->raise();
    const int band = h - top;
    menu_->setGeometry(menuX, top, int(kPanelWidth), band);
    // The panels share one place inside the menu, in its own coordinates; updateTabs() shows one
    // of them at a time.
    for (QWidget* panel : panels_)
        panel->setGeometry(menu_->rect());
    const int columnX = int(menuX + kMenuWidth - kTabColumnTrailing - kTabColumnWidth);
    tabColumn_->setGeometry(columnX, top, int(kTabColumnWidth), band);
    // Three tabs 24 apart in the middle of the column (10 points in from its ends), the close
    // button 24 above its bottom.
    const int tabsHeight = 3 * 44 + 2 * 24;
    const int closeTop = band - 10 - 24 - closeButton_->height();
    // In a band of 800 the close button is at 730 and the tabs take 180, so they start at 10 + 516
    // / 2 = 268, with 258 free above and below. In a short band the start stays at 10.
    int y = 10 + std::max(0, (closeTop - 24 - 10 - tabsHeight) / 2);
    for (PaintedButton* tab : tabs_) {
        tab->move((int(kTabColumnWidth) - tab->width()) / 2, y);
        y += tab->height() + 24;
    }
    closeButton_->move((int(kTabColumnWidth) - closeButton_->width()) / 2, closeTop);
    if (selector_)
        selector_->setGeometry(rect());
}

void CameraSimulator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

} // namespace kiplo
