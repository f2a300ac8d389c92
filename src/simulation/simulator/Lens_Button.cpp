/*
 * Paints three small meters for the lens, film and print stages and turns a click on one into a
 * new simulator screen plus a call on a registered target. Levels are read from the shared models
 * while painting and are not cached here; the observers only schedule a repaint. A click runs from
 * the hit test to openSimulator and on to the action, which the outer button binds to handleTap,
 * and that invokes the stored method by name.
 */
#include "simulation/simulator/Lens_Button.h"

#include "lens/LensSimulatorModel.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Navigator.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulator.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "ui/controls/PaintedButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

struct Icon {
    const char* symbol;
    double pointSize;
};
// Indexed by kind, so the order must match the cases of isActive and effectLevel: lens, film,
// print.
constexpr Icon kIcons[] = {{"camera.aperture", 10}, {"circle.dotted.and.circle", 8}, {"film", 8}};

} // namespace

Lens_Button_UI::Lens_Button_UI(std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      lensModel(LensSimulatorModel::shared()),
      filmModel(FilmSimulatorModel::shared()),
      printModel(PrintSimulatorModel::shared()),
      action_(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Redrawn on every change of the stages; changes may come from any thread.
    const auto redraw = [this](const auto&) { runOnMain(this, [this] { update(); }); };
    // The values that isActive and effectLevel read are observed here; one left out would leave
    // its meter stale until some other repaint.
    observers_.push_back(lensModel.effectIndex.subscribeDropFirst(redraw));
    observers_.push_back(lensModel.intensity.subscribeDropFirst(redraw));
    observers_.push_back(filmModel.filmSimulator_GrainStrength.subscribeDropFirst(redraw));
    observers_.push_back(filmModel.filmSimulator_Beauty.subscribeDropFirst(redraw));
    observers_.push_back(filmModel.filmSimulator_Burn.subscribeDropFirst(redraw));
    observers_.push_back(printModel.selectedEffectIndex.subscribeDropFirst(redraw));
}

Lens_Button_UI::~Lens_Button_UI() = default;

bool Lens_Button_UI::isActive(int kind) const
{
    switch (kind) {
    // Depends on the index alone, so a lens at intensity 0 has a white icon over an empty meter.
    case 0: return lensModel.effectIndex.value() >= 1;
    case 1:
        return filmModel.filmSimulator_GrainStrength.value() > 0 || filmModel.filmSimulator_Beauty.value() > 0 ||
               filmModel.filmSimulator_Burn.value() > 0;
    default: return printModel.selectedEffectIndex.value() >= 1;
    }
}

float Lens_Button_UI::effectLevel(int kind) const
{
    switch (kind) {
    case 0: {
        const float intensity = lensModel.intensity.value();
        return lensModel.effectIndex.value() > 0 && intensity > 0 ? intensity : 0.0f;
    }
    case 1:
        // The strongest film setting stands for the stage: 0.2, 0.6 and 0 give 0.6.
        return std::max({float(filmModel.filmSimulator_GrainStrength.value()), float(filmModel.filmSimulator_Beauty.value()),
                         float(filmModel.filmSimulator_Burn.value())});
    default: {
        // The index itself serves as the level; a chosen print is at least 1, so its meter is
        // full.
        const int64_t index = printModel.selectedEffectIndex.value();
        return index >= 1 ? float(index) : 0.0f;
    }
    }
}

QColor Lens_Button_UI::iconColor(int kind) const
{
    return isActive(kind) ? QColor(255, 255, 255) : QColor(255, 255, 255, 128);
}

double Lens_Button_UI::barHeight(int kind) const
{
    const float level = effectLevel(kind);
    // Written as a negation so that NaN gives 0 too. Otherwise 0.5 gives 11, and 3 is held at 22.
    if (!(level > 0))
        return 0;
    return std::min(double(level * float(kIconSize)), kIconSize);
}

// Runs clockwise from the top right. Each arc sits in an 8 × 8 box for a radius of 4, and a
// negative sweep is clockwise in Qt: 0 to -90 degrees at the right corner, -90 to -180 at the
// left.
QPainterPath Lens_Button_UI::barPath(double w, double h)
{
    QPainterPath path;
    path.moveTo(w, 0);
    path.lineTo(w, h - 4);
    path.arcTo(QRectF(w - 8, h - 8, 8, 8), 0, -90);
    path.lineTo(4, h);
    path.arcTo(QRectF(0, h - 8, 8, 8), -90, -90);
    path.lineTo(0, 0);
    path.closeSubpath();
    return path;
}

QRectF Lens_Button_UI::iconFrame(int kind) const
{
    // 3 × 22 + 2 × 3 = 72 points, so in a 78 × 28 widget the icons start at x = 3, 28 and 53, with
    // y = 3.
    const double total = 3 * kIconSize + 2 * kSpacing;
    const double x0 = (width() - total) / 2, y0 = (height() - kIconSize) / 2;
    return QRectF(x0 + kind * (kIconSize + kSpacing), y0, kIconSize, kIconSize);
}

void Lens_Button_UI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int kind = 0; kind < 3; ++kind) {
        const QRectF frame = iconFrame(kind);
        // Rounds the meter and cuts a bar taller than it: level 3 gives a height of 66, of which
        // the lowest 22 points show.
        QPainterPath clip;
        clip.addRoundedRect(frame, 4, 4);
        p.save();
        p.setClipPath(clip);
        p.fillPath(clip, QColor(0, 0, 0, 51)); // the track
        // The bar: level × 22 high from the bottom; its own shape in its own bounds.
        const float level = effectLevel(kind);
        if (level > 0) {
            const double h = double(level) * kIconSize;
            // The clip was set before this shift, so it stays on the icon's frame while the origin
            // moves to the bar's top left corner.
            p.translate(frame.left(), frame.bottom() - h);
            p.fillPath(barPath(kIconSize, h), QColor::fromRgbF(0.886f, 0.035f, 0.071f, 0.7f));
        }
        // Restored before the symbol, which is placed in widget coordinates and must not be
        // clipped to the meter.
        p.restore();
        drawSymbol(p, QString::fromLatin1(kIcons[kind].symbol), kIcons[kind].pointSize, iconColor(kind), frame.center());
    }
}

void Lens_Button_UI::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Hits use the same frames as the painting; a click in a gap or the margin does nothing.
    for (int kind = 0; kind < 3; ++kind)
        if (iconFrame(kind).contains(event->position())) {
            openSimulator(kind);
            return;
        }
}

void Lens_Button_UI::openSimulator(int kind)
{
    // Without a navigator or host only the presentation is skipped; the action below still runs.
    if (Navigator* navigator = Navigator::main(); navigator && navigator->host()) {
        const RightMenuType tab = kind == 1 ? RightMenuType::film : kind == 2 ? RightMenuType::print : RightMenuType::lens;
        navigator->present(new CameraSimulator(tab));
        if (kind == 1)
            NotificationCenter::defaultCenter().post("SwitchToFilmTab");
        else if (kind == 2)
            NotificationCenter::defaultCenter().post("SwitchToPrintTab");
    }
    if (action_)
        action_();
}

Lens_Button::Lens_Button(QWidget* parent) : QWidget(parent) { setupContent(); }

Lens_Button::~Lens_Button() = default;

void Lens_Button::setupContent()
{
    content_ = new Lens_Button_UI(
        OwnerGuard(this).guard([this] { handleTap(); }),
        this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(78, 28);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

void Lens_Button::setTarget(QObject* target, const char* method)
{
    // A null in either argument leaves the stored pair as it was, so this call cannot clear a
    // target.
    if (!target || !method)
        return;
    actionTarget_ = target;
    actionSelector_ = method;
}

void Lens_Button::handleTap()
{
    // The QPointer turns null when the target is destroyed, so a later tap calls nothing. The
    // method is looked up by name at each tap, so a misspelt one shows up at run time, not in the
    // build.
    if (actionTarget_ && !actionSelector_.isEmpty())
        QMetaObject::invokeMethod(actionTarget_.data(), actionSelector_.constData());
}

} // namespace kiplo
