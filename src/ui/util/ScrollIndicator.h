#pragma once
// The one scroll indicator of Kiplo's screens: a thin grey bar over the content's edge, no track,
// no arrows, instead of the desktop style's scroll bar.

class QAbstractScrollArea;

namespace kiplo {

// Gives `area`'s scroll bars the thin indicator (6 points wide with its 2-point margin).
void useThinScrollIndicator(QAbstractScrollArea* area);

} // namespace kiplo
