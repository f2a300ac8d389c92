#pragma once
// What the photo and the video editor screens share around their parts: the black ground, the
// chevron close button, the dismissal through the navigator presenting them, and the tab dots
// following every stored change of their manager.

#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <functional>

class QWidget;

namespace kiplo {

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

} // namespace kiplo
