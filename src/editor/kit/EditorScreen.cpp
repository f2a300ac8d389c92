#include "editor/kit/EditorScreen.h"

#include "editor/kit/EditorCompare.h"

#include "engine/VRXEffectManager.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include <QPalette>
#include <QWidget>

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
    for (QWidget* w = screen; w; w = w->parentWidget())
        if (navigator && navigator->isPresented(w)) {
            navigator->dismiss(w);
            return;
        }
    dismissScreen(screen);
}

Cancellable followEffectChanges(VRXEffectManager& manager, OwnerGuard owner, std::function<void()> refresh)
{
    return manager.needsReprocess.subscribeDropFirst(
        [owner = std::move(owner), refresh = std::move(refresh)](const bool& needed) {
            if (needed)
                runOnMain(owner, refresh);
        });
}

void EditorLayerStack::place()
{
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != label && w != centred)
            w->setGeometry(rect());
    if (centred)
        centred->move((width() - centred->width()) / 2, (height() - centred->height()) / 2);
    if (label)
        label->placeIn(rect());
}

} // namespace kiplo
