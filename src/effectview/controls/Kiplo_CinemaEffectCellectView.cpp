/*
 * Lets the user choose a cinema preset and its strength, and applies that choice to images on a
 * render thread. A tap on the strip or a turn of the ruler writes savedIndex_ or intensity_ under
 * lock_, then asks the host for a render; the host's worker later calls applyCinema, which copies
 * both and works from the copies. Setup reads the stored index before the strip is made and
 * scrolls to it after a short delay. Device turns reload the strip, so its cells are configured
 * again with the new rotation.
 */
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>

#include <numbers>

namespace kiplo {

namespace {
constexpr double kSetupDelay = 0.3;
constexpr double kCellFont = 14;
} // namespace

Kiplo_CinemaEffectCellectView* Kiplo_CinemaEffectCellectView::addToView(QWidget* parent, const QRect& frame)
{
    return SlideInPanel::addToView<Kiplo_CinemaEffectCellectView>(parent, frame);
}

Kiplo_CinemaEffectCellectView::Kiplo_CinemaEffectCellectView(const QRect& frame, QWidget* parent)
    : StripPanel(frame, parent)
{
    setupViews();
}

// The observer's callback holds a plain this, so it is cancelled before the members go.
Kiplo_CinemaEffectCellectView::~Kiplo_CinemaEffectCellectView() { orientationObserver_.cancel(); }

void Kiplo_CinemaEffectCellectView::setupViews()
{
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { deviceOrientationDidChange(); });
    runOnMainAfter(this, kSetupDelay, [this] { deviceOrientationDidChange(); });
    // A stored index outside the seventeen presets (or none at all) starts at "Original".
    savedIndex_ = storedIndex(savekey, int(preset().size())).value_or(0);
    makeIntensitySlider(intensityKey, this);
    StripLayout layout;
    layout.itemSize = QSizeF(60, 80);
    // Of the two strip sizes the layout is given, the 80-point strip centred on the window.
    layout.thickness = 80;
    layout.offset = 0;
    layout.frameSize = QSizeF(70, 70);
    layout.transformer = {PagerViewTransformer::Type::linear, 0.7, 0.8};
    layout.fadesIn = true;
    setupStrip(layout);
    // Reads the index when the delay ends, so a preset chosen within those 0.3 s is the one
    // scrolled to.
    runOnMainAfter(this, kSetupDelay, [this] { scrollToSavedIndex(savedIndex()); });
}

int Kiplo_CinemaEffectCellectView::savedIndex() const
{
    std::lock_guard lock(lock_);
    return savedIndex_;
}

double Kiplo_CinemaEffectCellectView::cellRotation(DeviceOrientation orientation, double current)
{
    switch (orientation) {
    case DeviceOrientation::portrait: return -std::numbers::pi / 2;
    case DeviceOrientation::portraitUpsideDown: return std::numbers::pi / 2;
    case DeviceOrientation::landscapeLeft: return 0;
    case DeviceOrientation::landscapeRight: return std::numbers::pi;
    // Lying flat says nothing about which way the user looks, so the cell keeps the turn it has.
    case DeviceOrientation::faceUp: log("디바이스가 얼굴을 향하고 있음"); return current;
    case DeviceOrientation::faceDown: log("디바이스가 아래를 향하고 있음"); return current;
    case DeviceOrientation::unknown: log("알 수 없는 방향"); return 0;
    }
    log("새로운 알 수 없는 방향");
    return 0;
}

// The index must be below itemCount(); neither it nor the preset pointer is checked here.
void Kiplo_CinemaEffectCellectView::configureCell(PagerViewCell& cell, int index)
{
    QLabel* label = cell.textLabel();
    label->setFont(KiploViewTheme::font(kCellFont));
    label->setText(QString::fromStdString(preset()[std::size_t(index)]->name));
    log("setPagerViewCellOrientation!!!!!");
    cell.setContentRotation(cellRotation(MotionProvider::shared().deviceOrientation(), cell.contentRotation()));
}

void Kiplo_CinemaEffectCellectView::deviceOrientationDidChange()
{
    if (pagerView())
        pagerView()->reloadData();
}

gpu::Image Kiplo_CinemaEffectCellectView::applyCinema(const gpu::Image& image)
{
    int index = 0;
    float intensity = 0;
    {
        // One lock for both values gives the render a pair from a single moment. It is released
        // before the preset runs, so the interface never waits for a render.
        std::lock_guard lock(lock_);
        index = savedIndex_;
        intensity = intensity_;
    }
    const auto& presets = presetManager_.presets;
    // An index outside the list or an empty preset slot passes the image through unchanged.
    if (index < 0 || std::size_t(index) >= presets.size() || !presets[std::size_t(index)])
        return image;
    return presetManager_.applyPreset(image, *presets[std::size_t(index)], intensity);
}

void Kiplo_CinemaEffectCellectView::renderEffectImage()
{
    log("renderEffectImage : " + lutImageName);
    // Without the picture the new index or intensity is still kept; only the request to the host
    // is dropped.
    if (!Bundle::path(QString::fromStdString(lutImageName)))
        return;
    if (auto* d = delegate.get())
        d->cinemaEffectDidChange();
}

void Kiplo_CinemaEffectCellectView::chageEffect(int index)
{
    if (index < 0 || std::size_t(index) >= preset().size())
        return;
    {
        // The lock ends with this block, before the delegate is called, so a host may read
        // savedIndex() from its callback.
        std::lock_guard lock(lock_);
        savedIndex_ = index;
    }
    log("chageEffect savedIndex : " + std::to_string(index));
    UserDefaults::standard().set(savekey, Value(std::int64_t(index)));
    renderEffectImage();
}

// A ruler calls this when it restores its value as well as on a pick, so a render can be requested
// before the user touches anything.
void Kiplo_CinemaEffectCellectView::sliderValueChanged(float value)
{
    {
        std::lock_guard lock(lock_);
        intensity_ = value;
    }
    renderEffectImage();
}

} // namespace kiplo
