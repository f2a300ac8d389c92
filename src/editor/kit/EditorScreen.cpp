/*
 * Gives the two editor screens their common look, their way out and their geometry. The layout is
 * plain arithmetic on the sizes passed in and touches no widget, while the layer stack moves its
 * children itself, on a resize or when place() is called.
 */
#include "editor/kit/EditorScreen.h"

#include "editor/kit/EditorCompare.h"

#include "engine/VRXEffectManager.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include <QPalette>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace kiplo {

namespace {

constexpr double kCloseSymbolSize = 16;
constexpr double kCloseCornerRadius = 6;

} // namespace

void paintEditorBlack(QWidget* screen)
{
    screen->setAutoFillBackground(true);
    QPalette black = screen->palette();
    black.setColor(QPalette::Window, Qt::black);
    screen->setPalette(black);
}

RoundSymbolButton* makeEditorCloseButton(int size, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = QStringLiteral("chevron.down");
    style.symbolSize = kCloseSymbolSize;
    style.symbolColor = Qt::black;
    style.fill = Qt::white;
    style.cornerRadius = kCloseCornerRadius;
    style.size = QSize(size, size);
    auto* close = new RoundSymbolButton(style, parent);
    close->setAccessibleName(QStringLiteral("Close"));
    return close;
}

void dismissEditorScreen(QWidget* screen)
{
    Navigator* navigator = Navigator::main();
    // The climb starts at the screen itself and stops at the nearest widget the navigator
    // presents. Without a navigator or a match it falls through to dismissScreen().
    for (QWidget* w = screen; w; w = w->parentWidget())
        if (navigator && navigator->isPresented(w)) {
            navigator->dismiss(w);
            return;
        }
    dismissScreen(screen);
}

Cancellable followEffectChanges(VRXEffectManager& manager, OwnerGuard owner, std::function<void()> refresh)
{
    // The first delivery is dropped and a false value is ignored, so refresh runs just for later
    // values that ask for processing.
    return manager.needsReprocess.subscribeDropFirst(
        [owner = std::move(owner), refresh = std::move(refresh)](const bool& needed) {
            if (needed)
                runOnMain(owner, refresh);
        });
}

EditorLayout layoutEditor(QSize screen, int toolsWidth, int toolsHeight, const EditorRowMetrics& m)
{
    const int w = screen.width(), h = screen.height();
    const int rowWidth = toolsWidth + m.toolSpacing + m.closeSize;
    EditorLayout layout;
    if (w >= m.landscapeMinWidth) {
        // With a width of 1000, tools of 200, 8 and 32 beside them and 20 trailing, rowWidth is
        // 240 and toolsLeft 740. A row wider than the screen is pinned to the left edge and leaves
        // the picture no width.
        const int toolsLeft = std::max(0, w - m.trailingPadding - rowWidth);
        layout.picture = QRect(0, 0, std::max(0, toolsLeft - m.rowSpacing), h);
        layout.tools = QRect(toolsLeft, 0, toolsWidth, h);
        layout.close = QPoint(toolsLeft + toolsWidth + m.toolSpacing, (h - m.closeSize) / 2);
        return layout;
    }
    // For h = 600 and toolsHeight = 400 the tools get 300 and the picture the other 300.
    const int height = std::min(toolsHeight, h / 2);
    const int pictureHeight = h - height;
    const int left = std::max(0, (w - rowWidth) / 2);
    layout.picture = QRect(0, 0, w, pictureHeight);
    layout.tools = QRect(left, pictureHeight, toolsWidth, height);
    layout.close = QPoint(left + toolsWidth + m.toolSpacing, pictureHeight + (height - m.closeSize) / 2);
    return layout;
}

void EditorLayerStack::place()
{
    // A child added after the last resize keeps its old geometry until place() runs again.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != label && w != centred)
            w->setGeometry(rect());
    if (centred)
        centred->move((width() - centred->width()) / 2, (height() - centred->height()) / 2);
    if (label)
        label->placeIn(rect());
}

} // namespace kiplo
