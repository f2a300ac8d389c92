/*
 * Covers the editor with a layer that holds one effect panel at its right edge and reports taps
 * elsewhere. Panels are built and dropped in showTab alone; a tap just calls close_, and the layer
 * stays until showTab gets no tab. The layer follows its parent's size, and the panel follows the
 * layer's.
 */
#include "editor/kit/EditorPanelLayer.h"

#include "editor/panels/EffectPanels.h"
#include "ui/controls/DragTracker.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kiplo {

EditorPanelLayer::EditorPanelLayer(VRXEffectManager& manager, std::function<void()> close, QWidget* parent)
    : QWidget(parent), manager_(manager), close_(std::move(close))
{
    hide();
    if (parent) {
        // A widget receives only its own resize events, so the parent's have to be watched through
        // a filter.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The catcher: a tap (not a drag) outside the column closes the panel.
    DragTrackerOptions options;
    options.threshold = 10;
    options.axis = DragAxis::free;
    options.accepts = [this](QPointF at) { return !columnFrame().contains(at.toPoint()); };
    DragHandlers handlers;
    handlers.tapped = [this](QPointF) {
        if (close_)
            close_();
    };
    GestureWatcher::of(this).trackDrags(options, std::move(handlers));
}

// In a layer 1000 wide the column starts at x = 760.
QRect EditorPanelLayer::columnFrame() const { return QRect(width() - kColumnWidth, 0, kColumnWidth, height()); }

void EditorPanelLayer::showTab(std::optional<VRXEffectCategory> tab)
{
    // The same tab is rebuilt only if its panel is gone, which the QPointer shows by turning null.
    if (tab == tab_ && (panel_ || !tab))
        return;
    tab_ = tab;
    if (panel_) {
        panel_->hide();
        // Deletion waits for the event loop, since this call may come from the panel's own event
        // handling; clearing the pointer keeps resizeEvent off the old panel.
        panel_->deleteLater();
        panel_ = nullptr;
    }
    if (!tab) {
        hide();
        return;
    }
    panel_ = makeEffectPanel(*tab, manager_, this);
    panel_->setGeometry(columnFrame());
    panel_->show();
    show();
    raise();
}

bool EditorPanelLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void EditorPanelLayer::resizeEvent(QResizeEvent*)
{
    if (panel_)
        panel_->setGeometry(columnFrame());
}

// Nothing under the layer is reached while it shows.
void EditorPanelLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }
void EditorPanelLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void EditorPanelLayer::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void EditorPanelLayer::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace kiplo
