#pragma once
// What the photo and the video editor screens share around their parts: the black ground, the
// chevron close button, the dismissal through the navigator presenting them, and the tab dots
// following every stored change of their manager, and the stack their picture or player lies in.

#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <QWidget>

#include <functional>

namespace kiplo {

class EditorOriginalLabel;
class RoundSymbolButton;
class VRXEffectManager;

// `screen` fills its space with black.
void paintEditorBlack(QWidget* screen);
// The close button: "chevron.down" in black at 16 points on white, 32 × 32, corners of 6.
RoundSymbolButton* makeEditorCloseButton(int size, QWidget* parent);
// Closes `screen`: the main navigator dismisses it (or the presented host it lies in); else it is
// closed as a screen of its own.
void dismissEditorScreen(QWidget* screen);
// `refresh` on the main queue after each stored change of `manager` (while `owner` lives).
Cancellable followEffectChanges(VRXEffectManager& manager, OwnerGuard owner, std::function<void()> refresh);

// The sizes of an editor's main row.
struct EditorRowMetrics {
    int rowSpacing;        // between the picture and the tools
    int trailingPadding;   // right of the close button
    int toolSpacing;       // between the tool column and the close button
    int closeSize;
    int landscapeMinWidth; // narrower: the tools below the picture
};
// Where an editor's picture (or player), tool column and close button lie in `screen`: one row
// from the metrics' landscape width up, the close button centred beside the tools; narrower, the
// picture above the tools, they at `toolsHeight` (at most half the screen) with the close button
// beside them, the two centred.
struct EditorLayout {
    QRect picture;
    QRect tools;
    QPoint close;
};
EditorLayout layoutEditor(QSize screen, int toolsWidth, int toolsHeight, const EditorRowMetrics& metrics);

// The picture's or the player's stack: every child fills it, but the original's label (placed in
// its corner) and `centred` (kept at its size in the middle).
class EditorLayerStack : public QWidget {
public:
    using QWidget::QWidget;
    EditorOriginalLabel* label = nullptr;
    QWidget* centred = nullptr;
    void place();

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
};

} // namespace kiplo
