/*
 * Places a strip and a grid in the panes that makerPanes() computes from the widget's bounds,
 * again on every resize. The first show runs setupLayout(), and later shows keep the panes already
 * placed. Escape dismisses the screen; other keys go on to QWidget.
 */
#include "collage/album/AlbumMakerScreen.h"

#include "collage/album/StripLayout.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/util/ViewUtils.h"

#include <QKeyEvent>

#include <cmath>

namespace kiplo::collage {

// Falls back to the main navigator, which can be null, when from is null or its window is not a
// MainWindow.
Navigator* navigatorPresentingOver(QWidget* from)
{
    if (auto* window = from ? qobject_cast<MainWindow*>(from->window()) : nullptr)
        return &window->navigator();
    return Navigator::main();
}

AlbumMakerScreen::AlbumMakerScreen(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

AlbumMakerScreen::~AlbumMakerScreen() = default;

void AlbumMakerScreen::showEvent(QShowEvent* event)
{
    if (!loaded_) {
        loaded_ = true;
        setupLayout();
    }
    QWidget::showEvent(event);
}

void AlbumMakerScreen::placePanes(QWidget* strip, QWidget* grid)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    strip_ = strip;
    grid_ = grid;
    strip->setParent(this);
    grid->setParent(this);
    layoutPanes();
    strip->show();
    grid->show();
}

void AlbumMakerScreen::showStrip(QWidget* strip)
{
    if (!strip || strip == strip_)
        return;
    // The old strip is hidden, not deleted, and stays a child, so it can be shown again later.
    if (strip_)
        strip_->hide();
    strip_ = strip;
    strip->setParent(this);
    layoutPanes();
    strip->show();
}

void AlbumMakerScreen::layoutPanes()
{
    // The desktop window has no safe-area insets: the bounds are the whole screen.
    const QRectF bounds = rect();
    // Rounds the edges rather than the sizes, so panes that share an edge still meet: an edge at
    // 100.5 becomes 101 for both, with no gap or overlap.
    auto aligned = [](const QRectF& r) {
        const int left = int(std::lround(r.left())), top = int(std::lround(r.top()));
        return QRect(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
    };
    const MakerPanes panes = makerPanes(bounds);
    if (strip_)
        strip_->setGeometry(aligned(panes.strip));
    if (grid_)
        grid_->setGeometry(aligned(panes.grid));
}

bool AlbumMakerScreen::isStacked() const { return makerPanes(rect()).stacked; }

void AlbumMakerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void AlbumMakerScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    dismissScreen(this);
}

} // namespace kiplo::collage
