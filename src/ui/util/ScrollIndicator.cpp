/*
 * Restyles both scroll bars of an area as thin translucent bars without track or arrows; a null
 * area is ignored.
 */
#include "ui/util/ScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace kiplo {

void useThinScrollIndicator(QAbstractScrollArea* area)
{
    if (!area)
        return;
    // The 2px margins leave a 2px handle inside the 6px bar, and the 1px radius rounds its ends.
    // The sheet belongs to this scroll bar object, so a bar installed later needs the call again.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,90); border-radius: 1px; min-height: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page { background: none; height: 0; }"));
    area->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: transparent; height: 6px; margin: 2px; }"
        "QScrollBar::handle:horizontal { background: rgba(255,255,255,90); border-radius: 1px; min-width: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page { background: none; width: 0; }"));
}

} // namespace kiplo
