/*
 * Draws one menu tile and turns a press without a drag into its action. The icon and label are
 * children that let the mouse through, so presses reach the tile, where a GestureWatcher tells
 * taps from drags and calls tap.
 */
#include "camera/menu/ModeMenuTile.h"

#include "camera/menu/ModeMenuGeometry.h"
#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/PaintedButton.h"

#include <QLabel>
#include <QPainter>

namespace kiplo::menu {

namespace {
// A press that travels this far is no tap.
constexpr double kTapSlop = 10;
} // namespace

// The bundle is asked about symbol_, not the parameter, which has been moved from by then; this
// relies on symbol_ being declared before hasImage_. The answer is kept, so painting does not ask
// again.
SymbolIconView::SymbolIconView(QString symbol, QColor tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint), hasImage_(Bundle::hasSymbol(symbol_))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolIconView::paintEvent(QPaintEvent*)
{
    if (!hasImage_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawSymbol(p, symbol_, QRectF(rect()), tint_);
}

ModeMenuTile::ModeMenuTile(const QString& title, const QString& symbol, std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action))
{
    resize(int(kTileSide), int(kTileSide));
    icon_ = new SymbolIconView(symbol, Qt::white, this);
    icon_->setObjectName(QStringLiteral("icon"));
    // The icon covers (35, 23) to (65, 53) and the title starts at y = 68, leaving 15 points
    // between them.
    icon_->setGeometry(kIconFrame.toRect());
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setGeometry(kTitleFrame.toRect());
    title_->setAlignment(Qt::AlignCenter);
    // Bundle::font falls back to the system font of the size.
    title_->setFont(Bundle::font(QStringLiteral("NN1050"), kTitleFontSize));
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(pal);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);

    DragTrackerOptions options;
    options.threshold = kTapSlop;
    options.axis = DragAxis::free;
    DragHandlers handlers;
    handlers.tapped = [this](QPointF) { tap(); };
    GestureWatcher::of(this).trackDrags(options, handlers);
}

void ModeMenuTile::tap()
{
    // An empty std::function throws when called, so a tile without an action ignores the tap.
    if (action_)
        action_();
}

} // namespace kiplo::menu
